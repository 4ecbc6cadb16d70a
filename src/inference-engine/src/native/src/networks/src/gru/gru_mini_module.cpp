/*
 * Computes one frame of a GRU with a single update gate, followed by a three-layer head. The gate
 * scales the old state to form the candidate's input, and the candidate then updates the state and
 * also feeds the head. The same arithmetic exists twice: forward goes through layer objects and
 * allocates its intermediates, while step calls the matrix routines on buffers from a prepared
 * scratch. A change to one must be mirrored in the other to keep their results alike.
 */
#include "nolvo/infer/gru/gru_mini_module.h"

#include <algorithm>
#include <utility>

#include "nolvo/nn/activations.h"
#include "nolvo/nn/functional.h"
#include "nolvo/nn/linear.h"

namespace NOLVO::INFER::GRU::MINI {

namespace {

using LayerList = std::vector<std::shared_ptr<nn::Layer>>;

}  // namespace

GruMiniModule::GruMiniModule(const GruMiniWeights& weights) : weights_(weights), blas_(BLAS::NolvoBlas::create()) {
    // One object of each activation, shared by every place it stands.
    auto sigmoid = std::make_shared<nn::Sigmoid>();
    auto relu = std::make_shared<nn::Relu>();
    auto tanh = std::make_shared<nn::Tanh>();
    auto linear = [&weights](size_t i) {
        return std::make_shared<nn::Linear>(weights.weightLinear[i], weights.biasLinear[i]);
    };
    gate_ = std::make_shared<nn::Sequential>(
        LayerList{std::make_shared<nn::Linear>(weights.weightGru, weights.biasGru), sigmoid});
    candidate_ = std::make_shared<nn::Sequential>(LayerList{linear(0), tanh});
    // The head ends in a sigmoid, so its outputs lie between 0 and 1.
    head_ = std::make_shared<nn::Sequential>(LayerList{linear(1), relu, linear(2), relu, linear(3), sigmoid});
    // Read after the layers, whose constructors have refused any weight that
    // is not two-dimensional.
    stateIndex_ = {weights.weightLinear[3].getShape()[1]};
}

GruMiniModule::~GruMiniModule() = default;

// Takes an rvalue but does not consume it: the new state is written into x, where the caller finds
// it. The gate is given a const reference so that the overload which leaves x intact is chosen, as
// x is still needed for the state and the features.
BLAS::Tensor GruMiniModule::forward(BLAS::Tensor&& x) {
    const size_t state = stateIndex_[0];
    // 1. Update gate, on a copy of x.
    BLAS::Tensor u = gate_->forward(static_cast<const BLAS::Tensor&>(x));

    // 2. r = (1 - u) * h.
    std::vector<float> r(u.size(), 0.0f);
    blas_->vectorMultiplyBySymmetricCoefficient(x.data().data(), state, u.data().data(), u.size(), r.data(),
                                                r.size());

    // 3. Candidate input [r | f].
    std::vector<float> zData(r);
    zData.insert(zData.end(), x.begin(stateIndex_), x.end());
    // Read before the move, since zData's size cannot be relied on once its contents have been
    // handed over.
    const size_t zSize = zData.size();
    BLAS::Tensor z(std::move(zData), {zSize});

    // 4. Candidate c.
    BLAS::Tensor c = candidate_->forward(std::move(z));

    // 5. h' = u * c + r, straight into x's state part.
    std::vector<float> gated;
    blas_->vectorMultVector(c.data(), u.data(), gated);
    // Here u weights the candidate and 1 - u the old state: with u = 0.25, h = 4 and c = 8, r is 3
    // and the new state 0.25 * 8 + 3 = 5. Only the first state values of x are written. It has to
    // come before the head, which takes c by move.
    blas_->vectorPlusVector(gated.data(), gated.size(), r.data(), r.size(), x.data().data(), state);

    // 6. The head reads the candidate.
    return head_->forward(std::move(c));
}

BLAS::Tensor GruMiniModule::forward(const BLAS::Tensor& /*x*/) { return BLAS::Tensor(); }

// Uses real lengths and not just reserved capacity, because step writes through raw pointers and
// the elements must exist. To be called before the first step.
void GruMiniModule::prepareScratch(GruMiniScratch& scratch) const {
    const size_t state = stateSize();
    const size_t input = weights_.weightGru.getShape()[1];
    scratch.updateGate.resize({state});
    scratch.candidateIn.resize({input});
    scratch.candidate.resize({state});
    scratch.gatedCandidate.resize({state});
    scratch.hidden1.resize({weights_.weightLinear[1].getShape()[0]});
    scratch.hidden2.resize({weights_.weightLinear[2].getShape()[0]});
}

// Does the work of forward without creating tensors. It checks no sizes itself: x, y and the
// scratch must already have the lengths this model needs.
void GruMiniModule::step(BLAS::Tensor& x, GruMiniScratch& s, BLAS::Tensor& y) const {
    const size_t state = stateSize();
    float* h = x.data().data();
    float* u = s.updateGate.data().data();
    float* rf = s.candidateIn.data().data();
    float* c = s.candidate.data().data();

    // 1. Update gate u.
    linear(weights_.weightGru, weights_.biasGru, h, s.updateGate);
    nn::Functional::sigmoid(s.updateGate);

    // 2-3. Candidate input [(1 - u) * h | f].
    blas_->vectorMultiplyBySymmetricCoefficient(h, state, u, state, rf, state);
    // The features go behind the scaled state, which fills the first state values of the same
    // buffer.
    std::copy(x.data().begin() + static_cast<std::ptrdiff_t>(state), x.data().end(),
              s.candidateIn.data().begin() + static_cast<std::ptrdiff_t>(state));

    // 4. Candidate c.
    linear(weights_.weightLinear[0], weights_.biasLinear[0], rf, s.candidate);
    nn::Functional::tanh(s.candidate);

    // 5. h' = u * c + r into x's state part.
    blas_->vectorMultVector(c, state, u, state, s.gatedCandidate.data().data(), state);
    // The front of rf still holds r, as the candidate layer only read it. h is overwritten last
    // among the state's uses; the head below depends on c alone.
    blas_->vectorPlusVector(s.gatedCandidate.data().data(), state, rf, state, h, state);

    // 6. Head on c.
    linear(weights_.weightLinear[1], weights_.biasLinear[1], c, s.hidden1);
    nn::Functional::relu(s.hidden1);
    linear(weights_.weightLinear[2], weights_.biasLinear[2], s.hidden1.data().data(), s.hidden2);
    nn::Functional::relu(s.hidden2);
    linear(weights_.weightLinear[3], weights_.biasLinear[3], s.hidden2.data().data(), y);
    nn::Functional::sigmoid(y);
}

// Multiplies a [rows, cols] weight by a column of cols values and writes rows values. The input is
// a bare pointer without a length, so the caller must make sure that cols values are there.
void GruMiniModule::linear(const BLAS::Tensor& weight, const BLAS::Tensor& bias, const float* in,
                           BLAS::Tensor& out) const {
    const size_t rows = weight.getShape()[0];
    const size_t cols = weight.getShape()[1];
    // An empty bias tensor means a layer without bias, passed on as a null pointer.
    const float* biasData = bias.empty() ? nullptr : bias.data().data();
    blas_->matMul(weight.data().data(), rows, cols, false, in, cols, 1, false, biasData, rows, 1, out.data().data(),
                  rows, 1);
}

}  // namespace NOLVO::INFER::GRU::MINI
