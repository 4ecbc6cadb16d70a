/*
 * Keeps a tensor as one flat float vector in row-major order together with its shape. Strides are
 * a cache derived from the shape: setOffsets fills it when an index is first translated, and
 * operations that alter the shape in place clear it. Multi-indices become flat offsets in
 * calcOffset, and Tensor's accessors add a bound on the stored data through checkedOffset.
 * Constructors and resize tie the element count to the product of the dimensions, which is
 * computed with an overflow guard. Moved-from tensors return to the empty shape [0].
 */
#include "nolvo/blas/tensor.h"

#include <algorithm>

#include "nolvo/common/rhu_exception.h"

namespace NOLVO::BLAS {
namespace {

using COMMON::RhuException;
using COMMON::RhuInvalidParameterException;

// Shape of the default and of every moved-from tensor: [0], no elements.
std::vector<size_t> emptyShape() {
    return {0};
}

// Element count without wrap-around; false when it exceeds kMaxTensorElements.
bool tryShapeSize(const std::vector<size_t>& shape, size_t& count) {
    // Zeros are handled first for two reasons: a shape with a zero counts 0 elements however large
    // its other dimensions are, and the loop below would otherwise divide by a product of 0.
    if (std::find(shape.begin(), shape.end(), size_t{0}) != shape.end()) {
        count = 0;
        return true;
    }
    // An empty shape leaves the product at 1, so a tensor of rank 0 counts as one element.
    size_t product = 1;
    for (size_t dim : shape) {
        // Dividing the limit avoids forming a product that could wrap. With a limit of 100 and a
        // product of 30, the quotient is 3: a dimension of 3 passes (90) and 4 is refused (120).
        if (dim > kMaxTensorElements / product) {
            return false;
        }
        product *= dim;
    }
    count = product;
    return true;
}

}  // namespace

size_t shapeSize(const std::vector<size_t>& shape) {
    size_t count = 0;
    if (!tryShapeSize(shape, count)) {
        throw RhuInvalidParameterException("Tensor::size: tensor shape is too large.");
    }
    return count;
}

void requireConsistentTensor(const Tensor& t, const std::string& operation) {
    if (t.data().size() != t.size()) {
        throw RhuInvalidParameterException(operation + ": tensor data doesn't correspond to its shape.");
    }
}

// ---- TensorBase -----------------------------------------------------------

TensorBase::TensorBase(const std::vector<size_t>& shape) : shape_(shape) {}

size_t TensorBase::size() const {
    return shapeSize(shape_);
}

// The rank comes from the argument but the element count from shape_, so callers must pass the
// shape this object already holds. [0] is accepted as the empty tensor, while [2, 0] is refused.
void TensorBase::validateShape(const std::vector<size_t>& shape) const {
    if (shape.empty()) {
        throw RhuInvalidParameterException("Tensor::validateShape: Tensor shape must be non empty.");
    }
    if (size() == 0 && shape.size() > 1) {
        throw RhuInvalidParameterException("Tensor::validateShape: One of multidimensional tensor dimensions is zero.");
    }
}

// A dimension longer than 1 is left alone without an error; only an index beyond the rank throws.
void TensorBase::squeeze(size_t dim) {
    if (dim >= shape_.size()) {
        throw RhuInvalidParameterException("Tensor::squeeze: invalid squeeze dimension specified.");
    }
    if (shape_[dim] == 1) {
        shape_.erase(shape_.begin() + static_cast<std::ptrdiff_t>(dim));
        // The cached strides still have the old rank, and setOffsets would keep them as long as
        // they are not empty.
        clearStrides();
    }
}

void TensorBase::unsqueeze(size_t dim) {
    // dim equal to the rank is allowed and appends at the end: [2, 3] with dim = 2 becomes [2, 3,
    // 1].
    if (dim > shape_.size()) {
        throw RhuInvalidParameterException("Tensor::unsqueeze: invalid unsqueeze dimension specified.");
    }
    shape_.insert(shape_.begin() + static_cast<std::ptrdiff_t>(dim), 1);
    clearStrides();
}

void TensorBase::reshape(const std::vector<size_t>& shape) {
    size_t count = 0;
    // Using tryShapeSize instead of shapeSize gives an oversized shape the same reshape message as
    // a wrong element count. The data stays untouched, since only its interpretation changes.
    if (!tryShapeSize(shape, count) || count != size()) {
        throw RhuInvalidParameterException("Tensor::reshape: invalid shape provided to `reshape()` function.");
    }
    shape_ = shape;
    clearStrides();
    validateShape(shape_);
}

// Returns at once when the cache is filled, so whoever changes shape_ must also clear or replace
// strides_. Although const, it writes that cache.
void TensorBase::setOffsets() const {
    if (!strides_.empty() || shape_.empty()) {
        return;
    }
    strides_.assign(shape_.size(), 1);
    // Works from the last dimension backwards: [2, 3, 4] gives strides [12, 4, 1]. The early
    // return for an empty shape keeps size() - 1 from wrapping.
    for (size_t i = shape_.size() - 1; i > 0; --i) {
        strides_[i - 1] = strides_[i] * shape_[i];
    }
}

// The inverse of calcOffset for a full index. In shape [2, 3, 4], flat = 17 gives 17 / 12 = 1 with
// 5 left, then 5 / 4 = 1 with 1 left, so {1, 1, 1}. A shape containing a zero fails the range
// check first, so no stride used as a divisor is 0.
std::vector<size_t> TensorBase::getIndex(size_t flat) const {
    if (flat >= size()) {
        throw RhuInvalidParameterException("Tensor::IndexType::getIndex out of range index access.");
    }
    std::vector<size_t> index(shape_.size(), 0);
    // Rank 0 has one element and gets here with flat = 0; calling back() on the empty index below
    // would be undefined.
    if (index.empty()) {
        return index;
    }
    setOffsets();
    for (size_t i = 0; i + 1 < shape_.size(); ++i) {
        index[i] = flat / strides_[i];
        flat %= strides_[i];
    }
    index.back() = flat;
    return index;
}

// An index may be shorter than the rank; the missing trailing entries count as 0. In shape [2, 3,
// 4], {1} gives 12, the start of the second block.
size_t TensorBase::calcOffset(const std::vector<size_t>& index) const {
    if (index.size() > shape_.size()) {
        throw RhuInvalidParameterException("Tensor::calcOffset: out of range access.");
    }
    if (index.empty()) {
        throw RhuInvalidParameterException("Tensor::calcOffset: access by empty indices.");
    }
    setOffsets();
    size_t offset = 0;
    for (size_t i = 0; i < index.size(); ++i) {
        // An entry equal to its dimension passes here. A larger one throws RhuException, whereas a
        // wrong index length throws RhuInvalidParameterException.
        if (index[i] > shape_[i]) {
            throw RhuException("Tensor::calcOffset: out of range access.");
        }
        offset += index[i] * strides_[i];
    }
    return offset;
}

// ---- Tensor construction ---------------------------------------------------

Tensor::Tensor() : TensorBase(emptyShape()) {}

Tensor::Tensor(std::vector<float>&& data, const std::vector<size_t>& shape)
    : TensorBase(shape), data_(std::move(data)) {
    // The source is emptied before the checks, so the caller's vector is consumed even when the
    // shape is refused.
    data.clear();
    validateShape(shape_);
    if (data_.size() != size()) {
        throw RhuInvalidParameterException("Tensor::Tensor: Tensor data doesn't correspond to it's shape.");
    }
}

Tensor::Tensor(const std::initializer_list<float>& data, const std::initializer_list<size_t>& shape)
    : Tensor(std::vector<float>(data), std::vector<size_t>(shape)) {}

Tensor::Tensor(const std::vector<float>& data, const std::vector<size_t>& shape) : TensorBase(shape) {
    validateShape(shape_);
    if (data.size() != size()) {
        throw RhuInvalidParameterException("Tensor::Tensor Tensor data doesn't correspond to it's shape.");
    }
    data_ = data;
}

Tensor::Tensor(const std::vector<size_t>& shape, float value) {
    resize(shape, value);
}

Tensor::Tensor(const std::vector<size_t>& shape) : Tensor(shape, 0.0f) {}

// The strides are not copied; the new tensor computes its own when first indexed.
Tensor::Tensor(const Tensor& other) : TensorBase(other.shape_), data_(other.data_) {
    validateShape(shape_);
}

Tensor::Tensor(Tensor&& other) noexcept
    : TensorBase(other.shape_), data_(std::move(other.data_)) {
    strides_ = std::move(other.strides_);
    // The source gets shape [0] to match its emptied data, so its size() is 0 and it can be used
    // again.
    other.shape_ = emptyShape();
    other.data_.clear();
    other.strides_.clear();
}

Tensor& Tensor::operator=(const Tensor& other) {
    if (this != &other) {
        data_ = other.data_;
        shape_ = other.shape_;
        // The strides must travel with the shape: old ones left in place would be taken as valid
        // by setOffsets.
        strides_ = other.strides_;
    }
    return *this;
}

Tensor& Tensor::operator=(Tensor&& other) noexcept {
    // Without this test a self-move would empty the tensor through the clearing steps below.
    if (this != &other) {
        data_ = std::move(other.data_);
        shape_ = std::move(other.shape_);
        strides_ = std::move(other.strides_);
        other.shape_ = emptyShape();
        other.data_.clear();
        other.strides_.clear();
    }
    return *this;
}

// Existing elements keep their flat position, not their multi-index, and value fills only added
// elements. Going from [2, 2] with {1, 2, 3, 4} to [2, 3] with value 0 gives {1, 2, 3, 4, 0, 0},
// so element (1, 0) changes from 3 to 4.
void Tensor::resize(const std::vector<size_t>& shape, float value) {
    // Validate a candidate first so that a refused shape leaves this tensor as
    // it was (shape may also be this tensor's own shape vector).
    const TensorBase candidate(shape);
    candidate.validateShape(shape);
    const size_t count = candidate.size();
    if (&shape != &shape_) {
        shape_ = shape;
    }
    data_.resize(count, value);
    clearStrides();
}

void Tensor::resize(const std::vector<size_t>& shape) {
    resize(shape, 0.0f);
}

// ---- Element access ------------------------------------------------------

size_t Tensor::checkedOffset(const std::vector<size_t>& index) const {
    const size_t offset = calcOffset(index);
    // calcOffset accepts entries equal to their dimension (for block ends);
    // an address beyond one past the last element is never usable.
    if (offset > data_.size()) {
        throw RhuException("Tensor::calcOffset: out of range access.");
    }
    return offset;
}

// Raises the last given entry by one to reach the end of the addressed block. In shape [2, 3], {0}
// becomes {1}, offset 3, and {1} becomes {2}, offset 6, which is the end of the data.
size_t Tensor::endOffset(const std::vector<size_t>& index) const {
    // An empty index is passed on so that calcOffset throws its own error; back() on an empty
    // vector would be undefined.
    if (index.empty()) {
        return checkedOffset(index);
    }
    std::vector<size_t> next(index);
    ++next.back();
    return checkedOffset(next);
}

// The result may point one past the last element, as {2} does in shape [2, 3], and must not be
// dereferenced then.
float* Tensor::at(const std::vector<size_t>& index) {
    return data_.data() + checkedOffset(index);
}

const float* Tensor::at(const std::vector<size_t>& index) const {
    return data_.data() + checkedOffset(index);
}

Tensor::iterator Tensor::begin(const std::vector<size_t>& index) {
    return data_.begin() + static_cast<std::ptrdiff_t>(checkedOffset(index));
}

Tensor::const_iterator Tensor::begin(const std::vector<size_t>& index) const {
    return cbegin(index);
}

Tensor::const_iterator Tensor::cbegin(const std::vector<size_t>& index) const {
    return data_.cbegin() + static_cast<std::ptrdiff_t>(checkedOffset(index));
}

Tensor::iterator Tensor::end(const std::vector<size_t>& index) {
    return data_.begin() + static_cast<std::ptrdiff_t>(endOffset(index));
}

Tensor::const_iterator Tensor::end(const std::vector<size_t>& index) const {
    return cend(index);
}

Tensor::const_iterator Tensor::cend(const std::vector<size_t>& index) const {
    return data_.cbegin() + static_cast<std::ptrdiff_t>(endOffset(index));
}

// ---- Text form -------------------------------------------------------------

std::ostream& operator<<(std::ostream& stream, const Tensor& t) {
    stream << "Tensor: {";
    const std::vector<float>& data = t.data();
    for (size_t i = 0; i < data.size(); ++i) {
        stream << static_cast<double>(data[i]) << (i + 1 < data.size() ? ", " : "}");
    }
    stream << " Shape: {";
    const std::vector<size_t>& shape = t.getShape();
    for (size_t i = 0; i < shape.size(); ++i) {
        stream << shape[i] << (i + 1 < shape.size() ? ", " : "}");
    }
    stream << std::endl;
    return stream;
}

}  // namespace NOLVO::BLAS
