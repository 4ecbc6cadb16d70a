/*
 * Runs the weight reader on byte streams built with Records and checks both what it accepts and
 * how it refuses. Well-formed streams must give back their values by key and exact type, and a few
 * odd but legal inputs must load without error. Malformed streams go through one table, where each
 * row states the class of failure and a piece of the message it must produce. Exception types and
 * message texts are therefore part of what is fixed here, so rewording an error in the reader can
 * break these tests.
 */
#include "nolvo/weights/weight.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "nolvo/blas/tensor.h"
#include "nolvo/common/rhu_exception.h"
#include "nolvo/containers/nolvo_matrix.h"
#include "weight_records.h"

namespace NOLVO::INFER {
namespace {

using BLAS::Tensor;
using Containers::Matrix;
using testing::Records;
using ::testing::EndsWith;
using ::testing::HasSubstr;

TEST(Weight, ReadsEveryValueType) {
    Records r;
    r.string("Version", "PNC_0.0.1");
    r.key("f", 0).f32(1.5f);
    r.key("i", 1).i32(-7);
    r.vector("v", {1, 2, 3});
    r.key("m", 4).matrixBody(2, 3, {1, 2, 3, 4, 5, 6});
    // The list count comes first, then each inner vector with a count of its own: two vectors, one
    // holding 9 and one empty.
    r.key("vl", 5).i32(2).i32(1).floats({9}).i32(0);
    r.key("ml", 6).i32(2).matrixBody(1, 1, {4}).matrixBody(0, 0, {});
    r.key("t", 7).tensorBody({2, 1, 2}, {1, 2, 3, 4});
    // A single dimension of 0 is legal and carries no floats, while a zero among several
    // dimensions is refused in the table below.
    r.key("tl", 8).i32(2).tensorBody({0}, {}).tensorBody({3}, {7, 8, 9});
    r.key("empty_m", 4).matrixBody(0, 0, {});

    const auto weight = createWeightFromModelBlob(r.bytes());
    ASSERT_TRUE(weight);
    // Ten distinct keys were written, the Version record and the two empty values included.
    EXPECT_EQ(weight->size(), 10u);
    EXPECT_EQ(weight->getWeightVersion(), "PNC_0.0.1");
    EXPECT_EQ(weight->getReference<float>("f"), 1.5f);
    EXPECT_EQ(weight->getReference<int>("i"), -7);
    EXPECT_EQ(weight->getReference<std::vector<float>>("v"), (std::vector<float>{1, 2, 3}));
    const Matrix& m = weight->getReference<Matrix>("m");
    EXPECT_EQ(m.rowSize(), 2u);
    // Row 1, column 0 of a 2 by 3 matrix is element 1 * 3 + 0 = 3 of the data, which is 4. Reading
    // column by column would give 2.
    EXPECT_EQ(m.at(1, 0), 4.0f) << "row by row";
    const auto& vl = weight->getReference<std::vector<std::vector<float>>>("vl");
    ASSERT_EQ(vl.size(), 2u);
    EXPECT_EQ(vl[0], std::vector<float>{9});
    EXPECT_TRUE(vl[1].empty());
    const auto& ml = weight->getReference<std::vector<Matrix>>("ml");
    ASSERT_EQ(ml.size(), 2u);
    EXPECT_EQ(ml[0].at(0, 0), 4.0f);
    EXPECT_TRUE(ml[1].empty());
    const Tensor& t = weight->getReference<Tensor>("t");
    EXPECT_EQ(t.getShape(), (std::vector<size_t>{2, 1, 2}));
    EXPECT_EQ(t.data(), (std::vector<float>{1, 2, 3, 4}));
    const auto& tl = weight->getReference<std::vector<Tensor>>("tl");
    ASSERT_EQ(tl.size(), 2u);
    EXPECT_TRUE(tl[0].data().empty()) << "a one-dimensional tensor of dimension 0 is stored empty";
    EXPECT_EQ(tl[1].data(), (std::vector<float>{7, 8, 9}));
    // The key exists but holds a float vector, so asking for another type gives a null pointer
    // rather than an exception.
    EXPECT_EQ(weight->getPointer<Matrix>("v"), nullptr) << "no conversion between value types";
}

TEST(Weight, VersionRecordHasTheDocumentedBytes) {
    Records r;
    r.string("Version", "0.0.6");
    // 7 is the key length, 2 the type code for a string and 5 the value length, each as four bytes
    // with the lowest first.
    const std::vector<uint8_t> expected = {7, 0, 0, 0, 'V', 'e', 'r', 's', 'i', 'o', 'n', 2, 0, 0, 0,
                                           5, 0, 0, 0, '0', '.', '0', '.', '6'};
    EXPECT_EQ(r.bytes(), expected);
    // Reading the literal bytes ties the reader to the layout itself, so a mistake shared by
    // Records and the reader cannot cancel out.
    EXPECT_EQ(createWeightFromModelBlob(expected)->getWeightVersion(), "0.0.6");
}

TEST(Weight, EdgesThatAreNotErrors) {
    // Empty data: an empty map whose version lookup throws.
    const auto empty = createWeightFromModelBlob({});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    // The message is checked as well as the type, hence the explicit try. It contains a location
    // string ending in 267, which has to stay as it is for this test to pass.
    try {
        empty->getWeightVersion();
        FAIL();
    } catch (const COMMON::RhuException& e) {
        EXPECT_THAT(e.what(), HasSubstr("src/inference-engine/src/native/src/networks/src/weight:267"));
        EXPECT_THAT(e.what(), HasSubstr("Function: getWeightVersion"));
        EXPECT_THAT(e.what(), EndsWith("Message: there are no Weight version in Weight "));
    }
    // Empty records carry nothing.
    EXPECT_TRUE(createWeightFromModelBlob(Records().i32(0).i32(0).bytes())->empty());
    // A repeated key keeps the first value; the record after the second is still found.
    const auto twice = createWeightFromModelBlob(Records().vector("k", {1}).vector("k", {2, 3}).string("z", "ok").bytes());
    // The second "k" holds two floats where the first holds one, so the reader must use the
    // duplicate's own count to step over its 8 data bytes and reach "z".
    EXPECT_EQ(twice->getReference<std::vector<float>>("k"), std::vector<float>{1});
    EXPECT_EQ(twice->getReference<std::string>("z"), "ok");
    // A "Version" that is not a string is no version.
    EXPECT_THROW(createWeightFromModelBlob(Records().key("Version", 1).i32(3).bytes())->getWeightVersion(),
                 COMMON::RhuException);
    // Keys are bytes: embedded zero and case matter.
    const auto keys = createWeightFromModelBlob(Records().key(std::string("a\0b", 3), 1).i32(1).bytes());
    // The explicit length 3 keeps the zero byte and the "b". Without it the string would end at
    // the zero and become "a", which the next check shows is a different key.
    EXPECT_EQ(keys->getReference<int>(std::string("a\0b", 3)), 1);
    EXPECT_EQ(keys->getPointer<int>("a"), nullptr);
}

TEST(Weight, SizeArgument) {
    Weight prefix;
    const auto bytes = Records().string("a", "x").string("b", "y").bytes();
    // 4 bytes of key length, 1 of key, 4 of type code, 4 of string length and 1 of text make 14.
    // The size argument ends the reading there, so the second record in the same buffer is
    // ignored.
    EXPECT_TRUE(prefix.read(bytes, 14)) << "the first record is exactly 14 bytes";
    EXPECT_EQ(prefix.size(), 1u);

    Weight beyond;
    // A size one past the buffer is reported by a false return and getLastError, not by an
    // exception, and no value is stored.
    EXPECT_FALSE(beyond.read(bytes, static_cast<int>(bytes.size()) + 1));
    EXPECT_TRUE(beyond.empty());
    EXPECT_EQ(beyond.getLastError(), "Corrupted weight file!");
}

// Negative and TensorShape are recognised by exception type alone. The other three arrive as the
// same RhuException and are told apart by their message text.
enum class Kind { Truncated, UnknownType, Negative, TensorShape, MatrixShape };

// One row per check of the reader.
TEST(Weight, RefusesMalformedFiles) {
    // what labels the row in failure output, and detail is text that the message must contain
    // besides the wording common to its kind.
    struct Case {
        const char* what;
        Records records;
        Kind kind;
        std::string detail;
    };
    // Two dimensions of 2^40 multiply to 2^80, which does not fit in 64 bits, so this row tests
    // overflow of the element count itself and not just a shortage of data.
    const uint64_t big = uint64_t{1} << 40;
    // Offsets in the expected details are where the failing record starts, not where the bad field
    // lies. The record "a" = "b" takes 14 bytes, so the next one is reported at 14; the "Version"
    // = "1" record takes 4 + 7 + 4 + 4 + 1 = 20. The rows with counts near 2^31 must end as
    // Truncated: an allocation failure such as std::bad_alloc has no handler below and would fail
    // the test.
    const std::vector<Case> cases = {
        {"key length cut short", Records().raw("\x05\x00"), Kind::Truncated, "offset 0"},
        {"key longer than the data", Records().i32(100).raw("abc"), Kind::Truncated, "offset 0"},
        {"negative key length", Records().i32(-1), Kind::Negative, "-1"},
        {"type code missing", Records().i32(1).raw("k"), Kind::Truncated, "offset 0"},
        {"unknown type code 9 followed by a float", Records().string("a", "b").key("k", 9).f32(1), Kind::UnknownType,
         "unknown type code 9 in the record at offset 14"},
        {"negative type code", Records().key("k", -1), Kind::UnknownType, "unknown type code -1"},
        {"float cut short", Records().key("k", 0).raw("\x01\x02"), Kind::Truncated, ""},
        {"int missing", Records().key("k", 1), Kind::Truncated, ""},
        {"negative string length", Records().key("k", 2).i32(-5), Kind::Negative, "-5"},
        {"string longer than the data", Records().key("k", 2).i32(9).raw("abc"), Kind::Truncated, ""},
        {"vector count near 2^31", Records().key("k", 3).i32(0x7fffffff), Kind::Truncated, ""},
        {"vector cut in a float", Records().vector("k", {1, 2}).cut(1), Kind::Truncated, ""},
        {"negative vector count", Records().key("k", 3).i32(-2), Kind::Negative, ""},
        {"matrix with one zero extent", Records().key("k", 4).matrixBody(0, 3, {}), Kind::MatrixShape, ""},
        {"matrix cut between rows and cols", Records().key("k", 4).i32(2), Kind::Truncated, ""},
        {"negative matrix columns", Records().key("k", 4).i32(2).i32(-1), Kind::Negative, ""},
        {"matrix of 2^31-1 squared elements", Records().key("k", 4).i32(0x7fffffff).i32(0x7fffffff), Kind::Truncated,
         ""},
        {"vector list count near 2^31", Records().key("k", 5).i32(0x7fffffff), Kind::Truncated, ""},
        {"vector list element cut", Records().key("k", 5).i32(2).i32(1).f32(1).i32(3).f32(1), Kind::Truncated, ""},
        {"matrix list count beyond the data", Records().key("k", 6).i32(2).matrixBody(1, 1, {1}), Kind::Truncated, ""},
        {"matrix list element with one zero extent", Records().key("k", 6).i32(1).matrixBody(3, 0, {}),
         Kind::MatrixShape, ""},
        {"cut right after tensor type code", Records().key("k", 7), Kind::Truncated, ""},
        {"negative tensor rank", Records().key("k", 7).i32(-3), Kind::Negative, ""},
        {"tensor rank beyond the data", Records().key("k", 7).i32(1000).u64(1), Kind::Truncated, ""},
        {"tensor without dimensions", Records().key("k", 7).i32(0), Kind::TensorShape,
         "Tensor::validateShape: Tensor shape must be non empty."},
        {"tensor with a zero among dimensions", Records().key("k", 7).tensorBody({2, 0}, {}), Kind::TensorShape,
         "Tensor::validateShape: One of multidimensional tensor dimensions is zero."},
        {"tensor too large to exist", Records().key("k", 7).tensorBody({big, big}, {}), Kind::TensorShape,
         "Tensor::size: tensor shape is too large."},
        {"tensor data beyond the data", Records().key("k", 7).tensorBody({1000}, {1, 2}), Kind::Truncated, ""},
        {"tensor list count near 2^31", Records().key("k", 8).i32(0x7fffffff), Kind::Truncated, ""},
        {"tensor list element without dimensions", Records().key("k", 8).i32(1).i32(0).u64(0), Kind::TensorShape,
         "Tensor::validateShape: Tensor shape must be non empty."},
        {"valid record then trailing garbage", Records().string("Version", "1").raw("\x01\x00"), Kind::Truncated,
         "offset 20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string message;
        Kind kind{};
        // Cleared only when the call returns normally, so whichever handler runs leaves it true.
        bool thrown = true;
        // Handlers are tried in the order written, so the specific types stand before
        // RhuException, which would take any of them that derives from it.
        try {
            createWeightFromModelBlob(c.records.bytes());
            thrown = false;
        } catch (const std::length_error& e) {
            kind = Kind::Negative;
            message = e.what();
        } catch (const COMMON::RhuInvalidParameterException& e) {
            kind = Kind::TensorShape;
            message = e.what();
        } catch (const COMMON::RhuException& e) {
            message = e.what();
            // Truncated is the fallback for any text not recognised here, so a match on kind alone
            // proves little for it. The switch below checks the actual wording.
            kind = message.find("Matrix::initParams") != std::string::npos ? Kind::MatrixShape
                   : message.find("unknown type code") != std::string::npos ? Kind::UnknownType
                                                                            : Kind::Truncated;
        }
        // A fatal check: an accepted row ends the whole test, because there is no message to
        // examine. The later checks are not fatal, so one wrong message does not hide the rows
        // after it.
        ASSERT_TRUE(thrown) << "accepted";
        EXPECT_EQ(kind, c.kind) << message;
        switch (c.kind) {
            case Kind::Truncated:
                EXPECT_THAT(message, HasSubstr("Message: Weight::read: file ends inside the record at "));
                EXPECT_THAT(message, HasSubstr("networks/src/weight:"));
                break;
            case Kind::UnknownType:
                EXPECT_THAT(message, HasSubstr("Message: Weight::read: unknown type code "));
                break;
            case Kind::Negative:
                EXPECT_THAT(message, HasSubstr("Weight::read: negative length "));
                break;
            case Kind::MatrixShape:
                EXPECT_THAT(message, HasSubstr("Matrix::initParams: assert(r * c != 0 || (r == 0 && c == 0))"));
                break;
            // The tensor errors share no common wording, so each such row carries its full text in
            // detail.
            case Kind::TensorShape:
                break;
        }
        EXPECT_THAT(message, HasSubstr(c.detail));
    }
}

}  // namespace
}  // namespace NOLVO::INFER
