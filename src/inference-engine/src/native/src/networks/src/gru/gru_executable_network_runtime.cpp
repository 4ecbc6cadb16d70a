/*
 * Builds linear layers from parallel lists of weight matrices and bias vectors, giving runtimes
 * one place to turn weight lists into operators.
 */
#include "nolvo/infer/gru/gru_executable_network_runtime.h"

#include "nolvo/common/assert.h"
#include "nolvo/nn/nolvo_ml_linear_ext_layer.h"

namespace NOLVO::INFER::GRU {

GruExecutableNetworkRuntime::GruExecutableNetworkRuntime() : blas_(BLAS::NolvoBlas::create()) {}

void GruExecutableNetworkRuntime::initOperators(const std::vector<Containers::Matrix>& weights,
                                                const std::vector<std::vector<float>>& biases,
                                                std::vector<std::shared_ptr<nn::MlExtLayer>>& layers) {
    if (weights.size() != biases.size()) {
        COMMON::handleAssert("GruExecutableNetworkRuntime: initOperators: weights and biases counts should be the same.",
                             "src/inference-engine/src/native/src/networks/src/gru/gru_executable_network_runtime", 25,
                             "initOperators");
    }
    // Pairs matrix i with bias i and appends, so anything already in layers stays in front. The
    // index of a layer equals its weight index only if the list came in empty.
    for (size_t i = 0; i < weights.size(); ++i) {
        layers.push_back(std::make_shared<nn::NolvoMlLinearExtLayer>(weights[i], biases[i]));
    }
}

}  // namespace NOLVO::INFER::GRU
