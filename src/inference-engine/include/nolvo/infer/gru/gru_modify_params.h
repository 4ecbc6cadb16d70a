// The weight references of the GruLayerNorm kind: the GRU bundle plus the
// layer-norm gains and biases of both branches and the reset gate.
//
// All six extra values are looked up leniently: a missing or mistyped value
// refers to an empty value owned by the bundle. Shapes are checked by the
// runtime that uses the bundle, when it is built.
//
// Ownership and threading as GruParams.
#pragma once

#include "nolvo/infer/gru/gru_params.h"

namespace NOLVO::INFER::GRU {

class GruModifyParams : public GruParams {
public:
    explicit GruModifyParams(const Weight* weight);

    const FloatVectorList& biasLinearNorm() const { return *biasLinearNorm_; }
    const FloatVectorList& biasNonLinearNorm() const { return *biasNonLinearNorm_; }
    const FloatVectorList& gainLinearNorm() const { return *gainLinearNorm_; }
    const FloatVectorList& gainNonLinearNorm() const { return *gainNonLinearNorm_; }
    const Matrix& gruResetWeight() const { return *gruResetWeight_; }
    const FloatVector& gruResetBias() const { return *gruResetBias_; }

private:
    const FloatVectorList* biasLinearNorm_ = nullptr;
    const FloatVectorList* biasNonLinearNorm_ = nullptr;
    const FloatVectorList* gainLinearNorm_ = nullptr;
    const FloatVectorList* gainNonLinearNorm_ = nullptr;
    const Matrix* gruResetWeight_ = nullptr;
    const FloatVector* gruResetBias_ = nullptr;
};

}  // namespace NOLVO::INFER::GRU
