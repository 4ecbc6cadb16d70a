/*
 * Runs real transforms of one fixed size on KISS FFT and wraps them in an owner that checks input
 * sizes and sizes the output. A call on Fft passes through Dfti to FFT_KISS, whose vector forms
 * size their output and delegate to the pointer forms that call KISS. Only the vector inverse
 * scales its result, so the choice of overload decides the amplitude.
 */
#include "nolvo/dsp/nolvo_dsp_fft.h"

#include <kiss_fftr.h>

#include <cstdint>
#include <vector>

#include "dsp_errors.h"
#include "nolvo/blas/nolvo_blas.h"
#include "nolvo/dsp/nolvo_dsp_dftkiss.h"

namespace NOLVO::DSP {

namespace {

constexpr char kFftSource[] = "src/dsp/src/nolvo_dsp_fft";
constexpr char kKissSource[] = "src/dsp/src/kiss_fft";
constexpr char kSizeMessage[] = "Input size must be equal to size";

// The bins are passed to KISS by reinterpret_cast, without a copy. A KISS build with double
// scalars would have 16-byte bins instead of 8 and stop here.
static_assert(sizeof(kiss_fft_cpx) == sizeof(std::complex<float>),
              "KISS bins must have the layout of std::complex<float>");

// The real FFT over KISS FFT. Both configurations carry their own scratch
// buffer, written by every transform.
class FFT_KISS : public FFT {
public:
    // Takes ownership of both configurations, which the destructor frees; they must not be shared
    // with another object.
    FFT_KISS(size_t n, kiss_fftr_cfg forward, kiss_fftr_cfg inverse)
        : FFT(n), forward_(forward), inverse_(inverse), blas_(NOLVO::BLAS::NolvoBlas::create()) {}

    ~FFT_KISS() override {
        kiss_fftr_free(forward_);
        kiss_fftr_free(inverse_);
    }

    bool computeForward(const std::vector<float>& in, std::vector<std::complex<float>>& out) const override {
        detail::assertAt(in.size() == size_, kSizeMessage, kKissSource, 121, "computeForward");
        out.resize(size_ / 2 + 1);
        return computeForward(in.data(), in.size(), out.data(), out.size());
    }

    // The two equalities together also force inSize == size_. For size 480, 241 bins give 482 on
    // both sides; an odd size could never match, since outSize * 2 is even.
    bool computeForward(const float* in, size_t inSize, std::complex<float>* out, size_t outSize) const override {
        detail::assertAt(outSize * 2 == inSize + 2 && outSize * 2 == size_ + 2, kSizeMessage, kKissSource, 199,
                         "computeForward");
        kiss_fftr(forward_, in, reinterpret_cast<kiss_fft_cpx*>(out));
        return true;
    }

    bool computeBackward(const std::vector<std::complex<float>>& in, std::vector<float>& out) const override {
        detail::assertAt(in.size() * 2 == size_ + 2, kSizeMessage, kKissSource, 133, "computeBackward");
        out.resize(size_);
        if (!computeBackward(in.data(), in.size(), out.data(), out.size())) {
            return false;
        }
        // KISS yields n times the signal. Scaled in place: the same products
        // as into a fresh vector, without an allocation per inverse.
        blas_->vectorMultScalar(out.data(), out.size(), 1.0f / static_cast<float>(size_), out.data(), out.size());
        return true;
    }

    // Leaves the factor n in the result: a constant signal of 1.0 at size 480 comes back as 480.0
    // until the vector form multiplies by 1/480.
    bool computeBackward(const std::complex<float>* in, size_t inSize, float* out, size_t outSize) const override {
        detail::assertAt(inSize * 2 == outSize + 2 && inSize * 2 == size_ + 2, kSizeMessage, kKissSource, 206,
                         "computeBackward");
        kiss_fftri(inverse_, reinterpret_cast<const kiss_fft_cpx*>(in), out);
        return true;
    }

private:
    kiss_fftr_cfg forward_;
    kiss_fftr_cfg inverse_;
    std::shared_ptr<NOLVO::BLAS::NolvoBlas> blas_;
};

}  // namespace

// KISS takes its length as an int, so the upper bound keeps the cast below from changing the
// value. Odd lengths are refused by kiss_fftr_alloc itself, which returns null.
std::shared_ptr<FFT> FFT::create(size_t n) {
    if (n == 0 || n > static_cast<size_t>(INT32_MAX)) {
        return nullptr;
    }
    const int size = static_cast<int>(n);
    // The second argument selects the direction, 0 for forward and 1 for inverse. The null buffer
    // arguments make KISS allocate the memory, which is why it must be released with
    // kiss_fftr_free.
    kiss_fftr_cfg forward = kiss_fftr_alloc(size, 0, nullptr, nullptr);
    kiss_fftr_cfg inverse = kiss_fftr_alloc(size, 1, nullptr, nullptr);
    // One allocation may have succeeded, so both are released; freeing a null pointer does
    // nothing.
    if (forward == nullptr || inverse == nullptr) {
        kiss_fftr_free(forward);
        kiss_fftr_free(inverse);
        return nullptr;
    }
    return std::make_shared<FFT_KISS>(n, forward, inverse);
}

// initialize comes first because it throws on a zero signal size or a batch other than 1, so
// setParams never divides by zero.
Fft::Fft(size_t signalSize, size_t batchSize)
    : dfti_(std::make_unique<Dfti>()), signalSize_(signalSize), batchSize_(batchSize) {
    dfti_->initialize(DftConfig{{batchSize_, signalSize_}});
    setParams();
}

// Defined here, where Dfti is a complete type; the public header only declares it, and unique_ptr
// needs the full type to delete it.
Fft::~Fft() {
    dfti_->finalize();
}

void Fft::setParams() {
    Dfti::Params params;
    params.batchSize = batchSize_;
    params.signalSize = signalSize_;
    params.backwardScale = 1.0f / static_cast<float>(batchSize_ * signalSize_);
    dfti_->configure(params);
}

// The size check precedes the resize, so a rejected call leaves out untouched. The resize is
// required, because Dfti reads the bin count from out.size(): 960 samples need 481.
void Fft::computeForward(const std::vector<float>& in, std::vector<std::complex<float>>& out) const {
    if (in.size() != signalSize_ * batchSize_) {
        detail::throwAt("Wrong input size", kFftSource, 32, "computeForward");
    }
    out.resize(batchSize_ * (signalSize_ / 2 + 1));
    dfti_->computeForward(in, out);
}

void Fft::computeBackward(const std::vector<std::complex<float>>& in, std::vector<float>& out) const {
    if (in.size() != batchSize_ * (signalSize_ / 2 + 1)) {
        detail::throwAt("Wrong input size", kFftSource, 44, "computeBackward");
    }
    out.resize(signalSize_ * batchSize_);
    dfti_->computeBackward(in, out);
}

}  // namespace NOLVO::DSP
