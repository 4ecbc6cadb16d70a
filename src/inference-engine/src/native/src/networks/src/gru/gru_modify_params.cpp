/*
 * Extends the basic GRU parameters, which the base constructor looks up first, with norm vectors
 * and a reset gate; a missing entry becomes an empty value, not an error.
 */
#include "nolvo/infer/gru/gru_modify_params.h"

namespace NOLVO::INFER::GRU {

GruModifyParams::GruModifyParams(const Weight* weight) : GruParams(weight) {
    biasLinearNorm_ = lenientVectorList(weight, "BiasLinearNorm");
    biasNonLinearNorm_ = lenientVectorList(weight, "BiasNonLinearNorm");
    gainLinearNorm_ = lenientVectorList(weight, "GainLinearNorm");
    gainNonLinearNorm_ = lenientVectorList(weight, "GainNonLinearNorm");
    gruResetWeight_ = lenientMatrix(weight, "WeightGRU_reset");
    gruResetBias_ = lenientVector(weight, "BiasGRU_reset");
}

}  // namespace NOLVO::INFER::GRU
