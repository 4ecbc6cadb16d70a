/*
 * Wraps the small GRU module for callers: it checks a weight set once, then forwards frames to the
 * module. The tensors here are laid out as [outputs, inputs], the reverse of the matrices in the
 * layer-norm runtime. One working tensor holds the state followed by the features, and the module
 * writes the new state back into its front part. A frame can be run with run, which returns a new
 * tensor, or with step, which fills caller-owned buffers that prepareScratch has sized.
 */
#include "nolvo/infer/gru/gru_mini_executable_network_runtime.h"

#include <string>
#include <utility>
#include <vector>

#include "nolvo/common/rhu_exception.h"
#include "nolvo/weights/weight.h"

namespace NOLVO::INFER::GRU::MINI {

namespace {

// Layers used: the candidate (0) and the three head layers (1 to 3).
constexpr size_t kLinearLayers = 4;

[[noreturn]] void refuse(const std::string& what) {
    throw COMMON::RhuInvalidParameterException("GruMiniExecutableNetworkRuntime: " + what);
}

const Weight* requireWeight(const std::shared_ptr<const Weight>& weight) {
    if (!weight) {
        refuse("no weight set.");
    }
    return weight.get();
}

std::string shapeOf(const BLAS::Tensor& t) {
    std::string text = "[";
    for (size_t i = 0; i < t.getShape().size(); ++i) {
        text += (i ? ", " : "") + std::to_string(t.getShape()[i]);
    }
    return text + "]";
}

// The module indexes both lists at 0 to 3; shorter lists are refused before
// it is built.
const GruMiniWeights& withFourLayers(const GruMiniParams& params) {
    // Returns its argument, so that the check can sit inside the initialiser of module_; a check
    // in the constructor's body would come after the module had indexed the lists.
    const std::pair<const char*, size_t> lists[] = {{"WeightLinear", params.weightLinear.size()},
                                                    {"BaesLinear", params.biasLinear.size()}};
    for (const auto& [key, count] : lists) {
        if (count < kLinearLayers) {
            refuse("weight \"" + std::string(key) + "\" holds " + std::to_string(count) + " tensors, expected " +
                   std::to_string(kLinearLayers) + ".");
        }
    }
    return params;
}

void requireShape(const char* key, const BLAS::Tensor& t, size_t rows, size_t cols) {
    // The rank is tested first, so the two indexed reads happen only on a two-dimensional shape.
    if (t.getShape().size() != 2 || t.getShape()[0] != rows || t.getShape()[1] != cols) {
        refuse(std::string("weight ") + key + " is " + shapeOf(t) + ", expected [" + std::to_string(rows) + ", " +
               std::to_string(cols) + "].");
    }
}

}  // namespace

// Each member is built from the one before it, which requires the declaration order weight_,
// params_, module_.
GruMiniExecutableNetworkRuntime::GruMiniExecutableNetworkRuntime(std::shared_ptr<const Weight> weight)
    : weight_(std::move(weight)), params_(requireWeight(weight_)), module_(withFourLayers(params_)) {
    // The module takes the state width from the input width of the last head layer. All other
    // shapes are then measured against it.
    stateSize_ = module_.stateSize();
    validateWidths();
}

GruMiniExecutableNetworkRuntime::~GruMiniExecutableNetworkRuntime() = default;

// The layers have checked ranks and bias lengths; this checks that the
// widths chain: gate and candidate [S, S + F], head [H1, S], [S, H1], [O, S].
void GruMiniExecutableNetworkRuntime::validateWidths() const {
    const size_t state = stateSize_;
    const size_t input = params_.weightGru.getShape()[1];
    // Guarantees at least one feature after the state. With S = 4 and F = 3, the gate and
    // candidate weights must be [4, 7].
    if (state == 0 || input <= state) {
        refuse("weight \"WeightGRU\" is " + shapeOf(params_.weightGru) + ", expected [S, S + F] with S = " +
               std::to_string(state) + " (the input width of \"WeightLinear\"[3]) and at least one feature.");
    }
    // The first head layer's output width is free; it only has to match what the second one takes
    // in. The last layer's input width needs no check, as it defines S.
    const size_t hidden = params_.weightLinear[1].getShape()[0];
    requireShape("\"WeightGRU\"", params_.weightGru, state, input);
    requireShape("\"WeightLinear\"[0]", params_.weightLinear[0], state, input);
    requireShape("\"WeightLinear\"[1]", params_.weightLinear[1], hidden, state);
    requireShape("\"WeightLinear\"[2]", params_.weightLinear[2], state, hidden);
}

uint64_t GruMiniExecutableNetworkRuntime::inputSize() const { return params_.weightGru.getShape()[1]; }

uint64_t GruMiniExecutableNetworkRuntime::outputSize() const { return params_.weightLinear[3].getShape()[0]; }

// The move only selects the overload that updates its argument in place. Afterwards x still has
// its full length, with the new state in front and the old features behind it, so the caller
// replaces just the features for the next frame.
BLAS::Tensor GruMiniExecutableNetworkRuntime::run(BLAS::Tensor& x) const { return module_.forward(std::move(x)); }

void GruMiniExecutableNetworkRuntime::step(BLAS::Tensor& x, GruMiniScratch& scratch, BLAS::Tensor& y) const {
    // The step writes through raw pointers: sizes are checked once here.
    if (x.size() != inputSize() || y.size() != outputSize() || scratch.candidateIn.size() != inputSize()) {
        refuse("step: the working tensor, output or scratch does not fit this model.");
    }
    module_.step(x, scratch, y);
}

void GruMiniExecutableNetworkRuntime::prepareScratch(GruMiniScratch& scratch) const {
    module_.prepareScratch(scratch);
}

}  // namespace NOLVO::INFER::GRU::MINI
