/*
 * Overwrites a tensor's elements one by one for the activation layers, leaving its shape alone,
 * and rejects an input whose last dimension a fully connected weight cannot take.
 */
#include <cmath>

#include "nolvo/common/rhu_exception.h"
#include "nolvo/nn/functional.h"

namespace NOLVO::nn::Functional {

void relu(NOLVO::BLAS::Tensor& t) {
    for (float& x : t.data()) {
        // Written as a comparison so that -0 and not-a-number both become +0.
        x = x > 0.0f ? x : 0.0f;
    }
}

void sigmoid(NOLVO::BLAS::Tensor& t) {
    for (float& x : t.data()) {
        // For very negative x, exp(-x) overflows to infinity and the quotient becomes 0, not
        // not-a-number.
        x = 1.0f / (std::exp(-x) + 1.0f);
    }
}

void tanh(NOLVO::BLAS::Tensor& t) {
    for (float& x : t.data()) {
        x = std::tanh(x);
    }
}

namespace Utils {

void validateLinearInput(const NOLVO::BLAS::Tensor& input, const NOLVO::BLAS::Tensor& weight) {
    const std::vector<size_t>& inputShape = input.getShape();
    const std::vector<size_t>& weightShape = weight.getShape();
    const bool rankOk = inputShape.size() == 1 || inputShape.size() == 2;
    // The rank tests come first, so back() and weightShape[1] are read only when those dimensions
    // exist.
    if (!rankOk || weightShape.size() < 2 || inputShape.back() != weightShape[1]) {
        throw COMMON::RhuInvalidParameterException("validateLinearInput: Invalid input shape.");
    }
}

}  // namespace Utils
}  // namespace NOLVO::nn::Functional
