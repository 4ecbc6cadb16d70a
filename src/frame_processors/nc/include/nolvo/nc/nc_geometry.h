// Checks and derived sizes of the spectral front end shared by the
// noise-cancellation main cleaner and the side classifier, and the latency
// rule of the main cleaner's overlap-add.
//
// Every value a package gives that sizes or indexes a buffer passes through
// these checks when a processor is built, so that the per-hop code can rely
// on them. Pure functions; callable from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "nolvo/nc/nc_configuration.h"

namespace NOLVO::Audio::NoiseCancellation::Geometry {

// Upper limits that keep a malformed package from asking for absurd buffers:
// a hop of 2^16 samples is over a second at 48 kHz.
constexpr int64_t kMaxStep = 1 << 16;
constexpr int64_t kMaxCompressRate = 16;
constexpr int64_t kMaxFrameCount = 64;

// Features per hop for a band of bandSize bins: bandSize * (c + 2) / 2^(c + 1).
uint64_t featureCount(uint64_t bandSize, int32_t compressRate);

// Checks one front end: window = 2 x step, the band inside the spectrum,
// the band size a multiple of 2^(compressRate + 1), one mean and one
// deviation per feature, and (for the main model) coefficientNumber equal to
// the bin count. Returns an empty string when everything holds, otherwise a
// sentence naming the first broken rule.
std::string checkFrontEnd(uint64_t windowSamples, int32_t step, int32_t compressRate, int32_t frameCount,
                          const RescaleRange& range, size_t weightMuSize, size_t weightSdSize,
                          bool checkCoefficientNumber);

// Smallest delay (samples at the working rate) for which the overlap-add never
// hands out a sample still waiting for its second window and never adds onto
// a sample already handed out: step when frameSamples is a multiple of step,
// otherwise step + step - gcd(frameSamples, step).
uint64_t minimumDelay(uint64_t frameSamples, uint64_t step);

}  // namespace NOLVO::Audio::NoiseCancellation::Geometry
