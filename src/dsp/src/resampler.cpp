/*
 * Passes sample vectors to a rate converter, or copies them unchanged when there is none. An empty
 * impl_ is the pass-through state, and the methods test for it before forwarding.
 */
#include "nolvo/dsp/resampler.h"

#include "nolvo/common/rhu_exception.h"
#include "nolvo/dsp/nolvo_dsp_resampler_libresample.h"

namespace NOLVO::DSP {

std::unique_ptr<ResamplerInterface> ResamplerInterface::getInstance(size_t inRate, size_t outRate, int channelCount,
                                                                    Quality quality) {
    return std::make_unique<ResamplerLibresample>(inRate, outRate, channelCount, quality);
}

Resampler::Resampler(size_t inRate, size_t outRate, Channels channels, Quality quality) {
    // Equal rates leave impl_ empty and return before the checks below, so quality and channels
    // are not validated in that case.
    if (inRate == outRate) {
        return;
    }
    const int qualityValue = static_cast<int>(quality);
    if (qualityValue < 0 || qualityValue > 4) {
        throw NOLVO::COMMON::RhuInvalidParameterException("Invalid resampler quality selected");
    }
    if (channels != MONO && channels != STEREO) {
        throw NOLVO::COMMON::RhuInvalidParameterException("Invalid resampler channel selected");
    }
    impl_ = ResamplerInterface::getInstance(inRate, outRate, channels == MONO ? 1 : 2, quality);
}

Resampler::Resampler(std::unique_ptr<ResamplerInterface> implementation) : impl_(std::move(implementation)) {}

Resampler::~Resampler() = default;

std::vector<float> Resampler::resample(const std::vector<float>& in) {
    std::vector<float> out;
    resample(in, out);
    return out;
}

void Resampler::resample(const std::vector<float>& in, std::vector<float>& out) {
    if (!impl_) {
        out.assign(in.begin(), in.end());
        return;
    }
    // A count of 0 is the failure signal here; other counts are dropped, and the caller sees only
    // the contents of out.
    if (impl_->resample(in, out) == 0) {
        throw NOLVO::COMMON::RhuRuntimeErrorException("Resampler::resample failed");
    }
}

bool Resampler::reset() {
    // false can also mean pass-through, where there is no converter state to restart.
    return impl_ ? impl_->reset() : false;
}

bool Resampler::enabledResample() const {
    return impl_ ? impl_->enabledResample() : false;
}

}  // namespace NOLVO::DSP
