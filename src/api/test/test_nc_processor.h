// A stand-in for the noise-cancellation processor, so the C interface and the
// sessions can be tested without models. It defines the factories declared in
// nolvo/framework/nc_processor_factory.h.
//
// Behaviour:
// - the package is accepted from bytes starting with kTestPackageMagic, or
//   from the path kTestModelPath; anything else fails construction with
//   RhuFileReadFailureException. Bytes starting with kAssertingPackageMagic fail
//   construction through a runtime assertion instead.
// - each frame must hold duration x input rate / 1000 samples (the real
//   processor's length error otherwise); the output holds duration x output
//   rate / 1000 samples: input sample i * in / out, scaled by level / 100.
// - a negative level fails the frame through a runtime assertion.
// - statistics, when the frame's statsDisabled is 0: voiceEnergy = level,
//   noiseEnergy = frames processed so far, voiceState 1; session counters
//   (only with sessionStatsEnabled): talkTimeMs = frames with statistics x
//   duration, csdUnknownMs = frames processed x duration.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "nolvo/framework/per_frame_configuration.h"

namespace NolvoTest {

inline constexpr char kTestPackageMagic[] = "TESTNC";
inline constexpr char kAssertingPackageMagic[] = "TESTNC-ASSERT";
inline const std::wstring kTestModelPath = L"test-model.zop";

std::vector<uint8_t> makePackage(const char* magic = kTestPackageMagic);

struct ProcessorCounters {
    std::atomic<int> live{0};
    std::atomic<int> finalized{0};
};
ProcessorCounters& processorCounters();

// The configuration the last processor run on this thread was supplied.
NOLVO::Audio::NoiseCancellation::PerFrameConfiguration lastSuppliedConfiguration();

}  // namespace NolvoTest
