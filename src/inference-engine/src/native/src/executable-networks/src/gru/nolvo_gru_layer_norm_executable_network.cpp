/*
 * Runs the shared layer-norm runtime on the buffers of the base class and brings the tensor
 * descriptions back in line afterwards, whether the run succeeds or throws.
 */
#include "nolvo/infer/gru/nolvo_gru_layer_norm_executable_network.h"

#include "nolvo/common/assert.h"

namespace NOLVO::INFER::GRU {

GruLayerNormExecutableNetwork::GruLayerNormExecutableNetwork(
    const std::shared_ptr<GruLayerNormExecutableNetworkRuntime>& runtime)
    : GruExecutableNetworkBase(runtime ? runtime->GetStateSize() : 0), runtime_(runtime) {
    // The base class is built before this check, which is why its state size falls back to 0
    // instead of dereferencing a null runtime.
    if (!runtime_) {
        COMMON::handleAssert("GruLayerNormExecutableNetwork::GruLayerNormExecutableNetwork: runtimeNetworkPtr is nullptr",
                             "src/inference-engine/src/native/src/executable-networks/src/gru/"
                             "nolvo_gru_layer_norm_executable_network",
                             14, "GruLayerNormExecutableNetwork");
    }
    // Room for every width a run gives the buffers, so frames never allocate.
    inputBuffer_.reserve(runtime_->maxWorkingSize());
    outputBuffer_.reserve(runtime_->outputSize());
    runtime_->prepareScratch(scratch_);
}

GruLayerNormExecutableNetwork::~GruLayerNormExecutableNetwork() = default;

void GruLayerNormExecutableNetwork::evaluate() {
    try {
        runtime_->run(inputBuffer_, stateBuffer_, outputBuffer_, scratch_);
    } catch (...) {
        // The run may have resized the buffers before it threw, so the pointers are refreshed
        // before the exception goes on.
        repointTensorData();
        throw;
    }
    finishEvaluate();
}

}  // namespace NOLVO::INFER::GRU
