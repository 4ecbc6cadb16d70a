// Tensor descriptions and the configuration converters.
#include <gtest/gtest.h>

#include <stdexcept>

#include "nolvo/common/rhu_exception.h"
#include "nolvo/infer/executable_network_configuration.h"
#include "nolvo/infer/tensor.h"

namespace NOLVO::INFER {
namespace {

using COMMON::RhuInvalidParameterException;
using COMMON::RhuRuntimeErrorException;

// Checks the small value types around a network on their own, without weights or a runtime.
// Tensors are put together by hand with named(), which stores just a name and a pointer: the
// memory stays with the test and has to outlive the tensor. On these the tests pin down how dims
// are counted, how enum values map to names and how a tensor is looked up. The last tests turn
// strings into configuration enums, where anything but an exact match throws, and check the
// defaults of a new configuration.
Tensor named(const std::string& name, void* data = nullptr) {
    Tensor t;
    t.info.name = name;
    t.data = data;
    return t;
}

TEST(TensorInfoTest, ElementCountAndDynamicDims) {
    struct Case {
        std::vector<int64_t> dims;
        int64_t count;
        bool dynamic;
    };
    // The count is the plain product of the dims, so it is 1 for no dims and can be -1. A 0 or -1
    // among the dims makes the shape dynamic; check that before using the count as a size.
    const Case cases[] = {
        {{}, 1, false},          // no dims: one element, fixed
        {{1, 0}, 0, true},       // zero is "not fixed yet"
        {{1, -1}, -1, true},     // the networks' unknown width
        {{1, 600}, 600, false},
        {{2, 3, 4}, 24, false},
    };
    for (const Case& c : cases) {
        TensorInfo info;
        info.dims = c.dims;
        EXPECT_EQ(info.totalNumberOfElements(), c.count);
        EXPECT_EQ(TensorInfo::isDynamicDimensions(c.dims), c.dynamic);
        Tensor t;
        t.info = info;
        EXPECT_EQ(t.isDynamic(), c.dynamic);
    }
}

TEST(TensorInfoTest, PrecisionAndLayoutNames) {
    const char* precisions[] = {"Undefined", "Float16", "Float32", "Float64", "Int4",   "Int8",   "Int16",
                                "Int32",     "Int64",   "UInt4",   "UInt8",   "UInt16", "UInt32", "UInt64"};
    Tensor t;
    // The names are listed in the order of the enum values, 0 to 13. Inserting a value in the
    // middle of the enum shifts all names behind it, and this loop would show it.
    for (int32_t v = 0; v < 14; ++v) {
        t.info.precision = static_cast<TensorPrecision>(v);
        EXPECT_EQ(t.getPrecisionStr(), precisions[v]);
    }
    // The first value past the end and one below zero: both must throw instead of reading outside
    // the names.
    for (int32_t bad : {14, -1}) {
        t.info.precision = static_cast<TensorPrecision>(bad);
        EXPECT_THROW(t.getPrecisionStr(), std::out_of_range);
    }
    const char* layouts[] = {"Undefined", "NCHW", "CHW", "HWC", "HW", "NC", "CN", "C"};
    for (int32_t v = 0; v < 8; ++v) {
        t.info.layout = static_cast<TensorLayout>(v);
        EXPECT_EQ(t.getLayoutStr(), layouts[v]);
    }
    t.info.layout = static_cast<TensorLayout>(8);
    EXPECT_THROW(t.getLayoutStr(), std::out_of_range);
}

TEST(TensorInfoTest, LookupFindsFirstExactName) {
    int first = 0;
    int second = 0;
    // Two tensors share a name and differ only in their data pointer, which is how the test can
    // tell which one was found.
    const std::vector<Tensor> tensors = {named("Input", &first), named("Input", &second), named("Output")};
    EXPECT_EQ(lookupTensor("Input", tensors).data, &first);
    // Comparing addresses shows that the lookup returns a reference into the vector and not a
    // copy, so the result is valid only as long as the vector is.
    EXPECT_EQ(&lookupTensor("Output", tensors), &tensors[2]);
    // Three misses: other case, a trailing space and an empty list. Names are neither trimmed nor
    // folded.
    for (const auto& [name, list] : std::vector<std::pair<std::string, std::vector<Tensor>>>{
             {"input", tensors}, {"Input ", tensors}, {"Input", {}}}) {
        try {
            lookupTensor(name, list);
            FAIL() << "found " << name;
        } catch (const RhuRuntimeErrorException& e) {
            EXPECT_STREQ(e.what(), "Tensor not found.");
        }
    }
}

TEST(TensorInfoTest, CopyingATensorSharesItsMemory) {
    float memory[2] = {1.0f, 2.0f};
    const Tensor original = named("Output", memory);
    Tensor copy = original;
    // Written through the copy and read from the original memory. Copying duplicates the name and
    // the description, but not the data.
    static_cast<float*>(copy.data)[1] = 5.0f;
    EXPECT_EQ(memory[1], 5.0f);
    EXPECT_EQ(copy.getName(), "Output");
}

TEST(ConfigurationTest, EngineTypeNames) {
    EXPECT_EQ(stringToEngineType("NATIVE"), EngineType::NATIVE);
    EXPECT_EQ(stringToEngineType("OPEN_VINO"), EngineType::OPEN_VINO);
    EXPECT_EQ(stringToEngineType("ONNX"), EngineType::ONNX);
    EXPECT_EQ(stringToEngineType("CORE_ML"), EngineType::CORE_ML);
    // The last entry is five characters long, with a NUL after ONNX. It needs the explicit length,
    // and a comparison that stops at the NUL would wrongly accept it.
    for (const std::string& bad : std::vector<std::string>{"native", "NATIVE ", "", std::string("ONNX\0", 5)}) {
        try {
            stringToEngineType(bad);
            FAIL() << "accepted " << bad;
        } catch (const RhuInvalidParameterException& e) {
            // what() ends at the first NUL, like the message a caller would log.
            EXPECT_STREQ(e.what(), ("Unknown engine type: " + bad).c_str());
        }
    }
}

TEST(ConfigurationTest, InferDeviceNames) {
    EXPECT_EQ(stringToInferDevice("CPU"), InferDevice::CPU);
    EXPECT_EQ(stringToInferDevice("GPU_CPU"), InferDevice::GPU_CPU);
    EXPECT_EQ(stringToInferDevice("ALL"), InferDevice::ALL);
    // "GPU" is refused although "GPU_CPU" is known, so the beginning of a name is not enough.
    for (const std::string& bad : std::vector<std::string>{"cpu", "GPU", ""}) {
        try {
            stringToInferDevice(bad);
            FAIL() << "accepted " << bad;
        } catch (const RhuInvalidParameterException& e) {
            EXPECT_EQ(std::string(e.what()), "Unknown infer device: " + bad);
        }
    }
}

// A new configuration names no model: the uid is empty and the blob is null, so the caller has to
// fill them in. Engine, device and thread count do have usable starting values.
TEST(ConfigurationTest, CreatedEmpty) {
    const auto configuration = ExecutableNetworkConfiguration::create();
    EXPECT_EQ(configuration->engType, EngineType::NATIVE);
    EXPECT_TRUE(configuration->fileUid.empty());
    EXPECT_EQ(configuration->modelBlob, nullptr);
    EXPECT_EQ(configuration->deviceToRun, InferDevice::CPU);
    EXPECT_EQ(configuration->threadCount, 0);
}

}  // namespace
}  // namespace NOLVO::INFER
