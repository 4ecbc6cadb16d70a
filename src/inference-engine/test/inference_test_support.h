// Helpers shared by the inference tests: the generated reference fixtures
// (weight files written by the package tool and hops computed by
// gru_reference.py), and weight sets built in memory from a layout of shapes
// so that one value at a time can be broken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "nolvo/infer/executable_network_configuration.h"
#include "nolvo/weights/weight.h"

namespace NOLVO::INFER::test {

// ---- generated fixtures ---------------------------------------------------

struct ReferenceHop {
    std::vector<float> input;
    std::vector<float> output;
    std::vector<float> state;  // after the hop
};

struct Reference {
    std::string version;
    size_t stateSize = 0;
    size_t features = 0;
    size_t outputs = 0;
    std::vector<ReferenceHop> hops;
};

std::shared_ptr<const std::vector<uint8_t>> readFixtureBytes(const std::string& caseName);
Reference readReference(const std::string& caseName);
std::shared_ptr<const Weight> loadFixtureWeight(const std::string& caseName);
std::shared_ptr<ExecutableNetworkConfiguration> fixtureConfiguration(const std::string& caseName,
                                                                     const std::string& fileUid,
                                                                     InferDevice device = InferDevice::CPU);

// |actual - expected| <= tolerance * max(1, |expected|) element by element.
::testing::AssertionResult closeTo(const float* actual, const std::vector<float>& expected, float tolerance);

// ---- weight sets from shapes ----------------------------------------------

using Shape = std::vector<size_t>;

// GruMini: tensors [rows, cols] as the network expects them.
struct GruMiniLayout {
    Shape weightGru;
    Shape biasGru;
    std::vector<Shape> weightLinear;
    std::vector<Shape> biasLinear;
    bool omitBiasGru = false;
    bool weightGruAsMatrix = false;  // stored with the wrong value type
};

GruMiniLayout gruMiniLayout(size_t state, size_t features, size_t hidden, size_t outputs);
std::shared_ptr<const Weight> buildGruMini(const GruMiniLayout& layout, uint32_t seed = 7);

// GruLayerNorm: matrices (rows = input width, cols = output width).
struct MatrixShape {
    size_t rows;
    size_t cols;
};

struct LayerNormLayout {
    MatrixShape gru;
    size_t gruBias;
    MatrixShape gruReset;
    size_t gruResetBias;
    std::vector<MatrixShape> linear;
    std::vector<size_t> linearBias;
    std::vector<MatrixShape> nonLinear;
    std::vector<size_t> nonLinearBias;
    std::vector<size_t> gainLinear, biasLinear, gainNonLinear, biasNonLinear;  // lengths
};

// Dense steps of the given widths (widths[0] is the state), then the output.
LayerNormLayout layerNormLayout(size_t state, size_t features, const std::vector<size_t>& widths,
                                size_t outputs);

// Values are drawn uniformly from [-0.5, 0.5) unless a constant is given for
// a group: constants are applied by name ("WeightGRU", "BaesGRU",
// "WeightLinear", "BaesLinear", ...).
std::shared_ptr<const Weight> buildLayerNorm(const LayerNormLayout& layout, uint32_t seed = 11,
                                             const std::vector<std::pair<std::string, float>>& constants = {});

// A weight set holding only a "Version" string.
std::shared_ptr<const std::vector<uint8_t>> versionOnlyBlob(const std::string& version);

}  // namespace NOLVO::INFER::test
