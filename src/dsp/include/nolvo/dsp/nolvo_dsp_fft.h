// Real FFT of the frame processors.
//
// Fft is what a processor owns: one fixed transform size (the analysis
// window, 960 or 480 samples), size checks and output sizing. It drives a
// Dfti descriptor (nolvo_dsp_dftkiss.h), which owns an FFT: the abstract real
// transform of one size, implemented over KISS FFT.
//
// Spectrum layout: n real samples give n/2 + 1 bins, bin k at k/n of the
// sampling rate; bins 0 and n/2 have imaginary part 0. computeForward is
// unnormalised; Fft::computeBackward scales by 1/n, so backward(forward(x))
// gives x back up to rounding.
//
// Ownership: an Fft owns its descriptor, the descriptor its FFT; the FFT owns
// its twiddle tables and scratch buffers. Threading: the scratch buffers are
// written by every transform, so one object runs one transform at a time;
// distinct objects are independent. Audio path: both transforms allocate
// nothing when the output already has its size (the inverse scales in place).
#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <vector>

namespace NOLVO::DSP {

class Dfti;

// The real FFT of one size n. The pointer forms require exactly n samples
// and n/2 + 1 bins (an assertion otherwise) and return false when the
// transform cannot run; the vector forms size their output.
class FFT {
public:
    explicit FFT(size_t size) : size_(size) {}
    virtual ~FFT() = default;
    FFT(const FFT&) = delete;
    FFT& operator=(const FFT&) = delete;

    // Unnormalised forward transform; out is resized to n/2 + 1.
    virtual bool computeForward(const std::vector<float>& in, std::vector<std::complex<float>>& out) const = 0;
    virtual bool computeForward(const float* in, size_t inSize, std::complex<float>* out, size_t outSize) const = 0;
    // Inverse transform scaled by 1/n; out is resized to n.
    virtual bool computeBackward(const std::vector<std::complex<float>>& in, std::vector<float>& out) const = 0;
    // Inverse transform without scaling (n times the signal).
    virtual bool computeBackward(const std::complex<float>* in, size_t inSize, float* out, size_t outSize) const = 0;

    size_t size() const { return size_; }

    // The KISS FFT implementation of size n; an empty pointer when KISS
    // cannot build it (odd n).
    static std::shared_ptr<FFT> create(size_t n);

protected:
    size_t size_;
};

class Fft {
public:
    // Only a batch size of 1 and a non-zero even signal size are accepted
    // (RhuInvalidParameterException otherwise, see Dfti::initialize).
    Fft(size_t signalSize, size_t batchSize);
    ~Fft();
    Fft(const Fft&) = delete;
    Fft& operator=(const Fft&) = delete;

    // in: signalSize * batchSize samples, else RhuException "Wrong input size".
    // out: resized to batchSize * (signalSize / 2 + 1) bins.
    void computeForward(const std::vector<float>& in, std::vector<std::complex<float>>& out) const;
    // in: batchSize * (signalSize / 2 + 1) bins, else RhuException "Wrong input size".
    // out: resized to signalSize * batchSize samples, scaled by 1 / signalSize.
    void computeBackward(const std::vector<std::complex<float>>& in, std::vector<float>& out) const;

    size_t signalSize() const { return signalSize_; }
    size_t batchSize() const { return batchSize_; }

private:
    void setParams();

    std::unique_ptr<Dfti> dfti_;
    size_t signalSize_;
    size_t batchSize_;
};

}  // namespace NOLVO::DSP
