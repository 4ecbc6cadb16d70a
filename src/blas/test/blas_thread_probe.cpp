// Prints the BLAS library's thread count as this process sees it after
// load, and whether the library's load-time limit was applied.
#include <cblas.h>

#include <cstdio>

#include "nolvo/blas/blas_ops_factory.h"
#include "nolvo/blas/nolvo_blas.h"

int main() {
    // Creating a facade is what every user does; it must keep the initialiser linked.
    auto blas = NOLVO::BLAS::NolvoBlas::create();
    std::printf("%d %d\n", openblas_get_num_threads(), NOLVO::BLAS::blasThreadLimitApplied() ? 1 : 0);
    return blas ? 0 : 1;
}
