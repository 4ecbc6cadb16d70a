/*
 * Checks the two vector layers against hand-worked values and a double-precision loop, and that an
 * output vector of the right length is not reallocated. Refused calls are covered too: the linear
 * layer's assertions with their message, location and untouched output, and the sigmoid layer's
 * exception with its already emptied output.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "nolvo/common/assert.h"
#include "nolvo/common/rhu_exception.h"
#include "nolvo/nn/nolvo_ml_linear_ext_layer.h"
#include "nolvo/nn/sigmoid_ext.h"

namespace NOLVO::nn {
namespace {

using Containers::Matrix;
using COMMON::RhuAssertException;

// Runs f and returns what its assertion reported, or a value-initialized AssertInfo when f returns
// normally. The exception is caught by its own type because it is not a std::exception; anything
// else passes through.
template <typename F>
COMMON::AssertInfo assertOf(F&& f) {
    try {
        f();
    } catch (const RhuAssertException& e) {
        return e.getInfo();
    }
    return {};
}

TEST(NolvoMlLinearExtLayer, ComputesInTimesWPlusB) {
    const Matrix W(2, 3, std::vector<float>{1, 2, 3, 4, 5, 6});
    const std::vector<float> b{0.5f, 0.5f, 0.5f};
    NolvoMlLinearExtLayer layer(W, b);
    std::vector<float> out;
    layer.forward({1, 1}, out);
    // With W = [[1, 2, 3], [4, 5, 6]] and in = [1, 1], each output is a column sum plus 0.5: 1 + 4
    // + 0.5 = 5.5.
    EXPECT_EQ(out, (std::vector<float>{5.5f, 7.5f, 9.5f}));

    // A longer vector is cut to three elements, and its old 9s must not leak into the sums.
    std::vector<float> longOut(7, 9.0f);
    layer.forward({1, 1}, longOut);
    EXPECT_EQ(longOut.size(), 3u);
    EXPECT_EQ(longOut, out);
}

TEST(NolvoMlLinearExtLayer, MatchesPlainLoopAndReusesTheOutput) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (auto [rows, cols] : std::vector<std::pair<size_t, size_t>>{{1, 1}, {5, 1}, {1, 5}, {37, 23}, {128, 96}}) {
        std::vector<float> values(rows * cols);
        for (float& v : values) v = dist(rng);
        const Matrix W(rows, cols, values);
        std::vector<float> b(cols), in(rows);
        for (float& v : b) v = dist(rng);
        for (float& v : in) v = dist(rng);
        NolvoMlLinearExtLayer layer(W, b);
        std::vector<float> out(cols);
        const float* storage = out.data();
        layer.forward(in, out);
        EXPECT_EQ(out.data(), storage);  // right length already: no reallocation
        for (size_t j = 0; j < cols; ++j) {
            double expected = b[j];
            // W is stored row by row, so element (i, j) is values[i * cols + j]. Summing in double
            // keeps the reference's own rounding far below the tolerance.
            for (size_t i = 0; i < rows; ++i) expected += static_cast<double>(in[i]) * values[i * cols + j];
            EXPECT_NEAR(out[j], expected, 1e-4) << rows << "x" << cols;
        }
    }
}

TEST(NolvoMlLinearExtLayer, AssertionsReportTheirLocation) {
    const Matrix W(2, 3, std::vector<float>{1, 2, 3, 4, 5, 6});
    const std::vector<float> shortBias{0.5f, 0.5f};
    const COMMON::AssertInfo ctor = assertOf([&] { NolvoMlLinearExtLayer(W, shortBias); });
    EXPECT_EQ(ctor.message, "NolvoMlLinearExtLayer::NolvoMlLinearExtLayer: Incorrect input dimensions.");
    EXPECT_EQ(ctor.file, "src/mlops/src/layers/mlExt/nolvo_ml_linear_ext_layer");
    EXPECT_EQ(ctor.line, "30");
    EXPECT_EQ(ctor.function, "NolvoMlLinearExtLayer");

    const std::vector<float> b{0.5f, 0.5f, 0.5f};
    NolvoMlLinearExtLayer layer(W, b);
    std::vector<float> out{7, 7};
    // One element too many, then none at all: the same check stops both before out is resized, so
    // the 7s stay.
    for (const std::vector<float>& bad : {std::vector<float>{1, 1, 1}, std::vector<float>{}}) {
        const COMMON::AssertInfo info = assertOf([&] { layer.forward(bad, out); });
        EXPECT_EQ(info.message, "NolvoMlLinearExtLayer::run: incorrect input dimensions.");
        EXPECT_EQ(info.line, "64");
        EXPECT_EQ(info.function, "forward");
        EXPECT_EQ(out, (std::vector<float>{7, 7}));
    }

    // Two elements match W's two rows, so the length check passes and the aliasing check is the
    // one that fires.
    std::vector<float> same{1, 1};
    EXPECT_EQ(assertOf([&] { layer.forward(same, same); }).message,
              "NolvoMlLinearExtLayer::run: input and output must be different vectors.");
}

TEST(SigmoidExt, ValuesAndEmptyInput) {
    SigmoidExt layer;
    std::vector<float> out;
    layer.forward({0.0f, 3.0f}, out);
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[1], static_cast<float>(1.0 / (std::exp(-3.0) + 1.0)));

    std::vector<float> inPlace{0.0f};
    layer.forward(inPlace, inPlace);
    EXPECT_EQ(inPlace, std::vector<float>{0.5f});

    std::vector<float> stale{1, 2, 3};
    try {
        layer.forward({}, stale);
        FAIL() << "empty input accepted";
    } catch (const COMMON::RhuInvalidParameterException& e) {
        EXPECT_STREQ(e.what(), "NolvoBlas::affectVectorBySigmoid: empty vector.");
    }
    // out was resized before the facade refused the input, so the three old values are gone.
    EXPECT_TRUE(stale.empty());
}

}  // namespace
}  // namespace NOLVO::nn
