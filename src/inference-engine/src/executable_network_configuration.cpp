/*
 * Turns configuration text into engine and device enumerators by exact, case-sensitive comparison;
 * other text throws an exception that quotes it.
 */
#include "nolvo/infer/executable_network_configuration.h"

#include "nolvo/common/rhu_exception.h"

namespace NOLVO::INFER {

// Parsing a name does not mean the engine can load it: "OPEN_VINO" and "CORE_ML" are accepted
// here, but loadNetwork refuses them.
EngineType stringToEngineType(const std::string& text) {
    if (text == "NATIVE") return EngineType::NATIVE;
    if (text == "OPEN_VINO") return EngineType::OPEN_VINO;
    if (text == "ONNX") return EngineType::ONNX;
    if (text == "CORE_ML") return EngineType::CORE_ML;
    throw COMMON::RhuInvalidParameterException("Unknown engine type: " + text);
}

InferDevice stringToInferDevice(const std::string& text) {
    if (text == "CPU") return InferDevice::CPU;
    if (text == "GPU_CPU") return InferDevice::GPU_CPU;
    if (text == "ALL") return InferDevice::ALL;
    throw COMMON::RhuInvalidParameterException("Unknown infer device: " + text);
}

}  // namespace NOLVO::INFER
