/*
 * Turns a configuration into an executable network. The model's weights are taken from a
 * process-wide cache or parsed from the blob, their version string is mapped to a GRU network
 * type, and that type selects the network and runtime classes to build. Runtimes are shared
 * through the cache that the caller passes in, separately from the weights. Unusable models and
 * unsupported types are reported by exceptions, not by a null result.
 */
#include "nolvo/infer/nolvo_native_executable_network_factory.h"

#include <optional>
#include <string>
#include <utility>

#include "nolvo/common/assert.h"
#include "nolvo/common/rhu_exception.h"
#include "nolvo/infer/exec_network_cache.h"
#include "nolvo/infer/gru/gru_layer_norm_executable_network_runtime.h"
#include "nolvo/infer/gru/gru_mini_executable_network_runtime.h"
#include "nolvo/infer/gru/nolvo_gru_layer_norm_executable_network.h"
#include "nolvo/infer/gru/nolvo_gru_mini_executable_network.h"
#include "nolvo/weights/weight.h"

namespace NOLVO::INFER {

namespace {

// The weight set of the configuration's model, parsed on the first load of
// its key and kept for the rest of the process. Parsing runs outside the
// cache's mutex; when two threads parse the same new key, the first to
// publish wins and the other's weight set is dropped here.
std::shared_ptr<const Weight> loadWeight(const ExecutableNetworkConfiguration& configuration) {
    // Tested before the cache lookup, so a configuration without a blob is refused even if weights
    // for its key are already cached.
    if (!configuration.modelBlob) {
        throw COMMON::RhuModelLoadingException("loadWeight(): Model blob is empty.");
    }
    // A function-local static is initialised once, even with concurrent first calls, and is then
    // shared by all loads. Its entries are strong references, so weights stay alive after the
    // networks using them are gone.
    static ExecNetworkCache<std::shared_ptr<const Weight>> weightCache;
    const ExecNetworkCacheKey key(configuration);

    std::shared_ptr<const Weight> weight;
    if (std::optional<std::shared_ptr<const Weight>> cached = weightCache.getFromCache(key)) {
        weight = std::move(*cached);
    } else {
        std::unique_ptr<Weight> parsed = createWeightFromModelBlob(*configuration.modelBlob);
        if (!parsed) {
            throw COMMON::RhuModelLoadingException("loadWeight(): Failed to load the weight.");
        }
        // The returned pointer is used instead of the one just parsed. If threads A and B both
        // miss and A publishes first, B receives A's weights here, so both networks share one
        // copy.
        weight = weightCache.addToCache(key, std::shared_ptr<const Weight>(std::move(parsed)));
    }
    // A fresh parse has already been tested for null, so this covers the pointer that came back
    // from the cache.
    if (!weight) {
        COMMON::handleAssert("loadWeight(): weightPtr is nullptr.",
                             "src/inference-engine/src/native/src/nolvo_native_executable_network_factory", 57,
                             "loadWeight");
    }
    return weight;
}

}  // namespace

// Weights without a string "Version" record make getWeightVersion throw, so such a model fails
// before a type is chosen.
std::shared_ptr<IExecutableNetwork> NativeExecutableNetworkFactory::create(
    const ExecutableNetworkConfiguration& configuration, RuntimeCache& cache) {
    const std::shared_ptr<const Weight> weight = loadWeight(configuration);
    // Checked only after caching: a refused version stays cached and is
    // refused again without a new parse.
    const GRU::NetworkType type = GRU::getGruNetworkType(weight->getWeightVersion());
    if (type == GRU::NetworkType::Unsupported) {
        throw COMMON::RhuInvalidParameterException("NativeExecutableNetworkFactory::create: Unsupported model version");
    }
    return GruExecutableNetworkFactory::create(configuration, weight, type, cache);
}

std::shared_ptr<IExecutableNetwork> GruExecutableNetworkFactory::create(
    const ExecutableNetworkConfiguration& configuration, const std::shared_ptr<const Weight>& weight,
    GRU::NetworkType type, RuntimeCache& cache) {
    // Network and runtime classes are chosen as a pair and must match, since the runtime cache
    // refuses a live runtime of another kind under the same key.
    switch (type) {
        case GRU::NetworkType::GruLayerNorm:
            return createExecNetworkAndRuntime<GRU::GruLayerNormExecutableNetwork,
                                               GRU::GruLayerNormExecutableNetworkRuntime, true>(configuration,
                                                                                                weight, cache);
        case GRU::NetworkType::GruMini:
            return createExecNetworkAndRuntime<GRU::GruMiniExecutableNetwork,
                                               GRU::MINI::GruMiniExecutableNetworkRuntime, true>(configuration,
                                                                                                 weight, cache);
        // These types are recognised but have no classes to build here, so the message names the
        // kind to set them apart from an unknown version.
        case GRU::NetworkType::GruMiniLora:
        case GRU::NetworkType::GruModify:
        case GRU::NetworkType::GruModifyVad:
        case GRU::NetworkType::GruSepDense:
            throw COMMON::RhuInvalidParameterException(std::string("GruExecutableNetworkFactory::create: the ") +
                                                       GRU::networkTypeName(type) +
                                                       " network kind is not available in this build");
        // Also catches Unsupported when this method is called directly, without the check in
        // NativeExecutableNetworkFactory::create.
        default:
            throw COMMON::RhuInvalidParameterException(
                "GruExecutableNetworkFactory::create: Unsupported GRU network type");
    }
}

}  // namespace NOLVO::INFER
