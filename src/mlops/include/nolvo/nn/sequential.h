// A chain of layers applied in order. The layers are shared with whoever else
// holds them. Each intermediate tensor is moved into the next layer, so
// activations inside a chain work in place. If a layer throws, the error
// passes through unchanged, and the tensor given to the rvalue form holds the
// output of the last layer that succeeded.
// Threading: no state; forward may run from several threads at once.
#pragma once

#include <memory>
#include <vector>

#include "nolvo/nn/layer.h"

namespace NOLVO::nn {

class Sequential : public Layer {
public:
    explicit Sequential(const std::vector<std::shared_ptr<Layer>>& layers);

    // Leaves input moved-from (shape [0]).
    NOLVO::BLAS::Tensor forward(NOLVO::BLAS::Tensor&& input) override;
    NOLVO::BLAS::Tensor forward(const NOLVO::BLAS::Tensor& input) override;

private:
    std::vector<std::shared_ptr<Layer>> layers_;
};

}  // namespace NOLVO::nn
