// A frame processor that writes what happens to it into a shared journal, for
// checking the order in which the framework drives processors.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "nolvo/framework/frame_processor.h"
#include "nolvo/framework/stream_descriptor.h"

namespace NolvoTest {

using Journal = std::vector<std::string>;

// Entries have the form name, dot, event, with a number joined on for frames and format changes: a
// 160-sample frame sent to "p" gives p.process160, an update to 48000 Hz gives p.update48000.
class RecordingProcessor final : public NOLVO::FrameProcessorWithStreamDescriptor<float, NOLVO::Audio::StreamDescriptor> {
public:
    RecordingProcessor(const NOLVO::Audio::StreamDescriptor& descriptor, std::string name, Journal* journal)
        : FrameProcessorWithStreamDescriptor(descriptor), name_(std::move(name)), journal_(journal) {}
    // Writes to the journal even while being destroyed, so the journal must outlive every owner of
    // the processor.
    ~RecordingProcessor() override { journal_->push_back(name_ + ".destroy"); }

    void process(const std::vector<float>& frame) override {
        journal_->push_back(name_ + ".process" + std::to_string(frame.size()));
    }
    void flush() override { journal_->push_back(name_ + ".flush"); }
    void finalize() override { journal_->push_back(name_ + ".finalize"); }
    // Notes only the rate; a change of duration alone leaves the same text as before.
    void updateStreamDescriptor(const NOLVO::Audio::StreamDescriptor& descriptor) override {
        journal_->push_back(name_ + ".update" + std::to_string(static_cast<int>(descriptor.samplingRate)));
    }

    const NOLVO::Audio::StreamDescriptor& descriptor() const { return streamDescriptor_; }

private:
    std::string name_;
    // Borrowed, and must not be null.
    Journal* journal_;
};

}  // namespace NolvoTest
