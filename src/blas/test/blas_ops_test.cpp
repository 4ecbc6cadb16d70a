/*
 * Checks the matrix and vector operations against plain loops, hand-computed values and exact
 * refusal messages. Matrix and basic vector operations come from the factory functions, while the
 * extended vector operations are constructed directly. The matrix tests rebuild each expected
 * element from the stored arrays through a layout-aware helper, using padded leading dimensions.
 * Refusals are listed as tables of named calls with their expected text, so changing a message in
 * the implementation means changing it here as well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "nolvo/blas/blas_ops_factory.h"
#include "nolvo/blas/vector_ext_ops.h"
#include "test_support.h"

namespace NOLVO::BLAS {
namespace {

using test::ErrorCase;
using test::invalidParameterMessage;
using test::randomVector;
using Ops = IBlasMatrixOps;

// Not-a-number compares unequal even to itself, so the tests detect it with std::isnan and not
// with EXPECT_EQ.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Element (r, c) of op(X), X stored with leading dimension ld in the layout.
float element(const std::vector<float>& x, size_t ld, bool colMajor, bool trans, size_t r, size_t c) {
    // Position (r, c) of the transposed matrix is (c, r) of the stored one. With ld = 4, stored
    // position (1, 2) is then index 2 * 4 + 1 = 9 in column-major order and 1 * 4 + 2 = 6 in
    // row-major order.
    if (trans) {
        std::swap(r, c);
    }
    return colMajor ? x[c * ld + r] : x[r * ld + c];
}

TEST(OpenBlasMatrixOps, SgemvMatchesPlainLoop) {
    // A fixed seed gives the same inputs on each run with the same library, so a failure can be
    // repeated.
    std::mt19937 rng(1);
    auto ops = createBlasMatrixOps();
    for (bool colMajor : {false, true}) {
        for (bool trans : {false, true}) {
            // The sizes cover a single element, wide and tall matrices, and one large enough to go
            // beyond small fixed-size blocks. Unequal m and n expose a mix-up between the two.
            for (auto [m, n] : std::vector<std::pair<size_t, size_t>>{{1, 1}, {3, 5}, {7, 2}, {33, 17}}) {
                const size_t lda = (colMajor ? m : n) + 2;  // padded rows exercise lda
                const std::vector<float> A = randomVector((colMajor ? n : m) * lda, rng);
                // Transposition swaps the lengths: x has as many elements as op(A) has columns,
                // and y as many as it has rows.
                const size_t xn = trans ? m : n;
                const size_t yn = trans ? n : m;
                const std::vector<float> x = randomVector(xn, rng);
                std::vector<float> y = randomVector(yn, rng);
                // sgemv overwrites y, but the beta term of the expected value needs the old
                // contents.
                const std::vector<float> y0 = y;
                ops->sgemv(colMajor ? Ops::ColMajor : Ops::RowMajor, trans ? Ops::Trans : Ops::NoTrans, m, n, 0.5f,
                           A.data(), lda, x.data(), 2.0f, y.data());
                for (size_t i = 0; i < yn; ++i) {
                    double sum = 0;
                    // The indices are swapped here for the transposed case, so element is asked
                    // for the stored position and gets trans = false.
                    for (size_t j = 0; j < xn; ++j) {
                        // op(A) is yn x xn
                        sum += element(A, lda, colMajor, false, trans ? j : i, trans ? i : j) * x[j];
                    }
                    // Expected values are accumulated in double while the library works in float,
                    // possibly in another order, hence a tolerance and not equality. The factors
                    // 0.5 and 2.0 are the alpha and beta passed above; values other than 0 and 1
                    // show that both are applied.
                    EXPECT_NEAR(y[i], 0.5 * sum + 2.0 * y0[i], 1e-4) << colMajor << trans << m << "x" << n;
                }
            }
        }
    }
}

TEST(OpenBlasMatrixOps, SgemmMatchesPlainLoop) {
    std::mt19937 rng(2);
    auto ops = createBlasMatrixOps();
    // Three different dimensions, so that using one in place of another changes a result or a
    // stored shape.
    const size_t m = 5, n = 4, k = 3;
    for (bool colMajor : {false, true}) {
        for (bool ta : {false, true}) {
            for (bool tb : {false, true}) {
                // Stored shapes: A is (ta ? k x m : m x k), B is (tb ? n x k : k x n).
                const size_t aRows = ta ? k : m, aCols = ta ? m : k;
                const size_t bRows = tb ? n : k, bCols = tb ? k : n;
                // One unit of padding makes each leading dimension differ from the tight size, so
                // code that ignored it would read the wrong elements.
                const size_t lda = (colMajor ? aRows : aCols) + 1;
                const size_t ldb = (colMajor ? bRows : bCols) + 1;
                const size_t ldc = (colMajor ? m : n) + 1;
                // A column-major matrix takes columns * ld elements and a row-major one rows * ld,
                // padding included.
                const std::vector<float> A = randomVector((colMajor ? aCols : aRows) * lda, rng);
                const std::vector<float> B = randomVector((colMajor ? bCols : bRows) * ldb, rng);
                std::vector<float> C = randomVector((colMajor ? n : m) * ldc, rng);
                // Kept because C is both input and output, and the check below needs its former
                // values.
                const std::vector<float> C0 = C;
                ops->sgemm(colMajor ? Ops::ColMajor : Ops::RowMajor, ta ? Ops::Trans : Ops::NoTrans,
                           tb ? Ops::Trans : Ops::NoTrans, m, n, k, 1.0f, A.data(), lda, B.data(), ldb, -1.0f,
                           C.data(), ldc);
                for (size_t i = 0; i < m; ++i) {
                    for (size_t j = 0; j < n; ++j) {
                        double sum = 0;
                        for (size_t p = 0; p < k; ++p) {
                            sum += element(A, lda, colMajor, ta, i, p) * element(B, ldb, colMajor, tb, p, j);
                        }
                        // C has no transpose flag, so the layout alone gives the position. Padding
                        // elements are not compared.
                        const size_t at = colMajor ? j * ldc + i : i * ldc + j;
                        // With alpha = 1 and beta = -1 the expected element is the dot product
                        // minus the old value of C.
                        EXPECT_NEAR(C[at], sum - C0[at], 1e-4) << colMajor << ta << tb;
                    }
                }
            }
        }
    }
}

TEST(OpenBlasMatrixOps, ArgumentRulesAreCheckedBeforeTheLibrary) {
    auto ops = createBlasMatrixOps();
    // The 7s in c mark the output buffer, so a write by a refused call would show in the final
    // comparison.
    std::vector<float> a(64, 1.0f), b(64, 1.0f), c(64, 7.0f);
    const float* A = a.data();
    const float* B = b.data();
    float* C = c.data();
    // 2^31 is one more than the largest 32-bit signed int. The cases pass it as the leading
    // dimension too, so that check succeeds and the range check is the one that answers.
    const size_t huge = size_t{1} << 31;
    // Each case breaks a single rule and keeps the other arguments valid, so the expected message
    // can only come from that rule. For example, the transB case has k = 4 and ldb = 3, while lda
    // = 4 and ldc = 3 are both sufficient.
    const std::vector<ErrorCase> cases = {
        {"sgemv null A", [&] { ops->sgemv(Ops::RowMajor, Ops::NoTrans, 2, 2, 1, nullptr, 2, B, 0, C); },
         "OpenBlasMatrixOps::sgemv: nullptr passed as argument"},
        {"sgemv null y", [&] { ops->sgemv(Ops::RowMajor, Ops::NoTrans, 2, 2, 1, A, 2, B, 0, nullptr); },
         "OpenBlasMatrixOps::sgemv: nullptr passed as argument"},
        {"sgemv col-major lda < m", [&] { ops->sgemv(Ops::ColMajor, Ops::NoTrans, 3, 2, 1, A, 2, B, 0, C); },
         "OpenBlasMatrixOps::sgemv: lda < std::max(1, m)"},
        {"sgemv row-major lda < n", [&] { ops->sgemv(Ops::RowMajor, Ops::NoTrans, 2, 3, 1, A, 2, B, 0, C); },
         "OpenBlasMatrixOps::sgemv: lda < std::max(1, n)"},
        {"sgemv row-major lda 0 for n 0", [&] { ops->sgemv(Ops::RowMajor, Ops::NoTrans, 2, 0, 1, A, 0, B, 0, C); },
         "OpenBlasMatrixOps::sgemv: lda < std::max(1, n)"},
        {"sgemv m >= 2^31", [&] { ops->sgemv(Ops::ColMajor, Ops::NoTrans, huge, 1, 1, A, huge, B, 0, C); },
         "OpenBlasMatrixOps::sgemv: dimension exceeds the BLAS integer range"},
        {"sgemm null C",
         [&] { ops->sgemm(Ops::RowMajor, Ops::NoTrans, Ops::NoTrans, 2, 2, 2, 1, A, 2, B, 2, 0, nullptr, 2); },
         "OpenBlasMatrixOps::sgemm: nullptr passed as argument"},
        {"sgemm k 0, lda 0",
         [&] { ops->sgemm(Ops::RowMajor, Ops::NoTrans, Ops::NoTrans, 2, 3, 0, 1, A, 0, B, 3, 0, C, 3); },
         "OpenBlasMatrixOps::sgemm: lda < std::max(1, k)"},
        {"sgemm transA row-major lda < m",
         [&] { ops->sgemm(Ops::RowMajor, Ops::Trans, Ops::NoTrans, 4, 2, 2, 1, A, 3, B, 2, 0, C, 2); },
         "OpenBlasMatrixOps::sgemm: lda < std::max(1, m)"},
        {"sgemm col-major lda < m",
         [&] { ops->sgemm(Ops::ColMajor, Ops::NoTrans, Ops::NoTrans, 4, 2, 2, 1, A, 3, B, 2, 0, C, 4); },
         "OpenBlasMatrixOps::sgemm: lda < std::max(1, m)"},
        {"sgemm ldb < n",
         [&] { ops->sgemm(Ops::RowMajor, Ops::NoTrans, Ops::NoTrans, 2, 3, 2, 1, A, 2, B, 2, 0, C, 3); },
         "OpenBlasMatrixOps::sgemm: ldb < std::max(1, n)"},
        {"sgemm transB ldb < k",
         [&] { ops->sgemm(Ops::RowMajor, Ops::NoTrans, Ops::Trans, 2, 3, 4, 1, A, 4, B, 3, 0, C, 3); },
         "OpenBlasMatrixOps::sgemm: ldb < std::max(1, k)"},
        {"sgemm row-major ldc < n",
         [&] { ops->sgemm(Ops::RowMajor, Ops::NoTrans, Ops::NoTrans, 2, 3, 2, 1, A, 2, B, 3, 0, C, 2); },
         "OpenBlasMatrixOps::sgemm: ldc < std::max(1, n)"},
        {"sgemm col-major ldc < m",
         [&] { ops->sgemm(Ops::ColMajor, Ops::NoTrans, Ops::NoTrans, 3, 2, 2, 1, A, 3, B, 2, 0, C, 2); },
         "OpenBlasMatrixOps::sgemm: ldc < std::max(1, m)"},
        {"sgemm k >= 2^31",
         [&] { ops->sgemm(Ops::RowMajor, Ops::NoTrans, Ops::NoTrans, 1, 1, huge, 1, A, huge, B, 1, 0, C, 1); },
         "OpenBlasMatrixOps::sgemm: dimension exceeds the BLAS integer range"},
    };
    // Inside the loop c is the error case and hides the vector of the same name; the check after
    // the loop refers to the vector again.
    for (const ErrorCase& c : cases) {
        EXPECT_EQ(invalidParameterMessage(c.call), c.expected) << c.name;
    }
    EXPECT_EQ(c, std::vector<float>(64, 7.0f));  // nothing written by a refused call
}

TEST(NonOptimizedVectorOps, ArithmeticAndAliasing) {
    auto ops = createBlasVectorOps();
    // The last pair is 0 and 0, which is harmless in the first three operations and gives the 0 /
    // 0 case in the division.
    std::vector<float> a{1, -2, 3, 0}, b{2, 4, -1, 0}, out(4);
    ops->blasVsAdd(4, a.data(), b.data(), out.data());
    EXPECT_EQ(out, (std::vector<float>{3, 2, 2, 0}));
    ops->blasVsSub(4, a.data(), b.data(), out.data());
    EXPECT_EQ(out, (std::vector<float>{-1, -6, 4, 0}));
    ops->blasVsMul(4, a.data(), b.data(), out.data());
    EXPECT_EQ(out, (std::vector<float>{2, -8, -3, 0}));
    ops->blasVsDiv(4, a.data(), b.data(), out.data());
    // The quotients are checked one by one, because comparing whole vectors would fail on the
    // not-a-number element.
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_TRUE(std::isnan(out[3]));  // 0 / 0: IEEE, no error
    // Input and output are the same array here, which checks that each element is read before it
    // is overwritten. This must stay last, as it destroys the inputs.
    ops->blasVsSqr(a.data(), 4, a.data());  // in place
    EXPECT_EQ(a, (std::vector<float>{1, 4, 9, 0}));
}

TEST(NonOptimizedVectorOps, DotProductStridesAndRefusals) {
    auto ops = createBlasVectorOps();
    const std::vector<float> x{1, 2, 3, 4, 5, 6};
    // Starts at a value none of the calls should produce, so a result that was not written would
    // be noticed.
    double result = -1;
    ops->blasSdot(3, x.data(), 2, x.data() + 1, 2, &result);  // 1*2 + 3*4 + 5*6
    EXPECT_EQ(result, 44.0);
    // The pointer is placed on the last element, since a negative stride walks backwards from
    // where the pointer stands.
    ops->blasSdot(3, x.data() + 5, -1, x.data(), 1, &result);  // 6*1 + 5*2 + 4*3
    EXPECT_EQ(result, 28.0);
    // An empty product must store 0, not leave the 28 from the previous call.
    ops->blasSdot(0, x.data(), 1, x.data(), 1, &result);
    EXPECT_EQ(result, 0.0);
    // A zero stride is reported with the null-pointer text, although no pointer is null here.
    EXPECT_EQ(invalidParameterMessage([&] { ops->blasSdot(2, x.data(), 0, x.data(), 1, &result); }),
              "MklVectorOps::blasSdot: nullptr passed as argument");
    EXPECT_EQ(invalidParameterMessage([&] { ops->blasSdot(2, x.data(), 1, x.data(), 1, nullptr); }),
              "MklVectorOps::blasSdot: nullptr passed as argument");
}

TEST(NonOptimizedVectorOps, NullPointersAreRefusedEvenForZeroLength) {
    auto ops = createBlasVectorOps();
    // One float is enough as a buffer, because with n = 0 no element is accessed.
    float v = 1.0f;
    // The null pointer sits in a different position from case to case, covering inputs as well as
    // outputs.
    const std::vector<ErrorCase> cases = {
        {"sqr", [&] { ops->blasVsSqr(&v, 0, nullptr); }, "MklVectorOps::blasVsSqr: nullptr passed as argument"},
        {"add", [&] { ops->blasVsAdd(0, &v, nullptr, &v); }, "MklVectorOps::blasVsAdd: nullptr passed as argument"},
        {"sub", [&] { ops->blasVsSub(0, nullptr, &v, &v); }, "MklVectorOps::blasVsSub: nullptr passed as argument"},
        {"mul", [&] { ops->blasVsMul(0, &v, &v, nullptr); }, "MklVectorOps::blasVsMul: nullptr passed as argument"},
        {"div", [&] { ops->blasVsDiv(0, &v, nullptr, &v); }, "MklVectorOps::blasVsDiv: nullptr passed as argument"},
    };
    for (const ErrorCase& c : cases) {
        EXPECT_EQ(invalidParameterMessage(c.call), c.expected) << c.name;
    }
    ops->blasVsAdd(0, &v, &v, &v);  // n = 0 with valid pointers: nothing written
    EXPECT_EQ(v, 1.0f);
}

TEST(NonOptimizedVectorExtOps, TorchRemainder) {
    NonOptimizedVectorExtOps ops;
    // The four sign combinations show that a nonzero result follows the divisor's sign: -5 and 3
    // give 1, while 5 and -3 give -1. A truncating remainder would give -2 and 2 for those.
    EXPECT_EQ(ops.torchRemainder(5, 3), 2.0f);
    EXPECT_EQ(ops.torchRemainder(-5, 3), 1.0f);
    EXPECT_EQ(ops.torchRemainder(5, -3), -1.0f);
    EXPECT_EQ(ops.torchRemainder(-5, -3), -2.0f);
    // The quotient 2.75 floors to 2, leaving 5.5 - 4 = 1.5; the operands need not be whole
    // numbers.
    EXPECT_EQ(ops.torchRemainder(5.5f, 2), 1.5f);
    // A not-a-number divisor is not equal to zero, so it passes the guard and spreads into the
    // result without an exception.
    EXPECT_TRUE(std::isnan(ops.torchRemainder(1, kNaN)));
    // Both zeros must be refused; the negative one is caught because it compares equal to 0.0f.
    EXPECT_EQ(invalidParameterMessage([&] { ops.torchRemainder(1, -0.0f); }),
              "NonOptimizedVectorExtOps::torchRemainder: b == 0");
    EXPECT_EQ(invalidParameterMessage([&] { ops.torchRemainder(1, 0.0f); }),
              "NonOptimizedVectorExtOps::torchRemainder: b == 0");
}

TEST(NonOptimizedVectorExtOps, ElementFormulas) {
    NonOptimizedVectorExtOps ops;
    // One value for each way through the comparison with zero: negative zero and not-a-number pass
    // through, -1 is replaced and 2 is kept.
    const std::vector<float> x{-0.0f, kNaN, -1.0f, 2.0f};
    std::vector<float> out(4);
    ops.affectVectorByRelu(x.data(), 4, out.data());
    // The sign bit needs its own check, since negative and positive zero compare equal in the next
    // line.
    EXPECT_TRUE(std::signbit(out[0]));
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_TRUE(std::isnan(out[1]));
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(out[3], 2.0f);

    const float a = -1.0f, b = 2.0f;
    float r = 0;
    // The negative a contributes nothing, so the result is b alone.
    ops.affectVecAByReluAddVecB(&a, 1, &b, &r);
    EXPECT_EQ(r, 2.0f);

    // The extremes reach the limits of the double exponential: for x = 400 tanh needs e^800, which
    // overflows and takes the branch that returns 1, and for x = -400 e^-800 becomes 0 and the
    // quotient is -1.
    const std::vector<float> s{0.0f, 1.0f, -30.0f, 400.0f, -400.0f};
    std::vector<float> sig(5), th(5);
    ops.affectVectorBySigmoid(s.data(), 5, sig.data());
    ops.affectVectorByTanh(s.data(), 5, th.data());
    for (size_t i = 0; i < s.size(); ++i) {
        const double v = s[i];
        // Exact equality is possible because the test evaluates the same double formula and rounds
        // it to float once, as the implementation does.
        EXPECT_EQ(sig[i], static_cast<float>(1.0 / (std::exp(-v) + 1.0)));
        // Here std::tanh is an independent formula and th holds floats, so the tolerance allows
        // for rounding near 1.
        EXPECT_NEAR(th[i], std::tanh(v), 1e-7) << v;  // large inputs saturate instead of giving NaN
    }

    // The coefficients select p, select q, and mix the two.
    const std::vector<float> c{1.0f, 0.0f, 0.25f}, p{1, 2, 3}, q{5, 6, 7};
    std::vector<float> blend(3);
    ops.vectorSymmetricSumWithCoefficient(p.data(), 3, c.data(), q.data(), blend.data());
    // The third element is 0.75 + 5.25 = 6. Coefficients of 1 and 0 must return 1 from p and 6
    // from q.
    EXPECT_EQ(blend, (std::vector<float>{1, 6, 0.25f * 3 + 0.75f * 7}));
    ops.vectorSymmetricSumWithCoefficient(p.data(), 3, 0.25f, q.data(), blend.data());
    // 0.25 * 1 + 0.75 * 5 = 4, from the overload that takes one coefficient for all elements.
    EXPECT_EQ(blend[0], 0.25f * 1 + 0.75f * 5);
    ops.vectorMulBySymmetricCoefficient(p.data(), 3, c.data(), blend.data());
    // The weights are the complements 0, 1 and 0.75, so {1, 2, 3} becomes {0, 2, 2.25}.
    EXPECT_EQ(blend, (std::vector<float>{0, 2, 2.25f}));
    ops.vectorMulBySymmetricCoefficient(p.data(), 3, 0.5f, blend.data());
    EXPECT_EQ(blend, (std::vector<float>{0.5f, 1, 1.5f}));

    // -32768 is the lowest 16-bit value; it has no positive counterpart in short, so it is a
    // useful check of the conversion to float.
    const short pcm[] = {-32768, 2};
    const float gains[] = {0.5f, 3.0f};
    float scaled[2];
    ops.vectorMulVector(pcm, 2, gains, scaled);
    EXPECT_EQ(scaled[0], -16384.0f);
    EXPECT_EQ(scaled[1], 6.0f);

    std::vector<float> y(4);
    ops.vectorPlusScalar(p.data(), 3, 1.5f, y.data());
    EXPECT_EQ(y[2], 4.5f);
    ops.vectorMulScalar(p.data(), 3, -2.0f, y.data());
    EXPECT_EQ(y[1], -4.0f);
    ops.vectorExponent(p.data(), 1, y.data());
    EXPECT_EQ(y[0], std::exp(1.0f));
}

TEST(NonOptimizedVectorExtOps, ComplexOperations) {
    using C = std::complex<float>;
    NonOptimizedVectorExtOps ops;
    const std::vector<C> a{{1, 2}, {-3, 0.5f}}, b{{0.5f, -1}, {2, 2}};
    std::vector<C> out(2);
    ops.vectorMulVector(a.data(), 2, b.data(), out.data());
    // The real part is 0.5 + 2 = 2.5, because the product of the imaginary parts, -2, is
    // subtracted; the imaginary part is -1 + 1 = 0.
    EXPECT_EQ(out[0], C(1 * 0.5f + 2 * 1, 1 * -1.0f + 2 * 0.5f));
    // The real part is -6 - 1 = -7 and the imaginary part is -6 + 1 = -5.
    EXPECT_EQ(out[1], C(-3 * 2 - 0.5f * 2, -3 * 2 + 0.5f * 2));
    // The C rules recover an infinity where the plain formula gives NaN parts.
    const C inf(kInf, kInf), one(1, 0);
    ops.vectorMulVector(&inf, 1, &one, out.data());
    // A complex value counts as infinite when at least one part is, so the test accepts an
    // infinity in either part.
    EXPECT_TRUE(std::isinf(out[0].real()) || std::isinf(out[0].imag()));

    const float scale[] = {2.0f, -1.0f};
    ops.vectorMulVector(a.data(), 2, scale, out.data());
    // The factor -1 flips both parts of (-3, 0.5); a version that scaled only the real part would
    // fail here.
    EXPECT_EQ(out[1], C(3, -0.5f));
    ops.vectorPlusVector(a.data(), 2, b.data(), out.data());
    EXPECT_EQ(out[0], C(1.5f, 1));

    std::vector<float> angles(2);
    ops.vectorAngle(a.data(), 2, angles.data());
    EXPECT_EQ(angles[0], std::atan2(2.0f, 1.0f));
    ops.vectorExponent(a.data(), 1, out.data());
    // The input 1 + 2i has magnitude e^1 and angle 2. The expected value uses the same float
    // functions, which allows an exact comparison.
    EXPECT_EQ(out[0], C(std::exp(1.0f) * std::cos(2.0f), std::exp(1.0f) * std::sin(2.0f)));
}

TEST(NonOptimizedVectorExtOps, MeanAndRefusals) {
    NonOptimizedVectorExtOps ops;
    // In float, 1e8 + 1 stays 1e8, so only the last 1 would survive and the mean would be 0.25. In
    // double the sum is 2 and the mean 0.5.
    const std::vector<float> x{1e8f, 1.0f, -1e8f, 1.0f};
    EXPECT_EQ(ops.vectorMean(x.data(), 4), 0.5f);  // double accumulation keeps the ones
    float v = 0;
    // The typed null names the complex element type, so the refusal comes from the complex version
    // of the method under test.
    const std::complex<float>* nullComplex = nullptr;
    std::complex<float> cv;
    // All lengths are 0, so one element per buffer is enough and the refusals cannot depend on
    // data. The case of a null pointer with size 0 breaks both rules of vectorMean and fixes their
    // order: the null pointer is reported first.
    const std::vector<ErrorCase> cases = {
        {"mean size 0", [&] { ops.vectorMean(&v, 0); }, "NonOptimizedVectorExtOps::vectorMean: size 0 passed as argument"},
        {"mean null first", [&] { ops.vectorMean(nullptr, 0); },
         "NonOptimizedVectorExtOps::vectorMean: nullptr passed as argument"},
        {"exp", [&] { ops.vectorExponent(&v, 0, nullptr); },
         "NonOptimizedVectorExtOps::vectorExponent: nullptr passed as argument"},
        {"complex exp", [&] { ops.vectorExponent(nullComplex, 0, &cv); },
         "NonOptimizedVectorExtOps::vectorExponent: (complex) nullptr passed as argument"},
        {"angle", [&] { ops.vectorAngle(&cv, 0, nullptr); },
         "NonOptimizedVectorExtOps::vectorAngle: nullptr passed as argument"},
        {"plus scalar", [&] { ops.vectorPlusScalar(nullptr, 0, 1, &v); },
         "NonOptimizedVectorExtOps::vectorPlusalpha: nullptr passed as argument"},
        {"mul scalar", [&] { ops.vectorMulScalar(&v, 0, 1, nullptr); },
         "NonOptimizedVectorExtOps::vectorMulScalar: nullptr passed as argument"},
        {"complex plus", [&] { ops.vectorPlusVector(&cv, 0, nullComplex, &cv); },
         "NonOptimizedVectorExtOps::vectorPlusVector: nullptr passed as argument"},
        {"short mul", [&] { ops.vectorMulVector(static_cast<const short*>(nullptr), 0, &v, &v); },
         "NonOptimizedVectorExtOps::vectorMulVector: nullptr passed as argument"},
        {"sym sum", [&] { ops.vectorSymmetricSumWithCoefficient(&v, 0, 0.5f, nullptr, &v); },
         "NonOptimizedVectorExtOps::vectorSymmetricSumWithCoefficient: nullptr passed as argument"},
        {"sym mul", [&] { ops.vectorMulBySymmetricCoefficient(&v, 0, nullptr, &v); },
         "NonOptimizedVectorExtOps::vectorMulBySymmetricCoefficient: nullptr passed as argument"},
        {"relu", [&] { ops.affectVectorByRelu(&v, 0, nullptr); },
         "NonOptimizedVectorExtOps::affectVectorByRelu: nullptr passed as argument"},
        {"relu add", [&] { ops.affectVecAByReluAddVecB(&v, 0, nullptr, &v); },
         "NonOptimizedVectorExtOps::affectVecAByReluAddVecB: nullptr passed as argument"},
        {"sigmoid", [&] { ops.affectVectorBySigmoid(nullptr, 0, &v); },
         "NonOptimizedVectorExtOps::affectVectorBySigmoid: nullptr passed as argument"},
        {"tanh", [&] { ops.affectVectorByTanh(&v, 0, nullptr); },
         "NonOptimizedVectorExtOps::affectVectorByTanh: nullptr passed as argument"},
    };
    for (const ErrorCase& c : cases) {
        EXPECT_EQ(invalidParameterMessage(c.call), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace NOLVO::BLAS
