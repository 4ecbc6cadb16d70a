// Fully connected layer: y = W x + b with W of shape [out, in].
//
// Ownership: the layer keeps the ADDRESSES of its weight and bias tensors,
// never copies: their owner (the network's weight set) must keep both alive
// and unchanged in shape for the layer's lifetime. Passing a temporary weight
// does not compile; a temporary bias is accepted only when it is empty (no
// bias), since nothing of it is kept. Each layer has its own BLAS facade.
// Threading: forward may run on one layer from several threads at once.
// Real-time: forward allocates its output tensor (out floats) and makes one
// matrix-vector product; it copies no weight.
#pragma once

#include <memory>

#include "nolvo/blas/nolvo_blas.h"
#include "nolvo/nn/layer.h"

namespace NOLVO::nn {

class Linear : public Layer {
public:
    // Refuses a weight that is not two-dimensional, a bias that is neither
    // empty, [out] nor [out, 1], and a bias whose first dimension is not out.
    Linear(const NOLVO::BLAS::Tensor& weight, const NOLVO::BLAS::Tensor& bias);
    // Only an empty bias may be a temporary.
    Linear(const NOLVO::BLAS::Tensor& weight, NOLVO::BLAS::Tensor&& bias);
    Linear(NOLVO::BLAS::Tensor&& weight, const NOLVO::BLAS::Tensor& bias) = delete;
    Linear(NOLVO::BLAS::Tensor&& weight, NOLVO::BLAS::Tensor&& bias) = delete;

    using Layer::forward;
    // [in] -> [out], [1, in] -> [1, out].
    NOLVO::BLAS::Tensor forward(const NOLVO::BLAS::Tensor& input) override;

private:
    const NOLVO::BLAS::Tensor* weight_;
    const NOLVO::BLAS::Tensor* bias_;  // null when the layer has no bias
    std::shared_ptr<NOLVO::BLAS::NolvoBlas> blas_;
};

}  // namespace NOLVO::nn
