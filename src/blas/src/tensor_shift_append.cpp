// Tensor::shiftAppend: a sliding window along one dimension. Dimensions 0
// and 1 move whole blocks; deeper dimensions walk element by element.
#include <algorithm>

#include "nolvo/blas/tensor.h"
#include "nolvo/blas/tensor_utils.h"
#include "nolvo/common/rhu_exception.h"

namespace NOLVO::BLAS {
namespace {

using COMMON::RhuInvalidParameterException;

// Runs before any element moves, so a refused call leaves the window as it was. Ranks must match,
// and only the length along dim may differ between the two tensors.
void validateShiftAppendInputs(const Tensor& dst, const Tensor& src, size_t dim) {
    const std::vector<size_t>& shape = dst.getShape();
    const std::vector<size_t>& srcShape = src.getShape();
    if (dim >= shape.size()) {
        throw RhuInvalidParameterException("validateShiftAppendInputs: invalid append dimension specified.");
    }
    if (srcShape.size() != shape.size()) {
        throw RhuInvalidParameterException(
            "validateShiftAppendInput: the tensors don't have the same number of dimensions");
    }
    for (size_t i = 0; i < shape.size(); ++i) {
        // A source longer than the window along dim has nowhere to go.
        const bool mismatch = i == dim ? srcShape[i] > shape[i] : srcShape[i] != shape[i];
        if (mismatch) {
            throw RhuInvalidParameterException("validateShiftAppendInputs: invalid tensor shape to append.");
        }
    }
    // The block moves derive their lengths from the data sizes, so data and shape must agree in
    // both tensors.
    requireConsistentTensor(dst, "Tensor::shiftAppend");
    requireConsistentTensor(src, "Tensor::shiftAppend");
}

}  // namespace

void Tensor::shiftAppend(const Tensor& src, size_t dim) {
    validateShiftAppendInputs(*this, src, dim);
    if (dim == 0) {
        shiftAppendRows(src);
    } else if (dim == 1) {
        shiftAppendColumns(src);
    } else {
        shiftAppendInner(src, dim);
    }
}

// Drops as many leading elements as src holds and puts src at the end. A [3, 2] window {1, 2, 3,
// 4, 5, 6} with a [1, 2] source {7, 8} becomes {3, 4, 5, 6, 7, 8}.
void Tensor::shiftAppendRows(const Tensor& src) {
    const size_t count = src.data().size();
    std::copy(data_.begin() + static_cast<std::ptrdiff_t>(count), data_.end(), data_.begin());
    std::copy(src.data().begin(), src.data().end(), data_.end() - static_cast<std::ptrdiff_t>(count));
}

// Applies the same shift inside each block of dimension 0. A [2, 3] window {1, 2, 3, 4, 5, 6} with
// a [2, 1] source {7, 8} becomes {2, 3, 7, 5, 6, 8}.
void Tensor::shiftAppendColumns(const Tensor& src) {
    // Both lengths are divisors below.
    if (shape_[0] == 0 || src.getShape()[0] == 0) {
        throw RhuInvalidParameterException("shiftAppend: Invalid tensor shape.");
    }
    const size_t blockLength = data_.size() / shape_[0];
    const size_t srcBlockLength = src.data().size() / src.getShape()[0];
    for (size_t r = 0; r < shape_[0]; ++r) {
        float* block = data_.data() + r * blockLength;
        const float* srcBlock = src.data().data() + r * srcBlockLength;
        std::copy(block + srcBlockLength, block + blockLength, block);
        std::copy(srcBlock, srcBlock + srcBlockLength, block + (blockLength - srcBlockLength));
    }
}

void Tensor::shiftAppendInner(const Tensor& src, size_t dim) {
    const size_t shift = src.getShape()[dim];
    // Cannot wrap, because validation refused a source longer than the window along dim.
    const size_t tailStart = shape_[dim] - shift;
    // strides_ is read directly in the loop, so the cache has to be filled first.
    setOffsets();
    std::vector<size_t> index(shape_.size(), 0);
    size_t srcPosition = 0;
    // A single forward pass serves both steps. For shape [1, 1, 3] holding {1, 2, 3} and a source
    // {9} along dimension 2, shift is 1 and tailStart is 2: 2 and 3 each move one place down, then
    // 9 takes the last place, giving {2, 3, 9}.
    for (size_t flat = 0; flat < data_.size(); ++flat) {
        if (index[dim] >= shift) {
            // The target lies earlier in row-major order and was already read.
            data_[flat - shift * strides_[dim]] = data_[flat];
        }
        // This must come after the move above: a tail position may hold a value that still has to
        // be shifted down before the source overwrites it.
        if (index[dim] >= tailStart) {
            // Tail positions are met in row-major order, which is also the order of src's data
            // since the other dimensions match, so a running counter is enough.
            data_[flat] = src.data()[srcPosition++];
        }
        incrementIndex(index, shape_);
    }
}

}  // namespace NOLVO::BLAS
