// GruLayerNorm and the shared GRU network base: hops against the numpy
// reference, the tensors and their reshape rules, reset, and load-time
// validation of the weights.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "inference_test_support.h"
#include "nolvo/common/assert.h"
#include "nolvo/common/rhu_exception.h"
#include "nolvo/infer/gru/gru_layer_norm_executable_network_runtime.h"
#include "nolvo/infer/gru/nolvo_gru_layer_norm_executable_network.h"
#include "nolvo/nn/ml_ext_layer.h"

namespace NOLVO::INFER {
namespace {

using GRU::GruLayerNormExecutableNetwork;
using GRU::GruLayerNormExecutableNetworkRuntime;
using test::closeTo;
using test::Reference;

// Drives GruLayerNormExecutableNetwork through its tensors as a caller would: size Input, copy the
// features in, evaluate, then read Output and State. The weights sit in a runtime that several
// networks may share, while each network carries its own state from one frame to the next. Weights
// come either from a named fixture, whose recorded hops supply the expected values, or from a
// layout that a test deforms before building. A successful evaluate leaves Input dynamic again, so
// each frame has to start with a reshape; the helpers below keep that order.
constexpr float kTolerance = 1e-5f;

// Takes ready-made weights. A string literal cannot land here by accident, because the shared_ptr
// constructor from a raw pointer is explicit; such calls go to the overload that takes a fixture
// name.
std::shared_ptr<GruLayerNormExecutableNetworkRuntime> runtimeOf(std::shared_ptr<const Weight> weight) {
    return std::make_shared<GruLayerNormExecutableNetworkRuntime>(std::move(weight));
}

std::shared_ptr<GruLayerNormExecutableNetworkRuntime> runtimeOf(const std::string& caseName) {
    return runtimeOf(test::loadFixtureWeight(caseName));
}

// One frame as the pipeline drives it: reshape Input, write, evaluate.
void frame(IExecutableNetwork& network, const std::vector<float>& features) {
    // The reshape has to come first: a fresh Input has a null data pointer and gets storage only
    // here. The tensor is fetched again for the copy below, so the pointer in use is the one valid
    // after the reshape.
    network.reshapeTensor(network.getInputs()[0], {1, static_cast<int64_t>(features.size())});
    std::memcpy(network.getInputs()[0].data, features.data(), features.size() * sizeof(float));
    network.evaluate();
}

// Copies the values, so a result can be kept and compared after later frames have run. Call it
// only after an evaluate: on a fresh network Output is {1, -1} with null data, and there is no
// valid range to copy.
std::vector<float> outputOf(IExecutableNetwork& network) {
    const Tensor& out = network.getOutputs()[0];
    const float* data = static_cast<const float*>(out.data);
    return std::vector<float>(data, data + out.info.totalNumberOfElements());
}

// Returns the live State memory, not a snapshot, so the values change with the next evaluate or
// reset. No length comes with it; callers compare as many values as their expected vector holds.
const float* stateOf(IExecutableNetwork& network) { return static_cast<const float*>(network.getInputs()[1].data); }

// The parameter is a fixture name and is used twice, for the weights and for the recorded hops, so
// both must exist under the same name.
class GruLayerNormReferenceTest : public ::testing::TestWithParam<const char*> {};

TEST_P(GruLayerNormReferenceTest, HopsMatchTheReference) {
    const Reference ref = test::readReference(GetParam());
    auto runtime = runtimeOf(GetParam());
    // These are ASSERTs because the loop below works on raw pointers with lengths taken from the
    // reference. With a different state size or feature count the comparisons that follow would
    // mean nothing.
    ASSERT_EQ(runtime->GetStateSize(), ref.stateSize);
    ASSERT_EQ(runtime->featureCount(), ref.features);
    // One network serves all hops. Each hop starts from the state the previous one left, so an
    // error in one step also shows up in the later ones.
    GruLayerNormExecutableNetwork network(runtime);
    for (size_t hop = 0; hop < ref.hops.size(); ++hop) {
        SCOPED_TRACE(hop);
        frame(network, ref.hops[hop].input);
        EXPECT_EQ(network.getOutputs()[0].info.dims, (std::vector<int64_t>{1, static_cast<int64_t>(ref.outputs)}));
        // Evaluate has consumed the frame and put Input back to an unknown width, which is why
        // frame() reshapes every time.
        EXPECT_EQ(network.getInputs()[0].info.dims, (std::vector<int64_t>{1, -1}));
        EXPECT_TRUE(closeTo(outputOf(network).data(), ref.hops[hop].output, kTolerance));
        EXPECT_TRUE(closeTo(stateOf(network), ref.hops[hop].state, kTolerance));
        // State as input and State as output are one buffer. The new state is therefore already in
        // place for the next hop, and nobody has to copy it back.
        EXPECT_EQ(network.getOutputs()[1].data, network.getInputs()[1].data);
    }
}

// gru_layer_norm: three dense steps of different widths; _csd: the CSD
// classifier's shape (S 120, F 90, one probability); _no_dense: only the
// output layer, so the state never moves; _frozen: update gate pinned at 1,
// so the state is kept.
INSTANTIATE_TEST_SUITE_P(Fixtures, GruLayerNormReferenceTest,
                         ::testing::Values("gru_layer_norm", "gru_layer_norm_csd", "gru_layer_norm_no_dense",
                                           "gru_layer_norm_frozen"));

TEST(GruLayerNormTest, NetworksOverOneRuntimeKeepTheirOwnState) {
    const Reference ref = test::readReference("gru_layer_norm");
    auto runtime = runtimeOf("gru_layer_norm");
    GruLayerNormExecutableNetwork a(runtime);
    GruLayerNormExecutableNetwork b(runtime);
    GruLayerNormExecutableNetwork twin(runtime);
    for (const auto& hop : ref.hops) {
        // b gets the features in reverse order and runs before a. If the state lived in the shared
        // runtime, b's frame would disturb a and the reference check on a would fail.
        frame(b, std::vector<float>(hop.input.rbegin(), hop.input.rend()));
        frame(a, hop.input);
        frame(twin, hop.input);
        EXPECT_TRUE(closeTo(outputOf(a).data(), hop.output, kTolerance));
        // Exact equality is right here, without a tolerance: a and twin run the same arithmetic on
        // the same inputs and differ only in whose state they use.
        EXPECT_EQ(outputOf(a), outputOf(twin));
    }
    // Makes sure that b really went another way. If both inputs led to the same output, the loop
    // above would prove nothing about separate states.
    EXPECT_NE(outputOf(a), outputOf(b));
}

TEST(GruLayerNormTest, ResetRepeatsTheFirstFrame) {
    const Reference ref = test::readReference("gru_layer_norm");
    GruLayerNormExecutableNetwork network(runtimeOf("gru_layer_norm"));
    frame(network, ref.hops[0].input);
    // Has to be a copy, since the frames below write new results to Output.
    const std::vector<float> first = outputOf(network);
    frame(network, ref.hops[0].input);
    EXPECT_NE(outputOf(network), first);  // the state has moved
    network.reset();
    // A tolerance of 0 demands exact zeros, the same state a fresh network starts with. Only then
    // can the next frame repeat the first one bit for bit.
    EXPECT_TRUE(closeTo(stateOf(network), std::vector<float>(ref.stateSize, 0.0f), 0.0f));
    frame(network, ref.hops[0].input);
    EXPECT_EQ(outputOf(network), first);
}

// Zero gate weights give u = 0.5 exactly, and constant branches (zero
// weights, biases of 1) normalise to exactly the norm biases, so the first
// state is 0.5 * (relu(BiasNonLinearNorm) + BiasLinearNorm).
TEST(GruLayerNormTest, ConstantBranchesNormaliseToTheirBias) {
    // State size 3, two features, one dense step of width 3 and one output. The dense step must be
    // as wide as the state, because its result is blended into it.
    const auto layout = test::layerNormLayout(3, 2, {3}, 1);
    auto weight = test::buildLayerNorm(layout, 5,
                                       {{"WeightGRU", 0.0f},
                                        {"BaesGRU", 0.0f},
                                        {"WeightLinear", 0.0f},
                                        {"BaesLinear", 1.0f},
                                        {"WeightNonLinear", 0.0f},
                                        {"BaesNonLinear", 1.0f}});
    auto runtime = runtimeOf(weight);
    GruLayerNormExecutableNetwork network(runtime);
    // The feature values have no influence: zero weights cancel them in the gate and in both
    // branches. The old state is zero as well, so the part of the blend that keeps it adds
    // nothing.
    frame(network, {0.3f, -0.7f});
    // The biases are read back from the runtime, so the expected state does not depend on which
    // values the builder filled in.
    const auto& bias = runtime->params().biasLinearNorm()[0];
    const auto& nonLinearBias = runtime->params().biasNonLinearNorm()[0];
    for (size_t i = 0; i < 3; ++i) {
        // For example, a nonlinear bias of -0.4 and a linear bias of 0.6 give 0.5 * (0 + 0.6) =
        // 0.3, since relu cuts the negative value to 0.
        EXPECT_EQ(stateOf(network)[i], 0.5f * (std::max(nonLinearBias[i], 0.0f) + bias[i]));
    }
}

// Before the first frame only State has memory, already zeroed and of fixed width. Input and
// Output are placeholders with an unknown width and null data, so reading or writing them at this
// point is not possible.
TEST(GruLayerNormTest, FreshNetworkTensors) {
    GruLayerNormExecutableNetwork network(runtimeOf("gru_layer_norm"));
    const auto& inputs = network.getInputs();
    const auto& outputs = network.getOutputs();
    ASSERT_EQ(inputs.size(), 2u);
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(inputs[0].getName(), "Input");
    EXPECT_EQ(inputs[0].info.dims, (std::vector<int64_t>{1, -1}));
    EXPECT_EQ(inputs[0].data, nullptr);
    EXPECT_EQ(outputs[0].getName(), "Output");
    EXPECT_EQ(outputs[0].info.dims, (std::vector<int64_t>{1, -1}));
    EXPECT_EQ(outputs[0].data, nullptr);
    // The input and the output side of State must look the same, so both go through one set of
    // checks. The 6 is this fixture's state size.
    for (const Tensor* state : {&inputs[1], &outputs[1]}) {
        EXPECT_EQ(state->getName(), "State");
        EXPECT_EQ(state->info.dims, (std::vector<int64_t>{1, 6}));
        EXPECT_EQ(state->info.precision, TensorPrecision::Float32);
        EXPECT_EQ(state->info.layout, TensorLayout::NC);
        EXPECT_TRUE(closeTo(static_cast<const float*>(state->data), std::vector<float>(6, 0.0f), 0.0f));
    }
}

TEST(GruLayerNormTest, ReshapeRules) {
    GruLayerNormExecutableNetwork network(runtimeOf("gru_layer_norm"));
    // References, not copies: reshapeTensor has to be given the network's own tensor objects, and
    // the checks below must see the dims and data it changes.
    const Tensor& input = network.getInputs()[0];
    const Tensor& output = network.getOutputs()[0];
    // Equal to Input in every field, yet refused below. The network recognises a tensor by its
    // identity, not by its name or contents.
    const Tensor copyOfInput = input;
    struct Refusal {
        const Tensor* tensor;
        std::vector<int64_t> dims;
        const char* message;
    };
    // The accepted shapes have exactly two dims and a product that is not negative. {1, -1} fails
    // on its product of -1, {4} and {1, 2, 2} on their number of dims. 2^40 * 2^40 is 2^80, which
    // would wrap to 0 in 64 bits and pass for an empty shape. State is refused even with the dims
    // it already has.
    const Refusal refusals[] = {
        {&copyOfInput, {1, 4}, "GruExecutableNetworkBase::reshapeTensor: Invalid tensor to reshape."},
        {&input, {1, -1}, "GruExecutableNetworkBase::reshapeTensor: Invalid reshape dimensions."},
        {&input, {1, 2, 2}, "GruExecutableNetworkBase::reshapeTensor: Invalid reshape dimensions."},
        {&input, {4}, "GruExecutableNetworkBase::reshapeTensor: Invalid reshape dimensions."},
        // A product that overflows is refused instead of wrapping.
        {&input, {INT64_C(1) << 40, INT64_C(1) << 40}, "GruExecutableNetworkBase::reshapeTensor: Invalid reshape dimensions."},
        {&network.getInputs()[1], {1, 6}, "GruExecutableNetworkBase::reshapeTensor: Only input and output tensors may be reshaped."},
        {&output, {1, -1}, "GruExecutableNetworkBase::reshapeTensor: Invalid reshape dimensions."},
    };
    for (const Refusal& r : refusals) {
        try {
            network.reshapeTensor(*r.tensor, r.dims);
            FAIL() << r.message;
        } catch (const COMMON::RhuInvalidParameterException& e) {
            EXPECT_STREQ(e.what(), r.message);
        }
        // Checked after each refusal, because a rejected call must leave Input as it was: still
        // dynamic and without memory.
        EXPECT_EQ(input.info.dims, (std::vector<int64_t>{1, -1}));
        EXPECT_EQ(input.data, nullptr);
    }

    // The sign test applies to the product and not to each dim, so two negatives pass and are
    // stored as given.
    network.reshapeTensor(input, {-1, -1});  // product 1
    EXPECT_EQ(input.info.dims, (std::vector<int64_t>{-1, -1}));
    // A product of 0 is accepted too. There is nothing to compare; an exception here would fail
    // the test.
    network.reshapeTensor(input, {1, 0});

    network.reshapeTensor(input, {1, 3});
    float* data = static_cast<float*>(input.data);
    data[0] = 1.0f, data[1] = 2.0f, data[2] = 3.0f;
    // Growing keeps the old values at the front and fills the rest with zeros: 1, 2, 3 becomes 1,
    // 2, 3, 0, 0. The data pointer is read again after each reshape, since the old one need not
    // stay valid.
    network.reshapeTensor(input, {1, 5});
    EXPECT_TRUE(closeTo(static_cast<const float*>(input.data), {1.0f, 2.0f, 3.0f, 0.0f, 0.0f}, 0.0f));
    network.reshapeTensor(input, {1, 2});
    EXPECT_TRUE(closeTo(static_cast<const float*>(input.data), {1.0f, 2.0f}, 0.0f));

    // A caller may reshape Output, but the shape does not last: evaluate sets it to the network's
    // own {1, 2}, as the last check shows.
    network.reshapeTensor(output, {1, 4});
    EXPECT_TRUE(closeTo(static_cast<const float*>(output.data), std::vector<float>(4, 0.0f), 0.0f));
    frame(network, {0.1f, 0.2f, 0.3f, 0.4f});
    EXPECT_EQ(output.info.dims, (std::vector<int64_t>{1, 2}));
}

TEST(GruLayerNormTest, WrongFeatureCountAssertsAndChangesNothing) {
    GruLayerNormExecutableNetwork network(runtimeOf("gru_layer_norm_csd"));
    // One short of the 90 features this fixture needs. The reshape itself accepts the width; the
    // mismatch is noticed only when evaluate hands the frame to the runtime.
    network.reshapeTensor(network.getInputs()[0], {1, 89});
    try {
        network.evaluate();
        FAIL();
    } catch (const COMMON::RhuAssertException& e) {
        EXPECT_EQ(e.getInfo().message, "GruLayerNormExecutableNetworkRuntime::run: incorrect input dimensions for gru.");
    }
    // After a failed evaluate Input keeps its {1, 89}, whereas a successful one would have
    // returned it to {1, -1}. The state is still all zeros, so the check runs before anything is
    // written.
    EXPECT_EQ(network.getInputs()[0].info.dims, (std::vector<int64_t>{1, 89}));
    EXPECT_TRUE(closeTo(stateOf(network), std::vector<float>(120, 0.0f), 0.0f));
}

TEST(GruLayerNormTest, NullRuntimeAsserts) {
    try {
        GruLayerNormExecutableNetwork network(nullptr);
        FAIL();
    } catch (const COMMON::RhuAssertException& e) {
        EXPECT_EQ(e.getInfo().message,
                  "GruLayerNormExecutableNetwork::GruLayerNormExecutableNetwork: runtimeNetworkPtr is nullptr");
    }
}

TEST(GruLayerNormTest, InitOperatorsAppendsOneLayerPerPair) {
    const std::vector<Containers::Matrix> weights = [] {
        std::vector<Containers::Matrix> m;
        m.emplace_back(2, 3);
        m.emplace_back(3, 1);
        return m;
    }();
    const std::vector<std::vector<float>> biases = {{0.f, 0.f, 0.f}, {0.f}};
    // Starts with one entry already in the list, to show that the layers are appended and nothing
    // is replaced: 1 + 2 = 3. A matrix of r x c takes a bias of c values, hence the lengths 3 and
    // 1.
    std::vector<std::shared_ptr<nn::MlExtLayer>> layers(1);
    GRU::GruExecutableNetworkRuntime::initOperators(weights, biases, layers);
    EXPECT_EQ(layers.size(), 3u);
    const std::vector<std::vector<float>> shortBiases = {{0.f, 0.f, 0.f}};
    // Two matrices against one bias vector: the counts must agree.
    EXPECT_THROW(GRU::GruExecutableNetworkRuntime::initOperators(weights, shortBiases, layers),
                 COMMON::RhuAssertException);
}

// Two ways to read the same weights. GruModifyParams turns absent keys into empty lists or a
// matrix with 0 rows, leaving it to later checks to notice; GruParams throws at the first value it
// cannot find.
TEST(GruLayerNormTest, LenientAndStrictParams) {
    auto weight = std::make_shared<Weight>();
    weight->addValue("WeightGRU", std::make_shared<Containers::Matrix>(2, 2));
    const GRU::GruModifyParams lenient(weight.get());
    EXPECT_TRUE(lenient.nonLinearWeights().empty());
    EXPECT_TRUE(lenient.gainLinearNorm().empty());
    EXPECT_EQ(lenient.gruWeight().rowSize(), 2u);
    EXPECT_EQ(lenient.gruResetWeight().rowSize(), 0u);
    try {
        // The first argument names the key under which a matrix list is expected. A value of
        // another type counts as absent, so the message is the one for a missing key.
        GRU::GruParams strict(weight.get(), "WeightGRU", "BaesLinear", "WeightNonLinear", "BaesNonLinear",
                              "WeightGRU", "BaesGRU");
        FAIL();
    } catch (const std::logic_error& e) {
        // "WeightGRU" holds a matrix, not a matrix list.
        EXPECT_STREQ(e.what(), "ERROR DATA With Key: WeightGRUdoesn't exists");
    }
}

// Every misshapen weight set is refused when the runtime is built, never at
// a frame.
TEST(GruLayerNormTest, MisshapenWeightsAreRefusedAtLoad) {
    using test::LayerNormLayout;
    // breakIt deforms a sound layout in place, and message is a part of the expected text.
    // Matrices are inputs x outputs. With S 4 and F 3 the gates and the first dense step take 4 +
    // 3 = 7 inputs, so the sound shapes are 7 x 4 for the gates, then 7 x 4, 4 x 5 and 5 x 2 along
    // the nonlinear branch.
    struct Case {
        const char* what;
        std::function<void(LayerNormLayout&)> breakIt;
        const char* message;
    };
    // Standard: S 4, F 3, dense widths 4 and 5, 2 outputs.
    const Case cases[] = {
        {"gate without features", [](LayerNormLayout& l) { l.gru = {4, 4}; }, "weight \"WeightGRU\" is 4 x 4"},
        {"reset gate of another shape", [](LayerNormLayout& l) { l.gruReset = {7, 3}; l.gruResetBias = 3; },
         "weight \"WeightGRU_reset\" is 7 x 3, expected 7 x 4"},
        {"first step not state-wide", [](LayerNormLayout& l) {
             // Width 5 is carried through everything that depends on the first step: both
             // branches, their biases, the four norm vectors and the input side of the second
             // step. The layout is then consistent in itself, and only the rule that the first
             // step must be as wide as the state can refuse it.
             l.linear[0] = l.nonLinear[0] = {7, 5};
             l.linearBias[0] = l.nonLinearBias[0] = 5;
             for (auto* n : {&l.gainLinear, &l.biasLinear, &l.gainNonLinear, &l.biasNonLinear}) (*n)[0] = 5;
             l.linear[1] = l.nonLinear[1] = {5, 5};
         },
         "weight \"WeightLinear\"[0] is 7 x 5, expected 7 x 4."},
        {"branches of different shapes", [](LayerNormLayout& l) { l.nonLinear[1] = {4, 6}; l.nonLinearBias[1] = 6; },
         "weight \"WeightNonLinear\"[1] is 4 x 6, expected 4 x 5"},
        {"steps that do not chain", [](LayerNormLayout& l) { l.linear[1] = l.nonLinear[1] = {3, 5}; },
         "weight \"WeightLinear\"[1] is 3 x 5, expected 4 x (any)."},
        {"a missing norm vector", [](LayerNormLayout& l) { l.gainNonLinear.pop_back(); },
         "weight \"GainNonLinearNorm\" holds 1 vectors, expected one per dense step (2)."},
        {"a norm of the wrong length", [](LayerNormLayout& l) { l.biasLinear[1] = 4; },
         "weight \"BiasLinearNorm\"[1] holds 4 values, expected 5."},
        {"output layer of the wrong width", [](LayerNormLayout& l) { l.nonLinear[2] = {4, 2}; },
         "weight \"WeightNonLinear\"[2] (output layer) is 4 x 2, expected 5 x (outputs)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new layout for each case, so that the damage of one does not carry over to the next.
        LayerNormLayout layout = test::layerNormLayout(4, 3, {4, 5}, 2);
        c.breakIt(layout);
        try {
            // No network is created and no frame is run, so the exception has to come from
            // loading.
            GruLayerNormExecutableNetworkRuntime runtime(test::buildLayerNorm(layout));
            FAIL() << "accepted";
        } catch (const COMMON::RhuInvalidParameterException& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // The counterpart to the cases above: the same layout, left unbroken, loads and yields two
    // outputs. Without it, a loader that refused everything would pass.
    GruLayerNormExecutableNetwork network(runtimeOf(test::buildLayerNorm(test::layerNormLayout(4, 3, {4, 5}, 2))));
    frame(network, {1.0f, 2.0f, 3.0f});
    EXPECT_EQ(outputOf(network).size(), 2u);
}

// Lists of the wrong length, and a gate bias that does not fit its matrix, end in
// RhuAssertException, unlike the misshapen matrices above with their RhuInvalidParameterException.
// Callers that catch by type see the difference.
TEST(GruLayerNormTest, ListCountMismatchesAssertAtLoad) {
    struct Case {
        const char* what;
        std::function<void(test::LayerNormLayout&)> breakIt;
        const char* message;
    };
    // The first two cases remove a weight together with its bias. The two lists then still match
    // each other, and the error comes from comparing the branches instead of from initOperators.
    // In the last case the gate has 4 outputs, so a bias of 5 values does not fit.
    const Case cases[] = {
        {"fewer dense weights than steps", [](test::LayerNormLayout& l) { l.linear.pop_back(); l.linearBias.pop_back(); },
         "GruLayerNormExecutableNetworkRuntime::GruLayerNormExecutableNetworkRuntime: wrong weights' sizes."},
        {"no output layer", [](test::LayerNormLayout& l) { l.nonLinear.clear(); l.nonLinearBias.clear(); },
         "GruLayerNormExecutableNetworkRuntime::GruLayerNormExecutableNetworkRuntime: wrong weights' sizes."},
        {"a dense bias missing", [](test::LayerNormLayout& l) { l.linearBias.pop_back(); },
         "GruExecutableNetworkRuntime: initOperators: weights and biases counts should be the same."},
        {"a gate bias of the wrong length", [](test::LayerNormLayout& l) { l.gruBias = 5; },
         "NolvoMlLinearExtLayer::NolvoMlLinearExtLayer: Incorrect input dimensions."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::LayerNormLayout layout = test::layerNormLayout(4, 3, {4, 5}, 2);
        c.breakIt(layout);
        try {
            GruLayerNormExecutableNetworkRuntime runtime(test::buildLayerNorm(layout));
            FAIL() << "accepted";
        } catch (const COMMON::RhuAssertException& e) {
            // The whole message is compared here, not just a part, so changing the wording in the
            // runtime also means changing this table.
            EXPECT_EQ(e.getInfo().message, c.message);
        }
    }
}

}  // namespace
}  // namespace NOLVO::INFER
