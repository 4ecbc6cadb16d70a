/*
 * Pins down the lookup rules of AnyMap: exact type, exact key, first value wins, null counts as
 * missing, and references point at the stored object itself. The tests fill a fresh map through
 * addValue and read it through both getReference, which throws, and getPointer, which returns
 * null. Error texts are compared in full, so changing the message breaks these tests.
 */
#include "nolvo/containers/any_map.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace NOLVO::Containers {
namespace {

using BLAS::Tensor;

// Returns the message of the logic_error that f throws, or a marker text no real message equals
// when f returns normally. Exceptions of other types pass through and fail the test.
std::string logicErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::logic_error& e) {
        return e.what();
    }
    return "<no logic_error>";
}

TEST(AnyMap, ValuesAreReadBackOnlyByTheirExactType) {
    AnyMap map;
    map.addValue("f", std::make_shared<float>(1.5f));
    map.addValue("i", std::make_shared<int>(7));
    map.addValue("s", std::make_shared<std::string>("v1"));
    map.addValue("vf", std::make_shared<std::vector<float>>(std::vector<float>{1, 2}));
    // The matrix is constructed in place from its arguments, as Matrix cannot be copied.
    map.addValue("m", std::make_shared<Matrix>(1, 2, std::vector<float>{3, 4}));
    map.addValue("vvf", std::make_shared<std::vector<std::vector<float>>>(2, std::vector<float>{1}));
    map.addValue("vm", std::make_shared<std::vector<Matrix>>());
    map.addValue("t", std::make_shared<Tensor>(std::vector<float>{1, 2, 3}, std::vector<size_t>{3}));
    map.addValue("vt", std::make_shared<std::vector<Tensor>>(1));
    EXPECT_EQ(map.size(), 9u);

    EXPECT_EQ(map.getReference<float>("f"), 1.5f);
    EXPECT_EQ(map.getReference<int>("i"), 7);
    EXPECT_EQ(map.getReference<std::string>("s"), "v1");
    EXPECT_EQ(map.getReference<std::vector<float>>("vf").size(), 2u);
    EXPECT_EQ(map.getReference<Matrix>("m").colSize(), 2u);
    EXPECT_EQ(map.getReference<std::vector<std::vector<float>>>("vvf").size(), 2u);
    EXPECT_TRUE(map.getReference<std::vector<Matrix>>("vm").empty());
    EXPECT_EQ(map.getReference<Tensor>("t").size(), 3u);
    EXPECT_EQ(map.getReference<std::vector<Tensor>>("vt").size(), 1u);

    // No conversion between value types.
    EXPECT_EQ(logicErrorOf([&] { map.getReference<Matrix>("vf"); }), "ERROR DATA With Key: vfdoesn't exists");
    EXPECT_EQ(map.getPointer<Matrix>("vf"), nullptr);
    // An int is not widened to float, and below, a tensor or nested vectors do not pass for
    // matrices either.
    EXPECT_EQ(map.getPointer<float>("i"), nullptr);
    EXPECT_EQ(map.getPointer<Matrix>("t"), nullptr);
    EXPECT_EQ(map.getPointer<std::vector<Matrix>>("vvf"), nullptr);
}

TEST(AnyMap, KeysMatchByteForByte) {
    AnyMap map;
    map.addValue("WeightGRU_reset", std::make_shared<float>(1.0f));
    // The stored key begins with this one, but a prefix is not a match; nor are a different case
    // or a trailing blank below.
    EXPECT_EQ(logicErrorOf([&] { map.getReference<float>("WeightGRU"); }),
              "ERROR DATA With Key: WeightGRUdoesn't exists");
    EXPECT_EQ(map.getPointer<float>("weightgru_reset"), nullptr);
    EXPECT_EQ(map.getPointer<float>("WeightGRU_reset "), nullptr);
    EXPECT_EQ(logicErrorOf([&] { map.getReference<float>(""); }), "ERROR DATA With Key: doesn't exists");
}

TEST(AnyMap, FirstValueUnderAKeyStays) {
    AnyMap map;
    map.addValue("k", std::make_shared<float>(1.0f));
    map.addValue("k", std::make_shared<float>(2.0f));
    // The type makes no difference to the rule: the int is dropped as well, so the entry stays a
    // float and the int lookup at the end finds nothing.
    map.addValue("k", std::make_shared<int>(3));
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(map.getReference<float>("k"), 1.0f);
    EXPECT_EQ(map.getPointer<int>("k"), nullptr);
}

TEST(AnyMap, NullValuesAreMissing) {
    AnyMap map;
    // The entry is created but wraps a null pointer, so the lookup finds the key and must still
    // report the value as missing.
    map.addValue("n", std::shared_ptr<Matrix>());
    EXPECT_EQ(map.getPointer<Matrix>("n"), nullptr);
    EXPECT_THROW(map.getReference<Matrix>("n"), std::logic_error);
}

TEST(AnyMap, ReferencesStayValidAndAreNotCopies) {
    AnyMap map;
    auto weight = std::make_shared<Matrix>(2, 2, std::vector<float>{1, 2, 3, 4});
    const Matrix* address = weight.get();
    // Passing weight by value adds the second owner, which addValue moves into the stored entry.
    // Together with the local pointer that makes the use count of 2 expected at the end.
    map.addValue("w", weight);
    const Matrix& ref = map.getReference<Matrix>("w");
    EXPECT_EQ(&ref, address);
    // std::map does not relocate existing nodes on insertion, so 50 further keys must leave the
    // address of "w" unchanged.
    for (int i = 0; i < 50; ++i) {
        map.addValue("k" + std::to_string(i), std::make_shared<int>(i));
        map.getPointer<int>("k0");
    }
    EXPECT_EQ(&map.getReference<Matrix>("w"), address);
    EXPECT_EQ(ref.at(1, 1), 4.0f);
    // The lookup left no extra owner behind.
    EXPECT_EQ(weight.use_count(), 2);
}

}  // namespace
}  // namespace NOLVO::Containers
