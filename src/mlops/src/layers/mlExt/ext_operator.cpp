/*
 * Building a layer builds an operator, whose constructor creates the facade that blas() later
 * dereferences.
 */
#include "nolvo/nn/ext_operator.h"

#include "nolvo/nn/ml_ext_layer.h"

namespace NOLVO::nn {

ExtOperator::ExtOperator() : blas_(BLAS::NolvoBlas::create()) {}

MlExtLayer::MlExtLayer() : operator_(std::make_shared<ExtOperator>()) {}

}  // namespace NOLVO::nn
