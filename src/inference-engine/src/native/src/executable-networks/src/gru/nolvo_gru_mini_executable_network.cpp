/*
 * Runs a recurrent step on one working tensor that holds the state followed by the features. The
 * constructor sizes the tensors and hands out pointers into them; after that a caller writes
 * "Input", evaluates and reads "Output". The new state overwrites the old one inside the working
 * tensor, so each evaluate continues from the one before, even when the features are unchanged.
 */
#include "nolvo/infer/gru/nolvo_gru_mini_executable_network.h"

#include "nolvo/common/assert.h"
#include "nolvo/common/rhu_exception.h"

namespace NOLVO::INFER::GRU {

namespace {

Tensor describe(const char* name, float* data, size_t width) {
    Tensor t;
    t.data = data;
    t.info.name = name;
    t.info.dims = {1, static_cast<int64_t>(width)};
    t.info.precision = TensorPrecision::Float32;
    t.info.layout = TensorLayout::NC;
    return t;
}

}  // namespace

GruMiniExecutableNetwork::GruMiniExecutableNetwork(
    const std::shared_ptr<MINI::GruMiniExecutableNetworkRuntime>& runtime)
    : runtime_(runtime), inputs_(1), outputs_(1) {
    if (!runtime_) {
        COMMON::handleAssert("GruMiniExecutableNetwork::GruMiniExecutableNetwork: runtimeNetworkPtr is nullptr",
                             "src/inference-engine/src/native/src/executable-networks/src/gru/"
                             "nolvo_gru_mini_executable_network",
                             23, "GruMiniExecutableNetwork");
    }
    const size_t state = runtime_->stateSize();
    const size_t input = runtime_->inputSize();
    working_.resize({input});
    output_.resize({static_cast<size_t>(runtime_->outputSize())});
    runtime_->prepareScratch(scratch_);
    // inputSize counts state plus features: with a state of 4 and an input size of 7, "Input"
    // starts at element 4 and is 3 wide. This pointer is set only here, so working_ must not be
    // resized later.
    inputs_[0] = describe("Input", working_.data().data() + state, input - state);
    outputs_[0] = describe("Output", output_.data().data(), output_.size());
}

GruMiniExecutableNetwork::~GruMiniExecutableNetwork() = default;

void GruMiniExecutableNetwork::reshapeTensor(const Tensor& /*tensor*/, const std::vector<int64_t>& /*dims*/) {
    throw COMMON::RhuFrameProcessingException(
        "GruMiniExecutableNetwork::reshapeTensor: PNC model inputs and outputs cannot be reshaped.");
}

void GruMiniExecutableNetwork::evaluate() {
    // The step writes the head output straight into the output tensor, whose
    // storage (and so the "Output" pointer) never moves.
    runtime_->step(working_, scratch_, output_);
    outputs_[0].data = output_.data().data();
}

void GruMiniExecutableNetwork::reset() {
    throw COMMON::RhuRuntimeErrorException("GruMiniExecutableNetwork::reset: Not implemented");
}

void GruMiniExecutableNetwork::setOutputBlasTensor(const BLAS::Tensor& t) {
    // The assignment may replace the storage, hence the new pointer below; the dims of "Output"
    // keep the width set at construction.
    output_ = t;
    outputs_[0].data = output_.data().data();
}

}  // namespace NOLVO::INFER::GRU
