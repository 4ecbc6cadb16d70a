// The native factory and the inference engine: version mapping, refusals,
// and sharing of weight sets and runtimes through the process-wide caches.
// Each test uses file identifiers of its own, since the caches live for the
// whole process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>

#include "inference_test_support.h"
#include "nolvo/common/rhu_exception.h"
#include "nolvo/infer/gru/gru_network_type.h"
#include "nolvo/infer/gru/nolvo_gru_layer_norm_executable_network.h"
#include "nolvo/infer/gru/nolvo_gru_mini_executable_network.h"
#include "nolvo/infer/inference_engine.h"

namespace NOLVO::INFER {
namespace {

using GRU::GruLayerNormExecutableNetwork;
using GRU::GruMiniExecutableNetwork;
using GRU::NetworkType;

std::shared_ptr<IExecutableNetwork> load(const std::shared_ptr<ExecutableNetworkConfiguration>& configuration) {
    return InferenceEngine::getInstance().loadNetwork(configuration);
}

// Leaves the engine type at its default, which has to lead to the native factory for the messages
// expected in RefusedVersionsAndKinds to appear.
std::shared_ptr<ExecutableNetworkConfiguration> versionConfiguration(const std::string& version,
                                                                     const std::string& uid) {
    auto configuration = ExecutableNetworkConfiguration::create();
    configuration->fileUid = uid;
    configuration->modelBlob = test::versionOnlyBlob(version);
    return configuration;
}

// Gives null when the network is of another kind. Two nulls compare equal, so a test for sharing
// must first rule out null. The pointer owns nothing and serves only as an identity.
template <class Network>
const void* runtimeOf(const std::shared_ptr<IExecutableNetwork>& network) {
    auto* typed = dynamic_cast<Network*>(network.get());
    return typed ? typed->getRuntime().get() : nullptr;
}

template <class Network>
const Weight* weightOf(const std::shared_ptr<IExecutableNetwork>& network) {
    auto* typed = dynamic_cast<Network*>(network.get());
    return typed ? typed->getRuntime()->weight().get() : nullptr;
}

// A call that does not throw yields a text that matches no expected message, so one comparison
// covers both a wrong message and a missing exception.
std::string messageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no exception)";
}

// Holds a network past the end of main: its destructor runs after the
// engine's caches are gone (they were created later) and evaluates once more,
// which reads the weights. Under AddressSanitizer any dangling reference
// there fails the process.
struct ExitSurvivor {
    // Stays empty when the test that fills it is filtered out or throws early; the destructor then
    // does nothing.
    std::shared_ptr<IExecutableNetwork> network;
    std::vector<float> features;
    std::vector<float> expected;
    // The body runs before the members are destroyed, so the network and both vectors are still
    // usable here.
    ~ExitSurvivor() {
        if (!network) return;
        std::memcpy(network->getInputs()[0].data, features.data(), features.size() * sizeof(float));
        network->evaluate();
        if (!test::closeTo(static_cast<const float*>(network->getOutputs()[0].data), expected, 1e-5f)) {
            // The test results are already settled at this point, so an expectation could no
            // longer fail the run; aborting changes the exit status of the process.
            std::abort();
        }
    }
} gExitSurvivor;

// Only fills the survivor; the actual check happens in its destructor. The hop data is copied
// because ref ends with this test.
TEST(InferenceEngineTest, NetworksOutliveTheCachesAtExit) {
    const test::Reference ref = test::readReference("gru_mini");
    gExitSurvivor.network = load(test::fixtureConfiguration("gru_mini", "exit-survivor"));
    gExitSurvivor.features = ref.hops[0].input;
    gExitSurvivor.expected = ref.hops[0].output;
}

// Builds the runtime directly rather than through the engine, so no cache can hold the weight set
// and hide a missing reference.
TEST(InferenceEngineTest, RuntimesKeepTheirWeightAlive) {
    auto weight = test::loadFixtureWeight("gru_layer_norm");
    auto runtime = std::make_shared<GRU::GruLayerNormExecutableNetworkRuntime>(weight);
    std::weak_ptr<const Weight> watch = weight;
    weight.reset();
    // The test has given up its own pointer, so the runtime must be what keeps the weight set
    // alive.
    EXPECT_FALSE(watch.expired());
    GruLayerNormExecutableNetwork network(runtime);
    // From here the network alone has to keep the runtime, and through it the weights that
    // evaluate reads.
    runtime.reset();
    const test::Reference ref = test::readReference("gru_layer_norm");
    // The input is given its 1 x features shape first, and its data pointer is fetched only
    // afterwards.
    network.reshapeTensor(network.getInputs()[0], {1, static_cast<int64_t>(ref.features)});
    std::memcpy(network.getInputs()[0].data, ref.hops[0].input.data(), ref.features * sizeof(float));
    network.evaluate();
    EXPECT_TRUE(test::closeTo(static_cast<const float*>(network.getOutputs()[0].data), ref.hops[0].output, 1e-5f));
}

// Near misses matter as much as hits: a lower-case prefix or a trailing space gives Unsupported
// instead of GruMini, and an fp16 suffix selects a type of its own.
TEST(NetworkTypeTest, VersionStringsMapExactly) {
    const std::pair<const char*, NetworkType> table[] = {
        {"0.0.6", NetworkType::GruLayerNorm},         {"VAD_0.0.2", NetworkType::GruLayerNorm},
        {"0.0.6_fp16", NetworkType::GruLayerNormFp16}, {"PNC_0.0.1", NetworkType::GruMini},
        {"PNC_2.0.0", NetworkType::GruMiniLora},       {"PNC_0.0.1_fp16", NetworkType::GruMiniFp16},
        {"0.0.5", NetworkType::GruModify},             {"VAD_0.0.1", NetworkType::GruModifyVad},
        {"0.0.7", NetworkType::GruSepDense},           {"pnc_0.0.1", NetworkType::Unsupported},
        {"PNC_0.0.1 ", NetworkType::Unsupported},      {"Vocoder_1.0.0", NetworkType::Unsupported},
        {"", NetworkType::Unsupported},
    };
    for (const auto& [version, type] : table) {
        EXPECT_EQ(GRU::getGruNetworkType(version), type) << version;
    }
}

// Refusals come from two levels. A string that maps to no type stops in the native factory, while
// a recognised type without an available network gets as far as the GRU factory, which names the
// kind or calls it unsupported.
TEST(NativeFactoryTest, RefusedVersionsAndKinds) {
    // The messages are std::string so that EXPECT_EQ compares text with e.what(); two character
    // pointers would be compared by address.
    const std::pair<const char*, std::string> table[] = {
        {"Vocoder_1.0.0", "NativeExecutableNetworkFactory::create: Unsupported model version"},
        {"pnc_0.0.1", "NativeExecutableNetworkFactory::create: Unsupported model version"},
        {"PNC_0.0.1 ", "NativeExecutableNetworkFactory::create: Unsupported model version"},
        {"PNC_0.0.1_fp16", "GruExecutableNetworkFactory::create: Unsupported GRU network type"},
        {"0.0.6_fp16", "GruExecutableNetworkFactory::create: Unsupported GRU network type"},
        {"PNC_2.0.0", "GruExecutableNetworkFactory::create: the GruMiniLora network kind is not available in this build"},
        {"0.0.5", "GruExecutableNetworkFactory::create: the GruModify network kind is not available in this build"},
        {"VAD_0.0.1", "GruExecutableNetworkFactory::create: the GruModifyVad network kind is not available in this build"},
        {"0.0.7", "GruExecutableNetworkFactory::create: the GruSepDense network kind is not available in this build"},
    };
    for (const auto& [version, message] : table) {
        // The version is part of the identifier. With one shared identifier, the weight set cached
        // for the first row would answer for the later ones.
        const auto configuration = versionConfiguration(version, std::string("refused-") + version);
        // Refused the same way on a second load, which finds the weight set
        // cached instead of parsing again.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                load(configuration);
                // FAIL returns from the test, so the remaining rows are not tried after a load
                // that succeeds.
                FAIL() << version;
            } catch (const COMMON::RhuInvalidParameterException& e) {
                EXPECT_EQ(e.what(), message);
            }
        }
    }
}

TEST(InferenceEngineTest, RefusedConfigurations) {
    const std::string invalid = "InferenceEngine::loadNetwork: Invalid ExecutableNetworkConfiguration";
    EXPECT_EQ(messageOf([] { load(nullptr); }), invalid);
    EXPECT_EQ(messageOf([] { load(ExecutableNetworkConfiguration::create()); }), invalid);

    for (EngineType type : {EngineType::OPEN_VINO, EngineType::CORE_ML, static_cast<EngineType>(7)}) {
        // The blob is a valid model, which leaves the engine type as the only reason for refusal.
        auto configuration = test::fixtureConfiguration("gru_mini", "engine-type");
        configuration->engType = type;
        EXPECT_EQ(messageOf([&] { load(configuration); }), "InferenceEngine::loadNetwork: Unsupported engine type");
    }
    auto onnx = test::fixtureConfiguration("gru_mini", "engine-onnx");
    onnx->engType = EngineType::ONNX;
    EXPECT_EQ(messageOf([&] { load(onnx); }),
              "InferenceEngine::loadNetwork: the ONNX engine is not available in this build");

    // Zero bytes pass the engine and parse to a weight set without a version.
    auto empty = ExecutableNetworkConfiguration::create();
    empty->fileUid = "engine-empty";
    empty->modelBlob = std::make_shared<std::vector<uint8_t>>();
    EXPECT_THROW(load(empty), COMMON::RhuException);
    // Loads again, so the failure must repeat. Only a part of the message is required; find
    // returns npos when it is absent.
    EXPECT_NE(messageOf([&] { load(empty); }).find("there are no Weight version in Weight "), std::string::npos);
}

TEST(InferenceEngineTest, NetworksShareRuntimeAndWeightOfOneModel) {
    auto configuration = test::fixtureConfiguration("gru_mini", "share-mini");
    auto first = load(configuration);
    // A separate configuration with its own copy of the bytes shows that sharing follows the
    // identifier and not the configuration object.
    auto second = load(test::fixtureConfiguration("gru_mini", "share-mini"));
    // Without this check, two networks of an unexpected kind would both give null and pass the
    // runtime comparison below.
    ASSERT_NE(runtimeOf<GruMiniExecutableNetwork>(first), nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(runtimeOf<GruMiniExecutableNetwork>(first), runtimeOf<GruMiniExecutableNetwork>(second));
    EXPECT_NE(first->getInputs()[0].data, second->getInputs()[0].data);

    // Writing one network's input leaves the other's alone.
    static_cast<float*>(first->getInputs()[0].data)[0] = 42.0f;
    // Relies on a new network's input starting at zero.
    EXPECT_EQ(static_cast<float*>(second->getInputs()[0].data)[0], 0.0f);

    // Another device is another model: own runtime, own weight set.
    auto other = load(test::fixtureConfiguration("gru_mini", "share-mini", InferDevice::GPU_CPU));
    // The first network is still alive, so its addresses cannot have been reused and a difference
    // here means separate objects.
    EXPECT_NE(runtimeOf<GruMiniExecutableNetwork>(other), runtimeOf<GruMiniExecutableNetwork>(first));
    EXPECT_NE(weightOf<GruMiniExecutableNetwork>(other), weightOf<GruMiniExecutableNetwork>(first));
}

TEST(InferenceEngineTest, RuntimeIsRebuiltFromTheCachedWeightAfterTheLastNetwork) {
    auto network = load(test::fixtureConfiguration("gru_layer_norm", "rebuild-ln"));
    const Weight* weight = weightOf<GruLayerNormExecutableNetwork>(network);
    ASSERT_NE(weight, nullptr);
    // Held weakly so that the test does not itself keep the runtime alive.
    std::weak_ptr<const GRU::GruLayerNormExecutableNetworkRuntime> runtime =
        dynamic_cast<GruLayerNormExecutableNetwork&>(*network).getRuntime();
    network.reset();
    // Expiry shows that the engine's cache holds no owning reference to the runtime either.
    EXPECT_TRUE(runtime.expired());

    // The same identifier with other bytes: the cached weight set wins, so
    // the file is not read again.
    auto again = load(test::fixtureConfiguration("gru_mini", "rebuild-ln"));
    // weightOf gives null unless the network is a GruLayerNorm one, so equality also proves that
    // the gru_mini bytes were not used.
    EXPECT_EQ(weightOf<GruLayerNormExecutableNetwork>(again), weight);
}

TEST(InferenceEngineTest, LoadedNetworksComputeLikeTheReference) {
    for (const char* caseName : {"gru_mini", "gru_layer_norm_csd"}) {
        SCOPED_TRACE(caseName);
        const test::Reference ref = test::readReference(caseName);
        auto network = load(test::fixtureConfiguration(caseName, std::string("compute-") + caseName));
        // One network runs the hops in order, because a GRU carries its state from one evaluation
        // to the next; a fresh load per hop would match only the first.
        for (const auto& hop : ref.hops) {
            const Tensor& input = network->getInputs()[0];
            if (input.isDynamic()) {
                network->reshapeTensor(input, {1, static_cast<int64_t>(hop.input.size())});
            }
            std::memcpy(network->getInputs()[0].data, hop.input.data(), hop.input.size() * sizeof(float));
            network->evaluate();
            const Tensor& output = network->getOutputs()[0];
            // Must stop the test on a mismatch: closeTo reads as many values as the reference has,
            // which would run past a narrower output.
            ASSERT_EQ(output.info.dims[1], static_cast<int64_t>(ref.outputs));
            EXPECT_TRUE(test::closeTo(static_cast<const float*>(output.data), hop.output, 1e-5f));
        }
    }
}

}  // namespace
}  // namespace NOLVO::INFER
