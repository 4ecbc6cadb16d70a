// The runtime adapter on its own instances (the process-wide one belongs to
// the C-interface tests).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "nolvo/api/rhu_adapter.h"

namespace {

using Nolvo::AudioSdk::FrameDuration;
using Nolvo::AudioSdk::RhuAdapter;
using Nolvo::AudioSdk::SamplingRate;

TEST(RhuAdapterTest, SupportedFormatsAreNarrowerThanTheStreamFrameworks) {
    // The adapter is never initialised here, so the format checks do not need a runtime.
    const RhuAdapter adapter;
    for (int hz : {8000, 16000, 24000, 32000, 44100, 48000, 88200, 96000}) {
        EXPECT_TRUE(adapter.isSupportedSampleRate(static_cast<SamplingRate>(hz))) << hz;
    }
    for (int hz : {0, 12000, 22050, -8000, 192000}) {
        EXPECT_FALSE(adapter.isSupportedSampleRate(static_cast<SamplingRate>(hz))) << hz;
    }
    for (int ms : {10, 15, 20, 30, 32}) {
        EXPECT_TRUE(adapter.isSupportedFrameDuration(static_cast<FrameDuration>(ms))) << ms;
    }
    for (int ms : {0, 5, 25, 40, -10}) {
        EXPECT_FALSE(adapter.isSupportedFrameDuration(static_cast<FrameDuration>(ms))) << ms;
    }
}

TEST(RhuAdapterTest, InitTwiceKeepsTheFirstRuntimeAndDestroyNeedsOne) {
    RhuAdapter adapter;
    EXPECT_TRUE(adapter.getRhu().expired());
    EXPECT_THAT([&] { adapter.destroy(); },
                testing::ThrowsMessage<std::logic_error>("RhuAdapter::globalDestroy: SDK not initialized"));
    adapter.init(L"");
    // Holding a strong reference keeps the first runtime alive, so a replacement could not reuse
    // its address and pass the comparison by chance.
    const auto first = adapter.getRhu().lock();
    EXPECT_THAT([&] { adapter.init(L""); },
                testing::ThrowsMessage<std::logic_error>("RhuAdapter::globalInit: SDK already initialized"));
    EXPECT_EQ(adapter.getRhu().lock(), first);
}

TEST(RhuAdapterTest, EachInitialisationMakesANewRuntimeAndShutdownExpiresTheOld) {
    RhuAdapter adapter;
    adapter.init(L"");
    // A weak pointer is essential: a strong copy would keep the runtime alive, and it would not
    // expire on destroy.
    const std::weak_ptr<NOLVO::SDK> old = adapter.getRhu();
    adapter.destroy();
    EXPECT_TRUE(old.expired());
    adapter.init(L"");
    EXPECT_FALSE(adapter.getRhu().expired());
    // The old pointer stays expired although a runtime exists again, which proves that the second
    // one is a new object.
    EXPECT_TRUE(old.expired());
    adapter.destroy();
}

TEST(RhuAdapterTest, FailedRuntimeInitialisationLeavesTheAdapterNotInitialised) {
    RhuAdapter adapter;
    // 0xDFFF is an unpaired low surrogate, which cannot be converted to a path.
    EXPECT_THROW(adapter.init(std::wstring(1, static_cast<wchar_t>(0xDFFF))), std::filesystem::filesystem_error);
    EXPECT_TRUE(adapter.getRhu().expired());
    // destroy refuses to run without a runtime, so this exception shows that the failed attempt
    // left none behind, not even half started.
    EXPECT_THROW(adapter.destroy(), std::logic_error);
    adapter.init(L"");
    EXPECT_FALSE(adapter.getRhu().expired());
    adapter.destroy();
}

TEST(RhuAdapterTest, SingletonIsShared) {
    // Callers that fetch the adapter separately must reach the same runtime, so both calls have to
    // yield the same pointer.
    EXPECT_EQ(RhuAdapter::getInstance(), RhuAdapter::getInstance());
}

}  // namespace
