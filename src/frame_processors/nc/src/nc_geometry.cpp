/*
 * Holds the size arithmetic that ties window, step, band and delay together, as stateless
 * functions. The front-end check walks from step to window, bins, band and features, and returns
 * the first mismatch as text or an empty string. Each stage relies on the ones before it, so
 * reordering them could allow a bad shift or a wrapped subtraction.
 */
#include "nolvo/nc/nc_geometry.h"

#include <numeric>

namespace NOLVO::Audio::NoiseCancellation::Geometry {

// Each group of 2^(compressRate + 1) bins yields compressRate + 2 features: 160 bins at rate 2
// make 20 groups of 8 and 80 features. The band must be a multiple of the group size, or the
// remainder is silently dropped.
uint64_t featureCount(uint64_t bandSize, int32_t compressRate) {
    const uint64_t groups = uint64_t{1} << (compressRate + 1);
    return bandSize / groups * static_cast<uint64_t>(compressRate + 2);
}

std::string checkFrontEnd(uint64_t windowSamples, int32_t step, int32_t compressRate, int32_t frameCount,
                          const RescaleRange& range, size_t weightMuSize, size_t weightSdSize,
                          bool checkCoefficientNumber) {
    if (step < 1 || step > kMaxStep) {
        return "step " + std::to_string(step) + " is outside [1, " + std::to_string(kMaxStep) + "]";
    }
    const auto hop = static_cast<uint64_t>(step);
    if (windowSamples != 2 * hop) {
        return "the window of " + std::to_string(windowSamples) + " samples (working frame duration at the " +
               "working rate) is not twice the step of " + std::to_string(step);
    }
    if (compressRate < 0 || compressRate > kMaxCompressRate) {
        return "compressRate " + std::to_string(compressRate) + " is outside [0, " +
               std::to_string(kMaxCompressRate) + "]";
    }
    if (frameCount < 1 || frameCount > kMaxFrameCount) {
        return "frameCount " + std::to_string(frameCount) + " is outside [1, " + std::to_string(kMaxFrameCount) +
               "]";
    }
    const uint64_t bins = windowSamples / 2 + 1;
    // The sign is tested first because a negative count would wrap in the cast. A 320-sample
    // window needs 161.
    if (checkCoefficientNumber && (range.coefficientNumber < 0 ||
                                   static_cast<uint64_t>(range.coefficientNumber) != bins)) {
        return "coefficientNumber " + std::to_string(range.coefficientNumber) + " is not the " +
               std::to_string(bins) + " bins of a " + std::to_string(windowSamples) + "-sample window";
    }
    // The end is exclusive, so it may equal the bin count. Requiring start < end also keeps the
    // unsigned subtraction below from wrapping.
    if (range.filterRangeStart >= range.filterRangeEnd || range.filterRangeEnd > bins) {
        return "the band [" + std::to_string(range.filterRangeStart) + ", " + std::to_string(range.filterRangeEnd) +
               ") is empty or passes the " + std::to_string(bins) + " spectrum bins";
    }
    const uint64_t bandSize = range.filterRangeEnd - range.filterRangeStart;
    const uint64_t groups = uint64_t{1} << (compressRate + 1);
    if (bandSize % groups != 0) {
        return "the band of " + std::to_string(bandSize) + " bins is not a multiple of 2^(compressRate + 1) = " +
               std::to_string(groups);
    }
    const uint64_t features = featureCount(bandSize, compressRate);
    if (weightMuSize != features || weightSdSize != features) {
        return "weight_MU has " + std::to_string(weightMuSize) + " and weight_SD " + std::to_string(weightSdSize) +
               " values where the band gives " + std::to_string(features) + " features";
    }
    return {};
}

// The step must not be zero. Leftover samples move in multiples of gcd(frame, step), so at most
// step - gcd wait, on top of one full step. A frame of 100 and a step of 160 give 320 - 20 = 300;
// a frame of 480 gives 160.
uint64_t minimumDelay(uint64_t frameSamples, uint64_t step) {
    if (frameSamples % step == 0) {
        return step;
    }
    return step + step - std::gcd(frameSamples, step);
}

}  // namespace NOLVO::Audio::NoiseCancellation::Geometry
