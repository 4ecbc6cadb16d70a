// The single door from the frame processors to their networks.
//
// A processor hands its ExecutableNetworkConfiguration to loadNetwork once,
// when it is built, and receives a network of its own. NATIVE configurations
// go to the native factory (gated-recurrent networks chosen by the weight
// file's version); other engine types are refused.
//
// Ownership: the engine is a stateless function-local singleton. The runtime
// cache (weak references) and the native weight cache are function-local
// statics that live until exit; networks belong to their callers and keep
// their runtimes (and, through them, their weights) alive.
// Threading: loadNetwork may run on several threads at once; the caches
// serialise what must be. The engine never serialises evaluate.
// Real-time: loadNetwork is for session building only (it parses, builds,
// locks and allocates).
#pragma once

#include <memory>

#include "nolvo/infer/executable_network.h"
#include "nolvo/infer/executable_network_configuration.h"

namespace NOLVO::INFER {

class InferenceEngine {
public:
    static InferenceEngine& getInstance();

    // A new network on every call. Throws RhuInvalidParameterException
    // "InferenceEngine::loadNetwork: Invalid ExecutableNetworkConfiguration"
    // for a null configuration or a null modelBlob, and
    // "InferenceEngine::loadNetwork: Unsupported engine type" for engine
    // types other than NATIVE and ONNX. Factory, weight and network errors
    // pass through unchanged.
    std::shared_ptr<IExecutableNetwork> loadNetwork(
        const std::shared_ptr<ExecutableNetworkConfiguration>& configuration);

private:
    InferenceEngine() = default;
};

}  // namespace NOLVO::INFER
