/*
 * Runs one audio stream with one noise-cancellation processor and turns the runtime's callbacks
 * into a plain synchronous call. initSession opens the stream and attaches the processor,
 * startSession enables it, and destroySession undoes both. In between, process stores the frame's
 * settings in members and pushes the frame; during the push the supplier reads those settings and
 * the handler stores the result, which process then copies out. These members are shared without a
 * lock, so the calls of one session must not overlap.
 */
#include "nolvo/api/nc_session.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>

#include "nolvo/framework/inherited_lambda.h"

namespace Nolvo::AudioSdk {

namespace NC = NOLVO::Audio::NoiseCancellation;

template <typename T>
NcSession<T>::NcSession(std::shared_ptr<IRhuForNc<T>> rhuForNc) : rhuForNc_(std::move(rhuForNc)) {}

template <typename T>
void NcSession<T>::createStream(NOLVO::Audio::SamplingRate rate, NOLVO::Audio::FrameDuration duration,
                                bool enableSessionStats) {
    const NOLVO::Audio::StreamDescriptor descriptor{duration, rate};
    // Assigned only after the runtime has returned a stream; when that throws, stream_ keeps its
    // former value and destroySession has no new stream to close.
    stream_ = std::make_shared<Stream>(rhuForNc_->createStream(descriptor));
    enableSessionStats_ = enableSessionStats;
    statsDisabled_ = !enableSessionStats;
}

template <typename T>
void NcSession<T>::initSession(NOLVO::Audio::SamplingRate rate, NOLVO::Audio::FrameDuration duration,
                               const std::shared_ptr<NC::Configuration>& configuration, bool enableSessionStats) {
    if (!configuration) {
        throw std::invalid_argument("NcSession::initSession: Null config pointer received");
    }
    createStream(rate, duration, enableSessionStats);

    // The holders capture a plain pointer: the session destroys the processor
    // (and with it the holders) before it goes away.
    auto supplier = NOLVO::makeSupplierHolder<NC::PerFrameConfigurationSupplier>(
        [this] { return supplyFrameConfiguration(); });
    using Result = typename NC::ResultHandlerWithStats<T>::value_type;
    auto handler = NOLVO::makeHandlerHolder<NC::ResultHandlerWithStats<T>, Result&>(
        [this](Result& result) { handleResult(result); });

    // Standard exceptions get one common prefix and become std::runtime_error; anything else
    // passes through unchanged. stream_ stays set after a failure, so destroySession can still
    // close the stream.
    try {
        processorId_ = rhuForNc_->createProcessor(stream_, *configuration, supplier, handler);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("NcSession::initSession: Invalid model or configuration: ") + e.what());
    }
}

template <typename T>
void NcSession<T>::startSession() {
    // An id of 0 counts as no processor, so starting a session that was not initialised does
    // nothing.
    if (stream_ && processorId_ != 0) {
        rhuForNc_->enableProcessor(*stream_, processorId_);
    }
}

template <typename T>
void NcSession<T>::stopSession() {
    if (stream_ && processorId_ != 0) {
        rhuForNc_->disableProcessor(*stream_, processorId_);
    }
}

template <typename T>
void NcSession<T>::destroySession() {
    if (!stream_) {
        return;
    }
    // The processor goes before its stream, because both calls need the stream handle. Clearing
    // the id keeps a later call from destroying the same processor twice.
    if (processorId_ != 0) {
        rhuForNc_->disableProcessor(*stream_, processorId_);
        rhuForNc_->destroyProcessor(*stream_, processorId_);
        processorId_ = 0;
    }
    // The stream would otherwise stay listed, empty, until global shutdown:
    // sessions closed and rebuilt would grow the runtime without bound.
    rhuForNc_->closeStream(*stream_);
    // From here on a repeated destroySession returns at once and process throws std::logic_error.
    stream_.reset();
}

template <typename T>
NC::PerFrameConfiguration NcSession<T>::supplyFrameConfiguration() const {
    NC::PerFrameConfiguration configuration{};
    configuration.bypassProcessing = 0;
    // With session statistics off and no stats pointer passed to process, this yields
    // statsDisabled 1 and sessionStatsEnabled 0.
    configuration.statsDisabled = statsDisabled_ ? 1 : 0;
    configuration.backgroundSpeakerFixEnabled = 0;
    configuration.sessionStatsEnabled = enableSessionStats_ ? 1 : 0;
    configuration.noiseSuppressionLevel = noiseSuppressionLevel_;
    return configuration;
}

// Copies the result into members because process reads it only after the push has returned.
template <typename T>
void NcSession<T>::handleResult(typename NC::ResultHandlerWithStats<T>::value_type& result) {
    // resize keeps the capacity, so a steady frame length never reallocates.
    outputFrame_.resize(result.frame.size());
    std::copy(result.frame.begin(), result.frame.end(), outputFrame_.begin());
    perFrameStats_ = result.perFrameStats;
    sessionStats_ = result.sessionStats;
}

template <typename T>
void NcSession<T>::process(const T* input, size_t inputLength, T* output, size_t outputLength, float level,
                           PerFrameStats* stats) {
    if (input == nullptr || inputLength == 0 || output == nullptr || outputLength == 0) {
        throw std::invalid_argument("NcSession::process: Null buffer pointer received");
    }
    if (!stream_) {
        throw std::logic_error("NcSession::process: Session has no stream");
    }
    // Reuses the member's capacity, so frames of a steady length need no new allocation.
    inputFrame_.assign(input, input + inputLength);
    // Stored before the push: the level applies to this call's own frame.
    noiseSuppressionLevel_ = level;
    // Session statistics keep the per-frame ones switched on, as createStream set them. Otherwise
    // each call decides by whether it passed a stats pointer.
    if (!enableSessionStats_) {
        statsDisabled_ = (stats == nullptr);
    }

    // Runs the processor on this thread; it calls the supplier and handler.
    // Fails with std::logic_error once the runtime was shut down.
    stream_->pushFrame(inputFrame_);

    // Checked after the push because the handler sets the size. If it delivered 160 samples and
    // the caller offers 480, this throws and leaves output and stats unwritten, though the frame
    // has already been processed.
    if (outputLength != outputFrame_.size()) {
        throw std::invalid_argument("NcSession::process: Output frame size " + std::to_string(outputLength) +
                                    " is not equal to " + std::to_string(outputFrame_.size()));
    }
    std::copy(outputFrame_.begin(), outputFrame_.end(), output);
    if (stats != nullptr) {
        *stats = perFrameStats_;
    }
}

template <typename T>
void NcSession<T>::getStats(SessionStats* stats) const {
    // Tested before the pointer, so a session without statistics reports std::logic_error even for
    // a null argument. The values returned are those of the last handled frame.
    if (!enableSessionStats_) {
        throw std::logic_error("NcSession::getStats: enableSessionStats wasn't enabled in NcSessionConfig");
    }
    if (stats == nullptr) {
        throw std::invalid_argument("NcSession::getStats: Null stats pointer received");
    }
    *stats = sessionStats_;
}

template class NcSession<short>;
template class NcSession<float>;

}  // namespace Nolvo::AudioSdk
