// CBLAS argument rules applied before every call, so a bad argument becomes
// an exception here rather than a message from the library's xerbla.
#include <cblas.h>

#include <algorithm>

#include "nolvo/blas/blas_matrix_ops.h"
#include "nolvo/common/rhu_exception.h"

namespace NOLVO::BLAS {
namespace {

using COMMON::RhuInvalidParameterException;

// Anything but ColMajor counts as row-major. The leading-dimension checks below split the cases
// the same way, so the checks and the library call agree on the layout.
CBLAS_ORDER toOrder(IBlasMatrixOps::MatrixLayout layout) {
    return layout == IBlasMatrixOps::ColMajor ? CblasColMajor : CblasRowMajor;
}

CBLAS_TRANSPOSE toTranspose(IBlasMatrixOps::MatrixTranspose trans) {
    switch (trans) {
        case IBlasMatrixOps::Trans:
            return CblasTrans;
        case IBlasMatrixOps::ConjTrans:
            return CblasConjTrans;
        default:
            return CblasNoTrans;
    }
}

// The floor of 1 holds even for an empty dimension: ld = 0 with dim = 0 is refused.
void requireAtLeast(size_t ld, size_t dim, const char* message) {
    if (ld < std::max<size_t>(1, dim)) {
        throw RhuInvalidParameterException(message);
    }
}

// The library takes 32-bit ints; a larger value would be truncated silently.
void requireBlasRange(std::initializer_list<size_t> values, const char* message) {
    for (size_t v : values) {
        if (v > kMaxBlasDimension) {
            throw RhuInvalidParameterException(message);
        }
    }
}

}  // namespace

// m and n describe A as stored, whatever trans says, so the lda rule depends on the layout alone.
// Without transposition x holds n elements and y holds m; with it the lengths swap. Only pointers
// arrive, so the caller must supply those lengths.
void OpenBlasMatrixOps::sgemv(MatrixLayout layout, MatrixTranspose trans, size_t m, size_t n, float alpha,
                              const float* A, size_t lda, const float* x, float beta, float* y) {
    if (A == nullptr || x == nullptr || y == nullptr) {
        throw RhuInvalidParameterException("OpenBlasMatrixOps::sgemv: nullptr passed as argument");
    }
    if (layout == ColMajor) {
        requireAtLeast(lda, m, "OpenBlasMatrixOps::sgemv: lda < std::max(1, m)");
    } else {
        requireAtLeast(lda, n, "OpenBlasMatrixOps::sgemv: lda < std::max(1, n)");
    }
    requireBlasRange({m, n, lda}, "OpenBlasMatrixOps::sgemv: dimension exceeds the BLAS integer range");
    // The narrowing casts rely on the range check above. Both vectors are passed with stride 1, so
    // they must be contiguous.
    cblas_sgemv(toOrder(layout), toTranspose(trans), static_cast<blasint>(m), static_cast<blasint>(n), alpha, A,
                static_cast<blasint>(lda), x, 1, beta, y, 1);
}

// Computes C = alpha * op(A) * op(B) + beta * C, where op(A) is m x k, op(B) is k x n and C is m x
// n. The dimensions describe the operands after transposition, so the lda and ldb rules depend on
// the transpose flags as well as the layout.
void OpenBlasMatrixOps::sgemm(MatrixLayout layout, MatrixTranspose transA, MatrixTranspose transB, size_t m,
                              size_t n, size_t k, float alpha, const float* A, size_t lda, const float* B,
                              size_t ldb, float beta, float* C, size_t ldc) {
    if (A == nullptr || B == nullptr || C == nullptr) {
        throw RhuInvalidParameterException("OpenBlasMatrixOps::sgemm: nullptr passed as argument");
    }
    const bool rowMajor = layout != ColMajor;
    // A's leading dimension spans k when its rows (in storage) are op(A)'s rows.
    if (rowMajor == (transA == NoTrans)) {
        requireAtLeast(lda, k, "OpenBlasMatrixOps::sgemm: lda < std::max(1, k)");
    } else {
        // Row-major with A transposed lands here: for m = 4 and k = 2, A is stored as 2 rows of 4,
        // so lda must be at least 4.
        requireAtLeast(lda, m, "OpenBlasMatrixOps::sgemm: lda < std::max(1, m)");
    }
    // The same reasoning for B, whose stored form is k x n, or n x k when transposed. Row-major
    // and transposed with k = 4 therefore refuses ldb = 3.
    if (rowMajor == (transB == NoTrans)) {
        requireAtLeast(ldb, n, "OpenBlasMatrixOps::sgemm: ldb < std::max(1, n)");
    } else {
        requireAtLeast(ldb, k, "OpenBlasMatrixOps::sgemm: ldb < std::max(1, k)");
    }
    // C has no transpose flag, so the layout alone decides its rule.
    if (rowMajor) {
        requireAtLeast(ldc, n, "OpenBlasMatrixOps::sgemm: ldc < std::max(1, n)");
    } else {
        requireAtLeast(ldc, m, "OpenBlasMatrixOps::sgemm: ldc < std::max(1, m)");
    }
    // This runs after the leading-dimension checks, so when both rules are broken the
    // leading-dimension message is the one reported.
    requireBlasRange({m, n, k, lda, ldb, ldc}, "OpenBlasMatrixOps::sgemm: dimension exceeds the BLAS integer range");
    cblas_sgemm(toOrder(layout), toTranspose(transA), toTranspose(transB), static_cast<blasint>(m),
                static_cast<blasint>(n), static_cast<blasint>(k), alpha, A, static_cast<blasint>(lda), B,
                static_cast<blasint>(ldb), beta, C, static_cast<blasint>(ldc));
}

}  // namespace NOLVO::BLAS
