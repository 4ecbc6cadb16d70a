// The per-client network and the shared runtime behind it.
//
// IExecutableNetwork is what a processor drives once per hop: write the
// input through getInputs()[0].data, evaluate(), read the result through
// getOutputs()[0].data. Each client owns its network (buffers and recurrent
// state); networks built from one model file and device share one read-only
// IExecutableNetworkRuntime (weights and layers).
//
// Calling protocol per hop: take the tensor lists, reshape the input when it
// is dynamic (passing the element of the network's own list, never a copy),
// re-read its data pointer, copy the features in, evaluate, re-read the
// output's data pointer and dims, copy the result out.
//
// Ownership: networks hold their runtime through a shared pointer; the
// runtime cache holds it weakly. The references returned by getInputs and
// getOutputs stay valid for the network's life; the Tensor values inside may
// change at every reshapeTensor and evaluate.
// Threading: one thread at a time per network. Networks sharing a runtime may
// evaluate concurrently: runtimes keep no per-call state.
// Real-time: evaluate is the per-hop call.
#pragma once

#include <cstdint>
#include <vector>

#include "nolvo/infer/tensor.h"

namespace NOLVO::INFER {

class IExecutableNetwork {
public:
    virtual ~IExecutableNetwork() = default;

    virtual const std::vector<Tensor>& getInputs() = 0;
    virtual const std::vector<Tensor>& getOutputs() = 0;
    // tensor must be an element of this network's own input or output list.
    virtual void reshapeTensor(const Tensor& tensor, const std::vector<int64_t>& dims) = 0;
    // One step: input memory -> output memory, recurrent state advanced.
    virtual void evaluate() = 0;
    // Clears the recurrent state; kinds that cannot do so throw
    // RhuRuntimeErrorException.
    virtual void reset() = 0;
};

// The shared, read-only half of one network kind built from one model.
class IExecutableNetworkRuntime {
public:
    virtual ~IExecutableNetworkRuntime() = default;
};

}  // namespace NOLVO::INFER
