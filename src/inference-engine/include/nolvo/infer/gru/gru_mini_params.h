// References to the four weight values of the GruMini kind.
//
// "WeightLinear" and "BaesLinear" (lists of tensors; indexes 0 to 3: the
// candidate layer and three head layers), "WeightGRU" and "BaesGRU" (the
// update gate). Every weight tensor is [outputs, inputs]. The keys are
// spelled "Baes" in the files. Nothing is copied: the references point into
// the Weight, which must outlive the bundle.
//
// Threading: read-only after construction.
#pragma once

#include <vector>

#include "nolvo/blas/tensor.h"

namespace NOLVO::INFER {
class Weight;
}

namespace NOLVO::INFER::GRU {

// The bundle the GruMini module is built from.
struct GruMiniWeights {
    const std::vector<BLAS::Tensor>& weightLinear;
    const std::vector<BLAS::Tensor>& biasLinear;
    const BLAS::Tensor& weightGru;
    const BLAS::Tensor& biasGru;
};

namespace MINI {

class GruMiniParams : public GruMiniWeights {
public:
    // Typed lookups in the order "WeightLinear", "BaesLinear", "WeightGRU",
    // "BaesGRU"; the first failure throws the lookup's std::logic_error
    // ("ERROR DATA With Key: <key>doesn't exists").
    explicit GruMiniParams(const Weight* weight);
};

}  // namespace MINI
}  // namespace NOLVO::INFER::GRU
