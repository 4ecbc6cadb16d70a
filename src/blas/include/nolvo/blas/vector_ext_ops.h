// Extended element-wise operation set: activations, blends with a symmetric
// coefficient, exponentials, complex sums and products, angles, the mean and
// a floored remainder.
//
// IVectorExtOps is the abstract set; NonOptimizedVectorExtOps implements it as
// plain loops in increasing index order, reading each element's inputs before
// writing its output, so out may alias an input. Every array holds n elements.
// Null pointers are refused (RhuInvalidParameterException) before anything is
// written, also when n is 0. The symmetric-coefficient blends weight the first
// array by c: c = 1 gives a, c = 0 gives b.
//
// Ownership: stateless; shared through std::shared_ptr.
// Threading: any number of threads may call one object at once.
// Real-time: no allocation, no locks; safe on the per-frame path.
#pragma once

#include <complex>
#include <cstddef>

namespace NOLVO::BLAS {

class IVectorExtOps {
public:
    virtual ~IVectorExtOps() = default;

    // Floored remainder: a non-zero result has the sign of b; b == 0 is refused.
    virtual float torchRemainder(float a, float b) = 0;
    // Double-precision sum, single-precision division by n; n == 0 is refused.
    virtual float vectorMean(const float* x, size_t n) = 0;
    virtual void vectorExponent(const float* x, size_t n, float* out) = 0;
    virtual void vectorExponent(const std::complex<float>* x, size_t n, std::complex<float>* out) = 0;
    virtual void vectorAngle(const std::complex<float>* x, size_t n, float* out) = 0;
    virtual void vectorPlusScalar(const float* x, size_t n, float s, float* out) = 0;
    virtual void vectorMulScalar(const float* x, size_t n, float s, float* out) = 0;
    virtual void vectorPlusVector(const std::complex<float>* a, size_t n, const std::complex<float>* b,
                                  std::complex<float>* out) = 0;
    virtual void vectorMulVector(const short* a, size_t n, const float* b, float* out) = 0;
    virtual void vectorMulVector(const std::complex<float>* a, size_t n, const float* b, std::complex<float>* out) = 0;
    virtual void vectorMulVector(const std::complex<float>* a, size_t n, const std::complex<float>* b,
                                 std::complex<float>* out) = 0;
    // out = c*a + (1 - c)*b
    virtual void vectorSymmetricSumWithCoefficient(const float* a, size_t n, const float* c, const float* b,
                                                   float* out) = 0;
    virtual void vectorSymmetricSumWithCoefficient(const float* a, size_t n, float c, const float* b, float* out) = 0;
    // out = (1 - c)*x
    virtual void vectorMulBySymmetricCoefficient(const float* x, size_t n, const float* c, float* out) = 0;
    virtual void vectorMulBySymmetricCoefficient(const float* x, size_t n, float c, float* out) = 0;
    virtual void affectVectorByRelu(const float* x, size_t n, float* out) = 0;
    // out = relu(a) + b
    virtual void affectVecAByReluAddVecB(const float* a, size_t n, const float* b, float* out) = 0;
    virtual void affectVectorBySigmoid(const float* x, size_t n, float* out) = 0;
    virtual void affectVectorByTanh(const float* x, size_t n, float* out) = 0;
};

class NonOptimizedVectorExtOps : public IVectorExtOps {
public:
    float torchRemainder(float a, float b) override;
    float vectorMean(const float* x, size_t n) override;
    void vectorExponent(const float* x, size_t n, float* out) override;
    void vectorExponent(const std::complex<float>* x, size_t n, std::complex<float>* out) override;
    void vectorAngle(const std::complex<float>* x, size_t n, float* out) override;
    void vectorPlusScalar(const float* x, size_t n, float s, float* out) override;
    void vectorMulScalar(const float* x, size_t n, float s, float* out) override;
    void vectorPlusVector(const std::complex<float>* a, size_t n, const std::complex<float>* b,
                          std::complex<float>* out) override;
    void vectorMulVector(const short* a, size_t n, const float* b, float* out) override;
    void vectorMulVector(const std::complex<float>* a, size_t n, const float* b, std::complex<float>* out) override;
    void vectorMulVector(const std::complex<float>* a, size_t n, const std::complex<float>* b,
                         std::complex<float>* out) override;
    void vectorSymmetricSumWithCoefficient(const float* a, size_t n, const float* c, const float* b,
                                           float* out) override;
    void vectorSymmetricSumWithCoefficient(const float* a, size_t n, float c, const float* b, float* out) override;
    void vectorMulBySymmetricCoefficient(const float* x, size_t n, const float* c, float* out) override;
    void vectorMulBySymmetricCoefficient(const float* x, size_t n, float c, float* out) override;
    void affectVectorByRelu(const float* x, size_t n, float* out) override;
    void affectVecAByReluAddVecB(const float* a, size_t n, const float* b, float* out) override;
    void affectVectorBySigmoid(const float* x, size_t n, float* out) override;
    void affectVectorByTanh(const float* x, size_t n, float* out) override;
};

}  // namespace NOLVO::BLAS
