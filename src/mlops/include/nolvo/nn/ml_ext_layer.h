// Abstract vector layer: forward(in, out) writes into an output vector that
// the caller owns and reuses from frame to frame. A layer keeps no state
// between calls; several threads may run one layer at once, each with its own
// output vector. Each layer has its own ExtOperator (and so its own facade).
#pragma once

#include <memory>
#include <vector>

#include "nolvo/nn/ext_operator.h"

namespace NOLVO::nn {

class MlExtLayer {
public:
    MlExtLayer();
    virtual ~MlExtLayer() = default;

    virtual void forward(const std::vector<float>& in, std::vector<float>& out) = 0;

protected:
    NOLVO::BLAS::NolvoBlas& blas() const { return operator_->blas(); }

private:
    std::shared_ptr<ExtOperator> operator_;
};

}  // namespace NOLVO::nn
