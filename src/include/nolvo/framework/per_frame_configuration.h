// The seam between a noise-cancellation processor and whoever drives it.
//
// Before every frame the processor asks its PerFrameConfigurationSupplier for
// that frame's options (exactly once, before checking the frame); after a frame
// succeeds it hands the result to its handler: ResultHandler<T> receives the
// samples alone, ResultHandlerWithStats<T> a record with the frame's and the
// session's statistics.
//
// Ownership: suppliers and handlers are shared between their creator and the
// processor (shared pointers); the processor releases its copy when destroyed.
// Threading: supply and handle run on the thread that drives the processor, in
// the order supply, processing, handle; never concurrently for one processor.
// Real-time: both are per-frame calls; implementations must not block.
#pragma once

#include <cstdint>
#include <vector>

#include "nolvo/framework/frame_stats.h"

namespace NOLVO::Audio::NoiseCancellation {

// Flags are bytes, 0 off and any other value on (read them as non-zero).
struct PerFrameConfiguration {
    uint8_t bypassProcessing;
    uint8_t statsDisabled;
    uint8_t backgroundSpeakerFixEnabled;
    uint8_t sessionStatsEnabled;
    float noiseSuppressionLevel;  // percent, 0..100
};
static_assert(sizeof(PerFrameConfiguration) == 8, "four flag bytes then the level");

// What a processor built without a supplier uses for every frame: no
// statistics, full suppression.
inline constexpr PerFrameConfiguration kDefaultPerFrameConfiguration{0, 1, 0, 0, 100.0f};

class PerFrameConfigurationSupplier {
public:
    using value_type = PerFrameConfiguration;

    virtual value_type supply() const = 0;
    virtual ~PerFrameConfigurationSupplier() = default;
};

template <typename T>
class ResultHandler {
public:
    virtual void handle(std::vector<T>& frame) = 0;
    virtual ~ResultHandler() = default;
};

// The result of one processed frame. The statistics members are written only
// for frames processed with statsDisabled == 0; otherwise they carry no
// meaning. The record lives only for the duration of the handle() call.
template <typename T>
struct ResultWithStats {
    Nolvo::AudioSdk::PerFrameStats perFrameStats;
    Nolvo::AudioSdk::SessionStats sessionStats;
    std::vector<T> frame;
};

template <typename T>
class ResultHandlerWithStats {
public:
    using value_type = ResultWithStats<T>;

    virtual void handle(value_type& result) = 0;
    virtual ~ResultHandlerWithStats() = default;
};

}  // namespace NOLVO::Audio::NoiseCancellation
