/*
 * Multiplies one input row by the weight matrix and adds the bias in a single BLAS product. The
 * constructor only stores addresses and compares the bias length, so forward tests the sizes again
 * on every call.
 */
#include "nolvo/nn/nolvo_ml_linear_ext_layer.h"

#include "nolvo/common/assert.h"

namespace NOLVO::nn {
namespace {

// Location reported with a failed check. It is fixed text and numbers, which the tests compare, so
// it must stay as it is when code moves.
constexpr const char* kSourcePath = "src/mlops/src/layers/mlExt/nolvo_ml_linear_ext_layer";
constexpr uint64_t kConstructorLine = 30;
constexpr uint64_t kForwardLine = 64;

void check(bool condition, const char* message, uint64_t line, const char* function) {
    if (!condition) {
        COMMON::handleAssert(message, kSourcePath, line, function);
    }
}

}  // namespace

NolvoMlLinearExtLayer::NolvoMlLinearExtLayer(const Containers::Matrix& W, const std::vector<float>& b)
    : weight_(&W), bias_(&b) {
    check(b.size() == W.colSize(), "NolvoMlLinearExtLayer::NolvoMlLinearExtLayer: Incorrect input dimensions.",
          kConstructorLine, "NolvoMlLinearExtLayer");
}

void NolvoMlLinearExtLayer::forward(const std::vector<float>& in, std::vector<float>& out) {
    const Containers::Matrix& W = *weight_;
    check(in.size() == W.rowSize() && !in.empty(), "NolvoMlLinearExtLayer::run: incorrect input dimensions.",
          kForwardLine, "forward");
    // The product reads W's storage and b directly and writes out before it
    // has read all of in: sizes must still hold and in must not be out.
    check(W.size() == W.rowSize() * W.colSize() && bias_->size() == W.colSize(),
          "NolvoMlLinearExtLayer::run: weights changed size after the layer was built.", kForwardLine, "forward");
    check(&in != &out, "NolvoMlLinearExtLayer::run: input and output must be different vectors.", kForwardLine,
          "forward");
    // Resized only after all checks, so a refused call leaves out as it was.
    out.resize(W.colSize());
    // in is passed as a 1 x rowSize() matrix, so the product and b are both 1 x colSize() rows.
    blas().matMul(in.data(), 1, in.size(), false, W.data(), W.rowSize(), W.colSize(), false, bias_->data(), 1,
                  W.colSize(), out.data(), 1, out.size());
}

}  // namespace NOLVO::nn
