/*
 * Checks the free functions that walk, tile and split tensors. Most inputs come from iota, whose
 * values equal their flat positions, so an expected vector shows directly which source elements
 * were picked and in what order. Each test also covers refused arguments through
 * invalidParameterMessage.
 */
#include "nolvo/blas/tensor_utils.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace NOLVO::BLAS {
namespace {

using test::ErrorCase;
using test::invalidParameterMessage;
using Shape = std::vector<size_t>;

Tensor iota(const Shape& shape) {
    Tensor t(shape);
    for (size_t i = 0; i < t.data().size(); ++i) {
        t.data()[i] = static_cast<float>(i);
    }
    return t;
}

// The index counts like an odometer with the last dimension fastest: {0, 2} in {2, 3} carries to
// {1, 0}, and the last position wraps to zeros without an error.
TEST(TensorUtils, IncrementIndex) {
    Shape index{0, 2};
    incrementIndex(index, {2, 3});
    EXPECT_EQ(index, (Shape{1, 0}));
    index = {1, 2};
    incrementIndex(index, {2, 3});
    EXPECT_EQ(index, (Shape{0, 0}));
    index = {0, 0};
    // The order lists dimensions from slowest to fastest, so {1, 0} advances dimension 0 first.
    incrementIndex(index, {2, 3}, {1, 0});
    EXPECT_EQ(index, (Shape{1, 0}));

    // Walking every position in a custom order visits each exactly once.
    const Shape shape{2, 3, 2};
    std::vector<int> seen(12, 0);
    index = {0, 0, 0};
    for (int step = 0; step < 12; ++step) {
        // 6, 2 and 1 are the strides of {2, 3, 2}, giving each position its own slot among the 12.
        ++seen[index[0] * 6 + index[1] * 2 + index[2]];
        incrementIndex(index, shape, {2, 0, 1});
    }
    EXPECT_EQ(seen, std::vector<int>(12, 1));
    EXPECT_EQ(index, (Shape{0, 0, 0}));

    const std::vector<ErrorCase> cases = {
        {"length", [] { Shape i{0}; incrementIndex(i, {2, 3}); },
         "incrementIndex: index and shape sizes are not the same."},
        {"length with order", [] { Shape i{0}; incrementIndex(i, {2, 3}, {0}); },
         "incrementIndex: index and shape sizes are not the same."},
        {"empty order", [] { Shape i{0, 0}; incrementIndex(i, {2, 3}, {}); },
         "incrementIndex: Rearrange order is invalid."},
        {"order beyond rank", [] { Shape i{0, 0}; incrementIndex(i, {2, 3}, {0, 2}); },
         "incrementIndex: Rearrange order is invalid."},
    };
    for (const ErrorCase& c : cases) {
        EXPECT_EQ(invalidParameterMessage(c.call), c.expected) << c.name;
    }
}

TEST(TensorUtils, RepeatAndRepeatInShape) {
    const Tensor row(std::vector<float>{1, 2}, Shape{1, 2});
    // Repetitions multiply the dimensions one by one: {1, 2} by {2, 2} gives {2, 4}.
    const Tensor tiled = repeat(row, {2, 2});
    EXPECT_EQ(tiled.getShape(), (Shape{2, 4}));
    EXPECT_EQ(tiled.data(), (std::vector<float>{1, 2, 1, 2, 1, 2, 1, 2}));

    const Tensor t = iota({2, 3});
    const Tensor r = repeat(t, {2, 1});
    EXPECT_EQ(r.data(), (std::vector<float>{0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5}));

    const Tensor v(std::vector<float>{1, 2, 3}, Shape{3});
    // The copy is aligned at the end: the last source element lands last, and the front is filled
    // by wrapping round or cut off, hence {3, 1, 2, 3} for length 4 and {2, 3} for length 2.
    EXPECT_EQ(repeatInShape(v, {4}).data(), (std::vector<float>{3, 1, 2, 3}));
    EXPECT_EQ(repeatInShape(v, {2}).data(), (std::vector<float>{2, 3}));
    const Tensor grid = repeatInShape(t, {3, 4});
    EXPECT_EQ(grid.data().back(), t.data().back());

    EXPECT_EQ(repeat(Tensor(), {3}).getShape(), Shape{0});
    EXPECT_EQ(repeatInShape(Tensor(), {3}).getShape(), Shape{0});
    EXPECT_EQ(invalidParameterMessage([&] { repeat(t, {2}); }), "repeat: invalid repetition size specified.");
    EXPECT_EQ(invalidParameterMessage([&] { repeatInShape(t, {2}); }),
              "repeatInShape: invalid repetition shape specified.");
    // The product of these dimensions exceeds 64 bits; the refusal carries the tensor's own size
    // message, not one from repeat.
    EXPECT_EQ(invalidParameterMessage([&] { repeat(t, {size_t{1} << 40, size_t{1} << 40}); }),
              "Tensor::size: tensor shape is too large.");
}

TEST(TensorUtils, Chunk) {
    const Tensor t = iota({2, 4});
    // The second argument is the number of chunks, the third the dimension. Four columns split
    // into two pairs, so the first chunk takes 0, 1 from row 0 and 4, 5 from row 1.
    const std::vector<Tensor> halves = chunk(t, 2, 1);
    // ASSERT stops the test here on a wrong count, before the indexing below could run past the
    // vector.
    ASSERT_EQ(halves.size(), 2u);
    EXPECT_EQ(halves[0].getShape(), (Shape{2, 2}));
    EXPECT_EQ(halves[0].data(), (std::vector<float>{0, 1, 4, 5}));
    EXPECT_EQ(halves[1].data(), (std::vector<float>{2, 3, 6, 7}));

    const std::vector<Tensor> rows = chunk(t, 2, 0);
    EXPECT_EQ(rows[1].data(), (std::vector<float>{4, 5, 6, 7}));

    const Tensor cube = iota({2, 2, 4});
    const std::vector<Tensor> quarters = chunk(cube, 2, 2);
    EXPECT_EQ(quarters[1].getShape(), (Shape{2, 2, 2}));
    EXPECT_EQ(quarters[1].data(), (std::vector<float>{2, 3, 6, 7, 10, 11, 14, 15}));

    EXPECT_TRUE(chunk(Tensor(), 1, 0).empty());
    // Three chunks do not divide 4 columns evenly, zero chunks are refused, and dimension 2 does
    // not exist in a tensor of rank 2.
    for (auto [chunks, dim] : std::vector<std::pair<size_t, size_t>>{{3, 1}, {0, 1}, {2, 2}}) {
        EXPECT_EQ(invalidParameterMessage([&] { chunk(t, chunks, dim); }),
                  "chunk: invalid chunk size or dimension specified.")
            << chunks << " along " << dim;
    }
}

}  // namespace
}  // namespace NOLVO::BLAS
