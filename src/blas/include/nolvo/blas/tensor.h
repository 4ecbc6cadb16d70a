// Dense n-dimensional float tensor.
//
// TensorBase holds a shape (outermost dimension first) and a lazily built
// cache of row-major strides; Tensor adds the elements in row-major order.
// Every tensor built through the constructors and resize holds exactly
// size() elements. A default or moved-from tensor has shape [0] and no
// elements. Element counts are computed in 64 bits and limited to
// kMaxTensorElements (below 2^31), so any tensor's dimensions can be handed
// to the BLAS library; a larger shape is refused, never wrapped.
//
// Ownership: a tensor owns its shape, strides and data; copies are deep.
// Threading: no locks. Even const offset computations (at, begin/end with an
// index, getIndex, calcOffset) fill the stride cache on first use, so share a
// tensor between threads only read-only and with its strides already built,
// or use only data(), getShape(), size(), empty() and the plain iterators.
// Real-time: data(), getShape(), size(), empty() and indexed access with
// built strides do not allocate; construction, resize and the utilities do.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace NOLVO::BLAS {

// Largest element count a tensor may hold: the BLAS library indexes with
// 32-bit signed ints.
inline constexpr size_t kMaxTensorElements = 0x7fffffffu;

// Product of the dimensions (1 for no dimensions), computed without
// overflow; throws RhuInvalidParameterException
// "Tensor::size: tensor shape is too large." above kMaxTensorElements.
size_t shapeSize(const std::vector<size_t>& shape);

class TensorBase {
public:
    TensorBase() = default;
    explicit TensorBase(const std::vector<size_t>& shape);

    size_t size() const;
    bool empty() const { return size() == 0; }
    const std::vector<size_t>& getShape() const { return shape_; }

    // Refuses an empty shape, and a shape of two or more dimensions while this
    // tensor's size() is 0 (callers pass the tensor's own shape).
    void validateShape(const std::vector<size_t>& shape) const;
    // Removes dimension dim when it is 1; dim >= rank is refused.
    void squeeze(size_t dim);
    // Inserts a dimension of 1 before position dim; dim > rank is refused.
    void unsqueeze(size_t dim);
    // Replaces the shape by one with the same element count.
    void reshape(const std::vector<size_t>& shape);

    // Builds the row-major strides if they are not cached.
    void setOffsets() const;
    // Multi-index of a flat row-major position.
    std::vector<size_t> getIndex(size_t flat) const;
    // Flat position of a (possibly partial) multi-index; an entry equal to its
    // dimension is accepted so that end(index) can address a block's end.
    size_t calcOffset(const std::vector<size_t>& index) const;

protected:
    void clearStrides() { strides_.clear(); }

    std::vector<size_t> shape_;
    mutable std::vector<size_t> strides_;
};

class Tensor : public TensorBase {
public:
    using iterator = std::vector<float>::iterator;
    using const_iterator = std::vector<float>::const_iterator;

    Tensor();
    // Takes the data (the caller's vector is emptied at once, also when the
    // constructor throws); data.size() must equal the shape's element count.
    Tensor(std::vector<float>&& data, const std::vector<size_t>& shape);
    Tensor(const std::initializer_list<float>& data, const std::initializer_list<size_t>& shape);
    // Copies the data; the caller's vector is left intact.
    Tensor(const std::vector<float>& data, const std::vector<size_t>& shape);
    // A tensor of the given shape filled with value (0 for the second form).
    Tensor(const std::vector<size_t>& shape, float value);
    explicit Tensor(const std::vector<size_t>& shape);

    Tensor(const Tensor& other);
    Tensor(Tensor&& other) noexcept;
    Tensor& operator=(const Tensor& other);
    Tensor& operator=(Tensor&& other) noexcept;
    ~Tensor() = default;

    // Replaces the shape and grows (with value) or cuts the data to match.
    void resize(const std::vector<size_t>& shape, float value);
    void resize(const std::vector<size_t>& shape);

    std::vector<float>& data() { return data_; }
    const std::vector<float>& data() const { return data_; }

    // Pointer to data[calcOffset(index)].
    float* at(const std::vector<size_t>& index);
    const float* at(const std::vector<size_t>& index) const;

    iterator begin(const std::vector<size_t>& index);
    const_iterator begin(const std::vector<size_t>& index) const;
    const_iterator cbegin(const std::vector<size_t>& index) const;
    // Position of index with its last entry increased by one: the next element
    // for a full index, the end of the block for a partial one.
    iterator end(const std::vector<size_t>& index);
    const_iterator end(const std::vector<size_t>& index) const;
    const_iterator cend(const std::vector<size_t>& index) const;

    iterator begin() { return data_.begin(); }
    iterator end() { return data_.end(); }
    const_iterator begin() const { return data_.begin(); }
    const_iterator end() const { return data_.end(); }
    const_iterator cbegin() const { return data_.cbegin(); }
    const_iterator cend() const { return data_.cend(); }

    // Sliding window along dim: drops the first src.shape[dim] slices, moves
    // the rest to the front and appends src's slices at the end.
    void shiftAppend(const Tensor& src, size_t dim);

private:
    // Offset of an index that addresses an element or one past the end.
    size_t checkedOffset(const std::vector<size_t>& index) const;
    size_t endOffset(const std::vector<size_t>& index) const;
    void shiftAppendRows(const Tensor& src);
    void shiftAppendColumns(const Tensor& src);
    void shiftAppendInner(const Tensor& src, size_t dim);

    std::vector<float> data_;
};

// Refuses (RhuInvalidParameterException "<operation>: tensor data doesn't
// correspond to its shape.") a tensor whose element vector was resized by hand
// away from its shape, before its data reach a BLAS call.
void requireConsistentTensor(const Tensor& t, const std::string& operation);

// "Tensor: {e0, e1, ...} Shape: {d0, d1, ...}" and a newline.
std::ostream& operator<<(std::ostream& stream, const Tensor& t);

}  // namespace NOLVO::BLAS
