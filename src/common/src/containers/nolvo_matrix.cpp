/*
 * Implements the float matrix as one flat vector plus two dimensions that have to agree with its
 * length. The constructors that take dimensions go through the resize overloads, and those go
 * through initParams, so the shape rules sit in one place. Moves empty the source, and transpose
 * permutes the elements inside the existing storage. Row and cell access check their indices first
 * and report failures through one throwing helper.
 */
#include "nolvo/containers/nolvo_matrix.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "nolvo/common/rhu_exception.h"

namespace NOLVO::Containers {
namespace {

using COMMON::RhuException;

constexpr const char* kSourcePath = "src/common/src/containers/nolvo_matrix";

// Source lines reported with each error; kept stable so reports stay comparable.
constexpr int kLineRowAccess = 151;
constexpr int kLineRowAccessConst = 160;
constexpr int kLineAtRow = 169;
constexpr int kLineAtRowConst = 178;
constexpr int kLineAtColumn = 187;
constexpr int kLineAtCellRow = 191;
constexpr int kLineAtColumnConst = 200;
constexpr int kLineAtCellRowConst = 204;
constexpr int kLineBegin = 213;
constexpr int kLineCbegin = 222;
constexpr int kLineEnd = 231;
constexpr int kLineCend = 240;
constexpr int kLineResizeCopy = 111;
constexpr int kLineResizeMove = 122;
constexpr int kLineResizePointer = 133;
constexpr int kLineInitParams = 251;

constexpr double kSymmetryTolerance = 1e-5;

// Marked noreturn because callers rely on it as a guard: the statements after a failed check must
// not run.
[[noreturn]] void fail(const char* message, int line, const char* function) {
    throw RhuException(message, kSourcePath, line, function);
}

// r * c, or false when it does not fit in size_t.
bool product(size_t r, size_t c, size_t& result) {
    // The builtin returns true on overflow, hence the negation.
    return !__builtin_mul_overflow(r, c, &result);
}

// An overflowing product counts as unequal, so a wrapped value can never match the vector's length
// by chance.
bool productEquals(size_t r, size_t c, size_t expected) {
    size_t count = 0;
    return product(r, c, count) && count == expected;
}

}  // namespace

// ---- Construction --------------------------------------------------------------

Matrix::Matrix() {
    resize(0, 0);
}

Matrix::Matrix(size_t r, size_t c) {
    resize(r, c);
}

// v is named here and so is an lvalue; without std::move the copying overload would be chosen.
Matrix::Matrix(size_t r, size_t c, std::vector<float>&& v) {
    resize(r, c, std::move(v));
}

Matrix::Matrix(size_t r, size_t c, const std::vector<float>& v) {
    resize(r, c, v);
}

Matrix::Matrix(size_t r, size_t c, const float* src) {
    resize(r, c, src);
}

// The dimensions are copied and then zeroed in the source, since moving the vector alone would
// leave other claiming rows it no longer stores.
Matrix::Matrix(Matrix&& other) noexcept
    : data_(std::move(other.data_)), rows_(other.rows_), cols_(other.cols_) {
    other.data_.clear();
    other.resetParams();
}

Matrix& Matrix::operator=(Matrix&& other) noexcept {
    // Self-assignment has to be skipped, because the clean-up of other below would otherwise empty
    // this matrix.
    if (this != &other) {
        data_ = std::move(other.data_);
        rows_ = other.rows_;
        cols_ = other.cols_;
        other.data_.clear();
        other.resetParams();
    }
    return *this;
}

Matrix Matrix::copy() const {
    // The temporary vector is the one deep copy; it binds to the rvalue constructor, which takes
    // over its storage.
    return Matrix(rows_, cols_, std::vector<float>(data_));
}

// ---- Dimension changes ---------------------------------------------------------
// Every check runs before anything changes, so a refused call leaves the
// matrix as it was.

size_t Matrix::resize(size_t r, size_t c) {
    // Elements keep their flat position, not their row and column: 2 x 3 holding 1 to 6 resized to
    // 3 x 2 reads as rows 1 2, 3 4, 5 6. Going to 2 x 4 gives 1 2 3 4 and 5 6 0 0.
    initParams(r, c);
    data_.resize(r * c, 0.0f);
    return data_.size();
}

size_t Matrix::resize(size_t r, size_t c, std::vector<float>&& v) {
    if (!productEquals(r, c, v.size())) {
        fail("Matrix::resize: r * c is not equal to v.size()", kLineResizeMove, "resize");
    }
    initParams(r, c);
    data_ = std::move(v);
    // A vector that was moved from by assignment has an unspecified content, so the promised empty
    // state is set explicitly.
    v.clear();
    return data_.size();
}

size_t Matrix::resize(size_t r, size_t c, const std::vector<float>& v) {
    if (!productEquals(r, c, v.size())) {
        fail("Matrix::resize: r * c is not equal to v.size()", kLineResizeCopy, "resize");
    }
    initParams(r, c);
    // v may be this matrix's own vector, obtained through vector(); then only the shape changes.
    if (&v != &data_) {
        data_ = v;
    }
    return data_.size();
}

size_t Matrix::resize(size_t r, size_t c, const float* src) {
    // Null is refused before the dimensions are looked at, so even a 0 x 0 request needs a
    // non-null pointer.
    if (src == nullptr) {
        fail("Matrix::resize: src is null", kLineResizePointer, "resize");
    }
    initParams(r, c);
    const size_t count = r * c;
    data_.resize(count);
    std::copy(src, src + count, data_.begin());
    return data_.size();
}

void Matrix::initParams(size_t r, size_t c) {
    size_t count = 0;
    if (!product(r, c, count)) {
        // A wrapped product could pass as 0 and describe a matrix with no storage.
        fail("Matrix::initParams: r * c overflows", kLineInitParams, "initParams");
    }
    // 0 x 0 passes, but 0 x 5 is refused: a zero product is allowed only when both dimensions are
    // zero.
    if (!(count != 0 || (r == 0 && c == 0))) {
        fail("Matrix::initParams: assert(r * c != 0 || (r == 0 && c == 0))", kLineInitParams, "initParams");
    }
    rows_ = r;
    cols_ = c;
}

void Matrix::resetParams() {
    rows_ = 0;
    cols_ = 0;
}

void Matrix::clear() {
    data_.clear();
    resetParams();
}

// ---- Queries -------------------------------------------------------------------

bool Matrix::isSymmetric() const {
    if (!isSquare()) {
        return false;
    }
    const Matrix& m = *this;
    for (size_t i = 0; i < rows_; ++i) {
        // Only the part above the diagonal is walked, so each mirrored pair is compared once.
        // Empty and 1 x 1 matrices have no pairs and count as symmetric.
        for (size_t j = i + 1; j < cols_; ++j) {
            const float difference = std::fabs(m[i][j] - m[j][i]);
            // A not-a-number difference compares false and is not a mismatch.
            if (static_cast<double>(difference) > kSymmetryTolerance) {
                return false;
            }
        }
    }
    return true;
}

void Matrix::transpose() noexcept {
    const size_t count = data_.size();
    if (count == 0) {
        return;
    }
    // Follow the cycles of the permutation "source (i, j) -> target (j, i)",
    // one visited bit per element; the first and last elements never move.
    std::vector<uint64_t> visited((count + 63) / 64, 0);
    auto isVisited = [&visited](size_t k) { return (visited[k / 64] >> (k % 64)) & 1u; };
    auto markVisited = [&visited](size_t k) { visited[k / 64] |= uint64_t{1} << (k % 64); };
    const size_t rows = rows_;
    const size_t cols = cols_;
    // Starting at 1 and stopping before count - 1 leaves out the two fixed corners; a start
    // already marked belongs to a finished cycle.
    for (size_t start = 1; start + 1 < count; ++start) {
        if (isVisited(start)) {
            continue;
        }
        size_t current = start;
        float carried = data_[start];
        do {
            // current / cols is the old row and current % cols the old column. For 2 x 3 the cycle
            // from 1 runs 1, 2, 4, 3 and back to 1, which turns a b c d e f into a d b e c f.
            const size_t target = (current % cols) * rows + current / cols;
            // The swap drops the carried element at its new place and picks up the one it
            // displaces, so one spare float is enough.
            std::swap(carried, data_[target]);
            markVisited(target);
            current = target;
        } while (current != start);
    }
    // The dimensions change only after the loop, whose index arithmetic needs the old shape.
    rows_ = cols;
    cols_ = rows;
}

// ---- Row access ----------------------------------------------------------------

void Matrix::checkRow(size_t row, const char* message, int line, const char* function) const {
    if (row >= rows_) {
        fail(message, line, function);
    }
}

float* Matrix::operator[](size_t row) {
    checkRow(row, "Matrix::at: row index out of range.", kLineRowAccess, "operator[]");
    return data_.data() + row * cols_;
}

const float* Matrix::operator[](size_t row) const {
    checkRow(row, "Matrix::at: row index out of range.", kLineRowAccessConst, "operator[]");
    return data_.data() + row * cols_;
}

float* Matrix::at(size_t row) {
    checkRow(row, "Matrix::at: row index out of range.", kLineAtRow, "at");
    // The vector's own at() adds a second check, which throws std::out_of_range if the vector was
    // shortened through vector().
    return &data_.at(row * cols_);
}

const float* Matrix::at(size_t row) const {
    checkRow(row, "Matrix::at: row index out of range.", kLineAtRowConst, "at");
    return &data_.at(row * cols_);
}

float& Matrix::at(size_t row, size_t col) {
    // The column is checked first, so a call with both indices wrong reports the column. Without
    // this check, column 3 of row 0 in a 2 x 3 matrix would silently read row 1.
    if (col >= cols_) {
        fail("Matrix::at: column index out of range.", kLineAtColumn, "at");
    }
    checkRow(row, "Matrix::at: row index out of range.", kLineAtCellRow, "at");
    return data_.at(row * cols_ + col);
}

const float& Matrix::at(size_t row, size_t col) const {
    if (col >= cols_) {
        fail("Matrix::at: column index out of range.", kLineAtColumnConst, "at");
    }
    checkRow(row, "Matrix::at: row index out of range.", kLineAtCellRowConst, "at");
    return data_.at(row * cols_ + col);
}

float* Matrix::begin(size_t row) {
    checkRow(row, "Matrix::begin: row index out of range.", kLineBegin, "begin");
    return data_.data() + row * cols_;
}

const float* Matrix::cbegin(size_t row) const {
    checkRow(row, "Matrix::cbegin: row index out of range.", kLineCbegin, "cbegin");
    return data_.data() + row * cols_;
}

float* Matrix::end(size_t row) {
    checkRow(row, "Matrix::end: row index out of range.", kLineEnd, "end");
    // For the last row this is one past the whole storage: a bound to compare with, not to read.
    return data_.data() + (row + 1) * cols_;
}

const float* Matrix::cend(size_t row) const {
    checkRow(row, "Matrix::cend: row index out of range.", kLineCend, "cend");
    return data_.data() + (row + 1) * cols_;
}

}  // namespace NOLVO::Containers
