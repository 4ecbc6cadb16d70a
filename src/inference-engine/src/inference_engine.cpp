/*
 * Checks a network configuration, then passes it to the native factory together with one runtime
 * cache for the whole process, or throws for the other engine types.
 */
#include "nolvo/infer/inference_engine.h"

#include "nolvo/common/rhu_exception.h"
#include "nolvo/infer/exec_network_and_runtime_creator.h"
#include "nolvo/infer/nolvo_native_executable_network_factory.h"

namespace NOLVO::INFER {

InferenceEngine& InferenceEngine::getInstance() {
    static InferenceEngine instance;
    return instance;
}

std::shared_ptr<IExecutableNetwork> InferenceEngine::loadNetwork(
    const std::shared_ptr<ExecutableNetworkConfiguration>& configuration) {
    // Checked before the engine type, so a missing blob is reported first even for an unsupported
    // engine, and the dereferences below are valid.
    if (!configuration || !configuration->modelBlob) {
        throw COMMON::RhuInvalidParameterException(
            "InferenceEngine::loadNetwork: Invalid ExecutableNetworkConfiguration");
    }
    // Built once, on the first call that passes the check above; C++ makes this initialisation
    // thread-safe, and later calls share the same cache.
    static RuntimeCache inferCache;

    switch (configuration->engType) {
        case EngineType::NATIVE:
            return NativeExecutableNetworkFactory::create(*configuration, inferCache);
        case EngineType::ONNX:
            // Networks run through ONNX Runtime are not part of this build yet.
            throw COMMON::RhuInvalidParameterException(
                "InferenceEngine::loadNetwork: the ONNX engine is not available in this build");
        default:
            throw COMMON::RhuInvalidParameterException("InferenceEngine::loadNetwork: Unsupported engine type");
    }
}

}  // namespace NOLVO::INFER
