// NolvoBlas: the matrix product and the tensor operations.
#include <cstring>

#include "nolvo/blas/nolvo_blas.h"
#include "nolvo/common/rhu_exception.h"

namespace NOLVO::BLAS {
namespace {

using COMMON::RhuInvalidParameterException;

// Returning 0 for a tensor without dimensions avoids calling back() on an empty vector, and
// tensorElemWiseMult turns that 0 into its shape error.
size_t lastDimension(const Tensor& t) {
    return t.getShape().empty() ? 0 : t.getShape().back();
}

}  // namespace

// ---- Matrix product ------------------------------------------------------------

void NolvoBlas::checkMatMulSizes(size_t rowsA, size_t colsA, size_t rowsB, size_t colsB) const {
    // Checked before the bias copy: every later size is bounded by these.
    for (size_t dim : {rowsA, colsA, rowsB, colsB}) {
        // The limit itself is still accepted. The m, n, k and leading dimensions used by matMul
        // are taken from these four values or equal one of them, so no separate test is needed for
        // them.
        if (dim > kMaxBlasDimension) {
            throw RhuInvalidParameterException("NolvoBlas::matMul: matrix dimension exceeds the BLAS integer range.");
        }
    }
}

// Computes op(A) * op(B), plus bias when one is given. Sizes describe the matrices as stored,
// before transposition, and the data is row-major without gaps between rows. All checks on A, B
// and out come before the first write, and the bias shape is checked before the copy, so a refused
// call leaves out unchanged.
void NolvoBlas::matMul(const float* A, size_t rowsA, size_t colsA, bool transA, const float* B, size_t rowsB,
                       size_t colsB, bool transB, const float* bias, size_t rowsBias, size_t colsBias, float* out,
                       size_t rowsOut, size_t colsOut) {
    if (rowsA == 0 || colsA == 0 || rowsB == 0 || colsB == 0) {
        throw RhuInvalidParameterException("NolvoBlas::matMul: matrices should not be empty.");
    }
    if (B == nullptr || out == nullptr || A == nullptr) {
        throw RhuInvalidParameterException("NolvoBlas::matMul: matrices' should be specified.");
    }
    // Sizes after transposition: the result is m by n and k is the shared inner size. With A
    // stored 2 by 3 and transposed, m = 3 and k = 2; with B stored 4 by 2 and transposed, kB = 2
    // and n = 4, so out must be 3 by 4.
    const size_t m = transA ? colsA : rowsA;
    const size_t k = transA ? rowsA : colsA;
    const size_t kB = transB ? colsB : rowsB;
    const size_t n = transB ? rowsB : colsB;
    if (k != kB) {
        throw RhuInvalidParameterException("NolvoBlas::matMul: incorrect matrices' dimensions.");
    }
    if (rowsOut != m || colsOut != n) {
        throw RhuInvalidParameterException("NolvoBlas::matMul: incorrect output matrix's dimensions.");
    }
    checkMatMulSizes(rowsA, colsA, rowsB, colsB);
    float beta = 0.0f;
    if (bias != nullptr) {
        if (rowsBias != rowsOut || colsBias != colsOut) {
            throw RhuInvalidParameterException("NolvoBlas::matMul: incorrect bias matrix's dimensions.");
        }
        // The bias is added by BLAS itself: out is preloaded with it and beta = 1 makes the
        // product accumulate on top. Without a bias, beta = 0 makes BLAS overwrite out. The copy
        // is skipped when the caller already keeps the bias in out, and memmove permits a partial
        // overlap.
        beta = 1.0f;
        if (bias != out) {
            std::memmove(out, bias, rowsBias * colsBias * sizeof(float));
        }
    }

    using Ops = IBlasMatrixOps;
    // With m = 1, A holds k adjacent floats whether it is stored as a row or as a transposed
    // column, so it can serve as the vector. The transpose flag of B is inverted because the row
    // product is computed as a column product: A of 1 by 3 times B of 3 by 4 becomes B^T times 3
    // values, giving 4.
    if (m == 1) {
        // A row result: op(B)^T times A's row.
        matrixOps_->sgemv(Ops::RowMajor, transB ? Ops::NoTrans : Ops::Trans, rowsB, colsB, 1.0f, B, colsB, A, beta,
                          out);
    } else if (n == 1) {
        // The mirror case: op(B) is a single column, again k adjacent floats however it is stored,
        // so A's own flag is used unchanged.
        matrixOps_->sgemv(Ops::RowMajor, transA ? Ops::Trans : Ops::NoTrans, rowsA, colsA, 1.0f, A, colsA, B, beta,
                          out);
    } else {
        // The leading dimensions are the stored column counts, with or without transposition,
        // because they give the distance between rows in memory.
        matrixOps_->sgemm(Ops::RowMajor, transA ? Ops::Trans : Ops::NoTrans, transB ? Ops::Trans : Ops::NoTrans, m, n,
                          k, 1.0f, A, colsA, B, colsB, beta, out, colsOut);
    }
}

// ---- Tensor operations ----------------------------------------------------------

void NolvoBlas::tensorElemWiseMult(const Tensor& a, const Tensor& b, Tensor& out) {
    requireConsistentTensor(a, "NolvoBlas::tensorElemWiseMult");
    requireConsistentTensor(b, "NolvoBlas::tensorElemWiseMult");
    const std::vector<size_t>& shapeA = a.getShape();
    const std::vector<size_t>& shapeB = b.getShape();
    // Equal shapes of whatever rank are multiplied as one flat run. Two one-dimensional tensors
    // that get past this branch therefore differ in length, and they are refused below because
    // neither can be chosen as the rows.
    if (shapeA == shapeB) {
        const size_t n = a.size();
        out.resize(shapeA);
        vectorMultVector(a.data().data(), n, b.data().data(), n, out.data().data(), n);
        return;
    }
    // Broadcast a one-dimensional operand (the vector) over the rows of the other (the rows).
    const bool aIsVector = shapeA.size() == 1 && shapeB.size() != 1;
    const bool bIsVector = !aIsVector && shapeB.size() == 1;
    if (!aIsVector && !bIsVector) {
        throw RhuInvalidParameterException(
            "NolvoBlas::tensorElemWiseMult: Wrong tensors' shape. Tensors must be the same shape or one of shape must "
            "be one dimensional and equal to other shape's row size.");
    }
    const Tensor& vector = aIsVector ? a : b;
    const Tensor& rows = aIsVector ? b : a;
    const size_t rowLength = lastDimension(rows);
    // A zero row length has to be refused here because it is also the step of the loop below,
    // which could not advance with it.
    if (vector.size() != rowLength || rowLength == 0) {
        throw RhuInvalidParameterException(
            aIsVector ? "NolvoBlas::tensorElemWiseMult: Wrong tensor shape. First input dimensions must be equal to "
                        "row size of second input."
                      : "NolvoBlas::tensorElemWiseMult: Wrong tensor's shape. Second input dimensions must be equal "
                        "to row size of first input.");
    }
    // Copy the shape first: out may be the rows operand itself.
    const std::vector<size_t> outShape(rows.getShape());
    const size_t total = rows.size();
    out.resize(outShape);
    const float* v = vector.data().data();
    // One pass per row, with the same vector each time: a vector of 3 against rows of shape {2, 3}
    // gives total = 6 and passes at offsets 0 and 3.
    for (size_t offset = 0; offset < total; offset += rowLength) {
        vectorMultVector(rows.data().data() + offset, rowLength, v, rowLength, out.data().data() + offset, rowLength);
    }
}

void NolvoBlas::tensorElemWise2dMult1dPlusB(const Tensor& x, const Tensor& w, const Tensor& b, Tensor& out) {
    if (x.getShape().size() != 2 || w.getShape().size() != 1) {
        throw RhuInvalidParameterException("NolvoBlas::tensorElemWise2dMult1dPlusB: Wrong tensor shape.");
    }
    const size_t columns = x.getShape()[1];
    // The rank of b is not checked, only its element count, so a b of shape {1, 3} is accepted for
    // three columns.
    if (w.size() != columns || b.size() != columns) {
        throw RhuInvalidParameterException("NolvoBlas::tensorElemWise2dMult1dPlusB: incorrect input dimensions.");
    }
    requireConsistentTensor(x, "NolvoBlas::tensorElemWise2dMult1dPlusB");
    requireConsistentTensor(w, "NolvoBlas::tensorElemWise2dMult1dPlusB");
    requireConsistentTensor(b, "NolvoBlas::tensorElemWise2dMult1dPlusB");
    if (out.getShape() != x.getShape()) {
        out.resize(x.getShape());
    }
    requireConsistentTensor(out, "NolvoBlas::tensorElemWise2dMult1dPlusB");
    // Each row takes two steps, the product into scratch and then the sum into out. For a row {1,
    // 2} with w = {3, 4} and b = {10, 20}, scratch gets {3, 8} and out gets {13, 28}. Scratch
    // starts from out only to get its shape; each row is overwritten before it is read.
    Tensor scratch(out);
    const size_t total = x.size();
    for (size_t offset = 0; offset < total; offset += columns) {
        float* scratchRow = scratch.data().data() + offset;
        vectorMultVector(x.data().data() + offset, columns, w.data().data(), columns, scratchRow, columns);
        vectorPlusVector(scratchRow, columns, b.data().data(), columns, out.data().data() + offset, columns);
    }
}

void NolvoBlas::tensorElemWise2dDiv1d(const Tensor& x, const Tensor& d, Tensor& out) {
    // The rank test must come first, since the column count is read from the second dimension
    // right after it.
    if (x.getShape().size() != 2 || d.getShape().size() != 1) {
        throw RhuInvalidParameterException("NolvoBlas::tensorElemWise2dDiv1d: Wrong tensor divisions shape.");
    }
    const size_t columns = x.getShape()[1];
    // Each row is divided by all of d: a shorter divisor would be read past its end.
    if (d.size() != columns) {
        throw RhuInvalidParameterException("NolvoBlas::tensorElemWise2dDiv1d: incorrect input dimensions.");
    }
    requireConsistentTensor(x, "NolvoBlas::tensorElemWise2dDiv1d");
    requireConsistentTensor(d, "NolvoBlas::tensorElemWise2dDiv1d");
    // An out that already has the right shape is reused as it is, which spares a resize on
    // repeated calls.
    if (out.getShape() != x.getShape()) {
        out.resize(x.getShape());
    }
    requireConsistentTensor(out, "NolvoBlas::tensorElemWise2dDiv1d");
    const size_t total = x.size();
    for (size_t offset = 0; offset < total; offset += columns) {
        vectorDivVector(x.data().data() + offset, columns, d.data().data(), columns, out.data().data() + offset,
                        columns);
    }
}

// Works in place by passing the same pointer as input and output, which the extended operations
// allow.
void NolvoBlas::tensorMultScalar(Tensor& t, float s) {
    requireConsistentTensor(t, "NolvoBlas::tensorMultScalar");
    float* data = t.data().data();
    vectorMultScalar(data, t.data().size(), s, data, t.data().size());
}

void NolvoBlas::tensorPlusTensor(const Tensor& a, const Tensor& b, Tensor& out) {
    // Here out must already have the shape of the inputs. It is not resized, unlike in the other
    // tensor operations with a separate output.
    if (a.getShape() != b.getShape() || a.getShape() != out.getShape()) {
        throw RhuInvalidParameterException("NolvoBlas::tensorPlusTensor: incorrect input dimensions.");
    }
    requireConsistentTensor(a, "NolvoBlas::tensorPlusTensor");
    requireConsistentTensor(b, "NolvoBlas::tensorPlusTensor");
    requireConsistentTensor(out, "NolvoBlas::tensorPlusTensor");
    vectorPlusVector(a.data().data(), a.size(), b.data().data(), b.size(), out.data().data(), out.size());
}

}  // namespace NOLVO::BLAS
