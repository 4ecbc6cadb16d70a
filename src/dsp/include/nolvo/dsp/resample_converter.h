// ResampleConverter: the streaming converter under ResamplerLibresample.
//
// It is a seam: production code uses the libresample converter
// (createLibresampleConverter); tests substitute converters that misbehave
// (produce nothing, produce more than usual, report errors) to check the
// index arithmetic around it.
//
// Ownership: the resampler owns its converter. Threading: one thread.
#pragma once

#include <memory>

namespace NOLVO::DSP {

class ResampleConverter {
public:
    virtual ~ResampleConverter() = default;

    // Converts from in[0 .. inCount) into out[0 .. outCount) without
    // flushing. Sets *consumed to the input samples taken; returns the output
    // samples written, or a negative value on error.
    virtual int process(const float* in, int inCount, int* consumed, float* out, int outCount) = 0;
    // Drops all state, as if newly opened with the same settings.
    virtual void restart() = 0;
};

// The libresample converter with a fixed factor outRate / inRate.
// highQuality selects libresample's long filter. Throws
// RhuRuntimeErrorException when libresample cannot open a converter.
std::unique_ptr<ResampleConverter> createLibresampleConverter(bool highQuality, double factor);

}  // namespace NOLVO::DSP
