/*
 * Drives the SDK through its public calls with a recording processor in place of a real one, then
 * compares the journal with the expected order of events. A specialisation of
 * createFrameProcessor, chosen by the test's own configuration type, builds that processor. The
 * fixture gives each of its tests a fresh SDK and journal, while the config repository and the
 * logger are shared by the whole process, which is why the initialisation tests depend on order
 * and reset the logger.
 */
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "nolvo/common/config_repository.h"
#include "nolvo/framework/per_frame_configuration.h"
#include "nolvo/framework/sdk.h"
#include "recording_processor.h"

namespace NolvoTest {

// A processor kind known only to this test: its configuration names the
// processor and can make construction fail.
struct RecordingConfig {
    std::string name;
    // Must be set unless fail is true, since the factory writes to it before building.
    Journal* journal = nullptr;
    bool fail = false;
};

using Supplier = NOLVO::Audio::NoiseCancellation::PerFrameConfigurationSupplier;
using Handler = NOLVO::Audio::NoiseCancellation::ResultHandler<float>;

}  // namespace NolvoTest

namespace NOLVO {
// Must appear before the first createProcessor call that would instantiate the general template
// for these types. The supplier and handler go unused, so tests can pass null for both.
template <>
std::shared_ptr<FrameProcessorWithStreamDescriptor<float, Audio::StreamDescriptor>>
createFrameProcessor<float, Audio::StreamDescriptor, NolvoTest::RecordingConfig, NolvoTest::Supplier,
                     NolvoTest::Handler>(const SdkConfig& sdkConfig, const Audio::StreamDescriptor& descriptor,
                                         const NolvoTest::RecordingConfig& config,
                                         std::shared_ptr<NolvoTest::Supplier>, std::shared_ptr<NolvoTest::Handler>) {
    // Throws before writing to the journal, so a failed build leaves no create entry.
    if (config.fail) {
        throw std::runtime_error("cannot build " + config.name);
    }
    config.journal->push_back(config.name + ".create option" + std::to_string(sdkConfig.option));
    return std::make_shared<NolvoTest::RecordingProcessor>(descriptor, config.name, config.journal);
}
}  // namespace NOLVO

namespace {

namespace fs = std::filesystem;
using NOLVO::SDK;
using NOLVO::Audio::FrameDuration;
using NOLVO::Audio::SamplingRate;
using NOLVO::Audio::StreamDescriptor;
using NolvoTest::Journal;
using NolvoTest::RecordingConfig;
using testing::ElementsAre;
using testing::HasSubstr;
using Stream = SDK::Stream<float, StreamDescriptor>;

// 10 ms at 16000 Hz is 160 samples, the frame length pushed in the tests below.
constexpr StreamDescriptor kDescriptor{FrameDuration::Ms10, SamplingRate::Hz16000};

class SdkTest : public testing::Test {
protected:
    void SetUp() override {
        SDK::Configuration configuration;
        configuration.option = 1;
        sdk_.initialize(configuration);
    }

    int64_t create(const Stream& stream, const std::string& name) {
        // The handler and supplier types are spelled out because nullptr cannot tell the compiler
        // which shared_ptr is meant; the other types are deduced.
        return sdk_.createProcessor<NolvoTest::Handler, NolvoTest::Supplier>(stream, RecordingConfig{name, &journal_},
                                                                             nullptr, nullptr);
    }

    // Declared before sdk_ so that it is destroyed after it: processors still listed at the end of
    // a test write their destroy entry into this journal.
    Journal journal_;
    SDK sdk_;
};

TEST_F(SdkTest, SessionLifecycleRunsProcessorsOnlyWhileEnabled) {
    const Stream stream = sdk_.createStream<float>(kDescriptor);
    const int64_t id = create(stream, "p");
    stream.pushFrame(std::vector<float>(160));  // created disabled
    sdk_.enableProcessor(stream, id);
    sdk_.enableProcessor(stream, id);  // harmless
    stream.pushFrame(std::vector<float>(160));
    sdk_.disableProcessor(stream, id);
    stream.pushFrame(std::vector<float>(160));
    sdk_.destroyProcessor(stream, id);
    // Of three pushed frames only the middle one, sent between enable and disable, leaves an
    // entry.
    EXPECT_THAT(journal_, ElementsAre("p.create option1", "p.process160", "p.finalize", "p.destroy"));
    // Destroying the processor leaves the stream; closing it removes it.
    EXPECT_EQ(sdk_.streamCount(), 1u);
    sdk_.closeStream(stream.tryLock().get());
    EXPECT_EQ(sdk_.streamCount(), 0u);
}

TEST_F(SdkTest, CreateStreamAcceptsFrameworkFormatsAndRegistersNothingOnFailure) {
    EXPECT_NO_THROW(sdk_.createStream<float>(StreamDescriptor{FrameDuration::Ms40, SamplingRate::Hz12000}));
    // The cast yields a duration with no enumerator. Validation throws before the stream joins the
    // list, so the count stays at the 1 from the call above.
    EXPECT_THROW(sdk_.createStream<float>(StreamDescriptor{static_cast<FrameDuration>(25), SamplingRate::Hz16000}),
                 NOLVO::COMMON::RhuInvalidConfigurationException);
    EXPECT_EQ(sdk_.streamCount(), 1u);
}

TEST_F(SdkTest, FailingFactoryRegistersNothing) {
    const Stream stream = sdk_.createStream<float>(kDescriptor);
    EXPECT_THROW((sdk_.createProcessor<NolvoTest::Handler, NolvoTest::Supplier>(
                     stream, RecordingConfig{"bad", &journal_, true}, nullptr, nullptr)),
                 std::runtime_error);
    // The exception leaves createProcessor before addProcessor is reached; the stream itself stays
    // open.
    EXPECT_EQ(stream.tryLock()->processorCount(), 0u);
}

TEST_F(SdkTest, IdsAreLookedUpOnlyInTheirOwnStream) {
    const Stream first = sdk_.createStream<float>(kDescriptor);
    const Stream second = sdk_.createStream<float>(kDescriptor);
    const int64_t id = create(first, "p");
    // An id is a processor's address, searched for in one stream's list only, and the second
    // stream's list is empty. The function name in the message tells which lookup failed.
    EXPECT_THAT([&] { sdk_.enableProcessor(second, id); },
                testing::ThrowsMessage<NOLVO::COMMON::RhuException>(HasSubstr("Function: getProcessor\nMessage: Wrong frame processor handle")));
    sdk_.destroyProcessor(first, id);
    // The old id is only compared as a number, so the destroyed processor is not touched.
    EXPECT_THAT([&] { sdk_.destroyProcessor(first, id); },
                testing::ThrowsMessage<NOLVO::COMMON::RhuException>(HasSubstr("Function: removeProcessor\nMessage: Wrong frame processor handle")));
}

TEST_F(SdkTest, FinalizeFinalizesEveryStreamBeforeDestroyingAny) {
    const Stream first = sdk_.createStream<float>(kDescriptor);
    const Stream second = sdk_.createStream<float>(kDescriptor);
    create(first, "a");
    create(first, "b");
    create(second, "c");
    journal_.clear();
    sdk_.finalize();
    // Finalizing covers both streams before the first release; within a stream, a goes before b in
    // registration order.
    EXPECT_THAT(journal_, ElementsAre("a.finalize", "b.finalize", "c.finalize", "a.destroy", "b.destroy", "c.destroy"));
    EXPECT_EQ(sdk_.streamCount(), 0u);
}

TEST_F(SdkTest, HandlesOfClosedOrFinalizedStreamsFailCleanly) {
    const Stream closed = sdk_.createStream<float>(kDescriptor);
    const int64_t closedId = create(closed, "a");
    const Stream finalized = sdk_.createStream<float>(kDescriptor);
    const int64_t finalizedId = create(finalized, "b");
    sdk_.closeStream(closed.tryLock().get());
    sdk_.finalize();
    // The same checks run for both ways a stream ends here: closed alone, or finalized with the
    // whole SDK.
    for (const auto& [stream, id] : {std::pair{closed, closedId}, std::pair{finalized, finalizedId}}) {
        EXPECT_FALSE(stream.isOpen());
        EXPECT_THAT([&] { stream.pushFrame(std::vector<float>(160)); },
                    testing::ThrowsMessage<std::logic_error>("SDK::Stream::pushFrame: Stream is closed"));
        EXPECT_THROW(sdk_.enableProcessor(stream, id), std::logic_error);
        EXPECT_THROW(sdk_.destroyProcessor(stream, id), std::logic_error);
        // Fails on locking the handle, before the factory is called, so no processor is built.
        EXPECT_THROW(create(stream, "late"), std::logic_error);
    }
}

TEST_F(SdkTest, CloseStreamIgnoresUnlistedStreams) {
    sdk_.createStream<float>(kDescriptor);
    NOLVO::StreamFrameProcessors<float, StreamDescriptor> unlisted{kDescriptor};
    sdk_.closeStream(&unlisted);
    // Listed streams are never null, so a null pointer matches none of them.
    sdk_.closeStream(nullptr);
    EXPECT_EQ(sdk_.streamCount(), 1u);
}

TEST_F(SdkTest, DestructorDestroysListedStreamsWithoutFinalize) {
    auto sdk = std::make_unique<SDK>();
    const Stream stream = sdk->createStream<float>(kDescriptor);
    sdk->createProcessor<NolvoTest::Handler, NolvoTest::Supplier>(stream, RecordingConfig{"p", &journal_}, nullptr,
                                                                  nullptr);
    sdk.reset();
    // This SDK was never initialised, hence option0 from the member's default instead of the
    // fixture's 1. No finalize entry appears because the destructor only releases the streams.
    EXPECT_THAT(journal_, ElementsAre("p.create option0", "p.destroy"));
}

TEST(SdkVersionTest, Is1Point10Build310) {
    const SDK::Version version = SDK().version();
    EXPECT_EQ(version.major, 1);
    EXPECT_EQ(version.minor, 10);
    EXPECT_EQ(version.build, "310");
}

// The repository keeps a directory once set, so these run in one test in a
// fixed order: empty first, then a real directory.
TEST(SdkInitializeTest, CreatesLogsDirectoryUnderTheWorkingDirectoryOnly) {
    // The process id keeps test runs going on at the same time from sharing a directory.
    const fs::path root = fs::temp_directory_path() / ("nolvo_sdk_test_" + std::to_string(::getpid()));
    fs::remove_all(root);

    SDK withoutDirectory;
    withoutDirectory.initialize(SDK::Configuration{});
    EXPECT_TRUE(NOLVO::COMMON::ConfigRepository::getInstance().getWorkingDirectory().empty());

    SDK::Configuration configuration;
    configuration.workingDirectory = root.wstring();
    SDK withDirectory;
    withDirectory.initialize(configuration);
    // The RHU level is not part of the configured root; it comes from the path the repository
    // returns.
    EXPECT_TRUE(fs::is_directory(root / "RHU" / "logs"));

    // An existing logs directory is left as it is.
    std::ofstream(root / "RHU" / "logs" / "keep.txt") << "x";
    SDK again;
    again.initialize(configuration);
    EXPECT_TRUE(fs::exists(root / "RHU" / "logs" / "keep.txt"));
    fs::remove_all(root);
}

TEST(SdkInitializeTest, UnconvertibleDirectoryFailsWithFileSystemError) {
    SDK::Configuration configuration;
    // 0xD800 is a lone surrogate, which has no valid UTF-8 form, so the conversion must fail.
    configuration.workingDirectory = std::wstring(1, static_cast<wchar_t>(0xD800));
    SDK sdk;
    EXPECT_THAT([&] { sdk.initialize(configuration); },
                testing::ThrowsMessage<std::filesystem::filesystem_error>(HasSubstr("Cannot convert character sequence")));
}

TEST(SdkInitializeTest, ConfiguresTheFrameworkLogger) {
    std::vector<std::string> delivered;
    SDK::Configuration configuration;
    configuration.logLevel = Nolvo::kLogLevelError;
    configuration.logCallback = [&](const std::string& message, Nolvo::LogLevel) { delivered.push_back(message); };
    SDK sdk;
    sdk.initialize(configuration);
    const auto logger = NOLVO::COMMON::getLogger();
    // Expected to be held back by the error level set above, so it must not reach delivered.
    logger->log(Nolvo::kLogLevel3, "quiet");
    logger->log(Nolvo::kLogLevelError, "heard {}", "x");
    // Leave the process-wide logger silent for the other tests.
    SDK silent;
    // The default configuration also replaces the callback, which refers to the local vector; left
    // in place, it would dangle once this test returns.
    silent.initialize(SDK::Configuration{});
    logger->log(Nolvo::kLogLevelError, "after");
    EXPECT_THAT(delivered, ElementsAre("heard x"));
}

}  // namespace
