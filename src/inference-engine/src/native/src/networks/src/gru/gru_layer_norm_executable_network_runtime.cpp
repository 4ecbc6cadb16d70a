/*
 * Runs a GRU step with layer-normalised dense steps, one frame at a time. The constructor builds
 * the layers from the weight set, then checks that all the widths fit together and records the
 * sizes that the per-frame code relies on. Each run joins state and features, computes two gates,
 * scales the state by the reset gate, and passes one working vector through the dense steps to a
 * sigmoid output layer. The input vector doubles as that working vector and the state is updated
 * in place, so callers must refill the input before every frame.
 */
#include "nolvo/infer/gru/gru_layer_norm_executable_network_runtime.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "nolvo/common/assert.h"
#include "nolvo/common/rhu_exception.h"
#include "nolvo/nn/nolvo_ml_linear_ext_layer.h"
#include "nolvo/weights/weight.h"

namespace NOLVO::INFER::GRU {

namespace {

const char* const kSourcePath =
    "src/inference-engine/src/native/src/networks/src/gru/gru_layer_norm_executable_network_runtime";

// Added to the root mean square, as NolvoBlas::vectorRMS does, so that a
// constant branch normalises to its bias instead of dividing by zero.
constexpr float kRmsFloor = 1e-6f;

// Called from the constructor's initialiser list, so that a null weight set is refused before the
// parameters are read from it.
const Weight* requireWeight(const std::shared_ptr<const Weight>& weight) {
    if (!weight) {
        throw COMMON::RhuInvalidParameterException("GruLayerNormExecutableNetworkRuntime: no weight set.");
    }
    return weight.get();
}

[[noreturn]] void refuse(const std::string& what) {
    throw COMMON::RhuInvalidParameterException("GruLayerNormExecutableNetworkRuntime: " + what);
}

std::string shapeOf(const Containers::Matrix& m) {
    return std::to_string(m.rowSize()) + " x " + std::to_string(m.colSize());
}

// Names one list entry in an error message: key WeightLinear with i = 1 gives "WeightLinear"[1].
std::string element(const char* key, size_t i) { return std::string("\"") + key + "\"[" + std::to_string(i) + "]"; }

}  // namespace

// Members are initialised in declaration order, and params_ is built from the pointer held in
// weight_, so weight_ has to be declared first. Keeping the shared pointer also keeps the weight
// set alive while params_ is in use.
GruLayerNormExecutableNetworkRuntime::GruLayerNormExecutableNetworkRuntime(std::shared_ptr<const Weight> weight)
    : weight_(std::move(weight)), params_(requireWeight(weight_)) {
    const auto& dense = params_.denseWeights();
    const auto& nonLinear = params_.nonLinearWeights();
    // Unsigned on purpose: an empty non-linear list always fails here.
    if (dense.size() < nonLinear.size() - 1) {
        COMMON::handleAssert("GruLayerNormExecutableNetworkRuntime::GruLayerNormExecutableNetworkRuntime: wrong "
                             "weights' sizes.",
                             kSourcePath, 15, "GruLayerNormExecutableNetworkRuntime");
    }
    // The position in these lists is the step number: denseStep picks layer i, matrix i and norm
    // vectors i together. The last non-linear layer has no dense partner and serves as the output
    // layer.
    initOperators(dense, params_.denseBiases(), denseLayers_);
    initOperators(nonLinear, params_.nonLinearBiases(), nonLinearLayers_);
    updateGate_ = std::make_shared<nn::NolvoMlLinearExtLayer>(params_.gruWeight(), params_.gruBias());
    resetGate_ = std::make_shared<nn::NolvoMlLinearExtLayer>(params_.gruResetWeight(), params_.gruResetBias());
    sigmoid_ = std::make_shared<nn::SigmoidExt>();
    validateShapes();
}

GruLayerNormExecutableNetworkRuntime::~GruLayerNormExecutableNetworkRuntime() = default;

// The layers have checked that every bias fits its matrix; this checks that
// the matrices and norm vectors fit each other, so that no frame can meet a
// width mismatch or index past a list.
void GruLayerNormExecutableNetworkRuntime::validateShapes() {
    const Containers::Matrix& gate = params_.gruWeight();
    const size_t state = gate.colSize();
    const size_t gateInput = gate.rowSize();
    // A gate matrix has one row per joined input value and one column per state value. With 2
    // state values and 3 features it is 5 x 2. Demanding more rows than columns also keeps the
    // unsigned subtraction for featureCount_ from wrapping.
    if (state == 0 || gateInput <= state) {
        refuse("weight \"WeightGRU\" is " + shapeOf(gate) +
               ", expected (state + features) x state with at least one feature.");
    }
    const Containers::Matrix& reset = params_.gruResetWeight();
    // Both gates read the same joined vector and each yields one factor per state value, hence
    // identical shapes.
    if (reset.rowSize() != gateInput || reset.colSize() != state) {
        refuse("weight \"WeightGRU_reset\" is " + shapeOf(reset) + ", expected " + shapeOf(gate) +
               " like \"WeightGRU\".");
    }

    // The last non-linear matrix belongs to the output layer, so three non-linear matrices mean
    // two dense steps.
    const size_t steps = params_.nonLinearWeights().size() - 1;
    const std::pair<const char*, const GruParams::FloatVectorList*> norms[] = {
        {"GainLinearNorm", &params_.gainLinearNorm()},
        {"BiasLinearNorm", &params_.biasLinearNorm()},
        {"GainNonLinearNorm", &params_.gainNonLinearNorm()},
        {"BiasNonLinearNorm", &params_.biasNonLinearNorm()},
    };
    for (const auto& [key, list] : norms) {
        // Longer lists are accepted; entries past the last step are not read by denseStep.
        // Checking the lengths here is what allows the plain indexing in the loop below.
        if (list->size() < steps) {
            refuse("weight \"" + std::string(key) + "\" holds " + std::to_string(list->size()) +
                   " vectors, expected one per dense step (" + std::to_string(steps) + ").");
        }
    }

    // Follows the length of the working vector through the network: each step must take the width
    // the previous one left. It starts at the full joined width, because run replaces the input by
    // the scaled state followed by the features.
    size_t width = gateInput;
    maxWorkingSize_ = gateInput;
    maxStepWidth_ = 0;
    for (size_t i = 0; i < steps; ++i) {
        const Containers::Matrix& linear = params_.denseWeights()[i];
        const Containers::Matrix& nonLinear = params_.nonLinearWeights()[i];
        // Only step 0 has a fixed output width, since run blends its result with the state value
        // by value. For later steps the comparison is with the matrix itself, so any non-zero
        // width passes.
        const size_t expectedCols = (i == 0) ? state : linear.colSize();
        if (linear.rowSize() != width || linear.colSize() == 0 || linear.colSize() != expectedCols) {
            refuse("weight " + element("WeightLinear", i) + " is " + shapeOf(linear) + ", expected " +
                   std::to_string(width) + " x " + (i == 0 ? std::to_string(state) : std::string("(any)")) + ".");
        }
        // Both branches read the same vector and are combined value by value, so they must agree
        // in both extents.
        if (nonLinear.rowSize() != linear.rowSize() || nonLinear.colSize() != linear.colSize()) {
            refuse("weight " + element("WeightNonLinear", i) + " is " + shapeOf(nonLinear) + ", expected " +
                   shapeOf(linear) + " like " + element("WeightLinear", i) + ".");
        }
        for (const auto& [key, list] : norms) {
            if ((*list)[i].size() != linear.colSize()) {
                refuse("weight " + element(key, i) + " holds " + std::to_string((*list)[i].size()) +
                       " values, expected " + std::to_string(linear.colSize()) + ".");
            }
        }
        width = linear.colSize();
        // Largest length the working vector reaches. With a joined width of 5 and steps of width 2
        // and 8 this becomes 8, and so does maxStepWidth_; if the second step had width 3, they
        // would be 5 and 3.
        maxWorkingSize_ = std::max(maxWorkingSize_, width);
        maxStepWidth_ = std::max(maxStepWidth_, width);
    }
    // Without any dense step, width is still the joined width, and the output layer must accept
    // that.
    const Containers::Matrix& out = params_.nonLinearWeights()[steps];
    if (out.rowSize() != width || out.colSize() == 0) {
        refuse("weight " + element("WeightNonLinear", steps) + " (output layer) is " + shapeOf(out) + ", expected " +
               std::to_string(width) + " x (outputs).");
    }
    // Set only once all the checks have passed; run compares each frame's state with this value.
    stateSize_ = state;
    featureCount_ = gateInput - state;
}

size_t GruLayerNormExecutableNetworkRuntime::outputSize() const {
    return params_.nonLinearWeights().back().colSize();
}

size_t GruLayerNormExecutableNetworkRuntime::denseStepCount() const {
    return params_.nonLinearWeights().size() - 1;
}

// Reserves capacity without changing any length, so that filling these buffers up to the given
// sizes needs no new allocation. The joined vector needs the gate's row count, the gates and new
// state the state width, and the branch buffers the widest step.
void GruLayerNormExecutableNetworkRuntime::prepareScratch(GruLayerNormScratch& scratch) const {
    scratch.z.reserve(params_.gruWeight().rowSize());
    scratch.updateGate.reserve(stateSize_);
    scratch.resetGate.reserve(stateSize_);
    scratch.newState.reserve(stateSize_);
    scratch.linear.reserve(maxStepWidth_);
    scratch.nonLinear.reserve(maxStepWidth_);
    scratch.squares.reserve(maxStepWidth_);
}

// Convenience form with a scratch that lives for one call, so its buffers are allocated anew each
// time. Callers that run many frames can keep one scratch and use the other overload.
void GruLayerNormExecutableNetworkRuntime::run(std::vector<float>& input, std::vector<float>& state,
                                               std::vector<float>& output) const {
    GruLayerNormScratch scratch;
    run(input, state, output, scratch);
}

// On return, state holds the new state for the next frame, and input holds the vector that was fed
// to the output layer, not the features. With no dense step the state is left unchanged, because
// it is only updated after step 0.
void GruLayerNormExecutableNetworkRuntime::run(std::vector<float>& input, std::vector<float>& state,
                                               std::vector<float>& output, GruLayerNormScratch& scratch) const {
    // 1. z = [h | x], its width checked before anything changes.
    if (state.size() != stateSize_ || state.size() + input.size() != params_.gruWeight().rowSize()) {
        COMMON::handleAssert("GruLayerNormExecutableNetworkRuntime::run: incorrect input dimensions for gru.",
                             kSourcePath, 39, "run");
    }
    std::vector<float>& z = scratch.z;
    z.assign(state.begin(), state.end());
    z.insert(z.end(), input.begin(), input.end());

    // 2. Update gate u = sigmoid(z W + b).
    updateGate_->forward(z, scratch.updateGate);
    // Input and output are the same buffer: the raw gate values are replaced by their sigmoid.
    sigmoid_->forward(scratch.updateGate, scratch.updateGate);

    // 3. Reset gate r = sigmoid(z W_reset + b_reset).
    if (params_.gruResetWeight().rowSize() != z.size()) {
        COMMON::handleAssert("GruLayerNormExecutableNetworkRuntime::run: incorrect input dimensions for grureset",
                             kSourcePath, 47, "run");
    }
    resetGate_->forward(z, scratch.resetGate);
    sigmoid_->forward(scratch.resetGate, scratch.resetGate);

    // 4. The working vector becomes [h * r | x].
    const size_t stateWidth = state.size();
    // The features still sit at the front of input, where the scaled state has to go, so the tail
    // is restored from the copy in z. With 2 state values and 3 features, input grows from 3 to 5
    // values, z[2..4] land in input[2..4], and input[0..1] receive h * r.
    input.resize(z.size());
    std::copy(z.begin() + static_cast<std::ptrdiff_t>(stateWidth), z.end(),
              input.begin() + static_cast<std::ptrdiff_t>(stateWidth));
    blas_->vectorMultVector(state.data(), stateWidth, scratch.resetGate.data(), scratch.resetGate.size(),
                            input.data(), stateWidth);

    // 5. Dense steps; the state moves after the first: h' = u*h + (1-u)*in.
    const size_t steps = nonLinearLayers_.size() - 1;
    for (size_t i = 0; i < steps; ++i) {
        denseStep(i, input, scratch);
        if (i == 0) {
            // The update gate weights the old state here: with u = 0.25, h = 4 and a step result
            // of 8, the new state is 0.25 * 4 + 0.75 * 8 = 7. The result goes through newState and
            // is then copied both to the state and to the working vector, so later steps start
            // from the new state and not from the raw step result.
            blas_->vectorSymmetricSumWithCoefficient(state, scratch.updateGate, input, scratch.newState);
            std::copy(scratch.newState.begin(), scratch.newState.end(), state.begin());
            input.assign(scratch.newState.begin(), scratch.newState.end());
        }
    }

    // 6. Output layer.
    nonLinearLayers_[steps]->forward(input, output);
    sigmoid_->forward(output, output);
}

// Replaces in by the combined result of the two branches, so its length changes from the matrix's
// row count to its column count.
void GruLayerNormExecutableNetworkRuntime::denseStep(size_t i, std::vector<float>& in,
                                                     GruLayerNormScratch& scratch) const {
    const Containers::Matrix& linear = params_.denseWeights()[i];
    const Containers::Matrix& nonLinear = params_.nonLinearWeights()[i];
    if (linear.rowSize() != nonLinear.rowSize() || linear.colSize() != nonLinear.colSize()) {
        COMMON::handleAssert("GruLayerNormExecutableNetworkRuntime::run: weight's incorrect dimensions.", kSourcePath,
                             61, "run");
    }
    if (linear.rowSize() != in.size()) {
        COMMON::handleAssert("GruLayerNormExecutableNetworkRuntime::run: inOut wrong dimensions.", kSourcePath, 66,
                             "run");
    }
    // Both branches have to read in before the last call of this method overwrites it, so each
    // writes to its own scratch buffer.
    nonLinearLayers_[i]->forward(in, scratch.nonLinear);
    denseLayers_[i]->forward(in, scratch.linear);
    // One squares buffer serves both calls, as layerNorm resizes and refills it each time and
    // nothing reads it afterwards.
    layerNorm(scratch.linear, params_.gainLinearNorm()[i], params_.biasLinearNorm()[i], scratch.squares);
    layerNorm(scratch.nonLinear, params_.gainNonLinearNorm()[i], params_.biasNonLinearNorm()[i], scratch.squares);
    blas_->affectV1ByReluAddV2(scratch.nonLinear, scratch.linear, in);
}

// LN(v) = (v - mean) / (rms(v - mean) + 1e-6) * gain + bias, with the root
// mean square computed exactly as NolvoBlas::vectorRMS does but in a reused
// buffer.
void GruLayerNormExecutableNetworkRuntime::layerNorm(std::vector<float>& v, const std::vector<float>& gain,
                                                     const std::vector<float>& bias,
                                                     std::vector<float>& squares) const {
    const float mean = blas_->vectorMean(v);
    blas_->vectorPlusScalar(v, -mean, v);
    // Taken after centring, so the squares measure the spread around the mean. They need a buffer
    // of their own, because v is still to be scaled.
    squares.resize(v.size());
    blas_->vectorSquare(v.data(), v.size(), squares.data(), squares.size());
    const float rms = std::sqrt(blas_->vectorMean(squares)) + kRmsFloor;
    blas_->vectorMultScalar(v, 1.0f / rms, v);
    blas_->vectorMultVector(v, gain, v);
    blas_->vectorPlusVector(v, bias, v);
}

}  // namespace NOLVO::INFER::GRU
