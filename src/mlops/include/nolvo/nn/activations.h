// Element-wise activation layers. The const form returns a transformed copy;
// the rvalue form transforms the input's own storage and returns it (no copy,
// no allocation). No state; any number of threads may share one object.
#pragma once

#include "nolvo/nn/layer.h"

namespace NOLVO::nn {

class Sigmoid : public Layer {
public:
    NOLVO::BLAS::Tensor forward(NOLVO::BLAS::Tensor&& input) override;
    NOLVO::BLAS::Tensor forward(const NOLVO::BLAS::Tensor& input) override;
};

class Relu : public Layer {
public:
    NOLVO::BLAS::Tensor forward(NOLVO::BLAS::Tensor&& input) override;
    NOLVO::BLAS::Tensor forward(const NOLVO::BLAS::Tensor& input) override;
};

class Tanh : public Layer {
public:
    NOLVO::BLAS::Tensor forward(NOLVO::BLAS::Tensor&& input) override;
    NOLVO::BLAS::Tensor forward(const NOLVO::BLAS::Tensor& input) override;
};

}  // namespace NOLVO::nn
