// The construction record of a filter and its mode. Plain values.
#pragma once

#include <cstdint>

namespace plugins_nolvo {

// Declaration order fixes the numbers a host sees (from 1).
enum class QuorMode : int32_t {
    VoiceIsolation = 1,
    VoiceIsolationTelephony = 2,
};

struct NolvoQuorFilterSettings {
    QuorMode mode = QuorMode::VoiceIsolation;
    uint32_t sample_rate = 0;
    uint8_t frame_duration_ms = 0;
    float noise_suppression_level = 0.0f;  // nominally 0 to 100, not clamped on construction
};

}  // namespace plugins_nolvo
