// Tensor layers: the abstract Layer, fully connected Linear, the element-wise
// activations and the Sequential chain (see linear.h, activations.h,
// sequential.h).
//
// A layer holds only its configuration and keeps no state between calls, so
// one layer object may serve any number of networks and threads at once,
// each with its own tensors. The rvalue form of forward lets a chain hand
// each intermediate tensor on without copying it; unless a layer overrides
// it, it behaves like the const form.
#pragma once

#include "nolvo/blas/tensor.h"

namespace NOLVO::nn {

class Layer {
public:
    virtual ~Layer() = default;
    virtual NOLVO::BLAS::Tensor forward(NOLVO::BLAS::Tensor&& input) {
        return forward(static_cast<const NOLVO::BLAS::Tensor&>(input));
    }
    virtual NOLVO::BLAS::Tensor forward(const NOLVO::BLAS::Tensor& input) = 0;
};

}  // namespace NOLVO::nn
