// Many filters on many threads, handles cloned and released in races.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fake_runtime.h"
#include "ffi_test_support.h"
#include "filter_test_support.h"
#include "nolvo/filter/nolvo_global_guard.h"

namespace {

using plugins_nolvo::NolvoGlobalGuard;

// Stresses the exported functions from several threads, first with a filter of its own for each
// round, then with one handle shared by all. Both tests join their threads, wait for the guard
// count to reach 0 and then check that no session outlived the runtime. The wait is needed because
// a build detached from a freed filter may still hold its guard.
TEST(FilterConcurrency, ManyFiltersOnManyThreads) {
    fake_runtime::reset();
    constexpr int kThreads = 8;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value, because the loop changes it while the threads
        // run.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                const uint64_t handle = ffi_test::new_filter(16000, 10);
                // Each thread's ramp starts elsewhere, so samples from another thread's filter
                // would show in the output.
                std::vector<int16_t> in = filter_test::ramp(160, t), out(160);
                for (int frame = 0; frame < 50; ++frame) {
                    auto status = ffi_test::process(handle, in.data(), 160, out.data(), 160);
                    if (status.code != 0) ++failures;
                    // Adoption can happen at any frame, so both a pure copy and a fully processed
                    // frame are right. A mixture of the two counts as a failure.
                    if (out != in && out != filter_test::processed(in)) ++failures;
                }
                ffi_test::free_filter(handle);
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    ASSERT_TRUE(filter_test::eventually([] { return NolvoGlobalGuard::live_count() == 0; }));
    EXPECT_FALSE(fake_runtime::initialized());
    EXPECT_FALSE(fake_runtime::session_outlived_runtime());
    EXPECT_TRUE(filter_test::eventually([] { return fake_runtime::live_sessions() == 0; }));
}

TEST(FilterConcurrency, OneHandleSharedByThreads) {
    fake_runtime::reset();
    const uint64_t handle = ffi_test::new_filter(16000, 10);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            std::vector<int16_t> in(160, 7), out(160);
            for (int i = 0; i < 100; ++i) {
                // Output is not checked here: other threads close the session and change the level
                // in between, so it cannot be predicted.
                ffi_test::process(handle, in.data(), 160, out.data(), 160);
                PluginsNolvoFfiCallStatus s{};
                const uint64_t clone = plugins_nolvo_ffi_fn_clone_nolvoquorfilter(handle, &s);
                // Ten closes in each thread's 100 rounds force rebuilds while the other threads go
                // on processing.
                if (i % 10 == 0) {
                    plugins_nolvo_ffi_fn_method_nolvoquorfilter_close_session(clone, &s);
                } else {
                    plugins_nolvo_ffi_fn_method_nolvoquorfilter_set_noise_suppression_level(clone, float(i), &s);
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    // Each clone was consumed by its call, so this releases the last reference.
    ffi_test::free_filter(handle);
    ASSERT_TRUE(filter_test::eventually([] { return NolvoGlobalGuard::live_count() == 0; }));
    EXPECT_FALSE(fake_runtime::session_outlived_runtime());
}

}  // namespace
