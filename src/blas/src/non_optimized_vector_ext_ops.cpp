// Plain loops in increasing index order; each element's inputs are read
// before its output is written, so out may alias an input.
#include <cmath>

#include "nolvo/blas/vector_ext_ops.h"
#include "nolvo/common/rhu_exception.h"

namespace NOLVO::BLAS {
namespace {

using COMMON::RhuInvalidParameterException;
using Complex = std::complex<float>;

// The fold over || accepts a mix of pointer types in one call, such as const float* beside
// Complex*. The methods call it before their loops, so a null pointer is refused even when n is 0.
template <typename... Ptrs>
void requireNonNull(const char* message, Ptrs... ptrs) {
    if (((ptrs == nullptr) || ...)) {
        throw RhuInvalidParameterException(message);
    }
}

}  // namespace

// Floored remainder: the result takes the sign of b, unlike std::fmod, which follows a. For a = -5
// and b = 3 the quotient -1.67 floors to -2, giving -5 + 6 = 1; for a = 5 and b = -3 it gives 5 -
// 6 = -1.
float NonOptimizedVectorExtOps::torchRemainder(float a, float b) {
    // Negative zero compares equal to 0.0f and is refused too. A not-a-number b compares unequal,
    // passes this test and makes the result not-a-number.
    if (b == 0.0f) {
        throw RhuInvalidParameterException("NonOptimizedVectorExtOps::torchRemainder: b == 0");
    }
    // floorf keeps the sign of a zero quotient and leaves |q| >= 2^23 as it is.
    const float q = std::floor(a / b);
    return a - b * q;
}

float NonOptimizedVectorExtOps::vectorMean(const float* x, size_t n) {
    requireNonNull("NonOptimizedVectorExtOps::vectorMean: nullptr passed as argument", x);
    // Zero length is refused because the division below would have no meaningful result. The
    // pointer is tested first, so a null x with n = 0 reports the null pointer.
    if (n == 0) {
        throw RhuInvalidParameterException("NonOptimizedVectorExtOps::vectorMean: size 0 passed as argument");
    }
    // Accumulating in double keeps small terms beside large ones: in float, 1e8 + 1 rounds back to
    // 1e8 and the 1 is lost.
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        sum += static_cast<double>(x[i]);
    }
    // The sum is rounded to float before the division, which is itself a float division. Dividing
    // in double and rounding once could change the last bit of the result.
    return static_cast<float>(sum) / static_cast<float>(n);
}

void NonOptimizedVectorExtOps::vectorExponent(const float* x, size_t n, float* out) {
    requireNonNull("NonOptimizedVectorExtOps::vectorExponent: nullptr passed as argument", x, out);
    for (size_t i = 0; i < n; ++i) {
        out[i] = std::exp(x[i]);
    }
}

// Uses e^(re + i*im) = e^re * (cos im + i * sin im). For 1 + 2i that is e * cos 2, about -1.131,
// and e * sin 2, about 2.472.
void NonOptimizedVectorExtOps::vectorExponent(const Complex* x, size_t n, Complex* out) {
    requireNonNull("NonOptimizedVectorExtOps::vectorExponent: (complex) nullptr passed as argument", x, out);
    for (size_t i = 0; i < n; ++i) {
        const float re = x[i].real();
        const float im = x[i].imag();
        const float magnitude = std::exp(re);
        out[i] = Complex(magnitude * std::cos(im), magnitude * std::sin(im));
    }
}

void NonOptimizedVectorExtOps::vectorAngle(const Complex* x, size_t n, float* out) {
    requireNonNull("NonOptimizedVectorExtOps::vectorAngle: nullptr passed as argument", x, out);
    for (size_t i = 0; i < n; ++i) {
        // The imaginary part goes first, as atan2 takes (y, x). Both signs are used, so the angle
        // covers all four quadrants from -pi to pi, and a zero element gives an angle of zero or
        // pi in size instead of an error.
        out[i] = std::atan2(x[i].imag(), x[i].real());
    }
}

void NonOptimizedVectorExtOps::vectorPlusScalar(const float* x, size_t n, float s, float* out) {
    // The tests compare this text in full, including the spelling vectorPlusalpha, so a change
    // here needs the same change there.
    requireNonNull("NonOptimizedVectorExtOps::vectorPlusalpha: nullptr passed as argument", x, out);
    for (size_t i = 0; i < n; ++i) {
        out[i] = x[i] + s;
    }
}

void NonOptimizedVectorExtOps::vectorMulScalar(const float* x, size_t n, float s, float* out) {
    requireNonNull("NonOptimizedVectorExtOps::vectorMulScalar: nullptr passed as argument", x, out);
    for (size_t i = 0; i < n; ++i) {
        out[i] = x[i] * s;
    }
}

void NonOptimizedVectorExtOps::vectorPlusVector(const Complex* a, size_t n, const Complex* b, Complex* out) {
    requireNonNull("NonOptimizedVectorExtOps::vectorPlusVector: nullptr passed as argument", a, b, out);
    for (size_t i = 0; i < n; ++i) {
        out[i] = Complex(a[i].real() + b[i].real(), a[i].imag() + b[i].imag());
    }
}

void NonOptimizedVectorExtOps::vectorMulVector(const short* a, size_t n, const float* b, float* out) {
    requireNonNull("NonOptimizedVectorExtOps::vectorMulVector: nullptr passed as argument", a, b, out);
    for (size_t i = 0; i < n; ++i) {
        // A 16-bit value converts to float exactly, so only the product can round. Nothing is
        // clipped to the range of short: -32768 * 0.5 gives -16384.
        out[i] = static_cast<float>(a[i]) * b[i];
    }
}

// A real factor scales both parts alike, so this overload needs two multiplications per element
// and none of the cross terms of a full complex product.
void NonOptimizedVectorExtOps::vectorMulVector(const Complex* a, size_t n, const float* b, Complex* out) {
    requireNonNull("NonOptimizedVectorExtOps::vectorMulVector: nullptr passed as argument", a, b, out);
    for (size_t i = 0; i < n; ++i) {
        const float s = b[i];
        out[i] = Complex(a[i].real() * s, a[i].imag() * s);
    }
}

void NonOptimizedVectorExtOps::vectorMulVector(const Complex* a, size_t n, const Complex* b, Complex* out) {
    requireNonNull("NonOptimizedVectorExtOps::vectorMulVector: nullptr passed as argument", a, b, out);
    for (size_t i = 0; i < n; ++i) {
        // std::complex multiplication follows the C rules for complex floats,
        // including their recovery of infinities from not-a-number parts.
        const Complex x = a[i];
        const Complex y = b[i];
        // Splitting this into the plain four-product formula would change results for infinities:
        // (inf + inf*i) * (1 + 0i) has inf * 0 in both parts and would give two not-a-number
        // parts.
        out[i] = x * y;
    }
}

// Blends a and b element by element: c = 1 selects a, c = 0 selects b, and c = 0.25 with a = 3 and
// b = 7 gives 0.75 + 5.25 = 6. The coefficient is not limited to 0..1; a value outside
// extrapolates. Both terms are evaluated even at weight 0, so an infinite b still gives
// not-a-number at c = 1.
void NonOptimizedVectorExtOps::vectorSymmetricSumWithCoefficient(const float* a, size_t n, const float* c,
                                                                 const float* b, float* out) {
    requireNonNull("NonOptimizedVectorExtOps::vectorSymmetricSumWithCoefficient: nullptr passed as argument", a, c,
                   b, out);
    for (size_t i = 0; i < n; ++i) {
        const float ci = c[i];
        out[i] = ci * a[i] + (1.0f - ci) * b[i];
    }
}

void NonOptimizedVectorExtOps::vectorSymmetricSumWithCoefficient(const float* a, size_t n, float c, const float* b,
                                                                 float* out) {
    requireNonNull("NonOptimizedVectorExtOps::vectorSymmetricSumWithCoefficient: nullptr passed as argument", a, b,
                   out);
    // With one coefficient for the whole vector, its complement is the same for each element and
    // is computed once.
    const float oneMinusC = 1.0f - c;
    for (size_t i = 0; i < n; ++i) {
        out[i] = c * a[i] + oneMinusC * b[i];
    }
}

// Weights x by the complement of c, which is the second term of the blend above: c = 0.25 and x =
// 3 give 0.75 * 3 = 2.25.
void NonOptimizedVectorExtOps::vectorMulBySymmetricCoefficient(const float* x, size_t n, const float* c,
                                                               float* out) {
    requireNonNull("NonOptimizedVectorExtOps::vectorMulBySymmetricCoefficient: nullptr passed as argument", x, c,
                   out);
    for (size_t i = 0; i < n; ++i) {
        out[i] = (1.0f - c[i]) * x[i];
    }
}

void NonOptimizedVectorExtOps::vectorMulBySymmetricCoefficient(const float* x, size_t n, float c, float* out) {
    requireNonNull("NonOptimizedVectorExtOps::vectorMulBySymmetricCoefficient: nullptr passed as argument", x, out);
    const float oneMinusC = 1.0f - c;
    for (size_t i = 0; i < n; ++i) {
        out[i] = oneMinusC * x[i];
    }
}

void NonOptimizedVectorExtOps::affectVectorByRelu(const float* x, size_t n, float* out) {
    requireNonNull("NonOptimizedVectorExtOps::affectVectorByRelu: nullptr passed as argument", x, out);
    for (size_t i = 0; i < n; ++i) {
        // Only a negative value is replaced: -0 and not-a-number pass unchanged.
        const float v = x[i];
        out[i] = v < 0.0f ? 0.0f : v;
    }
}

void NonOptimizedVectorExtOps::affectVecAByReluAddVecB(const float* a, size_t n, const float* b, float* out) {
    requireNonNull("NonOptimizedVectorExtOps::affectVecAByReluAddVecB: nullptr passed as argument", a, b, out);
    for (size_t i = 0; i < n; ++i) {
        const float va = a[i];
        const float vb = b[i];
        // Returning vb itself for a negative va skips an addition of zero, so vb keeps its exact
        // value, even a negative zero. A not-a-number va fails the comparison and passes through
        // the sum into the result.
        out[i] = va < 0.0f ? vb : va + vb;
    }
}

void NonOptimizedVectorExtOps::affectVectorBySigmoid(const float* x, size_t n, float* out) {
    requireNonNull("NonOptimizedVectorExtOps::affectVectorBySigmoid: nullptr passed as argument", x, out);
    for (size_t i = 0; i < n; ++i) {
        const double v = x[i];
        // The exponential is taken in double because e^-v leaves the float range once v drops
        // below about -88. In double, v = -400 still has a finite e^400, and its reciprocal rounds
        // to 0 on the way to float. Should the exponential overflow after all, 1 / inf is also 0.
        out[i] = static_cast<float>(1.0 / (std::exp(0.0 - v) + 1.0));
    }
}

// Uses tanh x = (e^(2x) - 1) / (e^(2x) + 1). Only large positive x needs special care: for large
// negative x the exponential shrinks to 0 and the quotient becomes -1 by itself.
void NonOptimizedVectorExtOps::affectVectorByTanh(const float* x, size_t n, float* out) {
    requireNonNull("NonOptimizedVectorExtOps::affectVectorByTanh: nullptr passed as argument", x, out);
    for (size_t i = 0; i < n; ++i) {
        const double t = std::exp(2.0 * static_cast<double>(x[i]));
        // Above about x = 355 e^(2x) overflows and (t - 1) / (t + 1) would be
        // inf / inf; the true value is 1 (already reached in float from x ~ 9).
        out[i] = std::isinf(t) ? 1.0f : static_cast<float>((t - 1.0) / (t + 1.0));
    }
}

}  // namespace NOLVO::BLAS
