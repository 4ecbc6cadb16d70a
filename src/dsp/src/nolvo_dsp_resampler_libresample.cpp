#include "nolvo/dsp/nolvo_dsp_resampler_libresample.h"

#include <algorithm>
#include <climits>

#include "dsp_errors.h"
#include "nolvo/common/rhu_exception.h"

namespace NOLVO::DSP {

namespace {

constexpr char kSource[] = "src/dsp/src/nolvo_dsp_resampler_libresample";
// libresample sizes its buffers from the factor; beyond these bounds they
// grow without limit. Every supported rate pair is far inside them.
constexpr double kMinFactor = 1.0 / 256.0;
constexpr double kMaxFactor = 256.0;

// Index = quality; value = libresample's high-quality flag.
constexpr int32_t kQualityFlags[] = {0, 0, 1, 1, 1};

int32_t qualityAsInt(ResamplerInterface::Quality quality) {
    const int value = static_cast<int>(quality);
    if (value < 0 || value > 4) {
        detail::throwAt("Invalid resampler quality", kSource, 26, "getQualityAsInt");
    }
    return kQualityFlags[value];
}

double checkedFactor(size_t inRate, size_t outRate) {
    if (inRate == 0 || outRate == 0) {
        throw NOLVO::COMMON::RhuInvalidParameterException("ResamplerLibresample: sample rates must be positive");
    }
    const double factor = static_cast<double>(outRate) / static_cast<double>(inRate);
    if (factor < kMinFactor || factor > kMaxFactor) {
        throw NOLVO::COMMON::RhuInvalidParameterException(
            "ResamplerLibresample: ratio of sample rates is out of range");
    }
    return factor;
}

int clampToInt(size_t value) {
    return static_cast<int>(std::min<size_t>(value, static_cast<size_t>(INT_MAX)));
}

}  // namespace

ResamplerLibresample::ResamplerLibresample(size_t inRate, size_t outRate, int channelCount, Quality quality)
    : ResamplerLibresample(inRate, outRate, channelCount, quality, nullptr) {}

ResamplerLibresample::ResamplerLibresample(size_t inRate, size_t outRate, int /*channelCount*/, Quality quality,
                                           std::unique_ptr<ResampleConverter> converter)
    : converter_(std::move(converter)),
      inRate_(inRate),
      outRate_(outRate),
      factor_(0.0),
      highQuality_(qualityAsInt(quality)) {
    factor_ = checkedFactor(inRate, outRate);
    if (!converter_) {
        converter_ = createLibresampleConverter(highQuality_ != 0, factor_);
    }
}

ResamplerLibresample::~ResamplerLibresample() = default;

int ResamplerLibresample::getQuality(Quality quality) {
    return qualityAsInt(quality);
}

bool ResamplerLibresample::enabledResample() const {
    return factor_ != 1.0;
}

bool ResamplerLibresample::reset() {
    converter_->restart();
    firstCall_ = true;
    carriedOver_ = 0;
    return true;
}

int ResamplerLibresample::resample(const float* in, size_t inSize, float* out, size_t outSize) {
    const int inCount = clampToInt(inSize);
    const int outCount = clampToInt(outSize);
    int used = 0;
    int produced = 0;
    for (;;) {
        int consumed = 0;
        const int n = converter_->process(in + used, inCount - used, &consumed, out + produced, outCount - produced);
        if (n < 0) {
            break;
        }
        // A converter never reports more than it was offered; if one did, the
        // counts are cut to what fits so the indices stay inside both buffers.
        consumed = std::clamp(consumed, 0, inCount - used);
        const int written = std::min(n, outCount - produced);
        used += consumed;
        produced += written;
        // Stop once a call produced nothing with all input consumed (the
        // streaming end) and also when a call made no progress at all, which
        // happens when the output has no room left.
        if (written == 0 && (used == inCount || consumed == 0)) {
            break;
        }
    }
    return produced;
}

size_t ResamplerLibresample::frameOutputCount(size_t inSize) const {
    return inSize * outRate_ / inRate_;
}

bool ResamplerLibresample::isWholeRatio(size_t inSize) const {
    return (inSize * outRate_) % inRate_ == 0;
}

void ResamplerLibresample::primeFirstCall(size_t outCount, int produced) {
    // Right-align the first output behind zeros so that, with the one sample
    // held back, a whole frame is available; more than that stays carried.
    const size_t available = static_cast<size_t>(produced);
    if (available < outCount + 1) {
        const size_t zeros = outCount + 1 - available;
        std::copy_backward(workBuffer_.begin(), workBuffer_.begin() + produced,
                           workBuffer_.begin() + static_cast<std::ptrdiff_t>(zeros + available));
        std::fill_n(workBuffer_.begin(), zeros, 0.0f);
        carriedOver_ = static_cast<int32_t>(zeros);
    }
    firstCall_ = false;
}

size_t ResamplerLibresample::handOutCount(size_t outCount, size_t available, size_t inSize) const {
    // A fractional ratio leaves part of a sample per call; hand one out more
    // whenever the store would otherwise grow past its reserve.
    if (!isWholeRatio(inSize) && available > outCount + static_cast<size_t>(kMaxReserve)) {
        return outCount + 1;
    }
    return outCount;
}

void ResamplerLibresample::handOut(std::vector<float>& out, size_t outCount, size_t available) {
    const size_t taken = std::min(outCount, available);
    std::copy_n(workBuffer_.begin(), taken, out.begin());
    // The converter fell short: pad rather than hand out stale samples.
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(taken), out.begin() + static_cast<std::ptrdiff_t>(outCount),
              0.0f);
    const size_t rest = available - taken;
    std::copy(workBuffer_.begin() + static_cast<std::ptrdiff_t>(taken),
              workBuffer_.begin() + static_cast<std::ptrdiff_t>(available), workBuffer_.begin());
    carriedOver_ = static_cast<int32_t>(rest);
}

int ResamplerLibresample::resample(const std::vector<float>& in, std::vector<float>& out) {
    if (factor_ == 1.0) {
        out = in;
        return static_cast<int>(out.size());
    }
    const size_t outCount = frameOutputCount(in.size());
    // Never cut the buffer below the carried samples.
    workBuffer_.resize(std::max(static_cast<size_t>(kSpareCapacity) + outCount, static_cast<size_t>(carriedOver_)));
    const size_t carried = static_cast<size_t>(carriedOver_);
    const int produced = resample(in.data(), in.size(), workBuffer_.data() + carried, workBuffer_.size() - carried);
    if (produced <= 0) {
        // Nothing new: the state stays as it was and the caller gets silence
        // (the facade treats this as a failure).
        out.assign(outCount, 0.0f);
        return 0;
    }
    if (firstCall_) {
        primeFirstCall(outCount, produced);
    }
    const size_t available = static_cast<size_t>(carriedOver_) + static_cast<size_t>(produced);
    const size_t count = handOutCount(outCount, available, in.size());
    out.resize(count);
    handOut(out, count, available);
    return produced;
}

}  // namespace NOLVO::DSP
