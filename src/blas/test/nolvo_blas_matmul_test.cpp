/*
 * Checks the matrix product and the tensor operations of NolvoBlas. For matMul the facade is built
 * around a matrix operations object that notes each product requested and then forwards it to a
 * real implementation, so a test can look at both the numbers and the route taken. The numbers are
 * compared with a plain triple loop or with small results worked by hand. The tensor tests use the
 * default facade and compare exact values. Refusals are listed as named calls, each with the full
 * message expected from it.
 */
#include <gtest/gtest.h>

#include "nolvo/blas/blas_ops_factory.h"
#include "nolvo/blas/nolvo_blas.h"
#include "test_support.h"

namespace NOLVO::BLAS {
namespace {

using test::ErrorCase;
using test::invalidParameterMessage;
using test::randomVector;

// Records which product the facade chose, then lets OpenBLAS compute it.
class RecordingMatrixOps : public IBlasMatrixOps {
public:
    // For sgemv, m and n are the stored matrix's rows and columns before any transposition. For
    // sgemm they are those of the result. transA holds the sgemv matrix's own flag, which may
    // belong to the facade's B.
    struct Call {
        std::string kind;
        MatrixTranspose transA;
        size_t m, n;
    };
    void sgemv(MatrixLayout layout, MatrixTranspose trans, size_t m, size_t n, float alpha, const float* A,
               size_t lda, const float* x, float beta, float* y) override {
        // The call is noted before it is forwarded, so an empty list proves that the facade
        // stopped before asking for any product.
        calls.push_back({"sgemv", trans, m, n});
        real_->sgemv(layout, trans, m, n, alpha, A, lda, x, beta, y);
    }
    void sgemm(MatrixLayout layout, MatrixTranspose transA, MatrixTranspose transB, size_t m, size_t n, size_t k,
               float alpha, const float* A, size_t lda, const float* B, size_t ldb, float beta, float* C,
               size_t ldc) override {
        calls.push_back({"sgemm", transA, m, n});
        real_->sgemm(layout, transA, transB, m, n, k, alpha, A, lda, B, ldb, beta, C, ldc);
    }
    std::vector<Call> calls;

private:
    std::shared_ptr<IBlasMatrixOps> real_ = createBlasMatrixOps();
};

class MatMulTest : public ::testing::Test {
protected:
    // The test and the facade share this object, which is how a test can read the calls
    // afterwards. The fixture is built anew for each test, so the list starts empty.
    std::shared_ptr<RecordingMatrixOps> recorder_ = std::make_shared<RecordingMatrixOps>();
    std::shared_ptr<NolvoBlas> blas_ =
        NolvoBlas::create(recorder_, createBlasVectorOps(), std::make_shared<NonOptimizedVectorExtOps>());
};

// out = op(A) op(B) + bias, all row-major, by plain loops in double.
std::vector<float> reference(const std::vector<float>& A, size_t rowsA, size_t colsA, bool ta,
                             const std::vector<float>& B, size_t rowsB, size_t colsB, bool tb,
                             const std::vector<float>* bias) {
    // These are the sizes after transposition. A stored as 3 x 2 with ta set gives m = 2 and k =
    // 3.
    const size_t m = ta ? colsA : rowsA, k = ta ? rowsA : colsA, n = tb ? rowsB : colsB;
    std::vector<float> out(m * n);
    for (size_t i = 0; i < m; ++i) {
        for (size_t j = 0; j < n; ++j) {
            // Bias and products are summed in double and rounded to float once at the end, which
            // keeps the reference's own rounding far below the test's tolerance.
            double sum = bias ? (*bias)[i * n + j] : 0.0;
            for (size_t p = 0; p < k; ++p) {
                // A transposed operand is read with its indices swapped but still with its stored
                // row length. For A stored as 3 x 2, element (1, 2) of the transpose is A[2 * 2 +
                // 1], the sixth value.
                const float a = ta ? A[p * colsA + i] : A[i * colsA + p];
                const float b = tb ? B[j * colsB + p] : B[p * colsB + j];
                sum += static_cast<double>(a) * b;
            }
            out[i * n + j] = static_cast<float>(sum);
        }
    }
    return out;
}

TEST_F(MatMulTest, MatchesPlainLoopForEveryShapeClassAndTranspose) {
    // The fixed seed gives the same matrices on every run with the same library, so a failing case
    // can be repeated.
    std::mt19937 rng(4);
    // (m, k, n): row result, column result, scalar result, full product.
    const std::vector<std::array<size_t, 3>> shapes = {{1, 3, 2}, {2, 3, 1}, {1, 3, 1}, {2, 3, 2}, {9, 17, 5}};
    for (const auto& [m, k, n] : shapes) {
        for (bool ta : {false, true}) {
            for (bool tb : {false, true}) {
                for (bool withBias : {false, true}) {
                    // The stored shape is swapped whenever the flag is set, so op(A) is m x k and
                    // op(B) is k x n in every round. For (2, 3, 1) with ta set, A is stored as 3 x
                    // 2.
                    const size_t rowsA = ta ? k : m, colsA = ta ? m : k;
                    const size_t rowsB = tb ? n : k, colsB = tb ? k : n;
                    const auto A = randomVector(rowsA * colsA, rng);
                    const auto B = randomVector(rowsB * colsB, rng);
                    const auto bias = randomVector(m * n, rng);
                    // Random starting contents would show up in the result if a product without a
                    // bias added to the old output instead of replacing it.
                    std::vector<float> out = randomVector(m * n, rng);  // ignored without a bias
                    blas_->matMul(A.data(), rowsA, colsA, ta, B.data(), rowsB, colsB, tb,
                                  withBias ? bias.data() : nullptr, m, n, out.data(), m, n);
                    const auto expected = reference(A, rowsA, colsA, ta, B, rowsB, colsB, tb, withBias ? &bias : nullptr);
                    for (size_t i = 0; i < out.size(); ++i) {
                        // The streamed digits name the failing case: 231100 is m = 2, k = 3, n = 1
                        // with A transposed, B not, and no bias.
                        EXPECT_NEAR(out[i], expected[i], 1e-5) << m << k << n << ta << tb << withBias;
                    }
                }
            }
        }
    }
}

TEST_F(MatMulTest, ChoosesTheProductByResultShape) {
    // The same buffers serve all five calls. Six elements cover the largest operand, 2 x 3 or 3 x
    // 2, and four cover the largest result, 2 x 2.
    std::vector<float> a(6, 1.0f), b(6, 1.0f), out(4);
    // A null bias goes with dimensions 0 x 0, and the facade accepts that as no bias at all.
    blas_->matMul(a.data(), 1, 3, false, b.data(), 3, 2, false, nullptr, 0, 0, out.data(), 1, 2);
    blas_->matMul(a.data(), 2, 3, false, b.data(), 3, 1, false, nullptr, 0, 0, out.data(), 2, 1);
    blas_->matMul(a.data(), 1, 3, false, b.data(), 3, 1, false, nullptr, 0, 0, out.data(), 1, 1);
    blas_->matMul(a.data(), 2, 3, false, b.data(), 3, 2, false, nullptr, 0, 0, out.data(), 2, 2);
    blas_->matMul(a.data(), 3, 2, true, b.data(), 3, 1, false, nullptr, 0, 0, out.data(), 2, 1);
    // This has to be an ASSERT, since the lines below index the list and would run past its end if
    // a call were missing.
    ASSERT_EQ(recorder_->calls.size(), 5u);
    EXPECT_EQ(recorder_->calls[0].kind, "sgemv");  // B transposed: y = B^T a
    EXPECT_EQ(recorder_->calls[0].transA, IBlasMatrixOps::Trans);
    // m is 3 because B is stored as 3 x 2; the result itself has two elements.
    EXPECT_EQ(recorder_->calls[0].m, 3u);
    EXPECT_EQ(recorder_->calls[1].kind, "sgemv");  // on A
    EXPECT_EQ(recorder_->calls[1].transA, IBlasMatrixOps::NoTrans);
    EXPECT_EQ(recorder_->calls[2].kind, "sgemv");  // 1 x 1 takes the row form
    // The value 3 tells the two possible routes apart: B is stored as 3 x 1, while a product on A,
    // stored as 1 x 3, would have recorded m = 1.
    EXPECT_EQ(recorder_->calls[2].m, 3u);
    EXPECT_EQ(recorder_->calls[3].kind, "sgemm");
    EXPECT_EQ(recorder_->calls[4].kind, "sgemv");
    // A is stored as 3 x 2 and used transposed, so the column result comes from sgemv on A with
    // the flag passed through.
    EXPECT_EQ(recorder_->calls[4].transA, IBlasMatrixOps::Trans);
}

TEST_F(MatMulTest, BiasThatIsTheOutputIsKept) {
    const std::vector<float> a{1, 2, 3}, b{1, 1, 1, 1, 1, 1};  // 1x3 by 3x2
    std::vector<float> out{10, 20};
    // The same pointer is given as bias and as output, so the old values must be taken in before
    // they are overwritten. Each column of the product is 1 + 2 + 3 = 6, which turns 10 and 20
    // into 16 and 26.
    blas_->matMul(a.data(), 1, 3, false, b.data(), 3, 2, false, out.data(), 1, 2, out.data(), 1, 2);
    EXPECT_EQ(out, (std::vector<float>{16, 26}));
}

TEST_F(MatMulTest, Refusals) {
    // The output starts at 9 so that any write by a refused call can be seen at the end.
    std::vector<float> a(6, 1.0f), b(6, 1.0f), out(6, 9.0f), bias(6, 0.0f);
    // One more than the largest 32-bit signed integer, 2147483647. The buffers hold six elements,
    // so the case using it relies on the refusal coming before any data is read.
    const size_t huge = size_t{1} << 31;
    NolvoBlas& f = *blas_;
    // Shapes and pointers are otherwise consistent in each case, so the message points to one
    // rule. In the transposed case, for example, A stored as 3 x 2 times B of 3 x 2 gives 2 x 2,
    // and the 3 x 2 output is refused.
    const std::vector<ErrorCase> cases = {
        {"empty A", [&] { f.matMul(a.data(), 0, 3, false, b.data(), 3, 2, false, nullptr, 0, 0, out.data(), 0, 2); },
         "NolvoBlas::matMul: matrices should not be empty."},
        {"empty B", [&] { f.matMul(a.data(), 1, 3, false, b.data(), 3, 0, false, nullptr, 0, 0, out.data(), 1, 0); },
         "NolvoBlas::matMul: matrices should not be empty."},
        {"null A", [&] { f.matMul(nullptr, 1, 3, false, b.data(), 3, 2, false, nullptr, 0, 0, out.data(), 1, 2); },
         "NolvoBlas::matMul: matrices' should be specified."},
        {"null out", [&] { f.matMul(a.data(), 1, 3, false, b.data(), 3, 2, false, nullptr, 0, 0, nullptr, 1, 2); },
         "NolvoBlas::matMul: matrices' should be specified."},
        {"inner", [&] { f.matMul(a.data(), 2, 3, false, b.data(), 2, 3, false, nullptr, 0, 0, out.data(), 2, 3); },
         "NolvoBlas::matMul: incorrect matrices' dimensions."},
        {"transA out rows", [&] { f.matMul(a.data(), 3, 2, true, b.data(), 3, 2, false, nullptr, 0, 0, out.data(), 3, 2); },
         "NolvoBlas::matMul: incorrect output matrix's dimensions."},
        {"bias 2x1 for 1x2", [&] { f.matMul(a.data(), 1, 3, false, b.data(), 3, 2, false, bias.data(), 2, 1, out.data(), 1, 2); },
         "NolvoBlas::matMul: incorrect bias matrix's dimensions."},
        {"2^31 rows", [&] { f.matMul(a.data(), huge, 1, false, b.data(), 1, 1, false, bias.data(), huge, 1, out.data(), huge, 1); },
         "NolvoBlas::matMul: matrix dimension exceeds the BLAS integer range."},
    };
    for (const ErrorCase& c : cases) {
        EXPECT_EQ(invalidParameterMessage(c.call), c.expected) << c.name;
    }
    EXPECT_EQ(out, std::vector<float>(6, 9.0f));
    EXPECT_TRUE(recorder_->calls.empty());
}

TEST(NolvoBlasTensorOps, ElementWiseProductAndBroadcast) {
    auto blas = NolvoBlas::create();
    const Tensor m(std::vector<float>{1, 2, 3, 4, 5, 6}, {2, 3});
    const Tensor v(std::vector<float>{1, 10, 100}, {3});
    Tensor out;
    // The one-dimensional tensor multiplies every row: the second row 4, 5, 6 becomes 4, 50, 600.
    // The next call swaps the operands and must give the same shape and values.
    blas->tensorElemWiseMult(m, v, out);
    EXPECT_EQ(out.getShape(), (std::vector<size_t>{2, 3}));
    EXPECT_EQ(out.data(), (std::vector<float>{1, 20, 300, 4, 50, 600}));
    blas->tensorElemWiseMult(v, m, out);
    EXPECT_EQ(out.data(), (std::vector<float>{1, 20, 300, 4, 50, 600}));
    blas->tensorElemWiseMult(m, m, out);
    EXPECT_EQ(out.data(), (std::vector<float>{1, 4, 9, 16, 25, 36}));

    const Tensor four({4}, 1.0f);
    // This has six elements like m, but an equal element count is not enough: the shapes
    // themselves must match.
    const Tensor m32({3, 2}, 1.0f);
    EXPECT_EQ(invalidParameterMessage([&] { blas->tensorElemWiseMult(v, four, out); }),
              "NolvoBlas::tensorElemWiseMult: Wrong tensor's shape. Second input dimensions must be equal to row size "
              "of first input.");
    EXPECT_EQ(invalidParameterMessage([&] { blas->tensorElemWiseMult(four, m, out); }),
              "NolvoBlas::tensorElemWiseMult: Wrong tensor shape. First input dimensions must be equal to row size of "
              "second input.");
    EXPECT_EQ(invalidParameterMessage([&] { blas->tensorElemWiseMult(m, m32, out); }),
              "NolvoBlas::tensorElemWiseMult: Wrong tensors' shape. Tensors must be the same shape or one of shape "
              "must be one dimensional and equal to other shape's row size.");

    Tensor broken(m);
    // Shrinking the data directly leaves the shape at 2 x 3, which promises six elements where
    // four remain. The operation must notice this before it reads by shape.
    broken.data().resize(4);
    EXPECT_EQ(invalidParameterMessage([&] { blas->tensorElemWiseMult(broken, v, out); }),
              "NolvoBlas::tensorElemWiseMult: tensor data doesn't correspond to its shape.");
}

TEST(NolvoBlasTensorOps, RowOperationsScalingAndSum) {
    auto blas = NolvoBlas::create();
    const Tensor x(std::vector<float>{1, 2, 3, 4}, {2, 2});
    const Tensor w(std::vector<float>{10, 100}, {2});
    const Tensor b(std::vector<float>{1, 2}, {1, 2});  // any shape with C elements
    Tensor out;
    // w and b are applied to each row by column: 1 * 10 + 1 = 11 and 2 * 100 + 2 = 202, then 31
    // and 402.
    blas->tensorElemWise2dMult1dPlusB(x, w, b, out);
    EXPECT_EQ(out.data(), (std::vector<float>{11, 202, 31, 402}));
    blas->tensorElemWise2dDiv1d(x, w, out);
    // Exact comparison works because one correctly rounded division, such as 1 / 10, gives the
    // same float as the literal 0.1f.
    EXPECT_EQ(out.data(), (std::vector<float>{0.1f, 0.02f, 0.3f, 0.04f}));

    // Scaling works in place, so it is done on a copy and x keeps its values for the sum below,
    // where 1 + -2 = -1.
    Tensor t(x);
    blas->tensorMultScalar(t, -2.0f);
    EXPECT_EQ(t.data(), (std::vector<float>{-2, -4, -6, -8}));
    // tensorPlusTensor does not shape its output, so the tensor has to be given the right shape
    // beforehand.
    Tensor sum({2, 2});
    blas->tensorPlusTensor(x, t, sum);
    EXPECT_EQ(sum.data(), (std::vector<float>{-1, -2, -3, -4}));

    const Tensor three({3}, 1.0f);
    // Four elements, as many as x has, yet the output is refused because its shape is {4} and not
    // {2, 2}.
    Tensor wrongOut({4});
    const std::vector<ErrorCase> cases = {
        {"mult1d rank", [&] { blas->tensorElemWise2dMult1dPlusB(w, w, b, out); },
         "NolvoBlas::tensorElemWise2dMult1dPlusB: Wrong tensor shape."},
        {"mult1d sizes", [&] { blas->tensorElemWise2dMult1dPlusB(x, three, b, out); },
         "NolvoBlas::tensorElemWise2dMult1dPlusB: incorrect input dimensions."},
        {"div rank", [&] { blas->tensorElemWise2dDiv1d(x, x, out); },
         "NolvoBlas::tensorElemWise2dDiv1d: Wrong tensor divisions shape."},
        {"div short divisor", [&] { blas->tensorElemWise2dDiv1d(x, Tensor({1}, 1.0f), out); },
         "NolvoBlas::tensorElemWise2dDiv1d: incorrect input dimensions."},
        {"plus shapes", [&] { blas->tensorPlusTensor(x, t, wrongOut); },
         "NolvoBlas::tensorPlusTensor: incorrect input dimensions."},
    };
    for (const ErrorCase& c : cases) {
        EXPECT_EQ(invalidParameterMessage(c.call), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace NOLVO::BLAS
