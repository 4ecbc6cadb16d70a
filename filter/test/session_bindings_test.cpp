// Bindings over the runtime's C interface: wide paths, global calls, sessions.
#include <gtest/gtest.h>

#include "fake_runtime.h"
#include "nolvo/filter/nc_session.h"

namespace {

using namespace nolvo_audio_sdk_sys;

// Checks the thin layer between C++ callers and the runtime's C interface: UTF-8 paths become wide
// strings, optional paths become plain ones, and status results become errors or session objects.
// The tests that reach the runtime reset the scripted one first, call the binding, then read what
// was recorded, which shows whether a refusal came from the binding or from the runtime. An empty
// error result means success.
TEST(WidePath, OneCharacterPerScalarValue) {
    struct Case {
        std::string utf8;
        std::wstring wide;
    };
    // Expected strings assume a 32-bit wchar_t, so U+1F3A4 is one character, not a surrogate pair.
    // A valid start cut short, E2 82, gives one replacement for both bytes, while ED A0 80 fails
    // at its second byte and gives one for each of its three.
    const Case cases[] = {
        {"", L""},
        {"/tmp/a", L"/tmp/a"},
        {"caf\xC3\xA9", L"caf\u00E9"},
        {"\xE2\x82\xAC", L"\u20AC"},
        {"\xF0\x9F\x8E\xA4", std::wstring(1, wchar_t(0x1F3A4))},
        {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
        // Malformed: stray continuation, truncated sequence, overlong, surrogate, above U+10FFFF.
        {"\x80x", L"\uFFFDx"},
        {"\xE2\x82", L"\uFFFD"},
        {"\xC0\xAF", L"\uFFFD\uFFFD"},
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},
        {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) {
        const std::wstring wide = make_wide_model_path(c.utf8);
        EXPECT_EQ(wide, c.wide) << c.utf8;
        EXPECT_EQ(wide.c_str()[wide.size()], L'\0');
    }
}

TEST(GlobalCalls, PathsAreCutAtNulAndAbsentPathsAreEmpty) {
    fake_runtime::reset();
    // The length 13 is 5 for /work, 1 for the NUL and 7 for the rest; without it the string would
    // already end at the NUL and the cut would go untested.
    EXPECT_FALSE(nolvo_global_init(std::string("/work\0ignored", 13), nullptr, 5));
    EXPECT_FALSE(nolvo_global_destroy());
    EXPECT_FALSE(nolvo_global_init(std::nullopt, nullptr, 5));
    EXPECT_EQ(nolvo_global_init(std::nullopt, nullptr, 5), NolvoError::Internal);  // already initialised
    // Three entries for three init calls: the refused one is recorded too, so the binding forwards
    // it and the runtime does the refusing.
    EXPECT_EQ(fake_runtime::init_paths(), (std::vector<std::wstring>{L"/work", L"", L""}));
    EXPECT_FALSE(nolvo_global_destroy());
    EXPECT_EQ(nolvo_global_destroy(), NolvoError::Internal);
}

TEST(NcSessionBinding, FloatSessionRefusesInt16WithoutARuntimeCall) {
    fake_runtime::reset();
    const uint8_t package[4] = {1, 2, 3, 4};
    auto created = NcSession::new_from_blob(SamplingRate::Hz16000, FrameDuration::Ms10, SamplingRate::Hz16000, package,
                                            sizeof package, true, false);
    ASSERT_EQ(created.index(), 0u);
    auto& session = std::get<NcSession>(created);
    EXPECT_FALSE(session.int16());
    EXPECT_TRUE(session.session_stats());
    // 10 ms at 16000 Hz is 160 samples, so the frame length is right and only the sample type can
    // be refused.
    int16_t frame[160] = {};
    EXPECT_EQ(session.process_int16(frame, 160, frame, 160, 50.0f), NolvoError::InvalidSampleType);
    EXPECT_TRUE(fake_runtime::process_calls().empty());
    const auto creates = fake_runtime::create_calls();
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_FALSE(creates[0].int16);
    EXPECT_EQ(creates[0].session_stats, 1);
}

TEST(NcSessionBinding, FailedCreationAndDestructionOnce) {
    fake_runtime::reset(fake_runtime::failing_create());
    const uint8_t package[1] = {0};
    auto failed = NcSession::new_from_blob(SamplingRate::Hz8000, FrameDuration::Ms32, SamplingRate::Hz8000, package, 1,
                                           false, true);
    ASSERT_EQ(failed.index(), 1u);
    EXPECT_EQ(std::get<NolvoError>(failed), NolvoError::SessionCreationFailed);

    // Clears the failing script and the earlier records, so the destroyed handles counted below
    // belong to the second session alone.
    fake_runtime::reset();
    {
        auto created = NcSession::new_from_blob(SamplingRate::Hz8000, FrameDuration::Ms32, SamplingRate::Hz8000,
                                                package, 1, false, true);
        NcSession moved = std::move(std::get<NcSession>(created));
        EXPECT_EQ(moved.frame_duration(), FrameDuration::Ms32);
    }
    // The moved-from session inside created is destroyed as well, yet the handle is released once,
    // by its last owner.
    EXPECT_EQ(fake_runtime::destroyed_handles().size(), 1u);
}

}  // namespace
