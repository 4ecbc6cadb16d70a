/*
 * Sizes out first, which changes nothing when it is in itself, then the facade fills it.
 */
#include "nolvo/nn/sigmoid_ext.h"

namespace NOLVO::nn {

void SigmoidExt::forward(const std::vector<float>& in, std::vector<float>& out) {
    out.resize(in.size());
    blas().affectVectorBySigmoid(in, out);
}

}  // namespace NOLVO::nn
