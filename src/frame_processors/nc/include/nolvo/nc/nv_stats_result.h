// Copies a statistics record into the result record a noise-cancellation
// processor hands to its ResultHandlerWithStats: the per-frame scores and
// voice state, and the session's millisecond counters. The sample frame is
// not touched. Per-frame path; no allocation.
#pragma once

#include <cmath>
#include <cstdint>

#include "nolvo/framework/per_frame_configuration.h"
#include "nolvo/nc/nv_stats_calculator.h"

namespace NOLVO::Audio::NoiseCancellation::NvStats {

namespace Detail {
// A 0..100 score truncated toward zero into a byte; a non-finite score (only
// a broken network can produce one) becomes 0 instead of an undefined cast.
inline uint8_t scoreByte(double score) {
    if (!(score >= 0.0)) {
        return 0;
    }
    return static_cast<uint8_t>(score < 100.0 ? score : 100.0);
}
}  // namespace Detail

template <typename T>
void fillResultHandlerStatsByNvStats(typename ResultHandlerWithStats<T>::value_type& result, const Stats& stats) {
    result.perFrameStats.voiceEnergy = Detail::scoreByte(stats.voiceEnergy);
    result.perFrameStats.noiseEnergy = Detail::scoreByte(stats.noiseEnergy);
    // 0: no CSD estimate; 1: voice (probability above one half); 2: otherwise.
    if (stats.voiceProb <= -1.0) {
        result.perFrameStats.voiceState = 0;
    } else if (stats.voiceProb > 0.5) {
        result.perFrameStats.voiceState = 1;
    } else {
        result.perFrameStats.voiceState = 2;
    }
    result.sessionStats.talkTimeMs = static_cast<int32_t>(stats.talkTimeMs);
    for (int32_t i = 0; i < 4; ++i) {
        const auto it = stats.noiseIntensityMs.find(static_cast<NoiseVoiceStats::NoiseIntensity>(i));
        result.sessionStats.noiseIntensityMs[i] = it == stats.noiseIntensityMs.end() ? 0 : static_cast<int32_t>(it->second);
    }
    result.sessionStats.csdAboveHalfMs = static_cast<int32_t>(stats.csdAboveHalfMs);
    result.sessionStats.csdAtMostHalfMs = static_cast<int32_t>(stats.csdAtMostHalfMs);
    result.sessionStats.csdUnknownMs = static_cast<int32_t>(stats.csdUnknownMs);
}

}  // namespace NOLVO::Audio::NoiseCancellation::NvStats
