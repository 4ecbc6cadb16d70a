/*
 * Exercises Tensor from construction through resizing, offsets, shape edits, copying, shiftAppend,
 * printing and the consistency check. Expected contents are written as flat vectors in row-major
 * order, so a test sees the layout as well as the values. Refusals are gathered in ErrorCase
 * tables whose lambdas run inside invalidParameterMessage, which turns a thrown message, or the
 * lack of one, into a string to compare. Messages are matched whole, so rewording one in the
 * library breaks the matching row here.
 */
#include "nolvo/blas/tensor.h"

#include <gtest/gtest.h>

#include <sstream>

#include "test_support.h"

namespace NOLVO::BLAS {
namespace {

using test::ErrorCase;
using test::invalidParameterMessage;
using Shape = std::vector<size_t>;

constexpr const char* kEmptyShape = "Tensor::validateShape: Tensor shape must be non empty.";
constexpr const char* kZeroDim = "Tensor::validateShape: One of multidimensional tensor dimensions is zero.";

// Resizing works on the flat data, not per row: growing {2, 3} to {3, 3} keeps the six old values
// and appends three zeros, the default fill, and not the 1.5 given at construction. Shrinking
// keeps the front.
TEST(Tensor, DefaultAndFilledConstruction) {
    const Tensor t;
    EXPECT_EQ(t.getShape(), Shape{0});
    EXPECT_EQ(t.size(), 0u);
    EXPECT_TRUE(t.empty());

    Tensor filled(Shape{2, 3}, 1.5f);
    EXPECT_EQ(filled.data(), std::vector<float>(6, 1.5f));
    filled.resize({3, 3});
    EXPECT_EQ(filled.data(), (std::vector<float>{1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 0, 0, 0}));
    filled.resize({1});
    EXPECT_EQ(filled.data(), std::vector<float>{1.5f});

    // A zero is accepted when it is the sole dimension, and makes an empty tensor; beside other
    // dimensions it is refused, as the kZeroDim rows below check.
    EXPECT_TRUE(Tensor(Shape{0}).empty());
    Tensor zero(Shape{2});
    zero.resize({0});
    EXPECT_TRUE(zero.data().empty());

    EXPECT_EQ(TensorBase(Shape{}).size(), 1u);  // no dimensions: one element
}

TEST(Tensor, ShapeErrorTable) {
    // The lambda that moves this vector captures it by reference, so the move happens when the
    // loop calls it, not while the table is built.
    std::vector<float> five(5, 1.0f);
    // Const, so overload resolution takes the copying constructor, whose message has no colon
    // after "Tensor::Tensor" and so shows which path refused.
    const std::vector<float> copied(5, 1.0f);
    const std::vector<ErrorCase> cases = {
        {"empty shape", [] { Tensor(Shape{}); }, kEmptyShape},
        {"zero in 2D", [] { Tensor(Shape{2, 0}); }, kZeroDim},
        {"zero first in 3D", [] { Tensor(Shape{0, 2, 2}, 1.0f); }, kZeroDim},
        {"moved data count", [&] { Tensor(std::move(five), {2, 3}); },
         "Tensor::Tensor: Tensor data doesn't correspond to it's shape."},
        {"initializer lists", [] { Tensor({1.0f, 2.0f}, {3}); },
         "Tensor::Tensor: Tensor data doesn't correspond to it's shape."},
        {"copied data count", [&] { Tensor(copied, {2, 3}); },
         "Tensor::Tensor Tensor data doesn't correspond to it's shape."},
        {"shape checked before data", [&] { Tensor(copied, {5, 0}); }, kZeroDim},
        {"moved data, empty shape", [] { Tensor(std::vector<float>{}, Shape{}); }, kEmptyShape},
        {"resize to zero dim", [] { Tensor t(Shape{2}); t.resize({3, 0}); }, kZeroDim},
        {"copy of a dimensionless tensor", [] { Tensor t(Shape{1}); t.squeeze(0); Tensor copy(t); }, kEmptyShape},
        {"squeeze rank", [] { Tensor(Shape{2}).squeeze(1); }, "Tensor::squeeze: invalid squeeze dimension specified."},
        {"unsqueeze rank", [] { Tensor(Shape{2}).unsqueeze(2); },
         "Tensor::unsqueeze: invalid unsqueeze dimension specified."},
        {"reshape count", [] { Tensor(Shape{2, 3}).reshape({4}); },
         "Tensor::reshape: invalid shape provided to `reshape()` function."},
        {"reshape overflowing product", [] { Tensor(Shape{2}).reshape({size_t{1} << 62, 4, 2}); },
         "Tensor::reshape: invalid shape provided to `reshape()` function."},
        {"shape too large", [] { Tensor(Shape{size_t{1} << 31}); }, "Tensor::size: tensor shape is too large."},
        // 65536 * 65537 wraps to 65536 in 32 bits: must not pass as a 65536-element tensor.
        {"product wrapping 32 bits", [] { Tensor(std::vector<float>(65536), Shape{65536, 65537}); },
         "Tensor::size: tensor shape is too large."},
        {"product wrapping 64 bits", [] { Tensor(std::vector<float>(), Shape{size_t{1} << 32, size_t{1} << 32}); },
         "Tensor::size: tensor shape is too large."},
    };
    // A row that throws nothing yields "<no exception>", so it fails its comparison under its own
    // name and the remaining rows still run.
    for (const ErrorCase& c : cases) {
        EXPECT_EQ(invalidParameterMessage(c.call), c.expected) << c.name;
    }
    EXPECT_TRUE(five.empty());  // emptied at once, also when refused
    EXPECT_EQ(copied.size(), 5u);
}

TEST(Tensor, RefusedResizeLeavesTheTensorIntact) {
    Tensor t(std::vector<float>{1, 2}, Shape{2});
    EXPECT_THROW(t.resize({2, 0}), COMMON::RhuInvalidParameterException);
    EXPECT_EQ(t.getShape(), Shape{2});
    EXPECT_EQ(t.data(), (std::vector<float>{1, 2}));
    // The element count stays at two, so the fill value 7 has nowhere to go.
    t.resize(t.getShape(), 7.0f);  // own shape: revalidates only
    EXPECT_EQ(t.data(), (std::vector<float>{1, 2}));
}

// Shape {2, 3} has strides 3 and 1, so {1, 2} lies at 1 * 3 + 2 = 5. Missing trailing indices
// count as zero: {1} is the start of row 1, at 3.
TEST(Tensor, OffsetsAndIndices) {
    Tensor t(std::vector<float>{0, 1, 2, 3, 4, 5}, Shape{2, 3});
    EXPECT_EQ(t.calcOffset({1, 2}), 5u);
    EXPECT_EQ(t.calcOffset({1}), 3u);
    // An entry equal to its dimension is allowed, since 2 * 3 = 6 is the one-past-the-end offset
    // that iterators need; 3 is beyond it.
    EXPECT_EQ(t.calcOffset({2}), 6u);
    EXPECT_THROW(t.calcOffset({3}), COMMON::RhuException);
    // EXPECT_THROW also accepts derived types, so the exact class is checked by hand. The derived
    // handler must come first, or the base handler would take both.
    try {
        t.calcOffset({3});
    } catch (const COMMON::RhuInvalidParameterException&) {
        ADD_FAILURE() << "an entry beyond its dimension is the base exception";
    } catch (const COMMON::RhuException& e) {
        EXPECT_STREQ(e.what(), "Tensor::calcOffset: out of range access.");
    }
    // Too many indices give the same text as an entry out of range, but as the derived exception.
    EXPECT_EQ(invalidParameterMessage([&] { t.calcOffset({0, 0, 0}); }), "Tensor::calcOffset: out of range access.");
    EXPECT_EQ(invalidParameterMessage([&] { t.calcOffset({}); }), "Tensor::calcOffset: access by empty indices.");
    // 4 = 1 * 3 + 1, hence {1, 1}. Unlike calcOffset, getIndex refuses the one-past-the-end offset
    // 6.
    EXPECT_EQ(t.getIndex(4), (Shape{1, 1}));
    EXPECT_EQ(invalidParameterMessage([&] { t.getIndex(6); }), "Tensor::IndexType::getIndex out of range index access.");

    EXPECT_EQ(*t.at({1, 1}), 4.0f);
    *t.at({0, 2}) = 20.0f;
    EXPECT_EQ(t.data()[2], 20.0f);
    // With partial indices, end is the end of the addressed block: row 1 starts at 3 and holds 3
    // elements, which gives 6. With full indices the block is one element, so {0, 1} ends at 2.
    EXPECT_EQ(t.end({1}), t.end());
    EXPECT_EQ(t.begin({1}), t.begin() + 3);
    EXPECT_EQ(t.cend({0, 1}), t.cbegin() + 2);
    const Tensor& ct = t;
    EXPECT_EQ(ct.begin({1, 0}), ct.cbegin() + 3);
    // Addresses beyond one past the last element are refused, not formed.
    EXPECT_THROW(t.at({2, 3}), COMMON::RhuException);
    // 1 * 3 + 3 is already 6, so the end after it would be 7, past the last valid address.
    EXPECT_THROW(t.end({1, 3}), COMMON::RhuException);
}

// Each calcOffset after a shape change would expose stale strides. {2, 3, 4} has strides 12, 4, 1;
// kept after the reshape to {4, 6}, they would put {1, 2} at 20 instead of 1 * 6 + 2 = 8.
TEST(Tensor, StridesAreCachedAndClearedOnShapeChange) {
    Tensor t(Shape{2, 3, 4});
    EXPECT_EQ(t.calcOffset({1, 2, 3}), 23u);
    t.reshape({4, 6});
    EXPECT_EQ(t.calcOffset({1, 2}), 8u);
    t.unsqueeze(0);
    EXPECT_EQ(t.getShape(), (Shape{1, 4, 6}));
    EXPECT_EQ(t.calcOffset({0, 1, 2}), 8u);
    t.squeeze(0);
    EXPECT_EQ(t.getShape(), (Shape{4, 6}));
    t.squeeze(1);  // not 1: unchanged
    EXPECT_EQ(t.getShape(), (Shape{4, 6}));
    // A position equal to the rank is valid and adds a trailing dimension.
    t.unsqueeze(2);
    EXPECT_EQ(t.getShape(), (Shape{4, 6, 1}));
    EXPECT_EQ(t.calcOffset({1, 2, 0}), 8u);
    // The count stays 24, so only the strides change: 1 * 4 + 2 = 6, where the old ones would give
    // 8.
    t.resize({6, 4});
    EXPECT_EQ(t.calcOffset({1, 2}), 6u);
}

TEST(Tensor, CopiesAreDeepAndMovesEmptyTheSource) {
    Tensor a(std::vector<float>{1, 2, 3}, Shape{3});
    Tensor copy(a);
    copy.data()[0] = 9;
    EXPECT_EQ(a.data()[0], 1.0f);

    // Taken before the move, so that equal pointers afterwards prove the buffer was handed over,
    // not copied.
    const float* storage = a.data().data();
    Tensor b(std::move(a));
    // The source returns to shape {0}, the default state, so its shape and data still agree.
    EXPECT_EQ(a.getShape(), Shape{0});
    EXPECT_TRUE(a.data().empty());
    EXPECT_EQ(b.data().data(), storage);

    a = std::move(b);
    EXPECT_EQ(b.getShape(), Shape{0});
    EXPECT_TRUE(b.data().empty());
    EXPECT_EQ(a.data().data(), storage);

    Tensor assigned;
    assigned = copy;
    EXPECT_EQ(assigned.data(), copy.data());
    EXPECT_EQ(assigned.getShape(), copy.getShape());
}

// shiftAppend keeps the shape: it drops as many entries from the front of the chosen dimension as
// it adds at the back. Along dimension 1 this happens per row, so {1, 2, 3} with 7 becomes {2, 3,
// 7}.
TEST(Tensor, ShiftAppend) {
    Tensor rows(std::vector<float>{1, 2, 3, 4, 5, 6}, Shape{3, 2});
    rows.shiftAppend(Tensor(std::vector<float>{7, 8}, Shape{1, 2}), 0);
    EXPECT_EQ(rows.data(), (std::vector<float>{3, 4, 5, 6, 7, 8}));

    Tensor cols(std::vector<float>{1, 2, 3, 4, 5, 6}, Shape{2, 3});
    cols.shiftAppend(Tensor(std::vector<float>{7, 8}, Shape{2, 1}), 1);
    EXPECT_EQ(cols.data(), (std::vector<float>{2, 3, 7, 5, 6, 8}));

    // Along dimension 2 the element walk gives what the block paths give.
    Tensor deep(std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}, Shape{2, 1, 4});
    deep.shiftAppend(Tensor(std::vector<float>{10, 11, 20, 21}, Shape{2, 1, 2}), 2);
    EXPECT_EQ(deep.data(), (std::vector<float>{3, 4, 10, 11, 7, 8, 20, 21}));

    // The dimension must exist, ranks must match, the other dimensions must be equal, and the
    // appended length may not exceed the target's: 4 columns do not fit into 3.
    Tensor t(Shape{2, 3});
    const std::vector<ErrorCase> cases = {
        {"dim", [&] { t.shiftAppend(Tensor(Shape{2, 1}), 2); },
         "validateShiftAppendInputs: invalid append dimension specified."},
        {"rank", [&] { t.shiftAppend(Tensor(Shape{2}), 1); },
         "validateShiftAppendInput: the tensors don't have the same number of dimensions"},
        {"other dim", [&] { t.shiftAppend(Tensor(Shape{3, 1}), 1); },
         "validateShiftAppendInputs: invalid tensor shape to append."},
        {"longer than the window", [&] { t.shiftAppend(Tensor(Shape{2, 4}), 1); },
         "validateShiftAppendInputs: invalid tensor shape to append."},
    };
    for (const ErrorCase& c : cases) {
        EXPECT_EQ(invalidParameterMessage(c.call), c.expected) << c.name;
    }
}

TEST(Tensor, TextForm) {
    std::ostringstream s;
    s << Tensor(std::vector<float>{1, 2}, Shape{2});
    EXPECT_EQ(s.str(), "Tensor: {1, 2} Shape: {2}\n");
    std::ostringstream e;
    e << Tensor();
    EXPECT_EQ(e.str(), "Tensor: { Shape: {0}\n");
}

TEST(Tensor, RequireConsistentTensor) {
    Tensor t(Shape{2, 2});
    EXPECT_NO_THROW(requireConsistentTensor(t, "op"));
    // data() hands out the vector itself, so its length can drift from the shape: five values
    // against 2 * 2. The second argument becomes the message prefix.
    t.data().push_back(1.0f);
    EXPECT_EQ(invalidParameterMessage([&] { requireConsistentTensor(t, "op"); }),
              "op: tensor data doesn't correspond to its shape.");
}

}  // namespace
}  // namespace NOLVO::BLAS
