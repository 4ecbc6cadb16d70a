// Free tensor utilities: multi-index walking, tiling and splitting.
//
// All refusals throw RhuInvalidParameterException. The tiling and splitting
// utilities walk element by element and allocate their results; they are
// meant for build time, not the per-frame path.
// Threading: pure functions of their arguments.
#pragma once

#include <cstddef>
#include <vector>

#include "nolvo/blas/tensor.h"

namespace NOLVO::BLAS {

// Advances index to the next row-major position of shape; wraps to all zeros
// after the last one.
void incrementIndex(std::vector<size_t>& index, const std::vector<size_t>& shape);
// The same with the dimensions visited in the given order: the last entry of
// order varies fastest.
void incrementIndex(std::vector<size_t>& index, const std::vector<size_t>& shape, const std::vector<size_t>& order);

// Tiles t reps[i] times along each dimension i.
Tensor repeat(const Tensor& t, const std::vector<size_t>& reps);
// Tiles t into targetShape, aligned so that the last elements coincide.
Tensor repeatInShape(const Tensor& t, const std::vector<size_t>& targetShape);
// Splits t into chunks equal parts along dim.
std::vector<Tensor> chunk(const Tensor& t, size_t chunks, size_t dim);

}  // namespace NOLVO::BLAS
