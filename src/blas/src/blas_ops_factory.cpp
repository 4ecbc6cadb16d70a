// Factories of the default operation sets, and the load-time BLAS thread
// setting. The setting lives here because every facade reaches this file
// through create(), so a static link always keeps its initialiser.
#include <cblas.h>

#include <cstdlib>

#include "nolvo/blas/blas_ops_factory.h"

namespace NOLVO::BLAS {
namespace {

constexpr const char* kThreadCountVariable = "OPENBLAS_NUM_THREADS";

// Real-time audio runs on the caller's thread: BLAS worker threads would
// only add wake-up latency and contend with the host, so one thread is the
// default. A user who sets the variable keeps full control.
bool limitBlasThreadsUnlessConfigured() {
    if (std::getenv(kThreadCountVariable) != nullptr) {
        return false;
    }
    openblas_set_num_threads(1);
    return true;
}

const bool kBlasThreadLimitApplied = limitBlasThreadsUnlessConfigured();

}  // namespace

std::shared_ptr<IBlasMatrixOps> createBlasMatrixOps() {
    return std::make_shared<OpenBlasMatrixOps>();
}

std::shared_ptr<IBlasVectorOps> createBlasVectorOps() {
    return std::make_shared<NonOptimizedVectorOps>();
}

bool blasThreadLimitApplied() {
    return kBlasThreadLimitApplied;
}

}  // namespace NOLVO::BLAS
