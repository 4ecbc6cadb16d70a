// Statistics records a noise-cancellation session hands to its caller.
//
// PerFrameStats accompanies one processed frame; SessionStats holds the
// session's cumulative millisecond counters. Both are plain C-layout records:
// the runtime's C interface passes pointers to them across its boundary, the
// noise-cancellation processor fills them, and the session copies them whole.
//
// Threading: values only. Real-time: fixed size, copied per frame.
#pragma once

#include <cstdint>

namespace Nolvo::AudioSdk {

struct PerFrameStats {
    uint8_t voiceEnergy;   // score 0..100
    uint8_t noiseEnergy;   // score 0..100
    int32_t voiceState;    // 0, 1 or 2
};

struct SessionStats {
    int32_t talkTimeMs;
    int32_t noiseIntensityMs[4];  // time in noise-intensity classes 0..3
    int32_t csdAboveHalfMs;
    int32_t csdAtMostHalfMs;
    int32_t csdUnknownMs;
};

}  // namespace Nolvo::AudioSdk
