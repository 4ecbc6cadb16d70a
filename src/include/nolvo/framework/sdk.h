// The runtime object: its streams of frame processors, and the runtime's
// working directory and framework-logger set-up.
//
// One SDK exists per global initialisation (the runtime adapter creates,
// initialises, finalizes and drops it). Sessions create a stream each, build a
// processor into it, enable it, push frames, and finally disable and destroy
// the processor and close the stream.
//
// Ownership: the SDK owns its streams; each stream owns its processors. A
// Stream handle holds only a weak reference to its stream: once the stream is
// closed, or the SDK finalized or destroyed, every operation through the
// handle fails with std::logic_error instead of touching freed memory.
//
// Threading: `streamsMutex_` guards the stream list, `processorsMutex_` (one for
// all streams) guards every processor list and every state switch; the SDK
// never holds both. Processor construction runs outside both, so building one
// session's processor never blocks another session. initialize and finalize
// must not overlap any other operation on this SDK. A stream's frame
// operations must not overlap list changes of the same stream.
// Real-time: Stream::pushFrame takes no lock and allocates nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "nolvo/common/logger.h"
#include "nolvo/framework/frame_processor_factory.h"
#include "nolvo/framework/stream_frame_processors.h"

namespace NOLVO {

class SDK {
public:
    struct Configuration {
        std::wstring workingDirectory;
        int32_t option = 0;
        Nolvo::LogLevel logLevel = Nolvo::kLogLevelOff;
        Nolvo::LogCallback logCallback;
    };

    struct Version {
        uint16_t major;
        uint16_t minor;
        std::string build;
    };

    // A handle naming one stream of this SDK; cheap to copy.
    template <typename T, typename SD>
    class Stream {
    public:
        Stream() = default;
        explicit Stream(std::weak_ptr<StreamFrameProcessors<T, SD>> stream) : stream_(std::move(stream)) {}

        // Runs every enabled processor of the stream on this thread.
        void pushFrame(const std::vector<T>& frame) const { lock("SDK::Stream::pushFrame")->pushFrame(frame); }

        bool isOpen() const { return !stream_.expired(); }

        // The stream, or std::logic_error "<operation>: Stream is closed".
        std::shared_ptr<StreamFrameProcessors<T, SD>> lock(const char* operation) const {
            auto stream = stream_.lock();
            if (!stream) {
                throw std::logic_error(std::string(operation) + ": Stream is closed");
            }
            return stream;
        }

        // Null once the stream is gone.
        std::shared_ptr<StreamFrameProcessors<T, SD>> tryLock() const { return stream_.lock(); }

    private:
        std::weak_ptr<StreamFrameProcessors<T, SD>> stream_;
    };

    SDK() = default;
    ~SDK();
    SDK(const SDK&) = delete;
    SDK& operator=(const SDK&) = delete;

    void initialize(const Configuration& configuration);
    void finalize();
    Version version() const;

    template <typename T, typename SD>
    Stream<T, SD> createStream(const SD& streamDescriptor);

    // Finalizes and destroys the stream; a stream that is not listed is ignored.
    void closeStream(const StreamFrameProcessorsBase* stream);

    // Builds the processor (no lock held) and appends it, disabled, to the
    // stream. Returns its id (the processor's address).
    template <typename H, typename Supplier, typename Cfg, typename SD, typename T>
    int64_t createProcessor(Stream<T, SD> stream, const Cfg& configuration, std::shared_ptr<Supplier> supplier,
                            std::shared_ptr<H> handler);

    template <typename SD, typename T>
    void enableProcessor(Stream<T, SD> stream, int64_t id);
    template <typename SD, typename T>
    void disableProcessor(Stream<T, SD> stream, int64_t id);
    // Finalizes and destroys the processor; the stream stays.
    template <typename SD, typename T>
    void destroyProcessor(Stream<T, SD> stream, int64_t id);

    size_t streamCount() const;

private:
    template <typename SD, typename T>
    void setProcessorState(Stream<T, SD> stream, int64_t id, int32_t state, const char* operation);
    void createLogsDirectory() const;

    std::vector<std::shared_ptr<StreamFrameProcessorsBase>> streams_;
    std::wstring workingDirectory_;
    int32_t option_ = 0;
    Nolvo::LogLevel logLevel_ = Nolvo::kLogLevelOff;
    Nolvo::LogCallback logCallback_;
    mutable std::mutex streamsMutex_;
    std::mutex processorsMutex_;
};

// Process-wide observers of SDK initialisation and finalisation. The runtime
// registers none; the lists exist for embedders that need to hook the SDK's
// life.
class SDKNotifier {
public:
    virtual ~SDKNotifier() = default;
    virtual void notify(SDK& sdk) = 0;
};

class SDKNotifierHolder {
public:
    static SDKNotifierHolder& getInstance();

    void addInitializeNotifier(std::shared_ptr<SDKNotifier> notifier);
    void addFinalizeNotifier(std::shared_ptr<SDKNotifier> notifier);
    void notifyInitialize(SDK& sdk) const;
    void notifyFinalize(SDK& sdk) const;

private:
    SDKNotifierHolder() = default;

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<SDKNotifier>> initializeNotifiers_;
    std::vector<std::shared_ptr<SDKNotifier>> finalizeNotifiers_;
};

template <typename T, typename SD>
SDK::Stream<T, SD> SDK::createStream(const SD& streamDescriptor) {
    auto stream = std::make_shared<StreamFrameProcessors<T, SD>>(streamDescriptor);
    stream->getStreamDescriptor().validateStreamDescriptor();
    std::lock_guard<std::mutex> lock(streamsMutex_);
    streams_.push_back(stream);
    return Stream<T, SD>(stream);
}

template <typename H, typename Supplier, typename Cfg, typename SD, typename T>
int64_t SDK::createProcessor(Stream<T, SD> stream, const Cfg& configuration, std::shared_ptr<Supplier> supplier,
                             std::shared_ptr<H> handler) {
    const auto streamProcessors = stream.lock("SDK::createProcessor");
    const SdkConfig sdkConfig{workingDirectory_, option_};
    // Building loads models and may take long: no framework lock is held.
    auto processor = createFrameProcessor<T, SD, Cfg, Supplier, H>(
        sdkConfig, streamProcessors->getStreamDescriptor(), configuration, std::move(supplier), std::move(handler));
    if (!processor) {
        throw std::runtime_error("SDK::createProcessor: Frame processor factory returned no processor");
    }
    const int64_t id = StreamFrameProcessors<T, SD>::idOf(processor.get());
    std::lock_guard<std::mutex> lock(processorsMutex_);
    streamProcessors->addProcessor(std::move(processor));
    return id;
}

template <typename SD, typename T>
void SDK::setProcessorState(Stream<T, SD> stream, int64_t id, int32_t state, const char* operation) {
    const auto streamProcessors = stream.lock(operation);
    std::lock_guard<std::mutex> lock(processorsMutex_);
    streamProcessors->getProcessor(id).setState(state);
}

template <typename SD, typename T>
void SDK::enableProcessor(Stream<T, SD> stream, int64_t id) {
    setProcessorState(std::move(stream), id, FrameProcessorBase::kEnabled, "SDK::enableProcessor");
}

template <typename SD, typename T>
void SDK::disableProcessor(Stream<T, SD> stream, int64_t id) {
    setProcessorState(std::move(stream), id, FrameProcessorBase::kDisabled, "SDK::disableProcessor");
}

template <typename SD, typename T>
void SDK::destroyProcessor(Stream<T, SD> stream, int64_t id) {
    const auto streamProcessors = stream.lock("SDK::destroyProcessor");
    std::lock_guard<std::mutex> lock(processorsMutex_);
    streamProcessors->removeProcessor(id);
}

}  // namespace NOLVO
