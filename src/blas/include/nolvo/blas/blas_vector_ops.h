// Element-wise vector operation set: square, sum, difference, product,
// quotient and a strided dot product of float arrays.
//
// IBlasVectorOps is the abstract set; NonOptimizedVectorOps implements it as
// plain loops in increasing index order, reading each element's inputs before
// writing its output, so out may alias an input. Every array holds n elements.
// Null pointers are refused (RhuInvalidParameterException) before anything is
// written, also when n is 0.
//
// Ownership: stateless; shared through std::shared_ptr.
// Threading: any number of threads may call one object at once.
// Real-time: no allocation, no locks; safe on the per-frame path.
#pragma once

#include <cstddef>

namespace NOLVO::BLAS {

class IBlasVectorOps {
public:
    virtual ~IBlasVectorOps() = default;

    virtual void blasVsSqr(const float* x, size_t n, float* out) = 0;
    virtual void blasVsAdd(size_t n, const float* a, const float* b, float* out) = 0;
    virtual void blasVsSub(size_t n, const float* a, const float* b, float* out) = 0;
    virtual void blasVsMul(size_t n, const float* a, const float* b, float* out) = 0;
    virtual void blasVsDiv(size_t n, const float* a, const float* b, float* out) = 0;
    // *result = sum of x[i*incx] * y[i*incy] in double; zero strides are refused.
    virtual void blasSdot(size_t n, const float* x, int incx, const float* y, int incy, double* result) = 0;
};

class NonOptimizedVectorOps : public IBlasVectorOps {
public:
    void blasVsSqr(const float* x, size_t n, float* out) override;
    void blasVsAdd(size_t n, const float* a, const float* b, float* out) override;
    void blasVsSub(size_t n, const float* a, const float* b, float* out) override;
    void blasVsMul(size_t n, const float* a, const float* b, float* out) override;
    void blasVsDiv(size_t n, const float* a, const float* b, float* out) override;
    void blasSdot(size_t n, const float* x, int incx, const float* y, int incy, double* result) override;
};

}  // namespace NOLVO::BLAS
