// Frame geometry of one noise-cancellation processor: the stream's rate and
// frame, the model's working rate and window, the output rate and frame, and
// the fixed delay of the cleaner's overlap-add. Computed once when the
// processor is built; read-only afterwards.
#pragma once

#include <cstdint>

namespace NOLVO::Audio::NoiseCancellation {

struct Params {
    uint64_t inputSampleRate = 0;
    // Required length of every input frame.
    uint64_t inputFrameSamples = 0;
    uint64_t inputFrameDuration = 0;
    uint64_t workingSampleRate = 0;
    // The main cleaner's analysis window L.
    uint64_t workingWindowSamples = 0;
    uint64_t workingFrameDuration = 0;
    uint64_t outputSampleRate = 0;
    uint64_t outputFrameSamples = 0;
    uint64_t outputFrameDuration = 0;
    // One stream frame at the working rate.
    uint64_t workingFrameSamples = 0;
    // Samples at the working rate by which the cleaned output lags the input.
    uint64_t delay = 0;
};

// The geometry for a stream frame of frameDurationMs at inputSampleRate, a
// model working at workingSampleRate with windows of workingFrameDurationMs,
// and outputs at outputSampleRate. The delay is the latency table's value,
// raised to the overlap-add's lower bound (Geometry::minimumDelay) when the
// table gives less.
Params makeParams(uint64_t inputSampleRate, uint64_t frameDurationMs, uint64_t outputSampleRate,
                  int32_t workingSampleRate, int32_t workingFrameDurationMs, int32_t step);

}  // namespace NOLVO::Audio::NoiseCancellation
