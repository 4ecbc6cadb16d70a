// One noise-cancellation session: a stream of the runtime with one
// noise-cancellation processor in it, the frames pushed into it and the
// results collected from it.
//
// The session builds a supplier (per-frame options from its own fields) and a
// handler (copies the processed frame and statistics into its own fields) and
// gives both to the processor; they point back to the session without owning
// it, and the session outlives the processor (destroySession removes it).
// Samples are copied in and out unchanged for both sample types (T is short or
// float); any scaling belongs to the processor.
//
// Ownership: owned by its Nc<T>. Holds its IRhuForNc<T>, its stream handle and
// its processor id.
// Threading: no lock. One thread at a time drives a session: process,
// getStats and destruction are not synchronised with each other.
// Real-time: process() takes no lock; the input and output vectors are reused
// from frame to frame and grow only when a frame is longer than any before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nolvo/api/nolvo_audio_sdk.h"
#include "nolvo/api/rhu_for_nc.h"
#include "nolvo/framework/frame_stats.h"
#include "nolvo/framework/nc_configuration.h"
#include "nolvo/framework/per_frame_configuration.h"
#include "nolvo/framework/stream_descriptor.h"

namespace Nolvo::AudioSdk {

// One model package as given to a session: a path, or bytes in memory (read
// when non-null with a non-zero size). The bytes must stay valid until session
// creation has returned.
struct ModelInfo {
    std::wstring path;
    const uint8_t* blob = nullptr;
    uint64_t blobSize = 0;
};

struct NcSessionConfig {
    SamplingRate inputSampleRate;    // the stream runs at this rate
    FrameDuration frameDuration;
    SamplingRate outputSampleRate;   // reaches only the processor configuration
    const ModelInfo* modelInfo = nullptr;          // required
    bool enableSessionStats = false;
    const ModelInfo* ringtoneModelInfo = nullptr;  // selects the ringtone-aware processor
};

template <typename T>
class NcSession {
public:
    using Stream = typename IRhuForNc<T>::Stream;

    explicit NcSession(std::shared_ptr<IRhuForNc<T>> rhuForNc);
    NcSession(const NcSession&) = delete;
    NcSession& operator=(const NcSession&) = delete;

    // Creates the stream and sets the two statistics flags.
    void createStream(NOLVO::Audio::SamplingRate rate, NOLVO::Audio::FrameDuration duration,
                      bool enableSessionStats);
    // Creates the stream and the plain noise-cancellation processor (disabled).
    void initSession(NOLVO::Audio::SamplingRate rate, NOLVO::Audio::FrameDuration duration,
                     const std::shared_ptr<NOLVO::Audio::NoiseCancellation::Configuration>& configuration,
                     bool enableSessionStats);
    void startSession();
    void stopSession();
    // Disables and destroys the processor, then closes the stream.
    void destroySession();

    void process(const T* input, size_t inputLength, T* output, size_t outputLength, float level,
                 PerFrameStats* stats);
    void getStats(SessionStats* stats) const;

private:
    NOLVO::Audio::NoiseCancellation::PerFrameConfiguration supplyFrameConfiguration() const;
    void handleResult(typename NOLVO::Audio::NoiseCancellation::ResultHandlerWithStats<T>::value_type& result);

    std::shared_ptr<IRhuForNc<T>> rhuForNc_;
    std::shared_ptr<Stream> stream_;
    int64_t processorId_ = 0;
    PerFrameStats perFrameStats_{};
    SessionStats sessionStats_{};
    std::vector<T> inputFrame_;
    std::vector<T> outputFrame_;
    float noiseSuppressionLevel_ = 100.0f;
    bool statsDisabled_ = true;
    bool enableSessionStats_ = false;
};

extern template class NcSession<short>;
extern template class NcSession<float>;

}  // namespace Nolvo::AudioSdk
