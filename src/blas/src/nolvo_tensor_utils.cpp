/*
 * Repeats and splits row-major tensors, and steps multi-dimensional indices through a shape. The
 * repeating functions walk the result and the general split walks the source, both pairing a flat
 * loop with incrementIndex so that the index always names the current element. flatOffset then
 * turns a derived index into a position on the other side. Splitting a 2D tensor by columns takes
 * a shorter route that copies whole row pieces.
 */
#include <algorithm>

#include "nolvo/blas/tensor_utils.h"
#include "nolvo/common/assert.h"
#include "nolvo/common/rhu_exception.h"

namespace NOLVO::BLAS {
namespace {

using COMMON::RhuInvalidParameterException;

constexpr const char* kSourcePath = "src/blas/src/nolvo_tensor_utils";

void requireSameLength(const std::vector<size_t>& index, const std::vector<size_t>& shape) {
    if (index.size() != shape.size()) {
        throw RhuInvalidParameterException("incrementIndex: index and shape sizes are not the same.");
    }
}

// One odometer step on dimension dim; true when it did not wrap.
bool stepDimension(std::vector<size_t>& index, const std::vector<size_t>& shape, size_t dim) {
    // Comparing index + 1 avoids subtracting from the dimension, which would wrap around for a
    // dimension of 0.
    if (index[dim] + 1 < shape[dim]) {
        ++index[dim];
        return true;
    }
    index[dim] = 0;
    return false;
}

// a * b, refused like any other shape beyond the tensor limit.
size_t checkedDimension(size_t a, size_t b) {
    // Dividing the limit instead of multiplying first means the test itself cannot overflow; a
    // zero a is let through because it would be the divisor.
    if (a != 0 && b > kMaxTensorElements / a) {
        throw RhuInvalidParameterException("Tensor::size: tensor shape is too large.");
    }
    return a * b;
}

// Flat offset of a full index in a row-major shape.
size_t flatOffset(const std::vector<size_t>& index, const std::vector<size_t>& shape) {
    size_t offset = 0;
    for (size_t i = 0; i < shape.size(); ++i) {
        // For shape {2, 3, 4} and index {1, 2, 3} the offset grows as 1, then 1 * 3 + 2 = 5, then
        // 5 * 4 + 3 = 23.
        offset = offset * shape[i] + index[i];
    }
    return offset;
}

// The line is a parameter because __LINE__ written in here would report this helper and not the
// failed check.
void chunkAssert(bool condition, const char* message, uint64_t line) {
    if (!condition) {
        COMMON::handleAssert(message, kSourcePath, line, "chunk2DSecondDim");
    }
}

void chunk2DSecondDim(const Tensor& t, std::vector<Tensor>& parts) {
    const std::vector<size_t>& shape = t.getShape();
    chunkAssert(!parts.empty(), "chunk2DSecondDim: chunks is empty.", __LINE__);
    chunkAssert(shape.size() == 2, "chunk2DSecondDim: tensor is not 2D.", __LINE__);
    chunkAssert(shape[1] % parts.size() == 0, "chunk2DSecondDim: incorrect parameters.", __LINE__);
    // For shape {2, 6} and three parts the width is 2: part 1 takes columns 2 and 3 of each row
    // and stores row r at offset r * 2.
    const size_t width = shape[1] / parts.size();
    for (size_t r = 0; r < shape[0]; ++r) {
        const float* row = t.data().data() + r * shape[1];
        for (size_t m = 0; m < parts.size(); ++m) {
            std::copy(row + m * width, row + (m + 1) * width, parts[m].data().data() + r * width);
        }
    }
}

void chunkGeneric(const Tensor& t, std::vector<Tensor>& parts, size_t dim) {
    const std::vector<size_t>& shape = t.getShape();
    const std::vector<size_t>& partShape = parts.front().getShape();
    const size_t width = partShape[dim];
    std::vector<size_t> index(shape.size(), 0);
    std::vector<size_t> partIndex(shape.size(), 0);
    for (size_t flat = 0; flat < t.data().size(); ++flat) {
        // Along dim, the quotient selects the part and the remainder is the place inside it.
        // Splitting shape {4, 3} in two along dimension 0, index {3, 1} goes to part 1 at {1, 1},
        // flat offset 4.
        partIndex = index;
        partIndex[dim] = index[dim] % width;
        parts[index[dim] / width].data()[flatOffset(partIndex, partShape)] = t.data()[flat];
        incrementIndex(index, shape);
    }
}

}  // namespace

// The last dimension moves fastest: in shape {2, 3}, {0, 2} becomes {1, 0}. After the last index
// everything returns to zero without a signal, so callers must count the steps themselves.
void incrementIndex(std::vector<size_t>& index, const std::vector<size_t>& shape) {
    requireSameLength(index, shape);
    for (size_t i = index.size(); i > 0; --i) {
        if (stepDimension(index, shape, i - 1)) {
            return;
        }
    }
}

void incrementIndex(std::vector<size_t>& index, const std::vector<size_t>& shape, const std::vector<size_t>& order) {
    requireSameLength(index, shape);
    // The empty test has to come first, because max_element on an empty range returns end, which
    // must not be dereferenced.
    if (order.empty() || *std::max_element(order.begin(), order.end()) >= index.size()) {
        throw RhuInvalidParameterException("incrementIndex: Rearrange order is invalid.");
    }
    // The last entry of order moves fastest, and dimensions not listed keep their value. In shape
    // {2, 3} with order {1, 0}, {0, 0} goes to {1, 0} and then {0, 1}.
    for (size_t k = order.size(); k > 0; --k) {
        if (stepDimension(index, shape, order[k - 1])) {
            return;
        }
    }
}

Tensor repeat(const Tensor& t, const std::vector<size_t>& reps) {
    const std::vector<size_t>& shape = t.getShape();
    if (reps.size() != shape.size()) {
        throw RhuInvalidParameterException("repeat: invalid repetition size specified.");
    }
    if (t.empty()) {
        return Tensor();
    }
    requireConsistentTensor(t, "repeat");
    std::vector<size_t> outShape(shape.size());
    for (size_t i = 0; i < shape.size(); ++i) {
        outShape[i] = checkedDimension(reps[i], shape[i]);
    }
    Tensor result(outShape);
    std::vector<size_t> index(shape.size(), 0);
    std::vector<size_t> srcIndex(shape.size(), 0);
    for (float& value : result.data()) {
        for (size_t i = 0; i < shape.size(); ++i) {
            // The remainder tiles the source: two elements a, b with a repetition of 3 give a, b,
            // a, b, a, b.
            srcIndex[i] = index[i] % shape[i];
        }
        value = t.data()[flatOffset(srcIndex, shape)];
        incrementIndex(index, outShape);
    }
    return result;
}

Tensor repeatInShape(const Tensor& t, const std::vector<size_t>& targetShape) {
    const std::vector<size_t>& shape = t.getShape();
    if (targetShape.size() != shape.size()) {
        throw RhuInvalidParameterException("repeatInShape: invalid repetition shape specified.");
    }
    if (t.empty()) {
        return Tensor();
    }
    requireConsistentTensor(t, "repeatInShape");
    // Shift each dimension so that the last target element maps to t's last.
    std::vector<size_t> shift(shape.size());
    for (size_t i = 0; i < shape.size(); ++i) {
        // For a source length of 3 and a target of 7 the shift is 3 * 3 - 7 = 2, so target 0 reads
        // source 2 and target 6 reads (6 + 2) % 3 = 2, the last one. A target of 2 gives a shift
        // of 1 and keeps the last two elements.
        shift[i] = shape[i] * (targetShape[i] / shape[i] + 1) - targetShape[i];
    }
    Tensor result(targetShape);
    std::vector<size_t> index(shape.size(), 0);
    std::vector<size_t> srcIndex(shape.size(), 0);
    for (float& value : result.data()) {
        for (size_t i = 0; i < shape.size(); ++i) {
            srcIndex[i] = (index[i] + shift[i]) % shape[i];
        }
        value = t.data()[flatOffset(srcIndex, shape)];
        incrementIndex(index, targetShape);
    }
    return result;
}

std::vector<Tensor> chunk(const Tensor& t, size_t chunks, size_t dim) {
    const std::vector<size_t>& shape = t.getShape();
    // The order of the tests matters: dim is checked before it indexes shape, and chunks before it
    // is used as a divisor.
    if (dim >= shape.size() || chunks == 0 || shape[dim] % chunks != 0) {
        throw RhuInvalidParameterException("chunk: invalid chunk size or dimension specified.");
    }
    std::vector<size_t> partShape(shape);
    partShape[dim] = shape[dim] / chunks;
    // An empty tensor yields no parts at all, not chunks empty ones, so callers should not index
    // the result without checking its size.
    if (t.empty()) {
        return {};
    }
    requireConsistentTensor(t, "chunk");
    std::vector<Tensor> parts;
    parts.reserve(chunks);
    for (size_t m = 0; m < chunks; ++m) {
        parts.emplace_back(partShape);
    }
    if (shape.size() == 2 && dim == 1) {
        chunk2DSecondDim(t, parts);
    } else {
        chunkGeneric(t, parts, dim);
    }
    return parts;
}

}  // namespace NOLVO::BLAS
