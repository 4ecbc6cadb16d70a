// Linear vector layer of the gated-recurrent networks: out = in W + b, with
// W of rowSize() = input length and colSize() = output length.
//
// Ownership: the layer keeps the ADDRESSES of W and b, never copies; the
// weight set that owns them must outlive the layer and keep their sizes.
// Temporaries do not compile. Broken size invariants go through
// handleAssert (RhuAssertException, not a std::exception).
// Threading: forward may run on one layer from several threads at once, each
// with its own output vector.
// Real-time: once out has W.colSize() elements, forward allocates nothing:
// one BLAS product with the bias folded in.
#pragma once

#include <vector>

#include "nolvo/containers/nolvo_matrix.h"
#include "nolvo/nn/ml_ext_layer.h"

namespace NOLVO::nn {

class NolvoMlLinearExtLayer : public MlExtLayer {
public:
    // Asserts that b has W.colSize() elements.
    NolvoMlLinearExtLayer(const NOLVO::Containers::Matrix& W, const std::vector<float>& b);
    NolvoMlLinearExtLayer(NOLVO::Containers::Matrix&& W, const std::vector<float>& b) = delete;
    NolvoMlLinearExtLayer(const NOLVO::Containers::Matrix& W, std::vector<float>&& b) = delete;
    NolvoMlLinearExtLayer(NOLVO::Containers::Matrix&& W, std::vector<float>&& b) = delete;

    // in must hold W.rowSize() (> 0) elements and be a different vector from
    // out; out is resized to W.colSize() (no allocation when it already fits).
    void forward(const std::vector<float>& in, std::vector<float>& out) override;

private:
    const NOLVO::Containers::Matrix* weight_;
    const std::vector<float>* bias_;
};

}  // namespace NOLVO::nn
