// The BLAS facade: the one entry through which processors, networks and
// layers compute matrix products, element-wise vector arithmetic,
// activations, blends and a few tensor operations.
//
// Each operation checks its pointers and sizes, resizes outputs where it owns
// that decision, and hands the arithmetic to the three operation sets. Every
// refusal is an RhuInvalidParameterException whose message names the
// operation; a refused operation writes nothing, except the vector forms that
// resize their output before testing (vectorMinusVector, vectorMultVector,
// vectorPlusVector and vectorMultiplyBySymmetricCoefficient), which leave out
// resized to the first input's length. Vector forms that size their output
// accept out being the very vector passed as the first input. Matrices are
// row-major.
//
// Ownership: the facade shares its three operation sets; every user makes its
// own facade with create(). Threading: stateless, no locks; any number of
// threads may use one facade at once, each with its own outputs.
// Real-time: after outputs have their length, no operation allocates except
// vectorRMS (a temporary), tensorElemWise2dMult1dPlusB (a scratch copy) and
// the resizing tensor operations; create() allocates and belongs to build
// time.
#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <vector>

#include "nolvo/blas/blas_matrix_ops.h"
#include "nolvo/blas/blas_vector_ops.h"
#include "nolvo/blas/tensor.h"
#include "nolvo/blas/vector_ext_ops.h"

namespace NOLVO::BLAS {

class NolvoBlas {
public:
    using ComplexVector = std::vector<std::complex<float>>;

    // A facade over fresh default operation sets.
    static std::shared_ptr<NolvoBlas> create();
    // A facade over the given sets; an empty pointer (no exception) when any
    // of them is empty.
    static std::shared_ptr<NolvoBlas> create(const std::shared_ptr<IBlasMatrixOps>& matrixOps,
                                             const std::shared_ptr<IBlasVectorOps>& vectorOps,
                                             const std::shared_ptr<IVectorExtOps>& extOps);

    NolvoBlas(const std::shared_ptr<IBlasMatrixOps>& matrixOps, const std::shared_ptr<IBlasVectorOps>& vectorOps,
              const std::shared_ptr<IVectorExtOps>& extOps);

    // ---- Pointer forms -------------------------------------------------
    void vectorSquare(const float* x, size_t n, float* out, size_t outN);
    void vectorExponent(const float* x, size_t n, float* out, size_t outN);
    void vectorMultScalar(const float* x, size_t n, float s, float* out, size_t outN);
    void vectorPlusVector(const float* a, size_t na, const float* b, size_t nb, float* out, size_t nout);
    void vectorPlusVector(const std::complex<float>* a, size_t na, const std::complex<float>* b, size_t nb,
                          std::complex<float>* out, size_t nout);
    void vectorMinusVector(const float* a, size_t na, const float* b, size_t nb, float* out, size_t nout);
    void vectorMultVector(const float* a, size_t na, const float* b, size_t nb, float* out, size_t nout);
    void vectorDivVector(const float* a, size_t na, const float* b, size_t nb, float* out, size_t nout);
    void vectorDotProduct(size_t n, const float* x, int incx, const float* y, int incy, double* result);
    // out = (1 - c)*x; nc == 1 applies c[0] to every element.
    void vectorMultiplyBySymmetricCoefficient(const float* x, size_t nx, const float* c, size_t nc, float* out,
                                              size_t nout);

    // ---- Vector forms that size their output -----------------------------
    void vectorExponent(const std::vector<float>& x, std::vector<float>& out);
    void vectorAngle(const ComplexVector& x, std::vector<float>& out);
    void vectorPlusScalar(const std::vector<float>& x, float s, std::vector<float>& out);
    void vectorMultScalar(const std::vector<float>& x, float s, std::vector<float>& out);
    void vectorMultiplyBySymmetricCoefficient(const std::vector<float>& x, const std::vector<float>& c,
                                              std::vector<float>& out);
    void affectVectorBySigmoid(const std::vector<float>& x, std::vector<float>& out);
    void affectVectorByTanh(const std::vector<float>& x, std::vector<float>& out);
    void affectVectorByRelu(const std::vector<float>& x, std::vector<float>& out);
    void vectorMinusVector(const std::vector<float>& a, const std::vector<float>& b, std::vector<float>& out);
    void vectorMultVector(const std::vector<float>& a, const std::vector<float>& b, std::vector<float>& out);
    void vectorPlusVector(const std::vector<float>& a, const std::vector<float>& b, std::vector<float>& out);
    void vectorMultVector(const ComplexVector& a, const std::vector<float>& s, ComplexVector& out);
    void vectorPlusVector(const ComplexVector& a, const ComplexVector& b, ComplexVector& out);
    // out = relu(a) + b
    void affectV1ByReluAddV2(const std::vector<float>& a, const std::vector<float>& b, std::vector<float>& out);
    // out = c*a + (1 - c)*b; c of length 1 applies c[0] to every element.
    void vectorSymmetricSumWithCoefficient(const std::vector<float>& a, const std::vector<float>& c,
                                           const std::vector<float>& b, std::vector<float>& out);

    // ---- Vector forms returning a value ----------------------------------
    float vectorMean(const std::vector<float>& x);
    // sqrt(mean of squares) + 1e-6
    float vectorRMS(const std::vector<float>& x);
    // Unit strides only: the count is the vectors' length.
    void vectorDotProduct(const std::vector<float>& x, int incx, const std::vector<float>& y, int incy,
                          double& result);
    float torchRemainder(float a, float b);

    // ---- Matrix product and tensor operations ----------------------------
    // out = op(A) * op(B) + bias (bias may be null, or the very buffer out).
    void matMul(const float* A, size_t rowsA, size_t colsA, bool transA, const float* B, size_t rowsB, size_t colsB,
                bool transB, const float* bias, size_t rowsBias, size_t colsBias, float* out, size_t rowsOut,
                size_t colsOut);
    // Element-wise product; a one-dimensional operand is broadcast over the
    // rows of the other.
    void tensorElemWiseMult(const Tensor& a, const Tensor& b, Tensor& out);
    // out[r][c] = x[r][c]*w[c] + b[c]
    void tensorElemWise2dMult1dPlusB(const Tensor& x, const Tensor& w, const Tensor& b, Tensor& out);
    // out[r][c] = x[r][c] / d[c]
    void tensorElemWise2dDiv1d(const Tensor& x, const Tensor& d, Tensor& out);
    void tensorMultScalar(Tensor& t, float s);
    void tensorPlusTensor(const Tensor& a, const Tensor& b, Tensor& out);

private:
    void checkMatMulSizes(size_t rowsA, size_t colsA, size_t rowsB, size_t colsB) const;

    std::shared_ptr<IBlasMatrixOps> matrixOps_;
    std::shared_ptr<IBlasVectorOps> vectorOps_;
    std::shared_ptr<IVectorExtOps> extOps_;
};

}  // namespace NOLVO::BLAS
