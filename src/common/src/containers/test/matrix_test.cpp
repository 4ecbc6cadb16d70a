/*
 * Pins the observable behaviour of Matrix: its dimension rules, row-major storage, resizing,
 * moves, bounds checks, transposition and symmetry. Error tests run a call through errorOf and
 * compare the whole exception text with one built by located, so the reported source position and
 * function name are part of what is checked. Most value tests start from the same 2 x 3 matrix
 * holding 1 to 6, whose elements equal their storage index plus one. That makes a wrong index or a
 * reordered element visible in the expected vectors.
 */
#include "nolvo/containers/nolvo_matrix.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>

#include "nolvo/common/rhu_exception.h"

namespace NOLVO::Containers {
namespace {

using COMMON::RhuException;

// Repeats the layout that RhuException's located constructor produces, with the file part fixed.
// The line argument must follow the position Matrix reports, so moving its throw statements means
// updating the numbers passed here.
std::string located(const std::string& message, int line, const std::string& function) {
    return "RHU exception was thrown in file src/common/src/containers/nolvo_matrix:" + std::to_string(line) +
           "\nFunction: " + function + "\nMessage: " + message;
}

// Turns a thrown RhuException into its text so that it can be compared with EXPECT_EQ. Another
// exception type is not caught and fails the test; a call that throws nothing yields a marker that
// matches no located text.
template <typename F>
std::string errorOf(F&& f) {
    try {
        f();
    } catch (const RhuException& e) {
        return e.what();
    }
    return "<no RhuException>";
}

// Shared by the 0 x 3 and 3 x 0 cases: a zero product is accepted only when both dimensions are
// zero.
const std::string kInitParams = located("Matrix::initParams: assert(r * c != 0 || (r == 0 && c == 0))", 251,
                                        "initParams");

Matrix twoByThree() {
    return Matrix(2, 3, std::vector<float>{1, 2, 3, 4, 5, 6});
}

TEST(Matrix, ConstructionAndDimensionRules) {
    Matrix empty;
    EXPECT_EQ(empty.rowSize(), 0u);
    EXPECT_EQ(empty.colSize(), 0u);
    EXPECT_TRUE(empty.empty());
    EXPECT_TRUE(Matrix(0, 0).empty());

    EXPECT_EQ(errorOf([] { Matrix(0, 3); }), kInitParams);
    EXPECT_EQ(errorOf([] { Matrix(3, 0); }), kInitParams);

    Matrix zeros(2, 2);
    // Without source data the elements start at zero.
    EXPECT_EQ(zeros.vector(), std::vector<float>(4, 0.0f));

    const Matrix m = twoByThree();
    // Row-major lookup: (1, 0) is index 1 * 3 + 0 = 3, which holds 4, and (1, 2) is index 5, which
    // holds 6.
    EXPECT_EQ(m.at(1, 0), 4.0f);
    EXPECT_EQ(m[1][2], 6.0f);

    const float raw[] = {9, 8, 7, 6};
    Matrix fromPointer(2, 2, raw);
    EXPECT_EQ(fromPointer.at(1, 1), 6.0f);
    // The cast gives the null argument the same const float* type as the raw array above, so the
    // pointer form is the one tested.
    EXPECT_EQ(errorOf([] { Matrix(2, 2, static_cast<const float*>(nullptr)); }),
              located("Matrix::resize: src is null", 133, "resize"));
}

TEST(Matrix, SizeMismatchNamesTheMovedOrCopiedForm) {
    std::vector<float> five(5, 1.0f);
    // Moved and copied vectors give the same message text, so the reported line, 122 or 111, is
    // what tells which form refused the size.
    EXPECT_EQ(errorOf([&] { Matrix(2, 3, std::move(five)); }),
              located("Matrix::resize: r * c is not equal to v.size()", 122, "resize"));
    const std::vector<float> copied(5, 1.0f);
    EXPECT_EQ(errorOf([&] { Matrix(2, 3, copied); }),
              located("Matrix::resize: r * c is not equal to v.size()", 111, "resize"));
    EXPECT_EQ(copied.size(), 5u);

    // A refused resize leaves the matrix as it was.
    Matrix m = twoByThree();
    // 4 * 4 asks for 16 elements but the vector has 5, so the check has to come before the
    // dimensions or the storage change.
    EXPECT_THROW(m.resize(4, 4, copied), RhuException);
    EXPECT_EQ(m.rowSize(), 2u);
    EXPECT_EQ(m.vector(), (std::vector<float>{1, 2, 3, 4, 5, 6}));
}

TEST(Matrix, OverflowingDimensionsAreRefusedNotWrapped) {
    // 2^32 * 2^32 wraps to 0 in 64 bits; it must not pass as a 0-element matrix.
    const size_t big = size_t{1} << 32;
    // An empty vector is the telling input: a product wrapped to 0 would equal its size and pass
    // the size comparison.
    std::vector<float> none;
    EXPECT_THROW(Matrix(big, big, std::move(none)), RhuException);
    // The form without a vector must refuse the product too, with a message of its own rather than
    // the zero-dimension one.
    EXPECT_EQ(errorOf([&] { Matrix m; m.resize(big, big); }),
              located("Matrix::initParams: r * c overflows", 251, "initParams"));
}

// Resizing reinterprets the flat storage instead of keeping elements at their row and column.
// Shrinking cuts the tail and growing appends zeros at the end of the storage, not at the end of
// each row.
TEST(Matrix, ResizeKeepsStorageOrder) {
    Matrix m = twoByThree();
    EXPECT_EQ(m.resize(3, 2), 6u);
    // With 2 columns, (1, 0) is index 2, which holds 3.
    EXPECT_EQ(m.at(1, 0), 3.0f);  // the old element (0, 2)
    m = twoByThree();
    m.resize(2, 2);
    EXPECT_EQ(m.vector(), (std::vector<float>{1, 2, 3, 4}));
    m = twoByThree();
    m.resize(3, 3);
    EXPECT_EQ(m.vector(), (std::vector<float>{1, 2, 3, 4, 5, 6, 0, 0, 0}));

    std::vector<float> v{1, 2, 3, 4};
    // The address is taken before the move, so that equality afterwards proves the buffer changed
    // hands.
    const float* storage = v.data();
    m.resize(2, 2, std::move(v));
    EXPECT_EQ(m.data(), storage);  // taken over, not copied
    EXPECT_TRUE(v.empty());

    // Resizing from the matrix's own vector is a no-op copy.
    m.resize(1, 4, m.vector());
    EXPECT_EQ(m.rowSize(), 1u);
    EXPECT_EQ(m.vector(), (std::vector<float>{1, 2, 3, 4}));
}

TEST(Matrix, MovesLeaveTheSourceEmptyAndCopyIsDeep) {
    Matrix a = twoByThree();
    const float* storage = a.data();
    Matrix b(std::move(a));
    // Reading the moved-from matrix is intended: its dimensions must drop to zero along with its
    // storage, or they would describe elements it no longer has.
    EXPECT_EQ(a.rowSize(), 0u);
    EXPECT_EQ(a.colSize(), 0u);
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(b.data(), storage);
    EXPECT_EQ(b.rowSize(), 2u);

    Matrix c;
    // Move assignment has to reset its source just as move construction does.
    c = std::move(b);
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(b.rowSize(), 0u);
    EXPECT_EQ(c.at(1, 2), 6.0f);

    Matrix d = c.copy();
    // Writing through the copy must not show in c, which proves that the two have separate
    // storage.
    d.at(0, 0) = 42.0f;
    EXPECT_EQ(c.at(0, 0), 1.0f);
    EXPECT_EQ(d.colSize(), 3u);
}

TEST(Matrix, RowAccessErrors) {
    Matrix m = twoByThree();
    // The const reference selects the const overloads, which report their own line numbers.
    const Matrix& cm = m;
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string expected;
    };
    // The matrix has rows 0 and 1, so row 2 is the first one out of range. For (5, 7) both indices
    // are bad, and the expected text fixes that the column is checked first.
    const std::vector<Case> cases = {
        {"operator[]", [&] { m[2]; }, located("Matrix::at: row index out of range.", 151, "operator[]")},
        {"operator[] const", [&] { cm[2]; }, located("Matrix::at: row index out of range.", 160, "operator[]")},
        {"at(row)", [&] { m.at(2); }, located("Matrix::at: row index out of range.", 169, "at")},
        {"at(row) const", [&] { cm.at(2); }, located("Matrix::at: row index out of range.", 178, "at")},
        {"at(5, 7): column first", [&] { m.at(5, 7); }, located("Matrix::at: column index out of range.", 187, "at")},
        {"at(5, 1)", [&] { m.at(5, 1); }, located("Matrix::at: row index out of range.", 191, "at")},
        {"at(5, 7) const", [&] { cm.at(5, 7); }, located("Matrix::at: column index out of range.", 200, "at")},
        {"at(5, 1) const", [&] { cm.at(5, 1); }, located("Matrix::at: row index out of range.", 204, "at")},
        {"begin", [&] { m.begin(2); }, located("Matrix::begin: row index out of range.", 213, "begin")},
        {"cbegin", [&] { cm.cbegin(2); }, located("Matrix::cbegin: row index out of range.", 222, "cbegin")},
        {"end", [&] { m.end(2); }, located("Matrix::end: row index out of range.", 231, "end")},
        {"cend", [&] { cm.cend(2); }, located("Matrix::cend: row index out of range.", 240, "cend")},
    };
    for (const Case& c : cases) {
        // The case name is printed on failure, since several cases differ only in the line number.
        EXPECT_EQ(errorOf(c.call), c.expected) << c.name;
    }
    // Row pointers step by the column count: row 1 starts at data + 3 and ends at data + 6, the
    // end of the storage.
    EXPECT_EQ(m.end(1), m.data() + m.size());
    EXPECT_EQ(cm.cbegin(1), cm.data() + 3);
    EXPECT_EQ(m.at(1), m.data() + 3);

    // A vector shortened by hand is caught by the bounds-checked access.
    m.vector().resize(2);
    // The matrix still counts 2 rows of 3, so row 1 passes the row check, but its first element is
    // index 3 of a vector that now holds 2.
    EXPECT_THROW(m.at(1), std::out_of_range);
    EXPECT_THROW(m.at(1, 0), std::out_of_range);
}

TEST(Matrix, TransposeMatchesNaiveTranspose) {
    Matrix m = twoByThree();
    m.transpose();
    EXPECT_EQ(m.rowSize(), 3u);
    EXPECT_EQ(m.colSize(), 2u);
    EXPECT_EQ(m.vector(), (std::vector<float>{1, 4, 2, 5, 3, 6}));

    // The fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    // Covers single rows and columns, squares and uneven shapes such as 13 x 29, where row and
    // column strides differ.
    const std::vector<std::pair<size_t, size_t>> shapes = {{1, 1}, {1, 7}, {7, 1}, {3, 5}, {8, 8}, {17, 4}, {13, 29}};
    for (auto [r, c] : shapes) {
        std::vector<float> values(r * c);
        for (float& v : values) {
            v = dist(rng);
        }
        Matrix t(r, c, values);
        t.transpose();
        ASSERT_EQ(t.rowSize(), c);
        ASSERT_EQ(t.colSize(), r);
        for (size_t i = 0; i < r; ++i) {
            for (size_t j = 0; j < c; ++j) {
                // Element (i, j) of the source, at index i * c + j, must end up at (j, i).
                EXPECT_EQ(t.at(j, i), values[i * c + j]) << r << "x" << c;
            }
        }
        // A second transposition must restore both the shape and the order exactly, as values are
        // only moved, not computed.
        t.transpose();
        EXPECT_EQ(t.vector(), values);
    }
    Matrix empty;
    empty.transpose();
    EXPECT_EQ(empty.rowSize(), 0u);
}

TEST(Matrix, Symmetry) {
    EXPECT_FALSE(twoByThree().isSymmetric());
    EXPECT_TRUE(Matrix().isSymmetric());
    EXPECT_TRUE(Matrix(1, 1, std::vector<float>{3}).isSymmetric());
    // The off-diagonal pair differs by about 0.9e-5 here and by 2e-5 below, which places the
    // tolerance between the two.
    Matrix m(2, 2, std::vector<float>{1, 0.5f, 0.5f + 1e-5f * 0.9f, 2});
    EXPECT_TRUE(m.isSymmetric());
    m.at(1, 0) = 0.5f + 2e-5f;
    EXPECT_FALSE(m.isSymmetric());
    // Pins that a NaN does not make the matrix asymmetric; comparisons with NaN are false, so a
    // test of the form difference > tolerance does not trip on it.
    m.at(1, 0) = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(m.isSymmetric());
}

TEST(Matrix, ClearKeepsCapacity) {
    Matrix m = twoByThree();
    // Equal capacity after clear shows that the storage is kept for reuse.
    const size_t capacity = m.capacity();
    m.clear();
    EXPECT_EQ(m.rowSize(), 0u);
    EXPECT_EQ(m.colSize(), 0u);
    EXPECT_TRUE(m.empty());
    EXPECT_EQ(m.capacity(), capacity);
}

}  // namespace
}  // namespace NOLVO::Containers
