// Interface of a streaming sample-rate converter for mono float frames.
//
// getInstance returns the libresample implementation
// (nolvo_dsp_resampler_libresample.h). The counts returned by the resample
// forms are what the converter produced in that call, not what was handed
// out.
//
// Threading: one owner, one thread. Audio path: see the implementation.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace NOLVO::DSP {

class ResamplerInterface {
public:
    // Converter quality 0 (lowest) to 4 (highest); 0 and 1 select the
    // low-quality filter, 2 to 4 the high-quality one.
    enum Quality : int {
        VERY_LOW = 0,
        LOW = 1,
        MEDIUM = 2,
        HIGH = 3,
        VERY_HIGH = 4,
    };

    virtual ~ResamplerInterface() = default;

    virtual bool enabledResample() const = 0;
    virtual bool reset() = 0;
    // One frame in, a fixed number of samples out (see the implementation);
    // returns the number of samples the converter produced in this call.
    virtual int resample(const std::vector<float>& in, std::vector<float>& out) = 0;
    // The raw streaming drive: converts as much of in as fits into out.
    virtual int resample(const float* in, size_t inSize, float* out, size_t outSize) = 0;
    virtual int getQuality(Quality quality) = 0;

    static std::unique_ptr<ResamplerInterface> getInstance(size_t inRate, size_t outRate, int channelCount,
                                                           Quality quality);
};

}  // namespace NOLVO::DSP
