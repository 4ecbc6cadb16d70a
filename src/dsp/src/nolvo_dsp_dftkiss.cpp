/*
 * Checks a transform request and passes it to an FFT of the configured size, turning bad arguments
 * and failed forward transforms into exceptions. initialize has to succeed before either complex
 * transform, since it creates the implementation both depend on. The forward path goes through the
 * checked pointer form, while the inverse calls the vector form of the FFT directly because that
 * is where the scaling happens.
 */
#include "nolvo/dsp/nolvo_dsp_dftkiss.h"

#include "dsp_errors.h"
#include "nolvo/common/rhu_exception.h"
#include "nolvo/dsp/nolvo_dsp_fft.h"

#include <string>

namespace NOLVO::DSP {

namespace {
constexpr char kSource[] = "src/dsp/src/nolvo_dsp_dftkiss";
}  // namespace

// Dereferences fft_ without a check, so it must be built with a non-null FFT; initialize tests the
// pointer first.
class Dfti::DftImpl {
public:
    explicit DftImpl(std::shared_ptr<FFT> fft) : fft_(std::move(fft)) {}

    void computeForward(const float* in, size_t inSize, std::complex<float>* out, size_t outSize) const {
        if (in == nullptr) {
            detail::throwAt("Input is null", kSource, 36, "computeForward");
        }
        if (out == nullptr) {
            detail::throwAt("Output is null", kSource, 40, "computeForward");
        }
        if (!fft_->computeForward(in, inSize, out, outSize)) {
            detail::throwAt("Failed to compute forward", kSource, 45, "computeForward");
        }
    }

    void computeBackward(const std::complex<float>* in, size_t inSize, float* out, size_t outSize) const {
        if (in == nullptr) {
            detail::throwAt("Input is null", kSource, 63, "computeBackward");
        }
        if (out == nullptr) {
            detail::throwAt("Output is null", kSource, 67, "computeBackward");
        }
        if (!fft_->computeBackward(in, inSize, out, outSize)) {
            detail::throwAt("Failed to compute backward", kSource, 72, "computeBackward");
        }
    }

    const FFT& fft() const { return *fft_; }

private:
    std::shared_ptr<FFT> fft_;
};

Dfti::Dfti() = default;
Dfti::~Dfti() = default;

// The dimensions are ordered batch, then signal: {1, 960} is accepted, {960, 1} is rejected as a
// batch. impl_ is replaced only at the end, so a rejected configuration leaves an earlier
// descriptor usable.
void Dfti::initialize(const DftConfig& config) {
    using NOLVO::COMMON::RhuInvalidParameterException;
    if (config.dimensions.size() != 2) {
        throw RhuInvalidParameterException("DFT must have 2 dimensions: batchSize x signalSize");
    }
    if (config.dimensions[0] != 1) {
        throw RhuInvalidParameterException("KISS FFT does not support batching yet");
    }
    if (config.dimensions[1] == 0) {
        throw RhuInvalidParameterException("Signal size must be greater than 0");
    }
    // An odd or oversized length passes the checks above and is caught here as an empty pointer.
    std::shared_ptr<FFT> fft = FFT::create(config.dimensions[1]);
    if (!fft) {
        throw RhuInvalidParameterException("Failed to create dfti descriptor");
    }
    impl_ = std::make_unique<DftImpl>(std::move(fft));
}

void Dfti::finalize() {}

void Dfti::requireInitialized(const char* operation) const {
    if (!impl_) {
        throw NOLVO::COMMON::RhuRuntimeErrorException(std::string(operation) + ": descriptor is not initialized");
    }
}

void Dfti::configure(const Params& /*params*/) {}

// out is not resized here: its current size is taken as the bin count, so the caller must size it
// to n/2 + 1 first, or the size assertion in the FFT is triggered.
void Dfti::computeForward(const std::vector<float>& in, std::vector<std::complex<float>>& out) const {
    requireInitialized("Dfti::computeForward");
    impl_->computeForward(in.data(), in.size(), out.data(), out.size());
}

// Routing this through DftImpl::computeBackward instead would return n times the signal, as the
// pointer form does not scale.
void Dfti::computeBackward(const std::vector<std::complex<float>>& in, std::vector<float>& out) const {
    requireInitialized("Dfti::computeBackward");
    // The vector form is the normalised inverse; its result carries no error
    // the size checks above it have not already excluded.
    impl_->fft().computeBackward(in, out);
}

// The real-to-real overloads throw on every call; bins have to be passed as std::complex<float>.
void Dfti::computeForward(const std::vector<float>& /*in*/, std::vector<float>& /*out*/) const {
    detail::throwAt("Dfti::DftImpl::computeForward: Not implemented", kSource, 51, "computeForward");
}

void Dfti::computeBackward(const std::vector<float>& /*in*/, std::vector<float>& /*out*/) const {
    detail::throwAt("Dfti::DftImpl::computeBackward: Not implemented", kSource, 78, "computeBackward");
}

}  // namespace NOLVO::DSP
