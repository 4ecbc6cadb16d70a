// Discrete-Fourier-transform descriptor in the manner of a batch DFT
// interface: configured by batch size and signal size, it owns the real FFT
// (nolvo_dsp_fft.h) and passes transforms down to it.
//
// Only a batch of 1 is supported. The real-to-real forms exist for interface
// completeness and always throw.
//
// Ownership: the descriptor owns its implementation record, which shares the
// FFT. Threading: one transform at a time per descriptor (the FFT's scratch
// buffers). Audio path: the complex forms allocate nothing beyond what the
// FFT does.
#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <vector>

namespace NOLVO::DSP {

struct DftConfig {
    // Batch size, then signal size.
    std::vector<size_t> dimensions;
};

class Dfti {
public:
    // Settings a batch DFT interface takes; this implementation accepts and
    // ignores them (scaling is fixed by the FFT).
    struct Params {
        size_t batchSize = 1;
        size_t signalSize = 0;
        float forwardScale = 1.0f;
        float backwardScale = 1.0f;
        bool inPlace = false;
    };

    class DftImpl;

    Dfti();
    ~Dfti();
    Dfti(const Dfti&) = delete;
    Dfti& operator=(const Dfti&) = delete;

    // Requires {batchSize, signalSize} with batchSize 1 and signalSize > 0
    // and even; RhuInvalidParameterException otherwise.
    void initialize(const DftConfig& config);
    void finalize();
    void configure(const Params& params);

    // Forward: the output must already hold signalSize / 2 + 1 bins.
    void computeForward(const std::vector<float>& in, std::vector<std::complex<float>>& out) const;
    // Backward, scaled by 1 / signalSize; the output is resized.
    void computeBackward(const std::vector<std::complex<float>>& in, std::vector<float>& out) const;

    // Real-to-real forms: not implemented, always throw RhuException.
    void computeForward(const std::vector<float>& in, std::vector<float>& out) const;
    void computeBackward(const std::vector<float>& in, std::vector<float>& out) const;

private:
    // A descriptor that was never initialised has no implementation; using it
    // throws RhuRuntimeErrorException instead of dereferencing nothing.
    void requireInitialized(const char* operation) const;

    std::unique_ptr<DftImpl> impl_;
};

}  // namespace NOLVO::DSP
