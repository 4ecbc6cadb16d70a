// Plain loops in increasing index order; each element's inputs are read
// before its output is written, so out may alias an input.
#include "nolvo/blas/blas_vector_ops.h"
#include "nolvo/common/rhu_exception.h"

namespace NOLVO::BLAS {
namespace {

using COMMON::RhuInvalidParameterException;

// The unnamed namespace keeps this template local to its source file, so another file can define
// one of the same name without a clash.
template <typename... Ptrs>
void requireNonNull(const char* message, Ptrs... ptrs) {
    if (((ptrs == nullptr) || ...)) {
        throw RhuInvalidParameterException(message);
    }
}

}  // namespace

void NonOptimizedVectorOps::blasVsSqr(const float* x, size_t n, float* out) {
    // The tests compare these messages in full, including the MklVectorOps prefix, so the text
    // cannot change on its own.
    requireNonNull("MklVectorOps::blasVsSqr: nullptr passed as argument", x, out);
    for (size_t i = 0; i < n; ++i) {
        const double v = x[i];
        // A double holds the product of two floats exactly, so the square is rounded just once, by
        // the cast.
        out[i] = static_cast<float>(v * v);
    }
}

void NonOptimizedVectorOps::blasVsAdd(size_t n, const float* a, const float* b, float* out) {
    requireNonNull("MklVectorOps::blasVsAdd: nullptr passed as argument", a, b, out);
    for (size_t i = 0; i < n; ++i) {
        out[i] = a[i] + b[i];
    }
}

void NonOptimizedVectorOps::blasVsSub(size_t n, const float* a, const float* b, float* out) {
    requireNonNull("MklVectorOps::blasVsSub: nullptr passed as argument", a, b, out);
    for (size_t i = 0; i < n; ++i) {
        out[i] = a[i] - b[i];
    }
}

void NonOptimizedVectorOps::blasVsMul(size_t n, const float* a, const float* b, float* out) {
    requireNonNull("MklVectorOps::blasVsMul: nullptr passed as argument", a, b, out);
    for (size_t i = 0; i < n; ++i) {
        out[i] = a[i] * b[i];
    }
}

void NonOptimizedVectorOps::blasVsDiv(size_t n, const float* a, const float* b, float* out) {
    requireNonNull("MklVectorOps::blasVsDiv: nullptr passed as argument", a, b, out);
    for (size_t i = 0; i < n; ++i) {
        // A zero divisor follows IEEE rules and raises no exception: 0 / 0 stores not-a-number,
        // and 1 / 0 stores infinity.
        out[i] = a[i] / b[i];
    }
}

// Both pointers name the first element used, even for a negative stride. With x = {1..6}, starting
// at x + 5 with stride -1 against x with stride 1 and n = 3 gives 6*1 + 5*2 + 4*3 = 28.
void NonOptimizedVectorOps::blasSdot(size_t n, const float* x, int incx, const float* y, int incy,
                                     double* result) {
    // A zero stride shares the null-pointer text: both are unusable arguments.
    if (x == nullptr || y == nullptr || result == nullptr || incx == 0 || incy == 0) {
        throw RhuInvalidParameterException("MklVectorOps::blasSdot: nullptr passed as argument");
    }
    *result = 0.0;
    double sum = 0.0;
    // The strides and the index are widened to a signed type so that a negative stride yields a
    // negative offset.
    const std::ptrdiff_t sx = incx;
    const std::ptrdiff_t sy = incy;
    for (size_t i = 0; i < n; ++i) {
        const std::ptrdiff_t k = static_cast<std::ptrdiff_t>(i);
        // Each product is formed and rounded in float; only the accumulation runs in double.
        sum += static_cast<double>(x[k * sx] * y[k * sy]);
    }
    *result = sum;
}

}  // namespace NOLVO::BLAS
