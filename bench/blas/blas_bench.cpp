// Per-frame cost of the dense products the native networks make.
//
// Sizes: the general-voice noise network has 600 input features, a recurrent
// state of 1175 and 150 outputs; its layers map 600 -> 1175, 1175 -> 1175
// and 1175 -> 150. The same shapes at a quarter size show how the cost
// scales. The thread count is whatever the load-time rule set (one unless
// OPENBLAS_NUM_THREADS is given). Figures only; nothing is asserted.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "nolvo/blas/nolvo_blas.h"
#include "nolvo/containers/nolvo_matrix.h"
#include "nolvo/nn/linear.h"
#include "nolvo/nn/nolvo_ml_linear_ext_layer.h"

namespace {

using NOLVO::BLAS::NolvoBlas;
using NOLVO::BLAS::Tensor;

constexpr int64_t kFeatures = 600;
constexpr int64_t kState = 1175;
constexpr int64_t kOutputs = 150;

std::vector<float> randomValues(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-0.1f, 0.1f);
    std::vector<float> v(n);
    for (float& x : v) {
        x = dist(rng);
    }
    return v;
}

void setCounters(benchmark::State& state, int64_t inputs, int64_t outputs) {
    // Two floating-point operations per weight and call, reported per second.
    state.counters["FLOPs"] =
        benchmark::Counter(2.0 * static_cast<double>(inputs * outputs), benchmark::Counter::kIsIterationInvariantRate,
                           benchmark::Counter::kIs1000);
    state.SetLabel(std::to_string(inputs) + " -> " + std::to_string(outputs));
}

// nn::Linear over tensors: y = W x + b, W [out, in]; allocates its output.
void BM_LinearForward(benchmark::State& state) {
    const auto inputs = static_cast<size_t>(state.range(0));
    const auto outputs = static_cast<size_t>(state.range(1));
    const Tensor weight(randomValues(inputs * outputs, 1), {outputs, inputs});
    const Tensor bias(randomValues(outputs, 2), {outputs});
    const Tensor x(randomValues(inputs, 3), {inputs});
    NOLVO::nn::Linear layer(weight, bias);
    for (auto _ : state) {
        Tensor y = layer.forward(x);
        benchmark::DoNotOptimize(y.data().data());
    }
    setCounters(state, state.range(0), state.range(1));
}

// The facade's column product W x (sgemv on W), output reused.
void BM_MatVec(benchmark::State& state) {
    const auto inputs = static_cast<size_t>(state.range(0));
    const auto outputs = static_cast<size_t>(state.range(1));
    const std::vector<float> w = randomValues(inputs * outputs, 1);
    const std::vector<float> x = randomValues(inputs, 3);
    std::vector<float> y(outputs);
    auto blas = NolvoBlas::create();
    for (auto _ : state) {
        blas->matMul(w.data(), outputs, inputs, false, x.data(), inputs, 1, false, nullptr, 0, 0, y.data(), outputs,
                     1);
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    setCounters(state, state.range(0), state.range(1));
}

// The vector extension layer of the recurrent networks: out = x W + b with W
// [in, out], the row product (sgemv on W transposed), output reused.
void BM_LinearExtForward(benchmark::State& state) {
    const auto inputs = static_cast<size_t>(state.range(0));
    const auto outputs = static_cast<size_t>(state.range(1));
    const NOLVO::Containers::Matrix weight(inputs, outputs, randomValues(inputs * outputs, 1));
    const std::vector<float> bias = randomValues(outputs, 2);
    const std::vector<float> x = randomValues(inputs, 3);
    std::vector<float> y(outputs);
    NOLVO::nn::NolvoMlLinearExtLayer layer(weight, bias);
    for (auto _ : state) {
        layer.forward(x, y);
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    setCounters(state, state.range(0), state.range(1));
}

void networkShapes(benchmark::internal::Benchmark* b) {
    for (int64_t divisor : {1, 4}) {
        const int64_t features = kFeatures / divisor;
        const int64_t stateSize = (kState + divisor - 1) / divisor;
        const int64_t outputs = (kOutputs + divisor - 1) / divisor;
        b->Args({features, stateSize});
        b->Args({stateSize, stateSize});
        b->Args({stateSize, outputs});
    }
}

BENCHMARK(BM_LinearForward)->Apply(networkShapes);
BENCHMARK(BM_MatVec)->Apply(networkShapes);
BENCHMARK(BM_LinearExtForward)->Apply(networkShapes);

}  // namespace

BENCHMARK_MAIN();
