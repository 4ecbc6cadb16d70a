// Factories of the default operation sets.
//
// Each call builds a new, stateless object; nothing is cached. The source
// file behind these factories also holds the load-time BLAS thread setting:
// when the environment variable "OPENBLAS_NUM_THREADS" is not set, the BLAS
// library is limited to one thread when this library is loaded; when it is
// set (to anything, the empty string included) the library's own choice
// stands. Nothing else touches the BLAS library's threading.
//
// Threading: callable from any thread. Real-time: allocates; call at build
// time, not per frame.
#pragma once

#include <memory>

#include "nolvo/blas/blas_matrix_ops.h"
#include "nolvo/blas/blas_vector_ops.h"

namespace NOLVO::BLAS {

std::shared_ptr<IBlasMatrixOps> createBlasMatrixOps();
std::shared_ptr<IBlasVectorOps> createBlasVectorOps();

// True when the load-time setting limited the BLAS library to one thread,
// false when "OPENBLAS_NUM_THREADS" was set and the library was left alone.
bool blasThreadLimitApplied();

}  // namespace NOLVO::BLAS
