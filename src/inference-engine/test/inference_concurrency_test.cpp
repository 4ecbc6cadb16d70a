// Concurrent creation and evaluation. Run under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "fake_network_kinds.h"
#include "inference_test_support.h"
#include "nolvo/infer/exec_network_and_runtime_creator.h"
#include "nolvo/infer/gru/nolvo_gru_layer_norm_executable_network.h"
#include "nolvo/infer/gru/nolvo_gru_mini_executable_network.h"
#include "nolvo/infer/inference_engine.h"

namespace NOLVO::INFER {
namespace {

constexpr int kThreads = 8;

// Releases all waiting threads at once, so that their loads overlap.
class StartLine {
public:
    explicit StartLine(int threads) : waiting_(threads) {}
    void arriveAndWait() {
        --waiting_;
        while (waiting_.load() > 0) {
            std::this_thread::yield();
        }
    }

private:
    std::atomic<int> waiting_;
};

template <class Body>
void onThreads(int count, Body body) {
    StartLine start(count);
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            start.arriveAndWait();
            body(i);
        });
    }
    for (auto& t : threads) t.join();
}

// A slow build makes every thread miss the fast path and build its own
// runtime; exactly one is published and the others are gone by the time
// their loads return.
TEST(InferenceConcurrencyTest, RacingBuildsPublishOneRuntime) {
    RuntimeCache cache;
    ExecutableNetworkConfiguration configuration;
    configuration.fileUid = "race";
    configuration.threadCount = 20;  // ms of build time
    std::vector<std::shared_ptr<test::FakeNetwork>> networks(kThreads);
    const int aliveBefore = test::FakeRuntime::alive;
    onThreads(kThreads, [&](int i) {
        networks[i] = createExecNetworkAndRuntime<test::FakeNetwork, test::FakeRuntime, false>(configuration,
                                                                                             nullptr, cache);
    });
    std::set<const test::FakeRuntime*> runtimes;
    for (const auto& n : networks) runtimes.insert(n->runtime().get());
    EXPECT_EQ(runtimes.size(), 1u);
    EXPECT_EQ(test::FakeRuntime::alive - aliveBefore, 1);
    EXPECT_EQ(cache.size(), 1u);
}

// Sessions built on several threads at once over the real engine share one
// weight set and one runtime per model, and then evaluate at the same time.
TEST(InferenceConcurrencyTest, ConcurrentLoadsShareAndEvaluateIndependently) {
    const test::Reference mini = test::readReference("gru_mini");
    const test::Reference norm = test::readReference("gru_layer_norm");
    std::vector<std::shared_ptr<IExecutableNetwork>> networks(kThreads);
    onThreads(kThreads, [&](int i) {
        const bool isMini = i % 2 == 0;
        networks[i] = InferenceEngine::getInstance().loadNetwork(
            test::fixtureConfiguration(isMini ? "gru_mini" : "gru_layer_norm", isMini ? "conc-mini" : "conc-norm"));
    });
    std::set<const void*> runtimes;
    for (int i = 0; i < kThreads; ++i) {
        if (auto* m = dynamic_cast<GRU::GruMiniExecutableNetwork*>(networks[i].get())) {
            runtimes.insert(m->getRuntime().get());
        } else {
            runtimes.insert(dynamic_cast<GRU::GruLayerNormExecutableNetwork&>(*networks[i]).getRuntime().get());
        }
    }
    EXPECT_EQ(runtimes.size(), 2u);

    std::vector<int> mismatches(kThreads, 0);
    onThreads(kThreads, [&](int i) {
        const test::Reference& ref = i % 2 == 0 ? mini : norm;
        IExecutableNetwork& network = *networks[i];
        for (const auto& hop : ref.hops) {
            if (network.getInputs()[0].isDynamic()) {
                network.reshapeTensor(network.getInputs()[0], {1, static_cast<int64_t>(hop.input.size())});
            }
            std::memcpy(network.getInputs()[0].data, hop.input.data(), hop.input.size() * sizeof(float));
            network.evaluate();
            if (!test::closeTo(static_cast<const float*>(network.getOutputs()[0].data), hop.output, 1e-5f)) {
                ++mismatches[i];
            }
        }
    });
    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(mismatches[i], 0) << "thread " << i;
}

// Loads racing with the destruction of the last network of a model: the
// runtime dies and is rebuilt over and over, every load still succeeds and
// every network computes correctly.
TEST(InferenceConcurrencyTest, LoadsRaceWithTheLastNetworkGoing) {
    const test::Reference ref = test::readReference("gru_mini");
    std::atomic<int> failures{0};
    onThreads(4, [&](int) {
        for (int round = 0; round < 25; ++round) {
            auto network = InferenceEngine::getInstance().loadNetwork(test::fixtureConfiguration("gru_mini", "churn"));
            std::memcpy(network->getInputs()[0].data, ref.hops[0].input.data(),
                        ref.hops[0].input.size() * sizeof(float));
            network->evaluate();
            if (!test::closeTo(static_cast<const float*>(network->getOutputs()[0].data), ref.hops[0].output, 1e-5f)) {
                ++failures;
            }
        }
    });
    EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace NOLVO::INFER
