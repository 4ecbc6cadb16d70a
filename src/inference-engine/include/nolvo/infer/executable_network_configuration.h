// What a configuration loader hands to the inference engine for one network.
//
// A loader creates an empty configuration (create()), fills it from the
// package keys "engType", "deviceToRun" and "threadCount" with the two
// converters below and the model file's identifier and bytes, then only
// reads it. fileUid and deviceToRun are the identity of a cached model: two
// configurations that agree on both share one weight set and one runtime,
// whatever their bytes.
//
// Ownership: the model bytes are shared with the package reader and never
// modified. Threading: immutable once filled; read from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace NOLVO::INFER {

// Only NATIVE and ONNX are served; the others are recognised and refused by
// the engine.
enum class EngineType : int32_t {
    NATIVE = 0,
    OPEN_VINO = 1,
    ONNX = 2,
    CORE_ML = 3,
};

// Selects nothing (everything runs on the calling CPU thread) but is part of
// a cached model's identity.
enum class InferDevice : int32_t {
    CPU = 0,
    GPU_CPU = 1,
    ALL = 2,
};

struct ExecutableNetworkConfiguration {
    EngineType engType = EngineType::NATIVE;
    std::string fileUid;
    std::shared_ptr<const std::vector<uint8_t>> modelBlob;  // null: no model
    InferDevice deviceToRun = InferDevice::CPU;
    int32_t threadCount = 0;  // read only by ONNX networks

    static std::shared_ptr<ExecutableNetworkConfiguration> create() {
        return std::make_shared<ExecutableNetworkConfiguration>();
    }
};

// Exact, case-sensitive match of "NATIVE", "OPEN_VINO", "ONNX", "CORE_ML";
// anything else throws RhuInvalidParameterException
// "Unknown engine type: <text>".
EngineType stringToEngineType(const std::string& text);

// Exact match of "CPU", "GPU_CPU", "ALL"; anything else throws
// RhuInvalidParameterException "Unknown infer device: <text>".
InferDevice stringToInferDevice(const std::string& text);

}  // namespace NOLVO::INFER
