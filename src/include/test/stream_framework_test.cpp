/*
 * Tests a chain of stream processors and the check on the format that the chain carries. Recording
 * processors append one text entry per call to a journal they all write to, so a test states the
 * expected order of calls as a list of strings. The fixture registers two enabled processors;
 * tests then change their states, push frames or alter the chain, and compare the journal.
 * Validation of the format is tested separately, from a table of durations and rates.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "nolvo/framework/stream_frame_processors.h"
#include "recording_processor.h"

namespace {

using NOLVO::Audio::FrameDuration;
using NOLVO::Audio::SamplingRate;
using NOLVO::Audio::StreamDescriptor;
using NolvoTest::Journal;
using NolvoTest::RecordingProcessor;
using testing::ElementsAre;
using testing::HasSubstr;
using Stream = NOLVO::StreamFrameProcessors<float, StreamDescriptor>;

// 10 ms at 16000 Hz is 16000 * 10 / 1000 = 160 samples, the length of the full frames pushed
// below.
constexpr StreamDescriptor kDescriptor{FrameDuration::Ms10, SamplingRate::Hz16000};

struct DescriptorCase {
    // Plain integers, so that a row can hold values outside the supported formats, such as -10 or
    // 22050.
    int durationMs;
    int rateHz;
    const char* error;  // nullptr: valid
};

class StreamDescriptorTest : public testing::TestWithParam<DescriptorCase> {};

TEST_P(StreamDescriptorTest, ValidatesDurationBeforeRate) {
    const auto& c = GetParam();
    const StreamDescriptor descriptor{static_cast<FrameDuration>(c.durationMs), static_cast<SamplingRate>(c.rateHz)};
    if (c.error == nullptr) {
        EXPECT_NO_THROW(descriptor.validateStreamDescriptor());
    } else {
        // The message has to be compared as well as the type, so the exception is caught by hand.
        // Any other exception type escapes the handler and fails the test.
        try {
            descriptor.validateStreamDescriptor();
            FAIL() << "accepted " << c.durationMs << " ms at " << c.rateHz << " Hz";
        } catch (const NOLVO::COMMON::RhuInvalidConfigurationException& e) {
            // The exact text tells which check fired: 25 ms at 22050 Hz breaks both rules, and
            // only the duration message is accepted.
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, StreamDescriptorTest,
    testing::Values(DescriptorCase{10, 8000, nullptr}, DescriptorCase{32, 96000, nullptr},
                    // Wider than a session accepts: the framework carries them.
                    DescriptorCase{40, 12000, nullptr}, DescriptorCase{15, 88200, nullptr},
                    DescriptorCase{25, 16000, "Wrong input frame duration."},
                    // The duration is reported even when the rate is also wrong.
                    DescriptorCase{25, 22050, "Wrong input frame duration."},
                    // A negative duration must not pass as unsigned wrap-around.
                    DescriptorCase{-10, 16000, "Wrong input frame duration."},
                    DescriptorCase{0, 16000, "Wrong input frame duration."},
                    DescriptorCase{20, 22050, "Wrong input sampling rate."},
                    DescriptorCase{20, 0, "Wrong input sampling rate."}));

class StreamFrameProcessorsTest : public testing::Test {
protected:
    // Two processors registered in order a, b; both enabled.
    void SetUp() override {
        a_ = add("a");
        b_ = add("b");
        a_->setState(NOLVO::FrameProcessorBase::kEnabled);
        b_->setState(NOLVO::FrameProcessorBase::kEnabled);
    }

    // The raw pointer is taken before the move empties the shared pointer. From then on the stream
    // owns the processor, so the result is usable only until that processor is removed.
    RecordingProcessor* add(const std::string& name) {
        auto processor = std::make_shared<RecordingProcessor>(stream_.getStreamDescriptor(), name, &journal_);
        RecordingProcessor* raw = processor.get();
        stream_.addProcessor(std::move(processor));
        return raw;
    }

    int64_t id(RecordingProcessor* processor) { return Stream::idOf(processor); }

    // Must stay declared before stream_: members are destroyed in reverse order, and processors
    // still write their destroy entries here while the stream goes away.
    Journal journal_;
    Stream stream_{kDescriptor};
    RecordingProcessor* a_ = nullptr;
    RecordingProcessor* b_ = nullptr;
};

TEST_F(StreamFrameProcessorsTest, EnabledProcessorsSeeEveryFrameInRegistrationOrder) {
    stream_.pushFrame(std::vector<float>(160));
    a_->setState(NOLVO::FrameProcessorBase::kDisabled);
    // State is consulted at each push, so disabling a affects this frame but not the earlier one.
    // Three samples are no full 10 ms frame, yet b receives them unchanged.
    stream_.pushFrame(std::vector<float>(3));
    EXPECT_THAT(journal_, ElementsAre("a.process160", "b.process160", "b.process3"));
}

TEST_F(StreamFrameProcessorsTest, FlushReachesEnabledOnlyFinalizeAndUpdateReachAll) {
    a_->setState(NOLVO::FrameProcessorBase::kDisabled);
    stream_.flush();
    stream_.finalize();
    stream_.updateStreamDescriptor(StreamDescriptor{FrameDuration::Ms20, SamplingRate::Hz48000});
    EXPECT_THAT(journal_, ElementsAre("b.flush", "a.finalize", "b.finalize", "a.update48000", "b.update48000"));
    // Processors hold the stream's own descriptor, which now has the new format.
    EXPECT_EQ(a_->descriptor().samplingRate, SamplingRate::Hz48000);
}

TEST_F(StreamFrameProcessorsTest, InvalidNewDescriptorChangesNothing) {
    // The duration is valid and only the rate is wrong, so the throw comes from the rate check.
    EXPECT_THROW(stream_.updateStreamDescriptor(StreamDescriptor{FrameDuration::Ms10, static_cast<SamplingRate>(22050)}),
                 NOLVO::COMMON::RhuInvalidConfigurationException);
    // Not even the first processor was told of the change, so validation has to come before any
    // notification.
    EXPECT_TRUE(journal_.empty());
    EXPECT_EQ(stream_.getStreamDescriptor().samplingRate, SamplingRate::Hz16000);
}

TEST_F(StreamFrameProcessorsTest, EmptyOrAllDisabledStreamIgnoresFrames) {
    a_->setState(NOLVO::FrameProcessorBase::kDisabled);
    b_->setState(NOLVO::FrameProcessorBase::kDisabled);
    stream_.pushFrame(std::vector<float>(160));
    Stream empty{kDescriptor};
    // This stream has no processor that could write to the journal, so what is tested here is that
    // the push does not throw.
    empty.pushFrame(std::vector<float>(160));
    EXPECT_TRUE(journal_.empty());
}

TEST_F(StreamFrameProcessorsTest, RemoveFinalizesOnceThenDestroysAndKeepsOrder) {
    RecordingProcessor* c = add("c");
    c->setState(NOLVO::FrameProcessorBase::kEnabled);
    // Removes the middle one of three, so the later entries show a still ahead of c. The stream
    // held the last reference, so b is destroyed within this call and b_ dangles afterwards.
    stream_.removeProcessor(id(b_));
    stream_.pushFrame(std::vector<float>(1));
    EXPECT_THAT(journal_, ElementsAre("b.finalize", "b.destroy", "a.process1", "c.process1"));
}

TEST_F(StreamFrameProcessorsTest, UnknownIdIsWrongFrameProcessorHandle) {
    // Read before the removal, because b_ must not be used once its processor is gone.
    const int64_t removedId = id(b_);
    stream_.removeProcessor(removedId);
    const struct {
        const char* function;
        std::function<void()> call;
    } cases[] = {
        {"getProcessor", [&] { stream_.getProcessor(removedId); }},
        {"getProcessor", [&] { stream_.getProcessor(0); }},
        {"removeProcessor", [&] { stream_.removeProcessor(removedId); }},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            // Unlike FAIL, this does not leave the test, so the remaining rows still run.
            ADD_FAILURE() << c.function << " accepted an unknown id";
        } catch (const NOLVO::COMMON::RhuException& e) {
            EXPECT_THAT(e.what(), HasSubstr("RHU exception was thrown in file "));
            // For the first row this expects "Function: getProcessor" on one line and the handle
            // message on the next. The file path after the prefix is left unchecked.
            EXPECT_THAT(e.what(), HasSubstr(std::string("\nFunction: ") + c.function + "\nMessage: Wrong frame processor handle"));
        }
    }
    // Two registered minus one removed: the failed second removal did not take a away.
    EXPECT_EQ(stream_.processorCount(), 1u);
}

TEST_F(StreamFrameProcessorsTest, DestructionReleasesProcessorsInOrderWithoutFinalize) {
    // On the heap, so that destruction happens at the delete, before the journal is compared. A
    // separate stream keeps a and b out of the result.
    auto* stream = new Stream(kDescriptor);
    stream->addProcessor(std::make_shared<RecordingProcessor>(stream->getStreamDescriptor(), "x", &journal_));
    stream->addProcessor(std::make_shared<RecordingProcessor>(stream->getStreamDescriptor(), "y", &journal_));
    delete stream;
    EXPECT_THAT(journal_, ElementsAre("x.destroy", "y.destroy"));
}

TEST_F(StreamFrameProcessorsTest, ProcessorExceptionStopsTheFrame) {
    class Throwing final : public NOLVO::FrameProcessorWithStreamDescriptor<float, StreamDescriptor> {
    public:
        using FrameProcessorWithStreamDescriptor::FrameProcessorWithStreamDescriptor;
        void process(const std::vector<float>&) override { throw std::runtime_error("boom"); }
    };
    Stream stream{kDescriptor};
    auto throwing = std::make_shared<Throwing>(stream.getStreamDescriptor());
    throwing->setState(NOLVO::FrameProcessorBase::kEnabled);
    stream.addProcessor(throwing);
    auto after = std::make_shared<RecordingProcessor>(stream.getStreamDescriptor(), "after", &journal_);
    after->setState(NOLVO::FrameProcessorBase::kEnabled);
    stream.addProcessor(after);
    // The original exception type must reach the caller of pushFrame.
    EXPECT_THROW(stream.pushFrame(std::vector<float>(1)), std::runtime_error);
    // The second processor is enabled and would have recorded this frame, so an empty journal
    // proves that the chain stopped at the throw.
    EXPECT_TRUE(journal_.empty());
}

}  // namespace
