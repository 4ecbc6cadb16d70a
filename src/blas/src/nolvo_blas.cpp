// NolvoBlas: creation, pointer forms and vector forms. Matrix product and
// tensor operations are in nolvo_blas_tensor.cpp.
#include "nolvo/blas/nolvo_blas.h"

#include <cmath>

#include "nolvo/blas/blas_ops_factory.h"
#include "nolvo/common/rhu_exception.h"

namespace NOLVO::BLAS {
namespace {

using COMMON::RhuInvalidParameterException;

// Takes pointers of mixed types and joins their null tests with ||, so the scan stops at the first
// null and the throw comes before an element is touched. The extended operations refuse nulls too;
// testing here puts the NolvoBlas method's name in the message.
template <typename... Ptrs>
void requireNonNull(const char* message, Ptrs... ptrs) {
    if (((ptrs == nullptr) || ...)) {
        throw RhuInvalidParameterException(message);
    }
}

// Serves the pointer forms with two inputs, where the output length must match as strictly as the
// input lengths: 4, 4, 5 is refused just like 4, 5, 4. Three zeros pass, so a zero-length call
// still reaches the operation if its pointers are not null.
void requireEqualSizes(const char* message, size_t na, size_t nb, size_t nout) {
    if (na != nb || na != nout) {
        throw RhuInvalidParameterException(message);
    }
}

}  // namespace

// ---- Creation ---------------------------------------------------------------

std::shared_ptr<NolvoBlas> NolvoBlas::create() {
    // The matrix and vector sets come from the factories, while the extended set is constructed
    // right here, so a different default for the extended set has to be put in this line.
    return create(createBlasMatrixOps(), createBlasVectorOps(), std::make_shared<NonOptimizedVectorExtOps>());
}

// A missing operation set is reported by a null return, not by an exception, so a caller that
// supplies its own sets must test the result before using it. The new object shares ownership of
// the sets with the caller.
std::shared_ptr<NolvoBlas> NolvoBlas::create(const std::shared_ptr<IBlasMatrixOps>& matrixOps,
                                             const std::shared_ptr<IBlasVectorOps>& vectorOps,
                                             const std::shared_ptr<IVectorExtOps>& extOps) {
    if (!matrixOps || !vectorOps || !extOps) {
        return nullptr;
    }
    return std::make_shared<NolvoBlas>(matrixOps, vectorOps, extOps);
}

// Stores the sets without testing them. The methods below dereference all three unconditionally,
// so the null test in create has to come before construction.
NolvoBlas::NolvoBlas(const std::shared_ptr<IBlasMatrixOps>& matrixOps,
                     const std::shared_ptr<IBlasVectorOps>& vectorOps, const std::shared_ptr<IVectorExtOps>& extOps)
    : matrixOps_(matrixOps), vectorOps_(vectorOps), extOps_(extOps) {}

// ---- Pointer forms ------------------------------------------------------------

void NolvoBlas::vectorSquare(const float* x, size_t n, float* out, size_t outN) {
    // Unlike vectorExponent and vectorMultScalar below, this form accepts an output longer than
    // the input. Only n is passed on: with n = 3 and outN = 5 the operation is told about three
    // elements, and the last two are not part of the result.
    requireNonNull("NolvoBlas::vectorSquare: nullptr passed as argument", x, out);
    if (outN < n) {
        throw RhuInvalidParameterException("NolvoBlas::vectorSquare: output vector size is less than input");
    }
    vectorOps_->blasVsSqr(x, n, out);
}

// The lengths must be equal here; a longer output is refused as well as a shorter one. The vector
// overload further down goes straight to the operation set and does not pass through this check.
void NolvoBlas::vectorExponent(const float* x, size_t n, float* out, size_t outN) {
    requireNonNull("NolvoBlas::vectorExponent: nullptr passed as argument", x, out);
    if (n != outN) {
        throw RhuInvalidParameterException("NolvoBlas::vectorExponent: output vector size is not equal to input");
    }
    extOps_->vectorExponent(x, n, out);
}

// Input and output may be the same array, since the extended operations read an element before
// writing it. tensorMultScalar relies on this to scale a tensor in place.
void NolvoBlas::vectorMultScalar(const float* x, size_t n, float s, float* out, size_t outN) {
    requireNonNull("NolvoBlas::vectorMultScalar: nullptr passed as argument", x, out);
    if (n != outN) {
        throw RhuInvalidParameterException("NolvoBlas::vectorMultScalar: output vector size is not equal to input");
    }
    extOps_->vectorMulScalar(x, n, s, out);
}

void NolvoBlas::vectorPlusVector(const float* a, size_t na, const float* b, size_t nb, float* out, size_t nout) {
    requireNonNull("NolvoBlas::vectorPlusVector: nullptr passed as argument", a, b, out);
    requireEqualSizes("NolvoBlas::vectorPlusVector: sizes of input vectors are not equal", na, nb, nout);
    vectorOps_->blasVsAdd(na, a, b, out);
}

// Complex sums go to the extended set, while the float overload above uses the vector set.
// Replacing only one of the two sets therefore changes only one of these overloads.
void NolvoBlas::vectorPlusVector(const std::complex<float>* a, size_t na, const std::complex<float>* b, size_t nb,
                                 std::complex<float>* out, size_t nout) {
    requireNonNull("NolvoBlas::vectorPlusVector: nullptr passed as argument", a, b, out);
    requireEqualSizes("NolvoBlas::vectorPlusVector: sizes of input vectors are not equal", na, nb, nout);
    extOps_->vectorPlusVector(a, na, b, out);
}

void NolvoBlas::vectorMinusVector(const float* a, size_t na, const float* b, size_t nb, float* out, size_t nout) {
    requireNonNull("NolvoBlas::vectorMinusVector: nullptr passed as argument", a, b, out);
    requireEqualSizes("NolvoBlas::vectorMinusVector: sizes of input vectors are not equal", na, nb, nout);
    vectorOps_->blasVsSub(na, a, b, out);
}

void NolvoBlas::vectorMultVector(const float* a, size_t na, const float* b, size_t nb, float* out, size_t nout) {
    requireNonNull("NolvoBlas::vectorMultVector: nullptr passed as argument", a, b, out);
    requireEqualSizes("NolvoBlas::vectorMultVector: sizes of input vectors are not equal", na, nb, nout);
    vectorOps_->blasVsMul(na, a, b, out);
}

// Only pointers and lengths are checked. The divisor's values are passed on as they are, so what a
// zero in b yields is decided by blasVsDiv.
void NolvoBlas::vectorDivVector(const float* a, size_t na, const float* b, size_t nb, float* out, size_t nout) {
    requireNonNull("NolvoBlas::vectorDivVector: nullptr passed as argument", a, b, out);
    requireEqualSizes("NolvoBlas::vectorDivVector: sizes of input vectors are not equal", na, nb, nout);
    vectorOps_->blasVsDiv(na, a, b, out);
}

// There are no array lengths to check against, so the caller must make sure that n steps of incx
// and incy stay inside x and y. The vector overload near the end of the file is stricter because
// it knows the lengths.
void NolvoBlas::vectorDotProduct(size_t n, const float* x, int incx, const float* y, int incy, double* result) {
    requireNonNull("NolvoBlas::vectorDotProduct: nullptr passed as argument", x, y, result);
    vectorOps_->blasSdot(n, x, incx, y, incy, result);
}

// Computes (1 - c) * x, with either one coefficient per element or a single one for the whole
// array. For example, x = 8 with c = 0.25 gives 6. Other coefficient counts are refused: nx = 4
// accepts nc = 4 or nc = 1, but not 2.
void NolvoBlas::vectorMultiplyBySymmetricCoefficient(const float* x, size_t nx, const float* c, size_t nc, float* out,
                                                     size_t nout) {
    requireNonNull("NolvoBlas::vectorMultiplyBySymmetricCoefficient: nullptr passed as argument", x, c, out);
    if (nx != nout || (nc != nx && nc != 1)) {
        throw RhuInvalidParameterException("NolvoBlas::vectorMultiplyBySymmetricCoefficient: incorrect vectors' size.");
    }
    // The single coefficient is passed by value. The array overload would read nx coefficients and
    // run past a one-element c.
    if (nc == 1) {
        extOps_->vectorMulBySymmetricCoefficient(x, nx, c[0], out);
    } else {
        extOps_->vectorMulBySymmetricCoefficient(x, nx, c, out);
    }
}

// ---- Vector forms that size their output --------------------------------------
// Sizes of the inputs are read before out is resized, so an out that is also
// an input cannot change what the size checks see.

void NolvoBlas::vectorExponent(const std::vector<float>& x, std::vector<float>& out) {
    // An empty x leaves out empty and is not an error. The operation is skipped in that case
    // because data() of an empty vector may be null, which the extended operations refuse even
    // when n is 0. The data pointers are taken after the resize, as it can move the storage.
    out.resize(x.size());
    if (!x.empty()) {
        extOps_->vectorExponent(x.data(), x.size(), out.data());
    }
}

void NolvoBlas::vectorAngle(const ComplexVector& x, std::vector<float>& out) {
    out.resize(x.size());
    if (!x.empty()) {
        extOps_->vectorAngle(x.data(), x.size(), out.data());
    }
}

void NolvoBlas::vectorPlusScalar(const std::vector<float>& x, float s, std::vector<float>& out) {
    out.resize(x.size());
    if (!x.empty()) {
        extOps_->vectorPlusScalar(x.data(), x.size(), s, out.data());
    }
}

void NolvoBlas::vectorMultScalar(const std::vector<float>& x, float s, std::vector<float>& out) {
    out.resize(x.size());
    if (!x.empty()) {
        extOps_->vectorMulScalar(x.data(), x.size(), s, out.data());
    }
}

void NolvoBlas::vectorMultiplyBySymmetricCoefficient(const std::vector<float>& x, const std::vector<float>& c,
                                                     std::vector<float>& out) {
    // With out and c the same vector, x of 4 elements and c of 1, the resize turns c.size() into
    // 4. The saved count of 1 still selects the single-coefficient path, and c[0] keeps its value
    // through the resize.
    const size_t nc = c.size();
    out.resize(x.size());
    vectorMultiplyBySymmetricCoefficient(x.data(), x.size(), c.data(), nc, out.data(), out.size());
}

void NolvoBlas::affectVectorBySigmoid(const std::vector<float>& x, std::vector<float>& out) {
    // The three activation forms treat an empty input as an error, whereas vectorExponent and
    // vectorAngle just return an empty output. The test comes before the resize, so out keeps its
    // old contents when this throws.
    if (x.empty()) {
        throw RhuInvalidParameterException("NolvoBlas::affectVectorBySigmoid: empty vector.");
    }
    out.resize(x.size());
    extOps_->affectVectorBySigmoid(x.data(), x.size(), out.data());
}

void NolvoBlas::affectVectorByTanh(const std::vector<float>& x, std::vector<float>& out) {
    if (x.empty()) {
        throw RhuInvalidParameterException("NolvoBlas::affectVectorByTanh: empty vector.");
    }
    out.resize(x.size());
    extOps_->affectVectorByTanh(x.data(), x.size(), out.data());
}

void NolvoBlas::affectVectorByRelu(const std::vector<float>& x, std::vector<float>& out) {
    if (x.empty()) {
        throw RhuInvalidParameterException("NolvoBlas::affectVectorByRelu: empty vector.");
    }
    out.resize(x.size());
    extOps_->affectVectorByRelu(x.data(), x.size(), out.data());
}

namespace {

// The shape rule shared by the element-wise vector forms: both sizes are read
// before out is resized (out may alias an input), an empty a returns at once
// and b must match a.
template <typename Op>
void elementWise(const char* operation, const std::vector<float>& a, const std::vector<float>& b,
                 std::vector<float>& out, Op op) {
    // If out is also b, with a of 3 elements and b of 1, the resize below grows b to 3. Only the
    // saved nb = 1 still reveals the mismatch; reading b.size() afterwards would let the call
    // through with two made-up zeros.
    const size_t na = a.size();
    const size_t nb = b.size();
    out.resize(na);
    // An empty a wins over the length check: the call succeeds with an empty out even when b has
    // elements.
    if (na == 0) {
        return;
    }
    // The resize has already happened, so a caller that catches this exception finds out with a's
    // length.
    if (nb != na) {
        throw RhuInvalidParameterException(std::string(operation) + ": sizes of input vectors are not equal");
    }
    op(na, a.data(), b.data(), out.data());
}

}  // namespace

void NolvoBlas::vectorMinusVector(const std::vector<float>& a, const std::vector<float>& b, std::vector<float>& out) {
    elementWise("NolvoBlas::vectorMinusVector", a, b, out,
                [this](size_t n, const float* x, const float* y, float* z) { vectorOps_->blasVsSub(n, x, y, z); });
}

void NolvoBlas::vectorMultVector(const std::vector<float>& a, const std::vector<float>& b, std::vector<float>& out) {
    elementWise("NolvoBlas::vectorMultVector", a, b, out,
                [this](size_t n, const float* x, const float* y, float* z) { vectorOps_->blasVsMul(n, x, y, z); });
}

void NolvoBlas::vectorPlusVector(const std::vector<float>& a, const std::vector<float>& b, std::vector<float>& out) {
    elementWise("NolvoBlas::vectorPlusVector", a, b, out,
                [this](size_t n, const float* x, const float* y, float* z) { vectorOps_->blasVsAdd(n, x, y, z); });
}

// Here out can be the same vector as a but not as s, because their element types differ. That is
// why s.size() can be read after the resize, while the complex sum below has to save both sizes
// first.
void NolvoBlas::vectorMultVector(const ComplexVector& a, const std::vector<float>& s, ComplexVector& out) {
    const size_t na = a.size();
    out.resize(na);
    if (na == 0) {
        return;
    }
    if (s.size() != na) {
        throw RhuInvalidParameterException("NolvoBlas::vectorMultVector: sizes of input vectors are not equal");
    }
    extOps_->vectorMulVector(a.data(), na, s.data(), out.data());
}

void NolvoBlas::vectorPlusVector(const ComplexVector& a, const ComplexVector& b, ComplexVector& out) {
    const size_t na = a.size();
    const size_t nb = b.size();
    out.resize(na);
    if (na == 0) {
        return;
    }
    if (nb != na) {
        throw RhuInvalidParameterException("NolvoBlas::vectorPlusVector: sizes of input vectors are not equal");
    }
    extOps_->vectorPlusVector(a.data(), na, b.data(), out.data());
}

void NolvoBlas::affectV1ByReluAddV2(const std::vector<float>& a, const std::vector<float>& b,
                                    std::vector<float>& out) {
    // The lengths are compared first, so the second message appears only when both vectors are
    // empty. Both tests precede the resize, which leaves out unchanged on failure. With a = {-1,
    // 2} and b = {3, 3} the result is {3, 5}.
    if (a.size() != b.size()) {
        throw RhuInvalidParameterException("NolvoBlas::affectV1ByReluAddV2: incorrect vectors' size.");
    }
    if (a.empty()) {
        throw RhuInvalidParameterException("NolvoBlas::affectV1ByReluAddV2: vectors should not be empty.");
    }
    out.resize(a.size());
    extOps_->affectVecAByReluAddVecB(a.data(), a.size(), b.data(), out.data());
}

void NolvoBlas::vectorSymmetricSumWithCoefficient(const std::vector<float>& a, const std::vector<float>& c,
                                                  const std::vector<float>& b, std::vector<float>& out) {
    // The choice is fixed before the resize because out may be c, whose size would then change. A
    // one-element c blends the whole vector with one weight: a = 10, b = 20 and c = 0.25 give 0.25
    // * 10 + 0.75 * 20 = 17.5.
    const bool scalarCoefficient = c.size() == 1;
    const bool sizesMatch = a.size() == b.size() && (scalarCoefficient || c.size() == a.size());
    if (!sizesMatch) {
        throw RhuInvalidParameterException("NolvoBlas::vectorSymmetricSumWithCoefficient: incorrect vectors' size.");
    }
    out.resize(a.size());
    if (scalarCoefficient) {
        // Passing c[0] by value keeps the weight constant through the loop even when out is c and
        // its first element is overwritten.
        extOps_->vectorSymmetricSumWithCoefficient(a.data(), a.size(), c[0], b.data(), out.data());
    } else {
        extOps_->vectorSymmetricSumWithCoefficient(a.data(), a.size(), c.data(), b.data(), out.data());
    }
}

// ---- Vector forms returning a value ---------------------------------------------

float NolvoBlas::vectorMean(const std::vector<float>& x) {
    // The mean divides by the element count, so an empty vector has no result and is refused
    // before its data pointer is used.
    if (x.empty()) {
        throw RhuInvalidParameterException("NolvoBlas::vectorMean: input vector is empty");
    }
    return extOps_->vectorMean(x.data(), x.size());
}

// Squares into a temporary vector, averages it and takes the root, so x is left unchanged. The
// temporary is allocated on each call, which matters on a real-time path. For {3, 4} the squares
// are 9 and 16, their mean is 12.5, and the result is about 3.5355 plus the floor.
float NolvoBlas::vectorRMS(const std::vector<float>& x) {
    if (x.empty()) {
        throw RhuInvalidParameterException("NolvoBlas::vectorRMS: input vector is empty");
    }
    // Keeps a zero signal's RMS strictly positive for the callers that divide by it.
    constexpr float kRmsFloor = 1e-6f;
    std::vector<float> squares(x.size());
    vectorSquare(x.data(), x.size(), squares.data(), squares.size());
    const float meanSquare = extOps_->vectorMean(squares.data(), squares.size());
    // The floor is added after the root, so an all-zero signal gives exactly kRmsFloor. Added
    // under the root it would come out as 1e-3 instead.
    return std::sqrt(meanSquare) + kRmsFloor;
}

void NolvoBlas::vectorDotProduct(const std::vector<float>& x, int incx, const std::vector<float>& y, int incy,
                                 double& result) {
    if (x.size() != y.size()) {
        throw RhuInvalidParameterException("NolvoBlas::vectorDotProduct: sizes of input vectors are not equal");
    }
    // The count is the vectors' length, so any other stride would read past them.
    if (incx != 1 || incy != 1) {
        throw RhuInvalidParameterException("NolvoBlas::vectorDotProduct: vector form takes unit strides only");
    }
    // Overload resolution picks the pointer form here, which repeats the null test and writes the
    // double through the address of result.
    vectorDotProduct(x.size(), x.data(), incx, y.data(), incy, &result);
}

float NolvoBlas::torchRemainder(float a, float b) {
    // The comparison also catches negative zero. With a valid b the result takes b's sign: a = -7
    // and b = 3 give 2, where std::fmod would give -1.
    if (b == 0.0f) {
        throw RhuInvalidParameterException("NolvoBlas::torchRemainder: b == 0");
    }
    return extOps_->torchRemainder(a, b);
}

}  // namespace NOLVO::BLAS
