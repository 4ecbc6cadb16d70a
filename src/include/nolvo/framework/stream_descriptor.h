// The format of one stream: frame duration and sampling rate.
//
// A StreamDescriptor is a plain value, copied into every stream and read by the
// processors built for it. validateStreamDescriptor() checks it against the
// formats the framework can carry, which are wider than what a noise-cancellation
// session accepts (the session layer narrows them further).
//
// Threading: a value type; no shared state. Real-time: validation is only
// called when a stream is created or re-described, never per frame.
#pragma once

#include <cstdint>

namespace NOLVO::Audio {

// Values are the duration in milliseconds.
enum class FrameDuration : int32_t {
    Ms10 = 10,
    Ms15 = 15,
    Ms20 = 20,
    Ms30 = 30,
    Ms32 = 32,
    Ms40 = 40,
};

// Values are the rate in hertz.
enum class SamplingRate : int32_t {
    Hz8000 = 8000,
    Hz12000 = 12000,
    Hz16000 = 16000,
    Hz24000 = 24000,
    Hz32000 = 32000,
    Hz44100 = 44100,
    Hz48000 = 48000,
    Hz88200 = 88200,
    Hz96000 = 96000,
};

struct StreamDescriptor {
    FrameDuration frameDuration;
    SamplingRate samplingRate;

    // Duration first, then rate; throws NOLVO::COMMON::RhuInvalidConfigurationException
    // "Wrong input frame duration." or "Wrong input sampling rate.".
    void validateStreamDescriptor() const;
};

}  // namespace NOLVO::Audio
