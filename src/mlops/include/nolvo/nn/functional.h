// Free tensor operations of NOLVO::nn::Functional used by the layers: the
// in-place activations and the input check of the fully connected layer.
//
// The activations work element by element in storage order on any shape,
// including tensors with no elements. Threading: pure functions of their
// arguments. Real-time: no allocation.
#pragma once

#include "nolvo/blas/tensor.h"

namespace NOLVO::nn::Functional {

// x > 0 ? x : +0 (so -0 and not-a-number become +0).
void relu(NOLVO::BLAS::Tensor& t);
// 1 / (exp(-x) + 1) in single precision.
void sigmoid(NOLVO::BLAS::Tensor& t);
void tanh(NOLVO::BLAS::Tensor& t);

namespace Utils {

// Passes when input has one or two dimensions and its last dimension equals
// weight's second one; else RhuInvalidParameterException
// "validateLinearInput: Invalid input shape.". Both by reference: a weight
// is never copied to be checked.
void validateLinearInput(const NOLVO::BLAS::Tensor& input, const NOLVO::BLAS::Tensor& weight);

}  // namespace Utils
}  // namespace NOLVO::nn::Functional
