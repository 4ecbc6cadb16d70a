// Matrix operation set: single-precision matrix-vector and matrix-matrix
// products.
//
// IBlasMatrixOps is the abstract set; OpenBlasMatrixOps forwards to the BLAS
// library's cblas_sgemv / cblas_sgemm after applying the CBLAS argument rules
// itself, so a bad call throws RhuInvalidParameterException instead of
// reaching the library's error handler. Every dimension and leading dimension
// handed on must stay below 2^31 (the library takes 32-bit ints); larger ones
// are refused, never truncated.
//
// Ownership: stateless; objects are shared through std::shared_ptr.
// Threading: any number of threads may call one object at once.
// Real-time: no allocation, no locks; safe on the per-frame path.
#pragma once

#include <cstddef>
#include <memory>

namespace NOLVO::BLAS {

class IBlasMatrixOps {
public:
    enum MatrixLayout { RowMajor = 0, ColMajor = 1 };
    enum MatrixTranspose { NoTrans = 0, Trans = 1, ConjTrans = 2 };

    virtual ~IBlasMatrixOps() = default;

    // y = alpha * op(A) * x + beta * y, A being m x n.
    virtual void sgemv(MatrixLayout layout, MatrixTranspose trans, size_t m, size_t n, float alpha, const float* A,
                       size_t lda, const float* x, float beta, float* y) = 0;

    // C = alpha * op(A) * op(B) + beta * C; op(A) m x k, op(B) k x n, C m x n.
    virtual void sgemm(MatrixLayout layout, MatrixTranspose transA, MatrixTranspose transB, size_t m, size_t n,
                       size_t k, float alpha, const float* A, size_t lda, const float* B, size_t ldb, float beta,
                       float* C, size_t ldc) = 0;
};

class OpenBlasMatrixOps : public IBlasMatrixOps {
public:
    void sgemv(MatrixLayout layout, MatrixTranspose trans, size_t m, size_t n, float alpha, const float* A,
               size_t lda, const float* x, float beta, float* y) override;
    void sgemm(MatrixLayout layout, MatrixTranspose transA, MatrixTranspose transB, size_t m, size_t n, size_t k,
               float alpha, const float* A, size_t lda, const float* B, size_t ldb, float beta, float* C,
               size_t ldc) override;
};

// Largest value a BLAS dimension may take (the library's int is 32-bit).
inline constexpr size_t kMaxBlasDimension = 0x7fffffffu;

}  // namespace NOLVO::BLAS
