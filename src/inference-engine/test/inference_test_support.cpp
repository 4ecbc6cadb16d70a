/*
 * Turns fixture files and layouts of shapes into what the inference tests use: raw blobs,
 * reference hops, parsed weights, load configurations and weight sets built in memory. The file
 * readers throw std::runtime_error when a file is missing or cut short, so a test stops at the
 * cause. The in-memory route skips the parser: a layout function fills in shapes that fit
 * together, a test may alter one, and a build function stores values of those shapes under string
 * keys. Within one build a single seeded generator supplies the values, so the order of the draws
 * is part of the result.
 */
#include "inference_test_support.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

#include "nolvo/blas/tensor.h"
#include "nolvo/containers/nolvo_matrix.h"

namespace NOLVO::INFER::test {

namespace {

std::string fixturePath(const std::string& name) { return std::string(NOLVO_INFER_FIXTURE_DIR) + "/" + name; }

// Checks the tag before reading count numbers. If the numbers run out, the rest stay zero and the
// stream stays failed; the next call then finds no tag and throws, or readReference notices after
// the last hop.
std::vector<float> readFloats(std::istream& in, const std::string& tag, size_t count) {
    std::string word;
    in >> word;
    if (word != tag) {
        throw std::runtime_error("reference: expected " + tag + ", found " + word);
    }
    std::vector<float> values(count);
    for (float& v : values) {
        in >> v;
    }
    return values;
}

// One generator serves a whole weight set, so the same seed and layout repeat the same values with
// the same standard library.
class Values {
public:
    explicit Values(uint32_t seed) : engine_(seed) {}

    // The first constant whose name equals the key wins. A pinned group takes nothing from the
    // generator, so the groups drawn after it get other numbers than in an unpinned build with the
    // same seed.
    std::vector<float> draw(size_t count, const std::string& key,
                            const std::vector<std::pair<std::string, float>>& constants) {
        for (const auto& [name, value] : constants) {
            if (name == key) {
                return std::vector<float>(count, value);
            }
        }
        std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
        std::vector<float> values(count);
        for (float& v : values) {
            v = uniform(engine_);
        }
        return values;
    }

private:
    std::mt19937 engine_;
};

size_t product(const Shape& shape) {
    size_t n = 1;
    for (size_t d : shape) n *= d;
    return n;
}

BLAS::Tensor tensorOf(Values& values, const Shape& shape, const std::string& key) {
    return BLAS::Tensor(values.draw(product(shape), key, {}), shape);
}

Containers::Matrix matrixOf(Values& values, MatrixShape shape, const std::string& key,
                            const std::vector<std::pair<std::string, float>>& constants) {
    return Containers::Matrix(shape.rows, shape.cols, values.draw(shape.rows * shape.cols, key, constants));
}

// Writes the lowest byte first: 300 (0x12c) becomes 2c 01 00 00. The cast to unsigned keeps the
// right shift free of sign extension for negative values.
void appendInt(std::vector<uint8_t>& bytes, int32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>((static_cast<uint32_t>(v) >> (8 * i)) & 0xff));
}

}  // namespace

std::shared_ptr<const std::vector<uint8_t>> readFixtureBytes(const std::string& caseName) {
    std::ifstream in(fixturePath(caseName + ".thw"), std::ios::binary);
    if (!in) {
        throw std::runtime_error("missing fixture " + caseName + ".thw");
    }
    return std::make_shared<const std::vector<uint8_t>>(std::istreambuf_iterator<char>(in),
                                                        std::istreambuf_iterator<char>());
}

Reference readReference(const std::string& caseName) {
    std::ifstream in(fixturePath(caseName + ".ref"));
    if (!in) {
        throw std::runtime_error("missing fixture " + caseName + ".ref");
    }
    Reference ref;
    std::string word;
    // Stays zero when the header cannot be read, so the loop is skipped and the stream check below
    // reports the file.
    size_t hops = 0;
    in >> word >> ref.version >> word >> ref.stateSize >> ref.features >> ref.outputs >> word >> hops;
    for (size_t i = 0; i < hops; ++i) {
        ReferenceHop hop;
        hop.input = readFloats(in, "input", ref.features);
        hop.output = readFloats(in, "output", ref.outputs);
        hop.state = readFloats(in, "state", ref.stateSize);
        ref.hops.push_back(std::move(hop));
    }
    // Catches a last hop whose numbers ran out. Reaching the end of the file right after the final
    // number sets only eofbit, which does not count as a failure here.
    if (!in) {
        throw std::runtime_error("reference " + caseName + " is truncated");
    }
    return ref;
}

std::shared_ptr<const Weight> loadFixtureWeight(const std::string& caseName) {
    // The blob is a temporary that is freed when this statement ends; only the parsed weight set
    // goes on.
    std::unique_ptr<Weight> weight = createWeightFromModelBlob(*readFixtureBytes(caseName));
    if (!weight) {
        throw std::runtime_error("fixture " + caseName + " did not parse");
    }
    return std::shared_ptr<const Weight>(std::move(weight));
}

// Reads the file anew on each call, so two configurations of one case hold separate blobs. What
// ties their loads together is an equal fileUid.
std::shared_ptr<ExecutableNetworkConfiguration> fixtureConfiguration(const std::string& caseName,
                                                                     const std::string& fileUid,
                                                                     InferDevice device) {
    auto configuration = ExecutableNetworkConfiguration::create();
    configuration->engType = EngineType::NATIVE;
    configuration->fileUid = fileUid;
    configuration->modelBlob = readFixtureBytes(caseName);
    configuration->deviceToRun = device;
    return configuration;
}

::testing::AssertionResult closeTo(const float* actual, const std::vector<float>& expected, float tolerance) {
    if (actual == nullptr) {
        return ::testing::AssertionFailure() << "no data";
    }
    for (size_t i = 0; i < expected.size(); ++i) {
        // The bound is absolute up to magnitude 1 and relative above it: with tolerance 1e-5, an
        // expected 0.2 allows 1e-5 and an expected -50 allows 5e-4.
        const float bound = tolerance * std::max(1.0f, std::fabs(expected[i]));
        // Written as a negated <= so that a NaN, which compares false, fails.
        if (!(std::fabs(actual[i] - expected[i]) <= bound)) {
            return ::testing::AssertionFailure()
                   << "element " << i << ": " << actual[i] << " vs expected " << expected[i];
        }
    }
    return ::testing::AssertionSuccess();
}

// Rows are the output width and columns the input width. For state 4, features 3, hidden 8 and
// outputs 2 the linear weights are 4x7, 8x4, 4x8 and 2x4, so widths run 7, 4, 8, 4, 2; each bias
// has as many values as its weight has rows.
GruMiniLayout gruMiniLayout(size_t state, size_t features, size_t hidden, size_t outputs) {
    GruMiniLayout layout;
    layout.weightGru = {state, state + features};
    layout.biasGru = {state};
    layout.weightLinear = {{state, state + features}, {hidden, state}, {state, hidden}, {outputs, state}};
    layout.biasLinear = {{state}, {hidden}, {state}, {outputs}};
    return layout;
}

// Draws linear weights, linear biases, GRU weight and GRU bias in that order. The GRU bias comes
// last, so leaving it out changes no other value.
std::shared_ptr<const Weight> buildGruMini(const GruMiniLayout& layout, uint32_t seed) {
    Values values(seed);
    auto weight = std::make_shared<Weight>();
    weight->addValue("Version", std::make_shared<std::string>("PNC_0.0.1"));
    auto linear = std::make_shared<std::vector<BLAS::Tensor>>();
    for (const Shape& s : layout.weightLinear) linear->push_back(tensorOf(values, s, "WeightLinear"));
    auto biases = std::make_shared<std::vector<BLAS::Tensor>>();
    for (const Shape& s : layout.biasLinear) biases->push_back(tensorOf(values, s, "BaesLinear"));
    weight->addValue("WeightLinear", linear);
    weight->addValue("BaesLinear", biases);
    // Both branches draw the same number of values, so only the stored type differs between the
    // two weight sets. This one needs a shape of at least two dimensions.
    if (layout.weightGruAsMatrix) {
        weight->addValue("WeightGRU", std::make_shared<Containers::Matrix>(
                                          layout.weightGru[0], layout.weightGru[1],
                                          values.draw(product(layout.weightGru), "WeightGRU", {})));
    } else {
        weight->addValue("WeightGRU", std::make_shared<BLAS::Tensor>(tensorOf(values, layout.weightGru, "WeightGRU")));
    }
    if (!layout.omitBiasGru) {
        weight->addValue("BaesGRU", std::make_shared<BLAS::Tensor>(tensorOf(values, layout.biasGru, "BaesGRU")));
    }
    return weight;
}

// For state 4, features 3, widths {4, 8} and outputs 2, linear is 7x4 and 4x8, while nonLinear is
// 7x4, 4x8 and 8x2. Each step's columns become the next step's rows.
LayerNormLayout layerNormLayout(size_t state, size_t features, const std::vector<size_t>& widths,
                                size_t outputs) {
    LayerNormLayout layout;
    layout.gru = {state + features, state};
    layout.gruBias = state;
    layout.gruReset = layout.gru;
    layout.gruResetBias = state;
    size_t rows = state + features;
    for (size_t cols : widths) {
        layout.linear.push_back({rows, cols});
        layout.linearBias.push_back(cols);
        layout.nonLinear.push_back({rows, cols});
        layout.nonLinearBias.push_back(cols);
        for (auto* lengths : {&layout.gainLinear, &layout.biasLinear, &layout.gainNonLinear, &layout.biasNonLinear}) {
            lengths->push_back(cols);
        }
        rows = cols;
    }
    // The output step exists only on the nonlinear side and has no gain or bias for normalisation,
    // so nonLinear is one longer than linear.
    layout.nonLinear.push_back({rows, outputs});
    layout.nonLinearBias.push_back(outputs);
    return layout;
}

std::shared_ptr<const Weight> buildLayerNorm(const LayerNormLayout& layout, uint32_t seed,
                                             const std::vector<std::pair<std::string, float>>& constants) {
    Values values(seed);
    auto weight = std::make_shared<Weight>();
    auto matrices = [&](const std::vector<MatrixShape>& shapes, const std::string& key) {
        auto list = std::make_shared<std::vector<Containers::Matrix>>();
        for (MatrixShape s : shapes) list->push_back(matrixOf(values, s, key, constants));
        return list;
    };
    auto vectors = [&](const std::vector<size_t>& lengths, const std::string& key) {
        auto list = std::make_shared<std::vector<std::vector<float>>>();
        for (size_t n : lengths) list->push_back(values.draw(n, key, constants));
        return list;
    };
    // The factory maps this string to GruLayerNorm. Each statement below makes a single draw call,
    // which keeps the order of draws independent of argument evaluation order.
    weight->addValue("Version", std::make_shared<std::string>("0.0.6"));
    weight->addValue("WeightLinear", matrices(layout.linear, "WeightLinear"));
    weight->addValue("BaesLinear", vectors(layout.linearBias, "BaesLinear"));
    weight->addValue("WeightGRU", std::make_shared<Containers::Matrix>(matrixOf(values, layout.gru, "WeightGRU", constants)));
    weight->addValue("BaesGRU", std::make_shared<std::vector<float>>(values.draw(layout.gruBias, "BaesGRU", constants)));
    weight->addValue("WeightNonLinear", matrices(layout.nonLinear, "WeightNonLinear"));
    weight->addValue("BaesNonLinear", vectors(layout.nonLinearBias, "BaesNonLinear"));
    weight->addValue("WeightGRU_reset",
                     std::make_shared<Containers::Matrix>(matrixOf(values, layout.gruReset, "WeightGRU_reset", constants)));
    // This key begins with Bias where the plain GRU one begins with Baes; a constant must use the
    // exact spelling.
    weight->addValue("BiasGRU_reset",
                     std::make_shared<std::vector<float>>(values.draw(layout.gruResetBias, "BiasGRU_reset", constants)));
    weight->addValue("BiasLinearNorm", vectors(layout.biasLinear, "BiasLinearNorm"));
    weight->addValue("BiasNonLinearNorm", vectors(layout.biasNonLinear, "BiasNonLinearNorm"));
    weight->addValue("GainLinearNorm", vectors(layout.gainLinear, "GainLinearNorm"));
    weight->addValue("GainNonLinearNorm", vectors(layout.gainNonLinear, "GainNonLinearNorm"));
    return weight;
}

// Lays out one entry as key length, key, type, value length and value, with no terminators. For
// "0.0.6" that is 4 + 7 + 4 + 4 + 5 = 24 bytes.
std::shared_ptr<const std::vector<uint8_t>> versionOnlyBlob(const std::string& version) {
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    const std::string key = "Version";
    appendInt(*bytes, static_cast<int32_t>(key.size()));
    bytes->insert(bytes->end(), key.begin(), key.end());
    appendInt(*bytes, 2);  // string
    appendInt(*bytes, static_cast<int32_t>(version.size()));
    bytes->insert(bytes->end(), version.begin(), version.end());
    return bytes;
}

}  // namespace NOLVO::INFER::test
