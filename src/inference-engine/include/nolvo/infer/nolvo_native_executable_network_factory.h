// Turns a NATIVE configuration into a gated-recurrent network.
//
// NativeExecutableNetworkFactory::create obtains the model file's weight set
// (parsed at most once per process per file identifier and device, then kept
// in the weight cache until exit), reads its "Version", maps it to a network
// kind and lets GruExecutableNetworkFactory build the kind's network over a
// runtime shared through the runtime cache.
//
// Kinds served by this build: GruMini ("PNC_0.0.1") and GruLayerNorm ("0.0.6",
// "VAD_0.0.2"). GruMiniLora, GruModify, GruModifyVad and GruSepDense are
// recognised and refused with a message naming the kind.
//
// Ownership: weight sets belong to the weight cache and to every runtime
// built from them. Threading: callable from several threads at once; the
// weight cache's mutex is held only for a lookup or a publish, never while
// parsing or while the runtime cache's locks are taken.
#pragma once

#include <memory>

#include "nolvo/infer/exec_network_and_runtime_creator.h"
#include "nolvo/infer/executable_network.h"
#include "nolvo/infer/executable_network_configuration.h"
#include "nolvo/infer/gru/gru_network_type.h"

namespace NOLVO::INFER {

class Weight;

class NativeExecutableNetworkFactory {
public:
    // Throws RhuModelLoadingException "loadWeight(): Model blob is empty." or
    // "loadWeight(): Failed to load the weight.", the weight reader's own
    // exceptions, RhuInvalidParameterException
    // "NativeExecutableNetworkFactory::create: Unsupported model version" and
    // whatever the kind's runtime or network construction throws.
    static std::shared_ptr<IExecutableNetwork> create(const ExecutableNetworkConfiguration& configuration,
                                                      RuntimeCache& cache);
};

class GruExecutableNetworkFactory {
public:
    // Builds the network of the given kind; kinds without a network throw
    // RhuInvalidParameterException
    // "GruExecutableNetworkFactory::create: Unsupported GRU network type",
    // kinds not available in this build a message naming the kind.
    static std::shared_ptr<IExecutableNetwork> create(const ExecutableNetworkConfiguration& configuration,
                                                      const std::shared_ptr<const Weight>& weight,
                                                      GRU::NetworkType type, RuntimeCache& cache);
};

}  // namespace NOLVO::INFER
