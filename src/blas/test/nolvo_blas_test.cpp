/*
 * Checks the vector operations of NolvoBlas in two forms: one on raw pointers with explicit
 * lengths, the other on std::vector, which sizes its own output. Results are small enough to work
 * out by hand and are mostly compared exactly. Refusals run as tables of named calls, each matched
 * against its full message. Where it matters, the tests also check what a refused call leaves in
 * the output, since some operations resize it before testing sizes and others test first.
 */
#include "nolvo/blas/nolvo_blas.h"

#include <gtest/gtest.h>

#include <cmath>

#include "nolvo/blas/blas_ops_factory.h"
#include "test_support.h"

namespace NOLVO::BLAS {
namespace {

using test::ErrorCase;
using test::invalidParameterMessage;
using C = std::complex<float>;

// Each test gets its own facade, built with the default operation sets.
class NolvoBlasTest : public ::testing::Test {
protected:
    std::shared_ptr<NolvoBlas> blas_ = NolvoBlas::create();
};

TEST(NolvoBlasCreate, EmptyOperationSetGivesEmptyPointer) {
    auto matrix = createBlasMatrixOps();
    auto vector = createBlasVectorOps();
    auto ext = std::make_shared<NonOptimizedVectorExtOps>();
    EXPECT_NE(NolvoBlas::create(matrix, vector, ext), nullptr);
    // A missing operation set, in whichever position, is reported by an empty pointer and not by
    // an exception, so callers who pass their own sets must test the result.
    EXPECT_EQ(NolvoBlas::create(matrix, nullptr, ext), nullptr);
    EXPECT_EQ(NolvoBlas::create(nullptr, vector, ext), nullptr);
    EXPECT_EQ(NolvoBlas::create(matrix, vector, nullptr), nullptr);
    // Both temporaries are alive while they are compared, so unequal pointers prove that each call
    // builds a new object and not a shared one.
    EXPECT_NE(NolvoBlas::create(), NolvoBlas::create());
    EXPECT_NE(createBlasMatrixOps(), createBlasMatrixOps());
}

TEST_F(NolvoBlasTest, PointerFormRefusals) {
    // The value 9 marks the output as untouched; it is checked once after all the refusals have
    // run.
    std::vector<float> a(3, 1.0f), b(3, 2.0f), out(3, 9.0f);
    C ca[3], cb[3], cout[3];
    double result = 0;
    NolvoBlas& f = *blas_;
    // Size rules differ between operations. vectorSquare refuses an output shorter than its input,
    // while vectorExponent also refuses a longer one, here 4 for 3. A zero stride in the dot
    // product passes the facade's own test and is refused one layer below, which is why that
    // message names another class.
    const std::vector<ErrorCase> cases = {
        {"square null", [&] { f.vectorSquare(nullptr, 3, out.data(), 3); },
         "NolvoBlas::vectorSquare: nullptr passed as argument"},
        {"square short out", [&] { f.vectorSquare(a.data(), 3, out.data(), 2); },
         "NolvoBlas::vectorSquare: output vector size is less than input"},
        {"exp null", [&] { f.vectorExponent(a.data(), 3, nullptr, 3); },
         "NolvoBlas::vectorExponent: nullptr passed as argument"},
        {"exp sizes", [&] { f.vectorExponent(a.data(), 3, out.data(), 4); },
         "NolvoBlas::vectorExponent: output vector size is not equal to input"},
        {"scalar null", [&] { f.vectorMultScalar(nullptr, 3, 2, out.data(), 3); },
         "NolvoBlas::vectorMultScalar: nullptr passed as argument"},
        {"scalar sizes", [&] { f.vectorMultScalar(a.data(), 3, 2, out.data(), 2); },
         "NolvoBlas::vectorMultScalar: output vector size is not equal to input"},
        {"plus null", [&] { f.vectorPlusVector(a.data(), 3, nullptr, 3, out.data(), 3); },
         "NolvoBlas::vectorPlusVector: nullptr passed as argument"},
        {"plus sizes", [&] { f.vectorPlusVector(a.data(), 3, b.data(), 3, out.data(), 2); },
         "NolvoBlas::vectorPlusVector: sizes of input vectors are not equal"},
        {"complex plus null", [&] { f.vectorPlusVector(ca, 3, cb, 3, static_cast<C*>(nullptr), 3); },
         "NolvoBlas::vectorPlusVector: nullptr passed as argument"},
        {"complex plus sizes", [&] { f.vectorPlusVector(ca, 3, cb, 2, cout, 3); },
         "NolvoBlas::vectorPlusVector: sizes of input vectors are not equal"},
        {"minus null", [&] { f.vectorMinusVector(nullptr, 3, b.data(), 3, out.data(), 3); },
         "NolvoBlas::vectorMinusVector: nullptr passed as argument"},
        {"minus sizes", [&] { f.vectorMinusVector(a.data(), 2, b.data(), 3, out.data(), 3); },
         "NolvoBlas::vectorMinusVector: sizes of input vectors are not equal"},
        {"mult null", [&] { f.vectorMultVector(a.data(), 3, b.data(), 3, nullptr, 3); },
         "NolvoBlas::vectorMultVector: nullptr passed as argument"},
        {"mult sizes", [&] { f.vectorMultVector(a.data(), 3, b.data(), 2, out.data(), 3); },
         "NolvoBlas::vectorMultVector: sizes of input vectors are not equal"},
        {"div null", [&] { f.vectorDivVector(a.data(), 3, nullptr, 3, out.data(), 3); },
         "NolvoBlas::vectorDivVector: nullptr passed as argument"},
        {"div sizes", [&] { f.vectorDivVector(a.data(), 3, b.data(), 3, out.data(), 1); },
         "NolvoBlas::vectorDivVector: sizes of input vectors are not equal"},
        {"dot null", [&] { f.vectorDotProduct(3, a.data(), 1, b.data(), 1, nullptr); },
         "NolvoBlas::vectorDotProduct: nullptr passed as argument"},
        {"dot zero stride", [&] { f.vectorDotProduct(3, a.data(), 0, b.data(), 1, &result); },
         "MklVectorOps::blasSdot: nullptr passed as argument"},
        {"sym coef null", [&] { f.vectorMultiplyBySymmetricCoefficient(a.data(), 3, nullptr, 1, out.data(), 3); },
         "NolvoBlas::vectorMultiplyBySymmetricCoefficient: nullptr passed as argument"},
        {"sym coef nc 2 nx 3", [&] { f.vectorMultiplyBySymmetricCoefficient(a.data(), 3, b.data(), 2, out.data(), 3); },
         "NolvoBlas::vectorMultiplyBySymmetricCoefficient: incorrect vectors' size."},
        {"sym coef nout", [&] { f.vectorMultiplyBySymmetricCoefficient(a.data(), 3, b.data(), 1, out.data(), 2); },
         "NolvoBlas::vectorMultiplyBySymmetricCoefficient: incorrect vectors' size."},
    };
    for (const ErrorCase& c : cases) {
        EXPECT_EQ(invalidParameterMessage(c.call), c.expected) << c.name;
    }
    EXPECT_EQ(out, std::vector<float>(3, 9.0f));  // refused calls write nothing
}

TEST_F(NolvoBlasTest, PointerFormResults) {
    const std::vector<float> a{1, -2, 3}, b{2, 4, 0.5f};
    std::vector<float> out(3);
    // Two elements are squared into an output of three, which is allowed, and the last element
    // keeps the 0 it was built with.
    blas_->vectorSquare(a.data(), 2, out.data(), 3);
    EXPECT_EQ(out, (std::vector<float>{1, 4, 0}));
    blas_->vectorMinusVector(a.data(), 3, b.data(), 3, out.data(), 3);
    EXPECT_EQ(out, (std::vector<float>{-1, -6, 2.5f}));
    blas_->vectorDivVector(a.data(), 3, b.data(), 3, out.data(), 3);
    // The divisors are powers of two, so the quotients 1 / 2, -2 / 4 and 3 / 0.5 are exact and can
    // be compared for equality.
    EXPECT_EQ(out, (std::vector<float>{0.5f, -0.5f, 6}));
    const float c = 0.25f;
    // The input is multiplied by one minus the coefficient, not by the coefficient: 1 - 0.25 =
    // 0.75, so 1, -2, 3 become 0.75, -1.5, 2.25. A single coefficient serves all elements.
    blas_->vectorMultiplyBySymmetricCoefficient(a.data(), 3, &c, 1, out.data(), 3);
    EXPECT_EQ(out, (std::vector<float>{0.75f, -1.5f, 2.25f}));
    double dot = 0;
    blas_->vectorDotProduct(3, a.data(), 1, b.data(), 1, &dot);
    // The sum 2 - 8 + 1.5 = -4.5 has an exact binary value, so no tolerance is needed.
    EXPECT_EQ(dot, 2 - 8 + 1.5);
}

TEST_F(NolvoBlasTest, VectorFormsSizeTheirOutput) {
    // The output starts longer than any result below and full of old values, so a call that failed
    // to resize it would be caught.
    std::vector<float> out(7, 9.0f);
    blas_->vectorExponent(std::vector<float>{}, out);
    EXPECT_TRUE(out.empty());
    blas_->vectorMultScalar({1, 2}, 3.0f, out);
    EXPECT_EQ(out, (std::vector<float>{3, 6}));
    blas_->vectorPlusScalar({1, 2, 3}, 0.5f, out);
    EXPECT_EQ(out, (std::vector<float>{1.5f, 2.5f, 3.5f}));

    // In-place scaling: out is the input itself.
    std::vector<float> x{1, 2, 3};
    blas_->vectorMultScalar(x, 2.0f, x);
    EXPECT_EQ(x, (std::vector<float>{2, 4, 6}));
    // Here x is both inputs and the output. That holds because its length does not change and each
    // result depends on the element at its own index alone.
    blas_->vectorMultVector(x, x, x);
    EXPECT_EQ(x, (std::vector<float>{4, 16, 36}));

    std::vector<float> angles;
    blas_->vectorAngle({C(0, 1), C(-1, 0)}, angles);
    // The angle is atan2 of the imaginary part and the real part, in radians: a quarter turn for
    // (0, 1) and a half turn for (-1, 0).
    EXPECT_EQ(angles, (std::vector<float>{std::atan2(1.0f, 0.0f), std::atan2(0.0f, -1.0f)}));

    std::vector<C> complexOut;
    // Each complex value is scaled by the real factor at its index, both parts alike: (3, -4)
    // times 0.5 is (1.5, -2).
    blas_->vectorMultVector(std::vector<C>{C(1, 2), C(3, -4)}, {2.0f, 0.5f}, complexOut);
    EXPECT_EQ(complexOut, (std::vector<C>{C(2, 4), C(1.5f, -2)}));
    blas_->vectorPlusVector(std::vector<C>{C(1, 2)}, std::vector<C>{C(3, 4)}, complexOut);
    EXPECT_EQ(complexOut, (std::vector<C>{C(4, 6)}));

    std::vector<float> relu;
    // Negative values of the first vector are clamped to zero before the second is added: 0 + 2 =
    // 2 and 2 + 3 = 5. Clamping after the sum would give 1 for the first element.
    blas_->affectV1ByReluAddV2({-1, 2}, {2, 3}, relu);
    EXPECT_EQ(relu, (std::vector<float>{2, 5}));
    blas_->affectVectorByRelu({-1, 2}, relu);
    EXPECT_EQ(relu, (std::vector<float>{0, 2}));
    // Zero is the one input tested because its result is exact: 1 / (1 + 1) = 0.5.
    blas_->affectVectorBySigmoid({0}, relu);
    EXPECT_EQ(relu, std::vector<float>{0.5f});
    blas_->affectVectorByTanh({0, 1}, relu);
    // The expected value is computed in double and then rounded to float, and the result must
    // match it bit for bit.
    EXPECT_EQ(relu[1], static_cast<float>(std::tanh(1.0)));

    std::vector<float> scaled;
    // With one coefficient per element, each has its own factor: 2 * (1 - 0.5) = 1 and 4 * (1 -
    // 0.25) = 3.
    blas_->vectorMultiplyBySymmetricCoefficient({2, 4}, {0.5f, 0.25f}, scaled);
    EXPECT_EQ(scaled, (std::vector<float>{1, 3}));
}

TEST_F(NolvoBlasTest, SymmetricSumWithCoefficient) {
    std::vector<float> out;
    // Each result is c * x + (1 - c) * y, with the single coefficient used for both elements: 0.25
    // * 1 + 0.75 * 5 = 4 and 0.25 * 2 + 0.75 * 6 = 5.
    blas_->vectorSymmetricSumWithCoefficient({1, 2}, {0.25f}, {5, 6}, out);
    EXPECT_EQ(out, (std::vector<float>{4, 5}));
    // Coefficients of 1 and 0 pick one side outright: the first element comes from the first
    // vector, the second from the last.
    blas_->vectorSymmetricSumWithCoefficient({1, 2}, {1, 0}, {5, 6}, out);
    EXPECT_EQ(out, (std::vector<float>{1, 6}));
    // A length of five matches none of the inputs, so any resize by the two refused calls would
    // show.
    out.assign(5, 9.0f);
    EXPECT_EQ(invalidParameterMessage([&] { blas_->vectorSymmetricSumWithCoefficient({1, 2}, {1, 0, 1}, {5, 6}, out); }),
              "NolvoBlas::vectorSymmetricSumWithCoefficient: incorrect vectors' size.");
    EXPECT_EQ(invalidParameterMessage([&] { blas_->vectorSymmetricSumWithCoefficient({1, 2}, {1}, {5}, out); }),
              "NolvoBlas::vectorSymmetricSumWithCoefficient: incorrect vectors' size.");
    EXPECT_EQ(out.size(), 5u);  // tested before resizing
}

TEST_F(NolvoBlasTest, VectorFormRefusalsAndWhatTheyLeaveInOut) {
    std::vector<float> out(5, 9.0f);
    EXPECT_EQ(invalidParameterMessage([&] { blas_->vectorMinusVector({1, 2, 3}, {1, 2}, out); }),
              "NolvoBlas::vectorMinusVector: sizes of input vectors are not equal");
    EXPECT_EQ(out.size(), 3u);  // resized before the test
    // An empty first input ends the call early with an empty output and no exception, although the
    // second input has two elements. Callers cannot rely on a size mismatch being reported in that
    // case.
    blas_->vectorMinusVector({}, {1, 2}, out);
    EXPECT_TRUE(out.empty());

    std::vector<C> complexOut(4);
    // The relu-add pair shows two separate rules: lengths 1 and 2 break the size rule, while two
    // empty vectors agree in size and need the emptiness test. A remainder by -0 is refused like
    // one by 0, because the two compare equal.
    const std::vector<ErrorCase> cases = {
        {"mult", [&] { blas_->vectorMultVector({1, 2}, {1}, out); },
         "NolvoBlas::vectorMultVector: sizes of input vectors are not equal"},
        {"plus", [&] { blas_->vectorPlusVector({1}, {1, 2}, out); },
         "NolvoBlas::vectorPlusVector: sizes of input vectors are not equal"},
        {"complex mult", [&] { blas_->vectorMultVector(std::vector<C>{C(1, 1)}, {1, 2}, complexOut); },
         "NolvoBlas::vectorMultVector: sizes of input vectors are not equal"},
        {"complex plus", [&] { blas_->vectorPlusVector(std::vector<C>{C(1, 1)}, std::vector<C>{}, complexOut); },
         "NolvoBlas::vectorPlusVector: sizes of input vectors are not equal"},
        {"sigmoid empty", [&] { blas_->affectVectorBySigmoid({}, out); },
         "NolvoBlas::affectVectorBySigmoid: empty vector."},
        {"tanh empty", [&] { blas_->affectVectorByTanh({}, out); }, "NolvoBlas::affectVectorByTanh: empty vector."},
        {"relu empty", [&] { blas_->affectVectorByRelu({}, out); }, "NolvoBlas::affectVectorByRelu: empty vector."},
        {"relu add sizes", [&] { blas_->affectV1ByReluAddV2({1}, {1, 2}, out); },
         "NolvoBlas::affectV1ByReluAddV2: incorrect vectors' size."},
        {"relu add empty", [&] { blas_->affectV1ByReluAddV2({}, {}, out); },
         "NolvoBlas::affectV1ByReluAddV2: vectors should not be empty."},
        {"sym coef empty input", [&] { blas_->vectorMultiplyBySymmetricCoefficient({}, {0.5f}, out); },
         "NolvoBlas::vectorMultiplyBySymmetricCoefficient: nullptr passed as argument"},
        {"mean empty", [&] { blas_->vectorMean({}); }, "NolvoBlas::vectorMean: input vector is empty"},
        {"rms empty", [&] { blas_->vectorRMS({}); }, "NolvoBlas::vectorRMS: input vector is empty"},
        {"dot sizes", [&] { double r; blas_->vectorDotProduct({1, 2}, 1, {1}, 1, r); },
         "NolvoBlas::vectorDotProduct: sizes of input vectors are not equal"},
        {"dot stride", [&] { double r; blas_->vectorDotProduct({1, 2}, 2, {1, 2}, 1, r); },
         "NolvoBlas::vectorDotProduct: vector form takes unit strides only"},
        {"remainder 0", [&] { blas_->torchRemainder(3, 0.0f); }, "NolvoBlas::torchRemainder: b == 0"},
        {"remainder -0", [&] { blas_->torchRemainder(3, -0.0f); }, "NolvoBlas::torchRemainder: b == 0"},
    };
    for (const ErrorCase& c : cases) {
        EXPECT_EQ(invalidParameterMessage(c.call), c.expected) << c.name;
    }

    // The activations test first and leave out untouched.
    std::vector<float> untouched(2, 9.0f);
    EXPECT_THROW(blas_->affectVectorByRelu({}, untouched), COMMON::RhuInvalidParameterException);
    EXPECT_EQ(untouched, std::vector<float>(2, 9.0f));

    // An out that is also the second input cannot grow its way past the size test.
    std::vector<float> b{1, 2};
    // If b were resized to 3 first and measured afterwards, the lengths would agree and the
    // missing element would be read as 0. The exception shows that its length of 2 is what gets
    // compared.
    EXPECT_THROW(blas_->vectorPlusVector({1, 2, 3}, b, b), COMMON::RhuInvalidParameterException);
}

TEST_F(NolvoBlasTest, MeanRmsDotAndRemainder) {
    EXPECT_EQ(blas_->vectorMean({1, 2, 3, 4}), 2.5f);
    // The mean square is (9 + 16) / 2 = 12.5, and 1e-6 is added after the root, not under it.
    EXPECT_EQ(blas_->vectorRMS({3, 4}), std::sqrt(12.5f) + 1e-6f);
    EXPECT_FLOAT_EQ(blas_->vectorRMS({3, 4}), 3.5355349f);
    // An all-zero input gives the added constant itself, so the result is small but not zero.
    EXPECT_EQ(blas_->vectorRMS({0}), 1e-6f);
    double r = 0;
    blas_->vectorDotProduct({1, 2, 3}, 1, {4, 5, 6}, 1, r);
    EXPECT_EQ(r, 32.0);
    // The result takes the sign of the divisor: std::fmod would give -2 here, and adding 3 makes
    // it 1.
    EXPECT_EQ(blas_->torchRemainder(-5, 3), 1.0f);
}

}  // namespace
}  // namespace NOLVO::BLAS
