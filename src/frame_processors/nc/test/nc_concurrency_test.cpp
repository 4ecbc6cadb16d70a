// Sessions built and run on several threads at once share weights and
// network runtimes; each must still give what it gives alone.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "nc_test_support.h"

namespace {

using namespace NcTest;

TEST(NcConcurrency, ParallelSessionsMatchASessionAlone) {
    const std::vector<short> x = asSamples<short>(testSignal(32000 / 2, 32000));
    Harness<short> alone("pro_nofreeze", 32000, 10);
    alone.feed(x);

    constexpr int kThreads = 4;
    std::vector<std::vector<short>> outputs(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&x, &outputs, t] {
            // Half the threads use the other package, whose networks are
            // loaded at the same time.
            Harness<short> h(t % 2 ? "tel_nofreeze" : "pro_nofreeze", 32000, 10);
            h.feed(x);
            outputs[t] = h.output;
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; t += 2) {
        EXPECT_EQ(outputs[t], alone.output) << "thread " << t;
    }
    EXPECT_EQ(outputs[1], outputs[3]);
}

}  // namespace
