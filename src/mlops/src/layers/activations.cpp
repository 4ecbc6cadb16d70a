/*
 * Runs each activation in place through Functional: the const form on a copy it makes first, the
 * rvalue form on the caller's own tensor.
 */
#include "nolvo/nn/activations.h"

#include "nolvo/nn/functional.h"

namespace NOLVO::nn {

using BLAS::Tensor;

Tensor Sigmoid::forward(Tensor&& input) {
    Functional::sigmoid(input);
    // The move hands the storage on to the result and leaves the caller's tensor empty.
    return std::move(input);
}

Tensor Sigmoid::forward(const Tensor& input) {
    Tensor result(input);
    Functional::sigmoid(result);
    return result;
}

Tensor Relu::forward(Tensor&& input) {
    Functional::relu(input);
    return std::move(input);
}

Tensor Relu::forward(const Tensor& input) {
    Tensor result(input);
    Functional::relu(result);
    return result;
}

Tensor Tanh::forward(Tensor&& input) {
    Functional::tanh(input);
    return std::move(input);
}

Tensor Tanh::forward(const Tensor& input) {
    Tensor result(input);
    Functional::tanh(result);
    return result;
}

}  // namespace NOLVO::nn
