/*
 * Decides whether a parsed configuration can run with a given frame geometry, and throws on the
 * first broken rule. The checks run from basic to derived: stream, working rate, front end, ring
 * capacity, trackers, then the enabled side models. Each check returns an empty string for success
 * or a message describing the problem, and a later one runs only while no problem has been found.
 * That order is part of the design, because later checks divide by, or cast to unsigned, values
 * that earlier ones proved positive.
 */
#include "nc_config_validator.h"

#include <cstdint>
#include <limits>

#include "nolvo/common/rhu_exception.h"
#include "nolvo/nc/nc_geometry.h"

namespace NOLVO::Audio::NoiseCancellation {

namespace {

// Highest model rate accepted from a package.
constexpr int64_t kMaxWorkingRateHz = 384000;
// The energy tracker's long window spans four seconds of working frames.
constexpr double kEnergyThresholdSpanMs = 4000.0;

std::string checkStream(const Params& params) {
    if (params.inputSampleRate == 0 || params.inputFrameSamples == 0) {
        return "the input stream gives no samples per frame";
    }
    if (params.outputSampleRate == 0 || params.outputFrameSamples == 0) {
        return "the output rate gives no samples per frame";
    }
    return {};
}

// Shared by the main and side models; who starts the message so that the reader can tell which one
// failed. Passing it makes the rate a valid divisor and both values fit for unsigned casts.
std::string checkWorkingRate(int32_t rateHz, int32_t frameDurationMs, const char* who) {
    if (rateHz < 1 || rateHz > kMaxWorkingRateHz) {
        return std::string(who) + " workingSampleRate " + std::to_string(rateHz) + " is outside [1, " +
               std::to_string(kMaxWorkingRateHz) + "]";
    }
    if (frameDurationMs < 1) {
        return std::string(who) + " workingFrameDuration " + std::to_string(frameDurationMs) + " is not positive";
    }
    return {};
}

// Needs a step of at least 1, which the front-end check establishes. Both rings are measured
// against the same capacity of 10 x step + 1 samples.
std::string checkRings(const Params& params, uint64_t step) {
    const uint64_t frame = params.workingFrameSamples;
    const uint64_t capacity = 10 * step + 1;
    if (frame == 0) {
        return "a stream frame gives no samples at the working rate";
    }
    // At most 2 x step - 1 samples wait between calls.
    if (frame > 8 * step + 2) {
        return "a frame of " + std::to_string(frame) + " working-rate samples does not fit the input ring of " +
               std::to_string(capacity) + " (at most 8 x step + 2)";
    }
    const uint64_t bound = Geometry::minimumDelay(frame, step);
    if (params.delay < bound) {
        return "the delay of " + std::to_string(params.delay) + " samples is below the overlap-add bound of " +
               std::to_string(bound);
    }
    // The output ring has to hold the delay, one frame and one further step together. With a step
    // of 160, a frame of 160 and a delay of 160 that is 480 of 1601.
    if (params.delay + frame + step > capacity) {
        return "the delay of " + std::to_string(params.delay) + " samples with frames of " + std::to_string(frame) +
               " does not fit the output ring of " + std::to_string(capacity);
    }
    return {};
}

std::string checkTrackers(const NCConfiguration& config, uint64_t step) {
    // Integer division gives the history length in steps: 16000 Hz and a step of 160 give 300,
    // while 50 Hz and the same step give 150 / 160 = 0 and are refused.
    if (static_cast<uint64_t>(config.workingSampleRate) * 3 / step == 0) {
        return "the step is longer than the three-second rescale history";
    }
    // The cast drops the fraction, so 10 ms frames give 400 entries, 4000 ms gives one, and 4001
    // ms gives none.
    if (static_cast<uint64_t>(kEnergyThresholdSpanMs / config.workingFrameDuration) == 0) {
        return "workingFrameDuration is longer than the energy tracker's four-second window";
    }
    return {};
}

// A side model must cut the same hops as the main model: the same step in
// time, a window of two steps, and a whole number of its samples per stream
// frame (the voice-activity ring is fed one resampled frame per call).
std::string checkSideModel(const SideModelConfiguration& side, const NCConfiguration& main, const Params& params,
                           const char* who, bool fedPerFrame) {
    std::string problem = checkWorkingRate(side.workingSampleRate, side.workingFrameDuration, who);
    if (!problem.empty()) {
        return problem;
    }
    // Tested before the casts below, where a negative step would wrap to a huge unsigned value.
    if (side.step < 1 || side.step > Geometry::kMaxStep) {
        return std::string(who) + " step " + std::to_string(side.step) + " is outside [1, " +
               std::to_string(Geometry::kMaxStep) + "]";
    }
    const auto sideStep = static_cast<uint64_t>(side.step);
    const auto sideRate = static_cast<uint64_t>(side.workingSampleRate);
    const auto mainRate = static_cast<uint64_t>(main.workingSampleRate);
    const uint64_t window = sideWindowSamples(side);
    if (window != 2 * sideStep) {
        return std::string(who) + " window of " + std::to_string(window) + " samples is not twice its step of " +
               std::to_string(sideStep);
    }
    // Durations are compared by cross-multiplying, which avoids rounding. A side step of 160 at
    // 16000 Hz matches a main step of 480 at 48000 Hz, as both products are 7680000.
    if (sideStep * mainRate != static_cast<uint64_t>(main.step) * sideRate) {
        return std::string(who) + " step of " + std::to_string(sideStep) + " samples at " + std::to_string(sideRate) +
               " Hz does not span the main step of " + std::to_string(main.step) + " samples at " +
               std::to_string(mainRate) + " Hz";
    }
    // With 48000 Hz main and 16000 Hz side, a frame of 480 gives exactly 160 side samples; a frame
    // of 100 would give 33.3 and is refused.
    if (fedPerFrame && (params.workingFrameSamples * sideRate) % mainRate != 0) {
        return std::string(who) + " rate of " + std::to_string(sideRate) + " Hz gives no whole number of samples " +
               "per frame of " + std::to_string(params.workingFrameSamples) + " working-rate samples";
    }
    return {};
}

std::string findProblem(const Params& params, const NCConfiguration& config) {
    std::string problem = checkStream(params);
    if (problem.empty()) {
        problem = checkWorkingRate(config.workingSampleRate, config.workingFrameDuration, "the model's");
    }
    // Params is built separately from the configuration, so this catches a pair that does not
    // belong together before the sample counts are trusted.
    if (problem.empty() && (params.workingSampleRate != static_cast<uint64_t>(config.workingSampleRate) ||
                            params.workingFrameDuration != static_cast<uint64_t>(config.workingFrameDuration))) {
        problem = "the frame geometry was not made for this configuration's working rate and frame duration";
    }
    if (problem.empty()) {
        problem = Geometry::checkFrontEnd(params.workingWindowSamples, config.step, config.compressRate,
                                          config.frameCount, config.rescaleRange,
                                          config.normalizationParams.weight_MU.size(),
                                          config.normalizationParams.weight_SD.size(), true);
    }
    if (problem.empty()) {
        problem = checkRings(params, static_cast<uint64_t>(config.step));
    }
    if (problem.empty()) {
        problem = checkTrackers(config, static_cast<uint64_t>(config.step));
    }
    if (problem.empty() && config.vadEnabled) {
        problem = checkSideModel(config.vadConfig, config, params, "the voice-activity model's", true);
    }
    if (problem.empty() && config.csdEnabled) {
        // The false skips the whole-samples-per-frame rule, which applies to the voice-activity
        // model only.
        problem = checkSideModel(config.csdConfig, config, params, "the CSD model's", false);
    }
    return problem;
}

}  // namespace

uint64_t sideWindowSamples(const SideModelConfiguration& side) {
    // The product is taken in 64 bits; rates and durations are checked
    // positive before this is used.
    const int64_t product = static_cast<int64_t>(side.workingSampleRate) * side.workingFrameDuration;
    // A fraction of a sample is dropped: 11025 Hz and 20 ms give 220.5, hence 220. A zero or
    // negative product yields 0.
    return product > 0 ? static_cast<uint64_t>(static_cast<double>(product) / 1000.0) : 0;
}

void validateCleanerConfiguration(const Params& params, const NCConfiguration& config) {
    const std::string problem = findProblem(params, config);
    if (!problem.empty()) {
        throw NOLVO::COMMON::RhuInvalidConfigurationException("MainCleaner: invalid configuration: " + problem);
    }
}

}  // namespace NOLVO::Audio::NoiseCancellation
