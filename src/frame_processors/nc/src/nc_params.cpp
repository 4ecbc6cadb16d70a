/*
 * Turns the stream's rates and frame duration, together with the package's working rate, window
 * and step, into the sample counts and the delay that the noise canceller runs on. It keeps no
 * state and refuses nothing itself; the processor hands the result to MainCleaner, which validates
 * it before allocating.
 */
#include "nolvo/nc/nc_params.h"

#include <algorithm>

#include "nolvo/fp_common/nolvo_fp_common.h"
#include "nolvo/nc/nc_geometry.h"

namespace NOLVO::Audio::NoiseCancellation {

Params makeParams(uint64_t inputSampleRate, uint64_t frameDurationMs, uint64_t outputSampleRate,
                  int32_t workingSampleRate, int32_t workingFrameDurationMs, int32_t step) {
    using NOLVO::FpCommon::calcDelay;
    using NOLVO::FpCommon::getSampleCount;
    // Negative package values become 0 here and are refused by the cleaner's
    // validation; they must not wrap into huge unsigned sizes first.
    const uint64_t workingRate = workingSampleRate > 0 ? static_cast<uint64_t>(workingSampleRate) : 0;
    const uint64_t workingMs = workingFrameDurationMs > 0 ? static_cast<uint64_t>(workingFrameDurationMs) : 0;

    Params params;
    params.inputSampleRate = inputSampleRate;
    params.inputFrameSamples = getSampleCount(frameDurationMs, inputSampleRate);
    params.inputFrameDuration = frameDurationMs;
    params.workingSampleRate = workingRate;
    params.workingWindowSamples = getSampleCount(workingMs, workingRate);
    params.workingFrameDuration = workingMs;
    params.outputSampleRate = outputSampleRate;
    params.outputFrameSamples = getSampleCount(frameDurationMs, outputSampleRate);
    params.outputFrameDuration = frameDurationMs;
    // The frame length follows the stream's frame duration, while the window length above follows
    // the package's own duration, both at the working rate.
    params.workingFrameSamples = getSampleCount(frameDurationMs, workingRate);
    params.delay = calcDelay(frameDurationMs, workingMs, workingRate);
    // A step of zero or less skips the lower bound, because the cast would turn -1 into 2^64 - 1.
    // The bound can only raise the delay: 320 from calcDelay against a minimum of 480 gives 480.
    if (step > 0) {
        params.delay = std::max(params.delay,
                                Geometry::minimumDelay(params.workingFrameSamples, static_cast<uint64_t>(step)));
    }
    return params;
}

}  // namespace NOLVO::Audio::NoiseCancellation
