#include "nolvo/nn/linear.h"

#include "nolvo/common/rhu_exception.h"
#include "nolvo/nn/functional.h"

namespace NOLVO::nn {
namespace {

using BLAS::Tensor;
using COMMON::RhuInvalidParameterException;

void validateLinearParameters(const Tensor& weight, const Tensor& bias) {
    if (weight.getShape().size() != 2) {
        throw RhuInvalidParameterException("Linear: Weights tensor must be 2D.");
    }
    if (bias.empty()) {
        return;
    }
    const std::vector<size_t>& biasShape = bias.getShape();
    const bool column = biasShape.size() == 2 && biasShape[1] == 1;
    if (biasShape.size() != 1 && !column) {
        throw RhuInvalidParameterException("Linear: Bias tensor must be either 1D or 2D with shape (row, 1).");
    }
    if (biasShape[0] != weight.getShape()[0]) {
        throw RhuInvalidParameterException("Linear: Weights and bias tensor shapes do not match.");
    }
}

}  // namespace

Linear::Linear(const Tensor& weight, const Tensor& bias) : weight_(&weight), bias_(nullptr) {
    validateLinearParameters(weight, bias);
    // An empty bias means "no bias"; not keeping its address also makes an
    // empty temporary safe to pass.
    bias_ = bias.empty() ? nullptr : &bias;
    blas_ = BLAS::NolvoBlas::create();
}

Linear::Linear(const Tensor& weight, Tensor&& bias) : Linear(weight, static_cast<const Tensor&>(bias)) {
    if (bias_ != nullptr) {
        throw RhuInvalidParameterException("Linear: a bias tensor must outlive the layer; a temporary bias must be empty.");
    }
}

Tensor Linear::forward(const Tensor& input) {
    Functional::Utils::validateLinearInput(input, *weight_);
    // The weights' storage is read directly by BLAS: it must match the shape.
    BLAS::requireConsistentTensor(input, "Linear::forward");
    BLAS::requireConsistentTensor(*weight_, "Linear::forward");
    const size_t outputs = weight_->getShape()[0];
    const size_t inputs = weight_->getShape()[1];
    std::vector<float> y(outputs, 0.0f);
    const float* bias = nullptr;
    if (bias_ != nullptr) {
        BLAS::requireConsistentTensor(*bias_, "Linear::forward");
        bias = bias_->data().data();
    }
    blas_->matMul(weight_->data().data(), outputs, inputs, false, input.data().data(), inputs, 1, false, bias, outputs,
                  1, y.data(), outputs, 1);
    const std::vector<size_t>& inputShape = input.getShape();
    if (inputShape.size() == 1) {
        return Tensor(std::move(y), {outputs});
    }
    // Only [1, in] fits: more rows than one are refused by the tensor's own check.
    return Tensor(std::move(y), {inputShape[0], outputs});
}

}  // namespace NOLVO::nn
