// Vector extension layers: the operator holder ExtOperator, the abstract
// MlExtLayer (float vector in, caller-owned float vector out), and through
// nolvo_ml_linear_ext_layer.h and sigmoid_ext.h the linear and sigmoid layers
// of the gated-recurrent networks.
//
// ExtOperator owns one BLAS facade, made when it is constructed; every
// ExtOperator has its own. Threading: the facade is stateless, so one
// operator may serve several threads at once.
#pragma once

#include <memory>

#include "nolvo/blas/nolvo_blas.h"

namespace NOLVO::nn {

class ExtOperator {
public:
    ExtOperator();
    virtual ~ExtOperator() = default;

    NOLVO::BLAS::NolvoBlas& blas() const { return *blas_; }

private:
    std::shared_ptr<NOLVO::BLAS::NolvoBlas> blas_;
};

}  // namespace NOLVO::nn
