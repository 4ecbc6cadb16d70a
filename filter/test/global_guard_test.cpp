// The runtime guard over the scripted runtime.
#include <gtest/gtest.h>

#include "filter_test_support.h"
#include "nolvo/filter/nolvo_global_guard.h"

namespace {

using namespace filter_test;
using plugins_nolvo::FilterError;
using plugins_nolvo::NolvoGlobalGuard;

// Checks that counted guards share one runtime: the first guard initialises it, later ones only
// raise the count, and releasing the last shuts it down. Tests take guards directly or through
// filters, then compare the guard's own count and flag with the calls the scripted runtime
// recorded. That count is process-wide, so guards are locals that die with the test body, before
// teardown waits for background builds and the next setup clears the records.
class GlobalGuard : public ::testing::Test {
protected:
    void SetUp() override { fake_runtime::reset(); }
    void TearDown() override { filter_test::drain_builds(); }
};

TEST_F(GlobalGuard, FirstInitialisesLastShutsDownNextInitialisesAgain) {
    {
        auto a = NolvoGlobalGuard::acquire();
        auto b = NolvoGlobalGuard::acquire();
        ASSERT_EQ(a.index(), 0u);
        ASSERT_EQ(b.index(), 0u);
        EXPECT_EQ(NolvoGlobalGuard::live_count(), 2u);
        EXPECT_EQ(fake_runtime::init_calls(), 1);
        EXPECT_TRUE(NolvoGlobalGuard::runtime_initialized());
    }
    EXPECT_EQ(NolvoGlobalGuard::live_count(), 0u);
    EXPECT_EQ(fake_runtime::destroy_calls(), 1);
    EXPECT_FALSE(NolvoGlobalGuard::runtime_initialized());
    auto c = NolvoGlobalGuard::acquire();
    // Call counts add up since the reset: one initialisation for a and b together, one for c.
    EXPECT_EQ(fake_runtime::init_calls(), 2);
    // No working path: the runtime gets an empty string, never a null pointer.
    EXPECT_EQ(fake_runtime::init_paths(), (std::vector<std::wstring>{L"", L""}));
}

TEST_F(GlobalGuard, RefusedInitialisationLeavesStateAndIsRetried) {
    const std::pair<int, const char*> cases[] = {{1, "Nolvo SDK error: Unknown error occurred"},
                                                {2, "Nolvo SDK error: Internal error occurred"},
                                                {3, "Nolvo SDK error: Invalid input provided"}};
    for (const auto& [status, text] : cases) {
        fake_runtime::Script script;
        script.init_status = status;
        fake_runtime::reset(script);
        auto refused = NolvoGlobalGuard::acquire();
        ASSERT_EQ(refused.index(), 1u);
        EXPECT_EQ(std::get<FilterError>(refused).to_string(), text);
        EXPECT_EQ(NolvoGlobalGuard::live_count(), 0u);
        EXPECT_FALSE(NolvoGlobalGuard::runtime_initialized());
        // Swapping only the script keeps the call counts, so the 2 expected below is the refused
        // attempt plus the retry. The retried guard dies with this iteration, before the next
        // reset.
        fake_runtime::set_script(fake_runtime::Script());
        auto retried = NolvoGlobalGuard::acquire();
        EXPECT_EQ(retried.index(), 0u);
        EXPECT_EQ(fake_runtime::init_calls(), 2);
    }
}

TEST_F(GlobalGuard, RefusedShutdownIsForgotten) {
    fake_runtime::Script script;
    script.destroy_status = 2;
    fake_runtime::reset(script);
    { auto g = NolvoGlobalGuard::acquire(); }
    // The flag drops although the runtime answered 2 to the shutdown, so the next acquire
    // initialises again instead of relying on a half-closed runtime.
    EXPECT_FALSE(NolvoGlobalGuard::runtime_initialized());
    auto again = NolvoGlobalGuard::acquire();
    EXPECT_EQ(again.index(), 0u);
    EXPECT_EQ(fake_runtime::init_calls(), 2);
}

TEST_F(GlobalGuard, MovedGuardCountsOnce) {
    auto a = NolvoGlobalGuard::acquire();
    NolvoGlobalGuard moved = std::move(std::get<0>(a));
    EXPECT_EQ(NolvoGlobalGuard::live_count(), 1u);
    { NolvoGlobalGuard other = std::move(moved); }
    // Both moved-from guards are still in scope here; neither may hold a count or shut the runtime
    // down a second time.
    EXPECT_EQ(NolvoGlobalGuard::live_count(), 0u);
    EXPECT_EQ(fake_runtime::destroy_calls(), 1);
}

TEST_F(GlobalGuard, TwoFiltersAtOnceInitialiseOnce) {
    auto a = make_filter();
    auto b = make_filter();
    // Sessions are built in the background, so both must be adopted before the counts below are
    // settled.
    ASSERT_TRUE(wait_for_session(*a));
    ASSERT_TRUE(wait_for_session(*b));
    EXPECT_EQ(fake_runtime::init_calls(), 1);
    EXPECT_EQ(NolvoGlobalGuard::live_count(), 2u);
    // Dropping one filter takes the count from 2 to 1, which must leave the runtime up for the
    // other.
    a.reset();
    EXPECT_TRUE(fake_runtime::initialized());
    b.reset();
    EXPECT_FALSE(fake_runtime::initialized());
    auto c = make_filter();
    ASSERT_TRUE(wait_for_session(*c));
    EXPECT_EQ(fake_runtime::init_calls(), 2);
}

}  // namespace
