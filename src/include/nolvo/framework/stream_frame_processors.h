// One stream: an ordered list of frame processors sharing one stream format.
//
// Every enabled processor sees every frame, in registration order. The list is
// the only owner of its processors, so removing an entry destroys the
// processor. The stream also owns the descriptor that its processors hold by
// reference.
//
// Threading: the list is changed (add, remove, state switches) by the runtime
// under its processor-list mutex; the frame operations (pushFrame, flush,
// finalize, updateStreamDescriptor) take no lock, and the caller guarantees
// they never overlap a change of the same stream (one session drives one
// stream). Real-time: pushFrame walks the list and calls each enabled processor;
// it neither locks nor allocates.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "nolvo/common/rhu_exception.h"
#include "nolvo/framework/frame_processor.h"
#include "nolvo/framework/stream_descriptor.h"

namespace NOLVO {

class StreamFrameProcessorsBase {
public:
    virtual ~StreamFrameProcessorsBase() = default;
    virtual void flush() = 0;
    virtual void finalize() = 0;
    virtual void updateStreamDescriptor(const Audio::StreamDescriptor& streamDescriptor) = 0;
};

template <typename T, typename SD>
class StreamFrameProcessors final : public StreamFrameProcessorsBase {
public:
    using Processor = FrameProcessorWithStreamDescriptor<T, SD>;
    using ProcessorPtr = std::shared_ptr<Processor>;

    explicit StreamFrameProcessors(const SD& streamDescriptor) : streamDescriptor_(streamDescriptor) {}

    ~StreamFrameProcessors() override {
        // Release in registration order rather than the container's choice.
        for (auto& processor : processors_) {
            processor.reset();
        }
    }

    // Processors receive this reference; it stays valid for the stream's life.
    const SD& getStreamDescriptor() const { return streamDescriptor_; }

    void pushFrame(const std::vector<T>& frame) const {
        for (const auto& entry : processors_) {
            if (entry->isEnabled()) {
                // Keep the processor alive for the length of its own call.
                const ProcessorPtr processor = entry;
                processor->process(frame);
            }
        }
    }

    void flush() override {
        for (const auto& processor : processors_) {
            if (processor->isEnabled()) {
                processor->flush();
            }
        }
    }

    void finalize() override {
        for (const auto& processor : processors_) {
            processor->finalize();
        }
    }

    void updateStreamDescriptor(const Audio::StreamDescriptor& streamDescriptor) override {
        streamDescriptor.validateStreamDescriptor();
        streamDescriptor_ = streamDescriptor;
        for (const auto& processor : processors_) {
            processor->updateStreamDescriptor(streamDescriptor_);
        }
    }

    // List changes: the caller holds the runtime's processor-list mutex.
    void addProcessor(ProcessorPtr processor) { processors_.push_back(std::move(processor)); }

    Processor& getProcessor(int64_t id) {
        const auto it = find(id);
        if (it == processors_.end()) {
            throw COMMON::RhuException("Wrong frame processor handle", __FILE__, __LINE__, "getProcessor");
        }
        return **it;
    }

    // Finalizes the processor, then destroys it by dropping the list's entry.
    void removeProcessor(int64_t id) {
        const auto it = find(id);
        if (it == processors_.end()) {
            throw COMMON::RhuException("Wrong frame processor handle", __FILE__, __LINE__, "removeProcessor");
        }
        (*it)->finalize();
        processors_.erase(it);
    }

    size_t processorCount() const { return processors_.size(); }

    static int64_t idOf(const Processor* processor) { return reinterpret_cast<int64_t>(processor); }

private:
    typename std::vector<ProcessorPtr>::iterator find(int64_t id) {
        for (auto it = processors_.begin(); it != processors_.end(); ++it) {
            if (idOf(it->get()) == id) {
                return it;
            }
        }
        return processors_.end();
    }

    std::vector<ProcessorPtr> processors_;
    SD streamDescriptor_;
};

}  // namespace NOLVO
