// Sessions on several threads at once: creation, processing, statistics and
// destruction run in parallel on different sessions, while other threads
// create and destroy sessions of their own. Run under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "runtime_fixture.h"

namespace {

using NolvoTest::CreateRecord;

constexpr int kProcessingThreads = 4;
constexpr int kChurnThreads = 2;
// The per-frame check compares a count with an 8-bit field. 200 frames stay below 256, so the
// count does not wrap within a session.
constexpr int kFramesPerSession = 200;

struct Format {
    int32_t rateHz;
    int32_t durationMs;
};
// One format for each processing thread, giving frames of 160, 960, 256 and 661 samples. Mixed
// sizes make it more likely that state shared between sessions by mistake shows up as a failed
// check.
constexpr Format kFormats[kProcessingThreads] = {{16000, 10}, {48000, 20}, {8000, 32}, {44100, 15}};

// Creates a session, runs frames through it checking every output, reads its
// totals and destroys it. Returns the number of failed checks.
int runSession(const Format& format, int seed) {
    // The last argument turns on session statistics, without which reading the totals at the end
    // would fail.
    const CreateRecord record(format.rateHz, format.durationMs, format.rateHz, true);
    const uint64_t handle = nolvoCreateNcInt16(&record.params);
    if (handle == 0) {
        return 1;
    }
    int failures = 0;
    // Multiplying before dividing keeps the precision, and the division truncates: 44100 * 15 /
    // 1000 is 661, not 661.5.
    const size_t samples = static_cast<size_t>(format.rateHz) * format.durationMs / 1000;
    std::vector<int16_t> in(samples);
    std::vector<int16_t> out(samples);
    for (int frame = 0; frame < kFramesPerSession; ++frame) {
        for (size_t i = 0; i < samples; ++i) {
            // The pattern depends on seed, frame and position, so a frame from another session or
            // an earlier call is unlikely to match. Values stay within 0 to 1999: seed 12, frame
            // 199, sample 959 gives 2724 % 2000 = 724.
            in[i] = static_cast<int16_t>((seed * 31 + frame * 7 + static_cast<int>(i)) % 2000);
        }
        Nolvo::AudioSdk::PerFrameStats stats{};
        // At level 100 the output must equal the input. noiseEnergy counts the session's own
        // frames from 1, so a count shared with another session would not match.
        if (nolvoProcessNcInt16(handle, in.data(), samples, out.data(), samples, 100.0f, &stats) != 0 ||
            out != in || stats.noiseEnergy != static_cast<uint8_t>(frame + 1)) {
            ++failures;
        }
    }
    Nolvo::AudioSdk::SessionStats totals{};
    // Each frame adds its nominal duration: 200 frames of 15 ms give 3000 ms, even though 661
    // samples are slightly shorter than 15 ms.
    if (nolvoGetNcSessionStats(handle, &totals) != 0 || totals.talkTimeMs != kFramesPerSession * format.durationMs) {
        ++failures;
    }
    if (nolvoDestroyNc(handle) != 0) {
        ++failures;
    }
    return failures;
}

class ConcurrencyTest : public NolvoTest::RuntimeTest {};

TEST_F(ConcurrencyTest, SessionsOnSeveralThreadsRunIndependently) {
    // Worker threads only add to this atomic counter, and the main thread makes the assertions
    // after joining them.
    std::atomic<int> failures{0};
    std::atomic<bool> processingDone{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kProcessingThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run. The
        // seed t * 10 + round differs for each session, for example 21 for thread 2 in round 1.
        threads.emplace_back([t, &failures] {
            for (int round = 0; round < 3; ++round) {
                failures += runSession(kFormats[t], t * 10 + round);
            }
        });
    }
    // Registry and stream-list churn while the others process.
    for (int t = 0; t < kChurnThreads; ++t) {
        threads.emplace_back([&failures, &processingDone] {
            const CreateRecord record(32000, 30, 32000);
            // The body runs before the flag is tested, so each churn thread creates and destroys
            // at least one session even if processing has already finished.
            do {
                const uint64_t handle = nolvoCreateNcFloat(&record.params);
                if (handle == 0 || nolvoDestroyNc(handle) != 0) {
                    ++failures;
                }
            } while (!processingDone.load());
        });
    }
    // The processing threads come first in the vector and are joined first. Joining a churn thread
    // before the flag is set would wait forever, since only the flag ends its loop.
    for (int t = 0; t < kProcessingThreads; ++t) {
        threads[t].join();
    }
    processingDone = true;
    for (size_t t = kProcessingThreads; t < threads.size(); ++t) {
        threads[t].join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(NolvoTest::liveStreams(), 0u);
    EXPECT_EQ(NolvoTest::processorCounters().live.load(), 0);
    EXPECT_TRUE(NolvoTest::takeLogs().empty());
}

TEST_F(ConcurrencyTest, UnknownHandlesAndDestroysRaceSafelyWithProcessing) {
    // One thread processes its session; another repeatedly destroys handles
    // that were already destroyed and probes unknown ones.
    const CreateRecord record;
    const uint64_t live = createInt16(record);
    std::vector<uint64_t> dead;
    for (int i = 0; i < 8; ++i) {
        const uint64_t handle = nolvoCreateNcFloat(&record.params);
        ASSERT_NE(handle, 0u);
        dead.push_back(handle);
    }
    std::atomic<int> failures{0};
    std::thread processing([&] {
        std::vector<int16_t> in(160, 3), out(160);
        for (int frame = 0; frame < 500; ++frame) {
            if (nolvoProcessNcInt16(live, in.data(), 160, out.data(), 160, 100.0f, nullptr) != 0) {
                ++failures;
            }
        }
    });
    std::thread destroying([&] {
        for (const uint64_t handle : dead) {
            if (nolvoDestroyNc(handle) != 0) {
                ++failures;
            }
        }
        // No session is created after the first loop, so a freed handle value cannot come back as
        // a live session. Destroying such a handle gives 2, while processing with it gives 3.
        std::vector<float> in(160), out(160);
        for (const uint64_t handle : dead) {
            if (nolvoDestroyNc(handle) != 2 || nolvoProcessNcFloat(handle, in.data(), 160, out.data(), 160, 100.0f, nullptr) != 3) {
                ++failures;
            }
        }
    });
    processing.join();
    destroying.join();
    EXPECT_EQ(failures.load(), 0);
    // The one remaining stream belongs to the session that was processing, so none of the destroys
    // hit it.
    EXPECT_EQ(NolvoTest::liveStreams(), 1u);
}

}  // namespace
