// The frame-processor hierarchy every audio processor derives from.
//
// FrameProcessorBase carries the enabled state that the stream framework
// switches (0 disabled, 1 enabled; every processor starts disabled).
// FrameProcessor<T> adds the per-frame operation for one sample type (short or
// float); FrameProcessorWithStreamDescriptor<T, SD> binds the processor to the
// descriptor of the stream it was built for.
//
// Ownership: a processor is owned by its stream's processor list
// (StreamFrameProcessors). The descriptor reference points into that stream and
// outlives the processor.
// Threading: process/flush/finalize/updateStreamDescriptor are called by the
// one thread that drives the stream at a time; `state` is written under the
// runtime's processor-list mutex and read by the frame path, hence atomic.
// Real-time: process() is the per-frame path.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace NOLVO {

class FrameProcessorBase {
public:
    static constexpr int32_t kDisabled = 0;
    static constexpr int32_t kEnabled = 1;

    FrameProcessorBase() = default;
    FrameProcessorBase(const FrameProcessorBase&) = delete;
    FrameProcessorBase& operator=(const FrameProcessorBase&) = delete;
    virtual ~FrameProcessorBase() = default;

    virtual void flush() {}
    virtual void finalize() {}

    int32_t getState() const { return state_.load(std::memory_order_acquire); }
    void setState(int32_t state) { state_.store(state, std::memory_order_release); }
    bool isEnabled() const { return getState() == kEnabled; }

private:
    std::atomic<int32_t> state_{kDisabled};
};

template <typename T>
class FrameProcessor : public FrameProcessorBase {
public:
    // One frame of samples; the length is the processor's to check.
    virtual void process(const std::vector<T>& frame) = 0;
};

template <typename T, typename SD>
class FrameProcessorWithStreamDescriptor : public FrameProcessor<T> {
public:
    explicit FrameProcessorWithStreamDescriptor(const SD& streamDescriptor) : streamDescriptor_(streamDescriptor) {}

    // The default ignores a new format; processors whose geometry is fixed at
    // construction keep it.
    virtual void updateStreamDescriptor(const SD& /*streamDescriptor*/) {}

protected:
    const SD& streamDescriptor_;
};

}  // namespace NOLVO
