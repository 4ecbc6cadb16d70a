// Layers and their facades keep no per-call state: several threads may run
// one layer at once, each with its own tensors and output vectors, and get
// exactly the single-threaded result.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "nolvo/nn/activations.h"
#include "nolvo/nn/linear.h"
#include "nolvo/nn/nolvo_ml_linear_ext_layer.h"
#include "nolvo/nn/sequential.h"
#include "nolvo/nn/sigmoid_ext.h"

namespace NOLVO::nn {
namespace {

using BLAS::Tensor;

// Each thread repeats its own input many times, 4 * 200 = 800 calls in all, to give the calls a
// chance to overlap.
constexpr int kThreads = 4;
constexpr int kCallsPerThread = 200;

// The seed fixes the values, so a repeated run of the same build gets the same weights and inputs.
std::vector<float> randomValues(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v) x = dist(rng);
    return v;
}

// The expected results come from the same chain, run on one thread before the others start, so
// they can be compared exactly instead of within a tolerance.
TEST(LayerConcurrency, SharedSequentialGivesTheSameResultOnEveryThread) {
    const Tensor w1(randomValues(32 * 16, 1), {32, 16});
    const Tensor b1(randomValues(32, 2), {32});
    const Tensor w2(randomValues(8 * 32, 3), {8, 32});
    // The linear layers point at w1, b1 and w2, which are declared before the chain and so outlive
    // it. The lengths run 16 -> 32 -> 8.
    Sequential chain({std::make_shared<Linear>(w1, b1), std::make_shared<Tanh>(), std::make_shared<Linear>(w2, Tensor()),
                      std::make_shared<Sigmoid>()});
    std::vector<Tensor> inputs;
    std::vector<std::vector<float>> expected;
    for (int t = 0; t < kThreads; ++t) {
        inputs.emplace_back(randomValues(16, 10 + t), std::vector<size_t>{16});
        expected.push_back(chain.forward(inputs.back()).data());
    }
    // One slot per thread: each thread writes only its own, and the slots are read after the
    // joins, so no lock is needed.
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCallsPerThread; ++i) {
                // The rvalue forward consumes its tensor, so each call gets a fresh copy and
                // inputs[t] stays intact for the next one.
                Tensor x(inputs[t]);
                if (chain.forward(std::move(x)).data() != expected[t]) ++mismatches[t];
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
}

TEST(LayerConcurrency, SharedExtLayersWithPerThreadOutputs) {
    const Containers::Matrix W(24, 40, randomValues(24 * 40, 4));
    const std::vector<float> b = randomValues(40, 5);
    NolvoMlLinearExtLayer linear(W, b);
    SigmoidExt sigmoid;
    std::vector<std::vector<float>> inputs, expected;
    for (int t = 0; t < kThreads; ++t) {
        inputs.push_back(randomValues(24, 20 + t));
        std::vector<float> hidden, out;
        linear.forward(inputs.back(), hidden);
        sigmoid.forward(hidden, out);
        expected.push_back(out);
    }
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // These belong to one thread and are reused by all its calls: after the first, both
            // have 40 elements and are overwritten in place.
            std::vector<float> hidden, out;
            for (int i = 0; i < kCallsPerThread; ++i) {
                linear.forward(inputs[t], hidden);
                sigmoid.forward(hidden, out);
                if (out != expected[t]) ++mismatches[t];
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
}

}  // namespace
}  // namespace NOLVO::nn
