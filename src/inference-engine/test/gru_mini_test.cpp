// GruMini: hops against the numpy reference, independence of networks over
// one runtime, fixed shapes, and load-time validation of the weights.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "inference_test_support.h"
#include "nolvo/common/assert.h"
#include "nolvo/common/rhu_exception.h"
#include "nolvo/infer/gru/gru_mini_executable_network_runtime.h"
#include "nolvo/infer/gru/nolvo_gru_mini_executable_network.h"

namespace NOLVO::INFER {
namespace {

using GRU::GruMiniExecutableNetwork;
using GRU::MINI::GruMiniExecutableNetworkRuntime;
using test::closeTo;
using test::Reference;

// Drives GruMiniExecutableNetwork, whose tensors have their final shape and memory from
// construction on: a hop is just a copy into Input followed by evaluate. Each network owns a
// working tensor with the state at the front and the features behind it, while the weights stay in
// the runtime that networks may share. The tests read that working tensor directly to follow the
// state. As with the fixtures, layouts that are deformed before building show which weights the
// runtime refuses.
constexpr float kTolerance = 1e-5f;

std::shared_ptr<GruMiniExecutableNetworkRuntime> runtimeOf(const std::string& caseName) {
    return std::make_shared<GruMiniExecutableNetworkRuntime>(test::loadFixtureWeight(caseName));
}

// Copies as many floats as it is given and checks nothing, so the vector must hold exactly the
// network's feature count. No reshape is needed beforehand.
void writeInput(IExecutableNetwork& network, const std::vector<float>& features) {
    std::memcpy(network.getInputs()[0].data, features.data(), features.size() * sizeof(float));
}

// Points into the network's own Output memory. The next evaluate overwrites it, so a result to be
// kept has to be copied.
const float* output(IExecutableNetwork& network) { return static_cast<const float*>(network.getOutputs()[0].data); }

class GruMiniReferenceTest : public ::testing::TestWithParam<const char*> {};

TEST_P(GruMiniReferenceTest, HopsMatchTheReference) {
    const Reference ref = test::readReference(GetParam());
    auto runtime = runtimeOf(GetParam());
    ASSERT_EQ(runtime->stateSize(), ref.stateSize);
    // The input size of the runtime covers the whole working tensor, state plus features, and not
    // just the features a caller writes.
    ASSERT_EQ(runtime->inputSize(), ref.stateSize + ref.features);
    ASSERT_EQ(runtime->outputSize(), ref.outputs);

    GruMiniExecutableNetwork network(runtime);
    // These references stay in use for the whole test; shape and memory are there before the first
    // evaluate, and Output starts as zeros.
    const Tensor& in = network.getInputs()[0];
    const Tensor& out = network.getOutputs()[0];
    EXPECT_EQ(in.getName(), "Input");
    EXPECT_EQ(in.info.dims, (std::vector<int64_t>{1, static_cast<int64_t>(ref.features)}));
    EXPECT_EQ(out.getName(), "Output");
    EXPECT_EQ(out.info.dims, (std::vector<int64_t>{1, static_cast<int64_t>(ref.outputs)}));
    EXPECT_EQ(in.info.precision, TensorPrecision::Float32);
    EXPECT_EQ(out.info.layout, TensorLayout::NC);
    EXPECT_FALSE(in.isDynamic());
    EXPECT_TRUE(closeTo(output(network), std::vector<float>(ref.outputs, 0.0f), 0.0f));

    for (size_t hop = 0; hop < ref.hops.size(); ++hop) {
        SCOPED_TRACE(hop);
        writeInput(network, ref.hops[hop].input);
        network.evaluate();
        EXPECT_TRUE(closeTo(output(network), ref.hops[hop].output, kTolerance));
        // The state sits at the start of the working tensor, so comparing from its first element
        // checks the state; the features behind it are not part of the reference.
        EXPECT_TRUE(closeTo(network.workingTensor().data().data(), ref.hops[hop].state, kTolerance));
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GruMiniReferenceTest, ::testing::Values("gru_mini", "gru_mini_wide_head"));

// The layer-built step (run) and the allocation-free step of evaluate are the
// same computation: bit-identical results.
TEST(GruMiniTest, LayerStepAndNetworkStepAgree) {
    const Reference ref = test::readReference("gru_mini_wide_head");
    auto runtime = runtimeOf("gru_mini_wide_head");
    GruMiniExecutableNetwork network(runtime);
    // Plays the part of the network's working tensor, with the state first and then the features.
    // It has to begin with the same state as the fresh network, or the two would differ from the
    // first hop on.
    BLAS::Tensor x({static_cast<size_t>(runtime->inputSize())});
    for (const auto& hop : ref.hops) {
        // Only the part behind the state is replaced. The front still holds what the last run left
        // there, which is how the state gets from hop to hop.
        std::copy(hop.input.begin(), hop.input.end(), x.data().begin() + ref.stateSize);
        const BLAS::Tensor y = runtime->run(x);
        ASSERT_EQ(x.size(), runtime->inputSize());  // run kept x's storage
        writeInput(network, hop.input);
        network.evaluate();
        ASSERT_EQ(y.getShape(), std::vector<size_t>{ref.outputs});
        EXPECT_TRUE(std::equal(y.data().begin(), y.data().end(), output(network)));
        // Compares state and features together, exactly. It also shows that run updates the state
        // inside x instead of returning it.
        EXPECT_EQ(x.data(), network.workingTensor().data());
    }
}

TEST(GruMiniTest, NetworksOverOneRuntimeKeepTheirOwnState) {
    const Reference ref = test::readReference("gru_mini");
    auto runtime = runtimeOf("gru_mini");
    GruMiniExecutableNetwork a(runtime);
    GruMiniExecutableNetwork b(runtime);
    GruMiniExecutableNetwork twin(runtime);
    // Separate Input memory is what allows features to be written to all networks before any of
    // them is evaluated.
    EXPECT_NE(a.getInputs()[0].data, b.getInputs()[0].data);
    for (const auto& hop : ref.hops) {
        std::vector<float> other(hop.input.rbegin(), hop.input.rend());
        // All three writes come before the first evaluate on purpose. With shared storage the
        // later writes would replace b's features, and evaluating b would then move the state of
        // a.
        writeInput(b, other);  // b's features land in b only
        writeInput(a, hop.input);
        writeInput(twin, hop.input);
        b.evaluate();
        a.evaluate();
        twin.evaluate();
        EXPECT_TRUE(closeTo(output(a), hop.output, kTolerance));
        // Copied into vectors so that the values are compared; EXPECT_EQ on the two pointers would
        // compare addresses.
        EXPECT_EQ(std::vector<float>(output(a), output(a) + ref.outputs),
                  std::vector<float>(output(twin), output(twin) + ref.outputs));
    }
    EXPECT_NE(a.workingTensor().data(), b.workingTensor().data());
}

TEST(GruMiniTest, WritingInputLeavesTheStateAlone) {
    auto runtime = runtimeOf("gru_mini");
    GruMiniExecutableNetwork network(runtime);
    const Reference ref = test::readReference("gru_mini");
    writeInput(network, ref.hops[0].input);
    network.evaluate();
    // A copy of the first stateSize values, taken before the write below. A pointer would see any
    // damage on both sides of the comparison and miss it.
    const std::vector<float> state(network.workingTensor().data().begin(),
                                   network.workingTensor().data().begin() + ref.stateSize);
    // A value unlike the earlier features in every slot. Since evaluate is not called again, any
    // change in the front part could only come from the write itself.
    writeInput(network, std::vector<float>(ref.features, 123.0f));
    EXPECT_TRUE(std::equal(state.begin(), state.end(), network.workingTensor().data().begin()));
}

TEST(GruMiniTest, ShapesAreFixedAndStateCannotBeReset) {
    const Reference ref = test::readReference("gru_mini");
    GruMiniExecutableNetwork network(runtimeOf("gru_mini"));
    writeInput(network, ref.hops[0].input);
    network.evaluate();

    const Tensor& input = network.getInputs()[0];
    try {
        // Even the dims the tensor already has are refused, so callers cannot treat a reshape to
        // the same size as harmless here.
        network.reshapeTensor(input, input.info.dims);
        FAIL();
    } catch (const COMMON::RhuFrameProcessingException& e) {
        EXPECT_STREQ(e.what(),
                     "GruMiniExecutableNetwork::reshapeTensor: PNC model inputs and outputs cannot be reshaped.");
    }
    try {
        network.reset();
        FAIL();
    } catch (const COMMON::RhuRuntimeErrorException& e) {
        EXPECT_STREQ(e.what(), "GruMiniExecutableNetwork::reset: Not implemented");
    }
    // The refused reset kept the state: the second hop still matches.
    writeInput(network, ref.hops[1].input);
    // The expected output of the second hop depends on the state after the first. It would not
    // match if the failed reset had cleared or altered that state.
    network.evaluate();
    EXPECT_TRUE(closeTo(output(network), ref.hops[1].output, kTolerance));
}

TEST(GruMiniTest, NullRuntimeAsserts) {
    try {
        // nullptr becomes an empty shared_ptr, which the constructor has to catch itself; the
        // assertion also carries the name of the function that raised it.
        GruMiniExecutableNetwork network(nullptr);
        FAIL();
    } catch (const COMMON::RhuAssertException& e) {
        EXPECT_EQ(e.getInfo().message, "GruMiniExecutableNetwork::GruMiniExecutableNetwork: runtimeNetworkPtr is nullptr");
        EXPECT_EQ(e.getInfo().function, "GruMiniExecutableNetwork");
    }
}

TEST(GruMiniTest, ConstForwardComputesNothing) {
    auto weight = test::loadFixtureWeight("gru_mini");
    GRU::MINI::GruMiniParams params(weight.get());
    GRU::MINI::GruMiniModule module(params);
    // Being const, x can only go to a forward that does not modify its argument. That one returns
    // a tensor of shape {0}, so it cannot stand in for a real step.
    const BLAS::Tensor x({12});
    EXPECT_EQ(module.forward(x).getShape(), std::vector<size_t>{0});
}

// Every misshapen weight set is refused when the runtime is built, with a
// message naming the value.
TEST(GruMiniTest, MisshapenWeightsAreRefusedAtLoad) {
    using test::GruMiniLayout;
    // breakIt deforms a layout that would load. Shapes are [outputs, inputs], the other way round
    // from the matrices of GruLayerNorm. With state 4 and 3 features, the gate and the first
    // linear weight are [4, 7]. The head then starts at the state with [5, 4], and the layer after
    // it needs 5 inputs.
    struct Case {
        const char* what;
        std::function<void(GruMiniLayout&)> breakIt;
        const char* message;  // a part of the expected message
    };
    // Several cases change a second value so that an earlier check does not answer first: the gate
    // with 3 rows also gets a bias of 3. {28} has as many elements as [4, 7] but only one dim. A
    // gate of [4, 4] leaves 4 - 4 = 0 features.
    const Case cases[] = {
        {"three linear weights", [](GruMiniLayout& l) { l.weightLinear.pop_back(); },
         "\"WeightLinear\" holds 3 tensors, expected 4."},
        {"three linear biases", [](GruMiniLayout& l) { l.biasLinear.pop_back(); },
         "\"BaesLinear\" holds 3 tensors, expected 4."},
        {"one-dimensional gate", [](GruMiniLayout& l) { l.weightGru = {28}; }, "Linear: Weights tensor must be 2D."},
        {"bias of the wrong length", [](GruMiniLayout& l) { l.biasLinear[1] = {4}; },
         "Linear: Weights and bias tensor shapes do not match."},
        {"gate narrower than the state", [](GruMiniLayout& l) { l.weightGru = {3, 7}; l.biasGru = {3}; },
         "weight \"WeightGRU\" is [3, 7], expected [4, 7]."},
        {"no features", [](GruMiniLayout& l) { l.weightGru = {4, 4}; l.weightLinear[0] = {4, 4}; },
         "at least one feature"},
        {"candidate wider than the gate", [](GruMiniLayout& l) { l.weightLinear[0] = {4, 8}; },
         "weight \"WeightLinear\"[0] is [4, 8], expected [4, 7]."},
        {"head layers that do not chain", [](GruMiniLayout& l) { l.weightLinear[2] = {4, 6}; },
         "weight \"WeightLinear\"[2] is [4, 6], expected [4, 5]."},
        {"head output from a wider state", [](GruMiniLayout& l) { l.weightLinear[1] = {5, 3}; },
         "weight \"WeightLinear\"[1] is [5, 3], expected [5, 4]."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so that exactly one deformation is in effect.
        GruMiniLayout layout = test::gruMiniLayout(4, 3, 5, 2);
        c.breakIt(layout);
        try {
            GruMiniExecutableNetworkRuntime runtime(test::buildGruMini(layout));
            FAIL() << "accepted";
        } catch (const COMMON::RhuInvalidParameterException& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // The unbroken layout loads and runs.
    GruMiniExecutableNetwork network(
        std::make_shared<GruMiniExecutableNetworkRuntime>(test::buildGruMini(test::gruMiniLayout(4, 3, 5, 2))));
    // Nothing is written to Input first; the point is only that the sound layout loads and a step
    // completes without an exception.
    network.evaluate();
}

// A key that is absent and a key whose value has the wrong type give the same kind of message, so
// the text alone does not tell which of the two happened.
TEST(GruMiniTest, MissingOrMistypedValuesNameTheirKey) {
    test::GruMiniLayout missing = test::gruMiniLayout(4, 3, 5, 2);
    missing.omitBiasGru = true;
    test::GruMiniLayout mistyped = test::gruMiniLayout(4, 3, 5, 2);
    mistyped.weightGruAsMatrix = true;
    // Both pairs deduce to a layout and a const char*, as the braced list requires elements of one
    // type.
    for (const auto& [layout, message] :
         {std::pair{missing, "ERROR DATA With Key: BaesGRUdoesn't exists"},
          std::pair{mistyped, "ERROR DATA With Key: WeightGRUdoesn't exists"}}) {
        try {
            GruMiniExecutableNetworkRuntime runtime(test::buildGruMini(layout));
            FAIL();
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
    // A null weight is reported as an invalid parameter, while a null runtime given to the network
    // raises an assertion.
    EXPECT_THROW(GruMiniExecutableNetworkRuntime(nullptr), COMMON::RhuInvalidParameterException);
}

}  // namespace
}  // namespace NOLVO::INFER
