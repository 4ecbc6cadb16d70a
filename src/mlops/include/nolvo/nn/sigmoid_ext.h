// Sigmoid vector layer: out[i] = 1 / (exp(-in[i]) + 1), computed in double
// and rounded to float. in and out may be the same vector. An empty input is
// refused by the facade ("NolvoBlas::affectVectorBySigmoid: empty vector.")
// after out has been resized to 0.
// Threading: no state. Real-time: no allocation once out has in's length.
#pragma once

#include <vector>

#include "nolvo/nn/ml_ext_layer.h"

namespace NOLVO::nn {

class SigmoidExt : public MlExtLayer {
public:
    SigmoidExt() = default;
    void forward(const std::vector<float>& in, std::vector<float>& out) override;
};

}  // namespace NOLVO::nn
