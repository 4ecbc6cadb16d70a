// Shared, weight-holding half of the vector-based GRU kinds.
//
// A runtime is built once per model file and device from a weight set and
// shared by every network of that model; after construction it is only read.
// run() is the kind's one-frame step on the caller's three vectors (input,
// state, output).
//
// Ownership: a runtime keeps the weight set it was built from alive (its
// layers point into it); networks keep the runtime alive.
// Threading: no locks and no per-call state: networks sharing a runtime may
// run at the same time, each on its own vectors.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "nolvo/blas/nolvo_blas.h"
#include "nolvo/containers/nolvo_matrix.h"
#include "nolvo/infer/executable_network.h"
#include "nolvo/nn/ml_ext_layer.h"

namespace NOLVO::INFER::GRU {

class GruExecutableNetworkRuntime : public IExecutableNetworkRuntime {
public:
    GruExecutableNetworkRuntime();
    ~GruExecutableNetworkRuntime() override = default;

    virtual uint64_t GetStateSize() const { return stateSize_; }

    // One frame: reads the features from input, reads and replaces state,
    // writes output; may resize and overwrite input (it is the working
    // vector of the step).
    virtual void run(std::vector<float>& input, std::vector<float>& state, std::vector<float>& output) const = 0;

    // Appends one linear layer per (weights[i], biases[i]); asserts when the
    // two lists differ in length. The layers keep pointers into both lists.
    static void initOperators(const std::vector<Containers::Matrix>& weights,
                              const std::vector<std::vector<float>>& biases,
                              std::vector<std::shared_ptr<nn::MlExtLayer>>& layers);

protected:
    uint64_t stateSize_ = 0;
    std::shared_ptr<BLAS::NolvoBlas> blas_;
};

}  // namespace NOLVO::INFER::GRU
