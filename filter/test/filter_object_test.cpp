// The filter object over the scripted runtime: settings, pass-through,
// adoption, framing, levels, failures, closing and teardown.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "filter_test_support.h"
#include "nolvo/filter/embedded_packages.h"

namespace {

using namespace filter_test;
using plugins_nolvo::FilterError;
using plugins_nolvo::NolvoGlobalGuard;
using plugins_nolvo::NolvoQuorFilter;
using plugins_nolvo::QuorMode;

// Exercises the filter object directly in C++, without the exported layer. A filter starts a
// background build, passes samples through until a call adopts the finished session, and from then
// on cuts its input into whole frames for the runtime. Guards keep the runtime initialised: a
// build holds one of its own and the filter holds one after adoption. The script given to the fake
// runtime decides whether a creation is held, fails or succeeds, so a test must set it before the
// step it is meant to affect.
class FilterObject : public ::testing::Test {
protected:
    void SetUp() override { fake_runtime::reset(); }
    void TearDown() override { filter_test::drain_builds(); }
};

struct SettingsCase {
    uint32_t rate;
    uint8_t ms;
    const char* error;  // null: accepted
    // Rate times duration over 1000, rounded down. It is not checked for rejected settings.
    size_t frame_samples;
};

TEST_F(FilterObject, ValidatesSettingsRateFirst) {
    // The truncated rows are 44100 * 15 / 1000 = 661.5, giving 661, and 44100 * 32 / 1000 =
    // 1411.2, giving 1411.
    const SettingsCase cases[] = {
        {8000, 10, nullptr, 80},
        {16000, 20, nullptr, 320},
        {24000, 30, nullptr, 720},
        {32000, 15, nullptr, 480},
        {44100, 15, nullptr, 661},   // not whole: truncated
        {44100, 32, nullptr, 1411},  // not whole: truncated
        {48000, 32, nullptr, 1536},
        {22050, 10, "Unsupported sample rate: 22050 Hz", 0},
        {22050, 12, "Unsupported sample rate: 22050 Hz", 0},  // the rate is reported, not the duration
        {88200, 10, "Unsupported sample rate: 88200 Hz", 0},  // the runtime has it, the filter does not
        {96000, 10, "Unsupported sample rate: 96000 Hz", 0},
        {0, 10, "Unsupported sample rate: 0 Hz", 0},
        {48000, 12, "Unsupported frame duration: 12 ms", 0},
        {48000, 0, "Unsupported frame duration: 0 ms", 0},
        {48000, 255, "Unsupported frame duration: 255 ms", 0},
    };
    for (const auto& c : cases) {
        auto created = NolvoQuorFilter::create(settings(c.rate, c.ms));
        if (c.error == nullptr) {
            // The result is a variant: index 0 holds the filter and index 1 the error.
            ASSERT_EQ(created.index(), 0u) << c.rate << "/" << int(c.ms);
            EXPECT_EQ(std::get<0>(created)->frame_samples(), c.frame_samples);
            EXPECT_TRUE(wait_for_session(*std::get<0>(created)));  // no build left running
        } else {
            ASSERT_EQ(created.index(), 1u) << c.rate << "/" << int(c.ms);
            EXPECT_EQ(std::get<1>(created).to_string(), c.error);
        }
    }
}

TEST_F(FilterObject, RejectedSettingsStartNoBuild) {
    ASSERT_EQ(NolvoQuorFilter::create(settings(22050)).index(), 1u);
    // A build would start in the background, so a stray one gets 20 ms to show up before the
    // records are checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(fake_runtime::create_calls().empty());
    EXPECT_EQ(fake_runtime::init_calls(), 0);
}

TEST_F(FilterObject, ErrorTexts) {
    EXPECT_EQ(FilterError::frame_size_mismatch(160, 159).to_string(), "Frame size mismatch: expected 160 samples, got 159");
    // An SDK error is the fixed prefix followed by the text of the SDK's own error.
    EXPECT_EQ(FilterError::sdk(plugins_nolvo::NolvoError::SessionCreationFailed).to_string(),
              "Nolvo SDK error: Failed to create NC session");
    EXPECT_EQ(FilterError::sdk(plugins_nolvo::NolvoError::Internal).to_string(),
              "Nolvo SDK error: Internal error occurred");
}

TEST_F(FilterObject, PassesThroughWhileBuildingAndChecksLengths) {
    // With creation held there is no session for the whole test, so every successful call must be
    // a plain copy.
    fake_runtime::reset(fake_runtime::held());
    auto filter = make_filter();
    const auto input = ramp(160);
    // The -7 fill makes samples the call did not write visible. The mismatch check below relies on
    // the same fill to show that a rejected call leaves the output alone.
    std::vector<int16_t> output(160, -7);
    ASSERT_FALSE(filter->process_int16(input.data(), 160, output.data(), 160));
    EXPECT_EQ(output, input);

    std::vector<int16_t> short_output(159, -7);
    auto error = filter->process_int16(input.data(), 160, short_output.data(), 159);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), FilterError::Kind::FrameSizeMismatch);
    EXPECT_EQ(error->to_string(), "Frame size mismatch: expected 160 samples, got 159");
    EXPECT_EQ(short_output, std::vector<int16_t>(159, -7));

    // In place, and of any length.
    auto in_place = ramp(37);
    // 37 samples are no whole frame, yet nothing is queued or delayed without a session. Input and
    // output are the same array, so the copy must cope with full overlap.
    ASSERT_FALSE(filter->process_int16(in_place.data(), 37, in_place.data(), 37));
    EXPECT_EQ(in_place, ramp(37));
    EXPECT_TRUE(fake_runtime::process_calls().empty());
    fake_runtime::release_creation();
}

TEST_F(FilterObject, AdoptsAndCreatesSessionFromEmbeddedPackage) {
    auto filter = make_filter(settings(48000, 20, 80.0f, QuorMode::VoiceIsolationTelephony));
    ASSERT_TRUE(wait_for_session(*filter));
    const auto creates = fake_runtime::create_calls();
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(creates[0].input_rate, 48000);
    EXPECT_EQ(creates[0].output_rate, 48000);
    EXPECT_EQ(creates[0].frame_duration, 20);
    EXPECT_FALSE(creates[0].path_null);
    // The model is handed over as a memory blob, so the path is empty, though not null.
    EXPECT_EQ(creates[0].path, L"");
    EXPECT_EQ(creates[0].blob, plugins_nolvo::NOLVO_QUOR_TEL_V2().data);
    EXPECT_EQ(creates[0].blob_size, plugins_nolvo::NOLVO_QUOR_TEL_V2().size);
    EXPECT_EQ(creates[0].session_stats, 0);
    EXPECT_TRUE(creates[0].ringtone_null);
    EXPECT_TRUE(creates[0].int16);
    EXPECT_TRUE(filter->holds_guard());
    // The build's guard is gone after adoption; the one still counted is the filter's.
    EXPECT_EQ(NolvoGlobalGuard::live_count(), 1u);
}

TEST_F(FilterObject, WholeFramesComeOutInTheSameCall) {
    auto filter = make_filter();
    ASSERT_TRUE(wait_for_session(*filter));
    for (int call = 0; call < 3; ++call) {
        // Each call continues the ramp where the last one stopped, so output left from an earlier
        // frame would not match.
        const auto input = ramp(160, call * 160);
        std::vector<int16_t> output(160);
        ASSERT_FALSE(filter->process_int16(input.data(), 160, output.data(), 160));
        EXPECT_EQ(output, processed(input)) << call;
    }
    const auto calls = fake_runtime::process_calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].input_length, 160u);
    EXPECT_EQ(calls[0].output_length, 160u);
    EXPECT_FLOAT_EQ(calls[0].level, 80.0f);
    EXPECT_TRUE(calls[0].stats_given);
    EXPECT_TRUE(calls[0].stats_zeroed);
}

// A frame is 160 samples and each call brings 80, so every second call completes a frame. The
// order must hold without gaps across six calls.
TEST_F(FilterObject, HalfFramesAreDelayedByHalfAFrame) {
    auto filter = make_filter();
    ASSERT_TRUE(wait_for_session(*filter));
    std::vector<int16_t> stream = ramp(80 * 6);
    std::vector<int16_t> out(80);
    ASSERT_FALSE(filter->process_int16(stream.data(), 80, out.data(), 80));
    // The first 80 samples complete no frame, so there is nothing to give out yet and the call
    // returns silence.
    EXPECT_EQ(out, std::vector<int16_t>(80, 0));
    for (int call = 1; call < 6; ++call) {
        ASSERT_FALSE(filter->process_int16(stream.data() + 80 * call, 80, out.data(), 80));
        // Call 1 completes the frame of samples 0 to 159 and returns 0 to 79; call 2 returns the
        // waiting 80 to 159. The output always lags by the 80 samples of one call.
        const std::vector<int16_t> expected(stream.begin() + 80 * (call - 1), stream.begin() + 80 * call);
        EXPECT_EQ(out, processed(expected)) << call;
    }
}

// Each call brings 240 samples, one and a half frames, so the runtime gets one or two frames a
// call while the output must stay continuous.
TEST_F(FilterObject, FrameAndAHalfCalls) {
    auto filter = make_filter();
    ASSERT_TRUE(wait_for_session(*filter));
    std::vector<int16_t> stream = ramp(240 * 4);
    std::vector<int16_t> out(240);
    ASSERT_FALSE(filter->process_int16(stream.data(), 240, out.data(), 240));
    // One frame is processed, but its 160 samples cannot fill 240. The whole output is silence and
    // the 160 wait for the next call.
    EXPECT_EQ(out, std::vector<int16_t>(240, 0));
    EXPECT_EQ(fake_runtime::process_calls().size(), 1u);
    for (int call = 1; call < 4; ++call) {
        ASSERT_FALSE(filter->process_int16(stream.data() + 240 * call, 240, out.data(), 240));
        // In call 1 the 80 queued samples and 240 new ones make two frames. With the 160 waiting
        // that gives 480 processed samples, of which 240 go out and 240 stay. Call 2 adds one
        // frame, 240 + 160 = 400, and leaves 160 again.
        const std::vector<int16_t> expected(stream.begin() + 240 * (call - 1), stream.begin() + 240 * call);
        EXPECT_EQ(out, processed(expected)) << call;
    }
}

TEST_F(FilterObject, ZeroLengthCallsRunAdoptionOnly) {
    auto filter = make_filter();
    ASSERT_TRUE(wait_for_session(*filter));
    int16_t sample = 5;
    // Both pointers are valid but the length is 0, so the sample must stay as it is and no frame
    // may reach the runtime.
    ASSERT_FALSE(filter->process_int16(&sample, 0, &sample, 0));
    EXPECT_EQ(sample, 5);
    EXPECT_TRUE(fake_runtime::process_calls().empty());
}

TEST_F(FilterObject, LevelIsCappedStoredAndClampedWhenApplied) {
    struct Case {
        float set;
        float stored;
        float applied;
    };
    // The setter limits only the top: 150 and NaN are stored as 100, while -5 is stored unchanged
    // and raised to 0 only when a frame is processed.
    const Case cases[] = {{150.0f, 100.0f, 100.0f}, {-5.0f, -5.0f, 0.0f}, {NAN, 100.0f, 100.0f}, {42.5f, 42.5f, 42.5f}};
    auto filter = make_filter();
    ASSERT_TRUE(wait_for_session(*filter));
    const auto frame = ramp(160);
    std::vector<int16_t> out(160);
    for (const auto& c : cases) {
        filter->set_noise_suppression_level(c.set);
        EXPECT_EQ(filter->settings().noise_suppression_level, c.stored) << c.set;
        ASSERT_FALSE(filter->process_int16(frame.data(), 160, out.data(), 160));
        EXPECT_EQ(fake_runtime::process_calls().back().level, c.applied) << c.set;
    }
}

TEST_F(FilterObject, LevelsFromSettingsAreClampedButNaNReachesTheRuntime) {
    for (float level : {NAN, 250.0f, -1.0f}) {
        // The filter of the previous pass is destroyed at the end of the loop body, so no session
        // is alive when the runtime is reset.
        fake_runtime::reset();
        auto filter = make_filter(settings(16000, 10, level));
        // The constructor stores the level as given, without the setter's cap: 250 stays 250 and
        // NaN stays NaN. NaN needs a test of its own because it does not equal itself.
        EXPECT_TRUE(std::isnan(level) ? std::isnan(filter->settings().noise_suppression_level)
                                      : filter->settings().noise_suppression_level == level);
        ASSERT_TRUE(wait_for_session(*filter));
        const auto frame = ramp(160);
        std::vector<int16_t> out(160);
        ASSERT_FALSE(filter->process_int16(frame.data(), 160, out.data(), 160));
        const float applied = fake_runtime::process_calls().back().level;
        if (std::isnan(level)) {
            EXPECT_TRUE(std::isnan(applied));
        } else {
            // 250 is cut to 100 and -1 raised to 0 on the way to the runtime, although the stored
            // values keep their range.
            EXPECT_EQ(applied, level > 100 ? 100.0f : 0.0f);
        }
    }
}

TEST_F(FilterObject, FailedBuildIsReportedOnceThenRebuilt) {
    fake_runtime::reset(fake_runtime::failing_create());
    auto filter = make_filter();
    ASSERT_TRUE(eventually([&] { return fake_runtime::create_calls().size() == 1; }));
    const auto input = ramp(160);
    std::optional<FilterError> error;
    std::vector<int16_t> output(160, -7);
    ASSERT_TRUE(eventually([&] {
        // Calls made before the failure is known pass through and overwrite the output. Filling it
        // again each time shows what the failing call itself did.
        std::fill(output.begin(), output.end(), -7);
        error = filter->process_int16(input.data(), 160, output.data(), 160);
        return error.has_value();
    }));
    EXPECT_EQ(error->to_string(), "Nolvo SDK error: Failed to create NC session");
    EXPECT_EQ(output, std::vector<int16_t>(160, -7));  // the failing call writes nothing
    // The call that reports the failure also drops the build, so the same error is not returned
    // again and the next call can start afresh.
    EXPECT_FALSE(filter->has_build());
    // The guard taken for the failed build was released.
    EXPECT_EQ(NolvoGlobalGuard::live_count(), 0u);

    // The next call starts a new build and passes through; a good build is then adopted.
    fake_runtime::set_script(fake_runtime::Script());
    ASSERT_FALSE(filter->process_int16(input.data(), 160, output.data(), 160));
    EXPECT_EQ(output, input);
    ASSERT_TRUE(wait_for_session(*filter));
    // One creation failed and one succeeded; calls made while waiting must not have started more.
    EXPECT_EQ(fake_runtime::create_calls().size(), 2u);
}

TEST_F(FilterObject, RuntimeErrorKeepsTheFailingFrameQueued) {
    auto filter = make_filter();
    ASSERT_TRUE(wait_for_session(*filter));
    // Status 2 after one good call: of the two frames in the 320 samples, the first succeeds and
    // the second fails.
    fake_runtime::set_script(fake_runtime::failing_process(2, 1));
    const auto input = ramp(320);
    std::vector<int16_t> out(320, -7);
    auto error = filter->process_int16(input.data(), 320, out.data(), 320);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->to_string(), "Nolvo SDK error: Internal error occurred");
    // The first frame was processed, yet a failing call writes no output at all. Its result is
    // kept for a later call.
    EXPECT_EQ(out, std::vector<int16_t>(320, -7));
    EXPECT_TRUE(filter->has_session());

    // The next call starts with the frame that failed; the first frame's
    // output waited in the processed backlog.
    fake_runtime::set_script(fake_runtime::Script());
    const auto next = ramp(160, 1000);
    std::vector<int16_t> out2(160);
    ASSERT_FALSE(filter->process_int16(next.data(), 160, out2.data(), 160));
    const auto calls = fake_runtime::process_calls();
    // Calls 0 and 1 are the good and the failed frame, call 2 repeats the failed one and call 3 is
    // the new input.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[2].input, std::vector<int16_t>(input.begin() + 160, input.end()));
    EXPECT_EQ(calls[3].input, next);
    // 160 waiting samples and two new frames make 480, and the oldest 160 go out first, so the
    // failure costs no samples.
    EXPECT_EQ(out2, processed(std::vector<int16_t>(input.begin(), input.begin() + 160)));

    const std::pair<int, const char*> statuses[] = {{1, "Nolvo SDK error: Unknown error occurred"},
                                                   {3, "Nolvo SDK error: Invalid input provided"}};
    for (const auto& [status, text] : statuses) {
        // With 0 good calls first, each status hits the very next frame.
        fake_runtime::set_script(fake_runtime::failing_process(status, 0));
        auto e = filter->process_int16(next.data(), 160, out2.data(), 160);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->to_string(), text);
    }
}

TEST_F(FilterObject, CloseSessionRebuildsAndKeepsTheRuntime) {
    auto filter = make_filter();
    ASSERT_TRUE(wait_for_session(*filter));
    const auto first_handle = fake_runtime::create_calls().size();
    ASSERT_EQ(first_handle, 1u);
    // Leave half a frame in the backlogs, then close.
    const auto half = ramp(80);
    std::vector<int16_t> out(80);
    // 80 samples complete no frame and stay queued, which gives the close something to throw away.
    ASSERT_FALSE(filter->process_int16(half.data(), 80, out.data(), 80));
    // Set before the rebuild starts, so the new build stops at creation and the state in between
    // can be checked.
    fake_runtime::set_script(fake_runtime::held());
    filter->close_session();
    EXPECT_FALSE(filter->has_session());
    EXPECT_EQ(fake_runtime::destroyed_handles().size(), 1u);
    // Closing destroys the session but keeps the filter's guard, which is what keeps the runtime
    // initialised until the next build.
    EXPECT_TRUE(filter->holds_guard());

    // Idle: the next call starts a build and passes through.
    const auto frame = ramp(160, 500);
    std::vector<int16_t> out2(160);
    ASSERT_FALSE(filter->process_int16(frame.data(), 160, out2.data(), 160));
    EXPECT_EQ(out2, frame);
    // By the time creation is reached the build holds its guard, so the count below does not
    // depend on timing.
    fake_runtime::wait_for_creations(1);
    EXPECT_EQ(NolvoGlobalGuard::live_count(), 2u);  // the filter's and the build's
    fake_runtime::release_creation();
    ASSERT_TRUE(wait_for_session(*filter));
    EXPECT_EQ(NolvoGlobalGuard::live_count(), 1u);
    EXPECT_EQ(fake_runtime::destroy_calls(), 0);  // never shut down in between
    EXPECT_EQ(fake_runtime::init_calls(), 1);

    // The new session starts from empty backlogs.
    ASSERT_FALSE(filter->process_int16(frame.data(), 160, out2.data(), 160));
    // Had the 80 samples from before the close survived, this output would be shifted by half a
    // frame.
    EXPECT_EQ(out2, processed(frame));
}

TEST_F(FilterObject, CloseWhileBuildingLeavesTheBuild) {
    fake_runtime::reset(fake_runtime::held());
    auto filter = make_filter();
    fake_runtime::wait_for_creations(1);
    filter->close_session();
    // There is no session to destroy yet, and the running build is kept. The single creation
    // counted at the end shows that it was adopted and not started again.
    EXPECT_TRUE(filter->has_build());
    fake_runtime::release_creation();
    ASSERT_TRUE(wait_for_session(*filter));
    EXPECT_EQ(fake_runtime::create_calls().size(), 1u);
}

TEST_F(FilterObject, TeardownDestroysSessionThenReleasesRuntime) {
    auto filter = make_filter();
    ASSERT_TRUE(wait_for_session(*filter));
    // The session has to be destroyed before the filter's guard is released, because the last
    // guard takes the runtime down with it.
    filter.reset();
    EXPECT_EQ(fake_runtime::live_sessions(), 0u);
    EXPECT_EQ(fake_runtime::destroy_calls(), 1);
    EXPECT_FALSE(fake_runtime::session_outlived_runtime());
    EXPECT_EQ(NolvoGlobalGuard::live_count(), 0u);
}

TEST_F(FilterObject, FilterReleasedWhileItsBuildRuns) {
    fake_runtime::reset(fake_runtime::held());
    auto filter = make_filter();
    fake_runtime::wait_for_creations(1);
    filter.reset();  // detaches the build
    fake_runtime::release_creation();
    // The detached build still has its own guard, so the runtime stays up until the creation
    // returns. The session nobody can adopt is then destroyed first and the guard released after
    // it.
    ASSERT_TRUE(eventually([] { return NolvoGlobalGuard::live_count() == 0 && !fake_runtime::initialized(); }));
    EXPECT_EQ(fake_runtime::live_sessions(), 0u);
    EXPECT_FALSE(fake_runtime::session_outlived_runtime());
    EXPECT_EQ(fake_runtime::destroyed_handles().size(), 1u);
}

TEST_F(FilterObject, EmbeddedPackagesFollowTheMode) {
    const auto pro = plugins_nolvo::model_package_for(QuorMode::VoiceIsolation);
    const auto tel = plugins_nolvo::model_package_for(QuorMode::VoiceIsolationTelephony);
    EXPECT_EQ(pro.data, plugins_nolvo::NOLVO_QUOR_PRO_V1().data);
    EXPECT_EQ(tel.data, plugins_nolvo::NOLVO_QUOR_TEL_V2().data);
    const std::pair<plugins_nolvo::ModelPackage, const char*> files[] = {{pro, NOLVO_PACKAGE_PRO_V1_FILE},
                                                                         {tel, NOLVO_PACKAGE_TEL_V2_FILE}};
    for (const auto& [package, path] : files) {
        std::ifstream in(path, std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A file that cannot be opened reads as empty, so this catches a wrong path before the
        // contents are compared.
        ASSERT_FALSE(bytes.empty()) << path;
        EXPECT_EQ(std::vector<uint8_t>(package.data, package.data + package.size), bytes) << path;
    }
}

}  // namespace
