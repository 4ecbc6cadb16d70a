// Dense row-major float matrix: element (r, c) is data()[r * colSize() + c].
//
// A plain value type. Either both dimensions are 0 (the empty matrix) or
// their product is non-zero, and the element vector always holds
// rowSize() * colSize() floats. The matrix moves cheaply (the source becomes
// 0 x 0) and is never copied implicitly: copy() makes the one deep copy, so
// weight matrices cannot be duplicated by accident. Every check throws
// RhuException with the source path "src/common/src/containers/nolvo_matrix";
// the flat-index checks of at() throw std::out_of_range. Dimension products
// are computed without overflow; a product that does not fit is refused.
//
// Threading: no locks; const members may run on one matrix from several
// threads at once, nothing may change it meanwhile.
// Real-time: the queries and row access never allocate; resize, copy and
// transpose allocate.
#pragma once

#include <cstddef>
#include <vector>

namespace NOLVO::Containers {

class Matrix {
public:
    Matrix();
    Matrix(size_t r, size_t c);
    Matrix(size_t r, size_t c, std::vector<float>&& v);
    Matrix(size_t r, size_t c, const std::vector<float>& v);
    Matrix(size_t r, size_t c, const float* src);
    Matrix(Matrix&& other) noexcept;
    Matrix& operator=(Matrix&& other) noexcept;
    Matrix(const Matrix&) = delete;
    Matrix& operator=(const Matrix&) = delete;
    ~Matrix() = default;

    // Deep copy.
    Matrix copy() const;

    // Each returns the new element count.
    // Keeps the elements in storage order, padding with 0 or cutting the end.
    size_t resize(size_t r, size_t c);
    // Takes over v's storage (v is left empty); r * c must equal v.size().
    size_t resize(size_t r, size_t c, std::vector<float>&& v);
    // Copies v; r * c must equal v.size().
    size_t resize(size_t r, size_t c, const std::vector<float>& v);
    // Copies r * c floats from src, which must not be null.
    size_t resize(size_t r, size_t c, const float* src);

    // Empties the matrix to 0 x 0; the capacity stays.
    void clear();

    size_t rowSize() const { return rows_; }
    size_t colSize() const { return cols_; }
    size_t size() const { return data_.size(); }
    size_t capacity() const { return data_.capacity(); }
    bool empty() const { return data_.empty(); }
    float* data() { return data_.data(); }
    const float* data() const { return data_.data(); }
    // The element vector itself; whoever changes its length keeps the invariant.
    std::vector<float>& vector() { return data_; }
    const std::vector<float>& vector() const { return data_; }

    bool isSquare() const { return rows_ == cols_; }
    // Square, and every mirrored pair differs by at most 1e-5.
    bool isSymmetric() const;
    // In place, without a second element buffer.
    void transpose() noexcept;

    // Row access: pointers to the row's first element (end: one past its last).
    float* operator[](size_t row);
    const float* operator[](size_t row) const;
    float* at(size_t row);
    const float* at(size_t row) const;
    float& at(size_t row, size_t col);
    const float& at(size_t row, size_t col) const;
    float* begin(size_t row);
    const float* cbegin(size_t row) const;
    float* end(size_t row);
    const float* cend(size_t row) const;

private:
    // Stores the dimensions after checking that they describe a valid matrix.
    void initParams(size_t r, size_t c);
    void resetParams();
    void checkRow(size_t row, const char* message, int line, const char* function) const;

    std::vector<float> data_;
    size_t rows_ = 0;
    size_t cols_ = 0;
};

}  // namespace NOLVO::Containers
