// ResamplerLibresample: the ResamplerInterface over libresample, handing out
// a fixed number of samples per frame.
//
// Frame conversion: N = floor(in.size() * outRate / inRate) (exact integer
// arithmetic). The converter's output lands in a work buffer behind the
// samples carried over from the previous call; N samples are handed out and
// the rest is carried. The first call right-aligns its output behind zeros
// and holds one sample back, so the stream is the converter's output delayed
// by those zeros and that sample: no sample is lost or repeated.
//
// When in.size() * outRate / inRate is not whole, the converter produces N
// plus a fraction per call on average; a call then hands out N + 1 samples
// whenever more than kMaxReserve samples would stay carried, which keeps the
// carried store bounded. Whole ratios always hand out exactly N.
//
// Misbehaving converters: a call that produces nothing changes no state and
// returns zeros; a later call that makes fewer than N samples available pads
// the output with zeros; a converter that produces more than expected only
// fills the work buffer's room. No count the converter returns makes the
// code write outside the output or the work buffer or loop without progress.
//
// Ownership: owns its converter and work buffer. Threading: one owner, one
// thread. Audio path: no lock, no allocation once the buffers have the
// frame's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "nolvo/dsp/resample_converter.h"
#include "nolvo/dsp/resampler_interface.h"

namespace NOLVO::DSP {

class ResamplerLibresample : public ResamplerInterface {
public:
    // Room of the work buffer beyond one output frame.
    static constexpr int32_t kSpareCapacity = 1024;
    // Largest carried store a fractional-ratio conversion keeps after a call.
    static constexpr int32_t kMaxReserve = 2;

    // Quality above 4 throws RhuException "Invalid resampler quality". The
    // channel count is accepted and not used: one channel is converted.
    ResamplerLibresample(size_t inRate, size_t outRate, int channelCount, Quality quality);
    // The same, converting through the given converter.
    ResamplerLibresample(size_t inRate, size_t outRate, int channelCount, Quality quality,
                         std::unique_ptr<ResampleConverter> converter);
    ~ResamplerLibresample() override;

    bool enabledResample() const override;
    bool reset() override;
    int resample(const std::vector<float>& in, std::vector<float>& out) override;
    int resample(const float* in, size_t inSize, float* out, size_t outSize) override;
    int getQuality(Quality quality) override;

    // Samples produced but not yet handed out.
    int32_t carriedOver() const { return carriedOver_; }

private:
    size_t frameOutputCount(size_t inSize) const;
    bool isWholeRatio(size_t inSize) const;
    void primeFirstCall(size_t outCount, int produced);
    size_t handOutCount(size_t outCount, size_t available, size_t inSize) const;
    void handOut(std::vector<float>& out, size_t outCount, size_t available);

    std::unique_ptr<ResampleConverter> converter_;
    // The rates (or block counts) as given: output counts are computed from
    // them exactly, the converter runs on their ratio.
    size_t inRate_;
    size_t outRate_;
    double factor_;
    int32_t highQuality_;
    int32_t carriedOver_ = 0;
    bool firstCall_ = true;
    std::vector<float> workBuffer_;
};

}  // namespace NOLVO::DSP
