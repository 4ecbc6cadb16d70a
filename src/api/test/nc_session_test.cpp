// Sessions created, processed, asked for statistics and destroyed through the
// C interface, and what happens to them across a global shutdown.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <numeric>

#include "runtime_fixture.h"

namespace {

using NolvoTest::CreateRecord;
using NolvoTest::liveStreams;
using NolvoTest::processorCounters;
using NolvoTest::takeLogs;
using testing::ElementsAre;
using testing::HasSubstr;

// Sample i holds i + 1, so an output value tells which input sample it came from, and no sample is
// 0.
std::vector<int16_t> ramp(size_t samples) {
    std::vector<int16_t> frame(samples);
    std::iota(frame.begin(), frame.end(), int16_t{1});
    return frame;
}

class NcSessionTest : public NolvoTest::RuntimeTest {};

TEST_F(NcSessionTest, ProcessesFramesAtTheCallersLevelWithStatistics) {
    const CreateRecord record(16000, 10, 48000);
    const uint64_t handle = createInt16(record);
    const auto in = ramp(160);
    // 10 ms at 48000 Hz is 480 samples, three for each of the 160 input samples. The indices
    // checked below divide by three: 3 leads to input sample 1, and 477 to input sample 159.
    std::vector<int16_t> out(480);
    Nolvo::AudioSdk::PerFrameStats stats{};
    // The stream runs at the input rate, the output at the output rate.
    ASSERT_EQ(nolvoProcessNcInt16(handle, in.data(), in.size(), out.data(), out.size(), 50.0f, &stats), 0);
    EXPECT_EQ(out[0], 0);    // 1 * 0.5 truncated
    EXPECT_EQ(out[3], 1);    // input sample 1 (value 2) at half level
    EXPECT_EQ(out[477], 80);  // input sample 159 (value 160) at half level
    // The test processor reports the level it was given as voiceEnergy and the number of frames so
    // far as noiseEnergy, so these fields show what reached it.
    EXPECT_EQ(stats.voiceEnergy, 50);
    EXPECT_EQ(stats.noiseEnergy, 1);
    EXPECT_EQ(stats.voiceState, 1);

    // Each call's level applies to its own frame.
    ASSERT_EQ(nolvoProcessNcInt16(handle, in.data(), in.size(), out.data(), out.size(), 100.0f, &stats), 0);
    EXPECT_EQ(out[477], 160);
    EXPECT_EQ(stats.noiseEnergy, 2);
    EXPECT_TRUE(takeLogs().empty());
}

TEST_F(NcSessionTest, FloatSessionsPassSamplesUnscaled) {
    const CreateRecord record(8000, 32, 8000);
    const uint64_t handle = createFloat(record);
    std::vector<float> in(256, 0.5f);
    // This lies far outside the usual -1 to 1 range of float audio, so clamping or rescaling on
    // the way through would change it.
    in[255] = -20000.0f;
    std::vector<float> out(256);
    ASSERT_EQ(nolvoProcessNcFloat(handle, in.data(), in.size(), out.data(), out.size(), 100.0f, nullptr), 0);
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[255], -20000.0f);
}

TEST_F(NcSessionTest, ModelFromPathBytesOrNeither) {
    CreateRecord record;
    record.model.path = NolvoTest::kTestModelPath.c_str();
    record.model.blob = nullptr;
    record.model.blobSize = 0;
    EXPECT_NE(remember(nolvoCreateNcInt16(&record.params)), 0u);

    // Bytes with a zero count are not read: the path is used.
    record.model.blob = record.package.data();
    EXPECT_NE(remember(nolvoCreateNcInt16(&record.params)), 0u);

    record.model.path = L"missing.zop";
    record.model.blob = nullptr;
    // The two sessions created above are still alive, so the check compares against this count and
    // not against 0.
    const size_t streamsBefore = liveStreams();
    EXPECT_EQ(nolvoCreateNcInt16(&record.params), 0u);
    // The text collects a prefix at each level: the C function, the session setup, and the
    // processor that could not read the file.
    EXPECT_THAT(takeLogs(), ElementsAre("nolvoCreateNcInt16: Error: NcSession::initSession: Invalid model or "
                                        "configuration: TestNcProcessor: Cannot read model package"));
    // The failed session's stream does not stay behind in the runtime.
    EXPECT_EQ(liveStreams(), streamsBefore);
}

TEST_F(NcSessionTest, RingtoneModelIsRefusedUnlessItsPathIsNull) {
    CreateRecord record;
    NcModelInfo ringtone{L"ringtone.zop", nullptr, 0};
    // The parameters keep a pointer to this local record. Clearing its path further down therefore
    // changes what the second creation sees, with no need to set the pointer again.
    record.params.ringtoneModelInfo = &ringtone;
    EXPECT_EQ(nolvoCreateNcInt16(&record.params), 0u);
    const auto logs = takeLogs();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_THAT(logs[0], testing::StartsWith("nolvoCreateNcInt16: Error: Nc::create: Ringtone-aware noise cancellation"));
    EXPECT_EQ(liveStreams(), 0u);

    // Only a ringtone record with a path counts as a ringtone model.
    ringtone.path = nullptr;
    EXPECT_NE(remember(nolvoCreateNcInt16(&record.params)), 0u);
}

TEST_F(NcSessionTest, WithoutSessionStatisticsTheStatsRecordDecidesPerFrame) {
    const CreateRecord record(16000, 10, 16000, false);
    const uint64_t handle = createInt16(record);
    const auto in = ramp(160);
    std::vector<int16_t> out(160);
    Nolvo::AudioSdk::PerFrameStats stats{};
    ASSERT_EQ(nolvoProcessNcInt16(handle, in.data(), 160, out.data(), 160, 100.0f, nullptr), 0);
    // With session statistics off, a null stats pointer switches the computation off for that
    // frame. Passing a record to the next call switches it on again within the same session.
    EXPECT_EQ(NolvoTest::lastSuppliedConfiguration().statsDisabled, 1);
    EXPECT_EQ(NolvoTest::lastSuppliedConfiguration().sessionStatsEnabled, 0);
    ASSERT_EQ(nolvoProcessNcInt16(handle, in.data(), 160, out.data(), 160, 100.0f, &stats), 0);
    EXPECT_EQ(NolvoTest::lastSuppliedConfiguration().statsDisabled, 0);
    EXPECT_EQ(NolvoTest::lastSuppliedConfiguration().bypassProcessing, 0);
    EXPECT_EQ(NolvoTest::lastSuppliedConfiguration().backgroundSpeakerFixEnabled, 0);

    Nolvo::AudioSdk::SessionStats sessionStats{};
    // The handle is valid, so the request gets as far as the session, which throws. That makes it
    // status 2, where an unknown handle would give 3.
    EXPECT_EQ(nolvoGetNcSessionStats(handle, &sessionStats), 2);
    EXPECT_THAT(takeLogs(), ElementsAre("nolvoGetNcSessionStats: Error: NcSession::getStats: enableSessionStats "
                                        "wasn't enabled in NcSessionConfig"));
}

TEST_F(NcSessionTest, WithSessionStatisticsEveryFrameComputesThemAndTotalsAreReturned) {
    const CreateRecord record(16000, 20, 16000, true);
    const uint64_t handle = createFloat(record);
    Nolvo::AudioSdk::SessionStats sessionStats{};
    // The -1 proves that the call writes the record: the 0 checked afterwards cannot be a
    // leftover.
    sessionStats.talkTimeMs = -1;
    ASSERT_EQ(nolvoGetNcSessionStats(handle, &sessionStats), 0);
    EXPECT_EQ(sessionStats.talkTimeMs, 0);  // before any frame

    std::vector<float> in(320, 1.0f);
    std::vector<float> out(320);
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_EQ(nolvoProcessNcFloat(handle, in.data(), 320, out.data(), 320, 100.0f, nullptr), 0);
        // No stats record is passed, yet the computation stays on, because the session totals need
        // the figures of each frame.
        EXPECT_EQ(NolvoTest::lastSuppliedConfiguration().statsDisabled, 0);
        EXPECT_EQ(NolvoTest::lastSuppliedConfiguration().sessionStatsEnabled, 1);
    }
    ASSERT_EQ(nolvoGetNcSessionStats(handle, &sessionStats), 0);
    // Three frames of 20 ms make 60 ms. All of that time is also counted as csdUnknownMs.
    EXPECT_EQ(sessionStats.talkTimeMs, 60);
    EXPECT_EQ(sessionStats.csdUnknownMs, 60);
}

TEST_F(NcSessionTest, OutputLengthMismatchFailsWithoutWritingAndTheSessionRecovers) {
    const CreateRecord record;
    const uint64_t handle = createInt16(record);
    const auto in = ramp(160);
    std::vector<int16_t> out(160, 77);
    // The nines, like the 77 in the output, are markers that a refused call must leave in place.
    Nolvo::AudioSdk::PerFrameStats stats{9, 9, 9};
    EXPECT_EQ(nolvoProcessNcInt16(handle, in.data(), 160, out.data(), 159, 100.0f, &stats), 2);
    EXPECT_THAT(takeLogs(),
                ElementsAre("nolvoProcessNcInt16: Error: NcSession::process: Output frame size 159 is not equal to 160"));
    EXPECT_EQ(out[0], 77);
    EXPECT_EQ(stats.voiceEnergy, 9);
    EXPECT_EQ(nolvoProcessNcInt16(handle, in.data(), 160, out.data(), 160, 100.0f, &stats), 0);
    // Input sample 159 holds 160 and passes at full level, so the failed call did not disturb the
    // next frame.
    EXPECT_EQ(out[159], 160);
}

TEST_F(NcSessionTest, DestroyRemovesProcessorAndStreamAndAcceptsEitherSampleType) {
    const CreateRecord record;
    // The counters are shared by the whole process and may already hold counts from other tests,
    // so the checks use differences from these starting values.
    const int liveBefore = processorCounters().live.load();
    const int finalizedBefore = processorCounters().finalized.load();
    const uint64_t int16Handle = nolvoCreateNcInt16(&record.params);
    const uint64_t floatHandle = nolvoCreateNcFloat(&record.params);
    ASSERT_NE(int16Handle, 0u);
    ASSERT_NE(floatHandle, 0u);
    EXPECT_EQ(liveStreams(), 2u);
    EXPECT_EQ(processorCounters().live.load(), liveBefore + 2);

    // The same function destroys both sample types, so the caller does not have to say which kind
    // a handle is. Creation order does not matter either: the later session goes first here.
    EXPECT_EQ(nolvoDestroyNc(floatHandle), 0);
    EXPECT_EQ(nolvoDestroyNc(int16Handle), 0);
    EXPECT_EQ(liveStreams(), 0u);
    EXPECT_EQ(processorCounters().live.load(), liveBefore);
    EXPECT_EQ(processorCounters().finalized.load(), finalizedBefore + 2);
    EXPECT_TRUE(takeLogs().empty());

    // A destroyed handle is unknown from then on.
    int16_t in[160] = {};
    int16_t out[160] = {};
    // No session has been created since the destroys, so the old address cannot have been reused
    // for a new handle.
    EXPECT_EQ(nolvoDestroyNc(int16Handle), 2);
    EXPECT_EQ(nolvoProcessNcInt16(int16Handle, in, 160, out, 160, 100.0f, nullptr), 3);
    EXPECT_THAT(takeLogs(), ElementsAre("nolvoDestroyNc: Invalid session handle",
                                        "nolvoProcessNcInt16: Invalid session handle"));
}

TEST_F(NcSessionTest, ClosingAndRebuildingSessionsDoesNotGrowTheRuntime) {
    const CreateRecord record(48000, 10, 48000);
    const std::vector<int16_t> in(480, 5);
    std::vector<int16_t> out(480);
    // If each round left one stream behind, 50 would remain at the end.
    for (int round = 0; round < 50; ++round) {
        const uint64_t handle = nolvoCreateNcInt16(&record.params);
        ASSERT_NE(handle, 0u);
        ASSERT_EQ(nolvoProcessNcInt16(handle, in.data(), 480, out.data(), 480, 100.0f, nullptr), 0);
        ASSERT_EQ(nolvoDestroyNc(handle), 0);
    }
    EXPECT_EQ(liveStreams(), 0u);
}

class ShutdownWithSessionsTest : public NolvoTest::RuntimeTest {};

TEST_F(ShutdownWithSessionsTest, SessionsOfAShutDownRuntimeFailCleanlyAndCanBeDestroyed) {
    // Session statistics are enabled so that the totals can be read after the shutdown.
    const CreateRecord record(16000, 10, 16000, true);
    const uint64_t int16Handle = nolvoCreateNcInt16(&record.params);
    const uint64_t floatHandle = nolvoCreateNcFloat(&record.params);
    ASSERT_NE(int16Handle, 0u);
    ASSERT_NE(floatHandle, 0u);
    const auto in = ramp(160);
    std::vector<int16_t> out(160);
    ASSERT_EQ(nolvoProcessNcInt16(int16Handle, in.data(), 160, out.data(), 160, 100.0f, nullptr), 0);

    ASSERT_EQ(nolvoGlobalDestroy(), 0);
    // Shutdown finalized and destroyed every processor; the registry keeps the
    // sessions.
    EXPECT_EQ(processorCounters().live.load(), 0);

    std::fill(out.begin(), out.end(), int16_t{77});
    // The status is 2, not the 3 of an unknown handle: the session is still registered and the
    // call fails only at its closed stream.
    EXPECT_EQ(nolvoProcessNcInt16(int16Handle, in.data(), 160, out.data(), 160, 100.0f, nullptr), 2);
    EXPECT_EQ(out[0], 77);
    std::vector<float> inF(160), outF(160);
    EXPECT_EQ(nolvoProcessNcFloat(floatHandle, inF.data(), 160, outF.data(), 160, 100.0f, nullptr), 2);
    EXPECT_THAT(takeLogs(), ElementsAre("nolvoProcessNcInt16: Error: SDK::Stream::pushFrame: Stream is closed",
                                        "nolvoProcessNcFloat: Error: SDK::Stream::pushFrame: Stream is closed"));

    // The totals the session already holds are still readable.
    Nolvo::AudioSdk::SessionStats stats{};
    EXPECT_EQ(nolvoGetNcSessionStats(int16Handle, &stats), 0);
    // One frame of 10 ms succeeded before the shutdown. The refused frame added nothing, or the
    // total would be 20.
    EXPECT_EQ(stats.talkTimeMs, 10);

    // A new runtime does not revive the old sessions.
    ASSERT_EQ(nolvoGlobalInit(L"", NolvoTest::captureLog, 0), 0);
    const uint64_t fresh = createInt16(CreateRecord());
    EXPECT_EQ(nolvoProcessNcInt16(int16Handle, in.data(), 160, out.data(), 160, 100.0f, nullptr), 2);
    // Drops the message of the refused call, so the next check sees only what the two destroys
    // log.
    takeLogs();

    // Closing a session whose runtime is gone throws inside the destructor, which catches and logs
    // it. The caller still gets 0, and the handle is removed.
    EXPECT_EQ(nolvoDestroyNc(int16Handle), 0);
    EXPECT_EQ(nolvoDestroyNc(floatHandle), 0);
    EXPECT_THAT(takeLogs(), ElementsAre("Nc::~Nc: Exception caught while destroying the session",
                                        "Nc::~Nc: Exception caught while destroying the session"));
    // The new runtime's own session is untouched.
    EXPECT_EQ(liveStreams(), 1u);
    EXPECT_EQ(nolvoProcessNcInt16(fresh, in.data(), 160, out.data(), 160, 100.0f, nullptr), 0);
}

// The exit test runs in a child process whose captured messages the parent cannot read. The parent
// can only match the child's stderr, so messages go there.
void logToStderr(const char* message, int) {
    std::fputs(message, stderr);
    std::fputs("\n", stderr);
}

// Sessions a host never destroyed are destroyed with the registry at process
// exit; the loggers and the runtime they use must still be alive then.
TEST(ProcessExitTest, SessionsStillRegisteredAtExitAreDestroyedSafely) {
    // This style starts the test binary anew for the child instead of only forking, so the child
    // does not inherit state left by earlier tests or their threads.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    const auto leaveSessions = [](bool shutDownFirst) {
        if (Nolvo::AudioSdk::isGlobalInitialized()) {
            nolvoGlobalDestroy();
        }
        nolvoGlobalInit(L"", logToStderr, 0);
        const CreateRecord record;
        if (nolvoCreateNcInt16(&record.params) == 0 || nolvoCreateNcFloat(&record.params) == 0) {
            // _Exit skips static destruction, so a failed setup ends with code 3 before the
            // registry cleanup under test can run.
            std::_Exit(3);
        }
        if (shutDownFirst) {
            nolvoGlobalDestroy();
        }
        // std::exit runs the destructors of static objects, and that is when the registry destroys
        // the two remaining sessions.
        std::exit(0);
    };
    // The pattern demands an empty stderr: while the runtime is alive, closing the sessions logs
    // nothing.
    EXPECT_EXIT(leaveSessions(false), testing::ExitedWithCode(0), "^$");
    // After a shutdown each of the two sessions logs its caught exception, and the process must
    // still exit with 0.
    EXPECT_EXIT(leaveSessions(true), testing::ExitedWithCode(0),
                "Nc::~Nc: Exception caught while destroying the session\n"
                "Nc::~Nc: Exception caught while destroying the session");
}

}  // namespace
