// One hop of the native GRU networks at the embedded models' sizes, with
// random weights built in memory: GruMini at S 1175 / F 600 / O 150 (the
// general-voice noise model) and at S 384 / F 600 / O 150, GruLayerNorm at
// S 120 / F 90 (the CSD classifier). Each benchmark reports microseconds and
// heap allocations per hop ("allocs_per_hop", counted by the replaced global
// operator new). "GruMiniLayerPath" times the layer-built step (runtime.run)
// that evaluate replaces, for comparison.
#include <benchmark/benchmark.h>

#include "allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "nolvo/blas/tensor.h"
#include "nolvo/containers/nolvo_matrix.h"
#include "nolvo/infer/gru/gru_layer_norm_executable_network_runtime.h"
#include "nolvo/infer/gru/gru_mini_executable_network_runtime.h"
#include "nolvo/infer/gru/nolvo_gru_layer_norm_executable_network.h"
#include "nolvo/infer/gru/nolvo_gru_mini_executable_network.h"
#include "nolvo/weights/weight.h"


namespace {

using NOLVO::BLAS::Tensor;
using NOLVO::Containers::Matrix;
using NOLVO::INFER::Weight;
namespace GRU = NOLVO::INFER::GRU;

// The generator is taken by reference and advances with each value, so the weights depend on the
// order of the calls as well as on the seed. Adding or moving a draw changes what is drawn after
// it.
std::vector<float> randomValues(std::mt19937& rng, size_t count, float scale) {
    std::uniform_real_distribution<float> uniform(-scale, scale);
    std::vector<float> v(count);
    for (float& x : v) x = uniform(rng);
    return v;
}

Tensor randomTensor(std::mt19937& rng, std::vector<size_t> shape) {
    size_t count = 1;
    for (size_t d : shape) count *= d;
    // Weight matrices are [out, in], so shape[1] is the number of products summed per output.
    // Dividing by it keeps the weighted sum of inputs within -1..1 in about that range: 1775
    // inputs give weights up to 1/1775. Biases have one dimension and use 0.1.
    const float scale = shape.size() == 2 ? 1.0f / static_cast<float>(shape[1]) : 0.1f;
    return Tensor(randomValues(rng, count, scale), shape);
}

std::shared_ptr<const Weight> gruMiniWeight(size_t state, size_t features, size_t outputs) {
    std::mt19937 rng(1);
    auto weight = std::make_shared<Weight>();
    const size_t input = state + features;
    auto linear = std::make_shared<std::vector<Tensor>>();
    auto biases = std::make_shared<std::vector<Tensor>>();
    // The first layer takes state and features joined, 1175 + 600 = 1775 values at the largest
    // size, down to the state size. The next two keep that size and the last gives the outputs.
    // Each bias has shape[0] values, one per row.
    const std::vector<std::vector<size_t>> shapes = {{state, input}, {state, state}, {state, state}, {outputs, state}};
    for (const auto& shape : shapes) {
        linear->push_back(randomTensor(rng, shape));
        biases->push_back(randomTensor(rng, {shape[0]}));
    }
    weight->addValue("WeightLinear", linear);
    weight->addValue("BaesLinear", biases);
    weight->addValue("WeightGRU", std::make_shared<Tensor>(randomTensor(rng, {state, input})));
    weight->addValue("BaesGRU", std::make_shared<Tensor>(randomTensor(rng, {state})));
    return weight;
}

Matrix randomMatrix(std::mt19937& rng, size_t rows, size_t cols) {
    // Rows are the inputs here, the transpose of the layout in randomTensor, so the scale divides
    // by rows rather than columns.
    return Matrix(rows, cols, randomValues(rng, rows * cols, 1.0f / static_cast<float>(rows)));
}

std::shared_ptr<const Weight> layerNormWeight(size_t state, size_t features, size_t steps) {
    std::mt19937 rng(2);
    auto weight = std::make_shared<Weight>();
    const size_t input = state + features;
    auto dense = std::make_shared<std::vector<Matrix>>();
    auto nonLinear = std::make_shared<std::vector<Matrix>>();
    auto denseBias = std::make_shared<std::vector<std::vector<float>>>();
    auto nonLinearBias = std::make_shared<std::vector<std::vector<float>>>();
    auto norms = std::make_shared<std::vector<std::vector<float>>>();
    for (size_t i = 0; i < steps; ++i) {
        // Only step 0 is sized for the joined input: with state 120 and 90 features it has 210
        // rows, and the later steps have 120.
        const size_t rows = i == 0 ? input : state;
        dense->push_back(randomMatrix(rng, rows, state));
        nonLinear->push_back(randomMatrix(rng, rows, state));
        denseBias->push_back(randomValues(rng, state, 0.1f));
        nonLinearBias->push_back(randomValues(rng, state, 0.1f));
        norms->push_back(std::vector<float>(state, 1.0f));
    }
    // One more non-linear layer reduces the state to a single value, so three steps give four
    // non-linear matrices but three dense ones. It is pushed after the loop to keep the entry
    // index equal to the step number.
    nonLinear->push_back(randomMatrix(rng, state, 1));
    nonLinearBias->push_back({0.0f});
    // Some keys match those in gruMiniWeight, but the values there are Tensor and here Matrix or
    // float vectors, so the two weight sets are not interchangeable.
    weight->addValue("WeightLinear", dense);
    weight->addValue("BaesLinear", denseBias);
    weight->addValue("WeightNonLinear", nonLinear);
    weight->addValue("BaesNonLinear", nonLinearBias);
    weight->addValue("WeightGRU", std::make_shared<Matrix>(randomMatrix(rng, input, state)));
    weight->addValue("BaesGRU", std::make_shared<std::vector<float>>(randomValues(rng, state, 0.1f)));
    weight->addValue("WeightGRU_reset", std::make_shared<Matrix>(randomMatrix(rng, input, state)));
    weight->addValue("BiasGRU_reset", std::make_shared<std::vector<float>>(randomValues(rng, state, 0.1f)));
    // One list of vectors filled with 1 serves all four keys, so gains and biases are both 1 in
    // each step.
    for (const char* key : {"GainLinearNorm", "GainNonLinearNorm", "BiasLinearNorm", "BiasNonLinearNorm"}) {
        weight->addValue(key, norms);
    }
    return weight;
}

void reportAllocations(benchmark::State& state, long before) {
    // The difference is taken before the counter entry is created, so the entry's own allocation
    // is not counted. The count covers the whole process, including other threads; 5000
    // allocations over 1000 hops report 5.
    const long allocations = static_cast<long>(NOLVO::Bench::allocationCount()) - before;
    state.counters["allocs_per_hop"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}

// The pipeline's hop on a GruMini network: write F floats, evaluate, read O.
void BM_GruMiniHop(benchmark::State& state) {
    const size_t stateSize = static_cast<size_t>(state.range(0));
    const size_t features = 600;
    auto runtime = std::make_shared<GRU::MINI::GruMiniExecutableNetworkRuntime>(
        gruMiniWeight(stateSize, features, 150));
    GRU::GruMiniExecutableNetwork network(runtime);
    std::mt19937 rng(3);
    const std::vector<float> frame = randomValues(rng, features, 1.0f);
    float sink = 0.0f;
    network.evaluate();  // first touch outside the timing
    const long before = static_cast<long>(NOLVO::Bench::allocationCount());
    for (auto _ : state) {
        std::memcpy(network.getInputs()[0].data, frame.data(), features * sizeof(float));
        network.evaluate();
        // Summing an output value into sink, which goes to DoNotOptimize after the loop, keeps
        // each hop's result in use.
        sink += static_cast<const float*>(network.getOutputs()[0].data)[0];
    }
    reportAllocations(state, before);
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_GruMiniHop)->Arg(1175)->Arg(384)->Unit(benchmark::kMicrosecond);

// The layer-built step that evaluate replaces (allocates its temporaries).
void BM_GruMiniLayerPath(benchmark::State& state) {
    const size_t stateSize = static_cast<size_t>(state.range(0));
    auto runtime = std::make_shared<GRU::MINI::GruMiniExecutableNetworkRuntime>(gruMiniWeight(stateSize, 600, 150));
    Tensor x({static_cast<size_t>(runtime->inputSize())});
    float sink = 0.0f;
    const long before = static_cast<long>(NOLVO::Bench::allocationCount());
    for (auto _ : state) {
        // Nothing from the result is copied back into x, so each iteration is given the same
        // input.
        sink += runtime->run(x).data()[0];
    }
    reportAllocations(state, before);
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_GruMiniLayerPath)->Arg(1175)->Arg(384)->Unit(benchmark::kMicrosecond);

// The pipeline's hop on a GruLayerNorm network: reshape Input, write F
// floats, evaluate, read the output.
void BM_GruLayerNormHop(benchmark::State& state) {
    const size_t features = 90;
    auto runtime = std::make_shared<GRU::GruLayerNormExecutableNetworkRuntime>(layerNormWeight(120, features, 3));
    GRU::GruLayerNormExecutableNetwork network(runtime);
    std::mt19937 rng(4);
    const std::vector<float> frame = randomValues(rng, features, 1.0f);
    // Built once outside hop, so the vector's own allocation does not show up in the count per
    // hop.
    const std::vector<int64_t> dims = {1, static_cast<int64_t>(features)};
    auto hop = [&] {
        network.reshapeTensor(network.getInputs()[0], dims);
        // getInputs is called again after the reshape, so the write goes through the pointer in
        // force at that moment; one kept from before the reshape might no longer fit.
        std::memcpy(network.getInputs()[0].data, frame.data(), features * sizeof(float));
        network.evaluate();
        return static_cast<const float*>(network.getOutputs()[0].data)[0];
    };
    // This hop runs before the count is read and the timing starts, so one-time work in the first
    // reshape or evaluate is left out of both figures.
    float sink = hop();
    const long before = static_cast<long>(NOLVO::Bench::allocationCount());
    for (auto _ : state) {
        sink += hop();
    }
    reportAllocations(state, before);
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_GruLayerNormHop)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
