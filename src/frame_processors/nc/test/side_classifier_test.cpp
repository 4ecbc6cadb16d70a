/*
 * Checks the windowing, frame skipping and construction checks of the classifier built from a
 * package's CSD settings. A fixture loads the package, copies its settings into editable records
 * and builds a classifier from them on request, so a test changes the records first and calls
 * make() afterwards. Input then flows through cleanNoise, which returns the latest network result,
 * or 0.0 when there is none to give. Bad settings surface as configuration exceptions from make(),
 * an oversized frame as an input exception from cleanNoise.
 */
#include <gtest/gtest.h>

#include <string>

#include "nc_test_support.h"
#include "nolvo/common/rhu_exception.h"
#include "nolvo/nc/nc_config_loader.h"
#include "nolvo/nc/side_classifier.h"

namespace {

using NOLVO::Audio::NoiseCancellation::NcConfigLoader;
using NOLVO::Audio::RingtoneDetection::MainCleaner;
using NOLVO::Audio::RingtoneDetection::Params;
using NOLVO::Audio::RingtoneDetection::RingtoneConfiguration;

// The CSD model of a test package as a classifier of its own; its network
// gives 0.8 for every window.
struct CsdModel {
    explicit CsdModel(const char* package = "pro") : bytes(NcTest::readPackage(package)), loader(bytes.data(), bytes.size()) {
        loader.read();
        const auto& side = loader.getNcConfig().csdConfig;
        config.energyThresholdCut = side.energyThresholdCut;
        config.rescaleRange = side.rescaleRange;
        config.normalizationParams.weight_MU = side.normalizationParams.weight_MU;
        config.normalizationParams.weight_SD = side.normalizationParams.weight_SD;
        config.workingSampleRate = side.workingSampleRate;
        config.workingFrameDuration = side.workingFrameDuration;
        config.step = side.step;
        config.compressRate = side.compressRate;
        config.lpsEps = side.lpsEps;
        config.frameCount = side.frameCount;
        config.windowFuncName = 3;
        params.workingSampleRate = 32000;
        params.workingWindowSamples = 960;
        params.workingFrameDuration = 30;
    }
    // Reads the records as they are at the time of the call; later edits to them need another
    // make().
    std::unique_ptr<MainCleaner> make() const { return std::make_unique<MainCleaner>(params, config, loader.getCsdInferConfig()); }

    // Must stay declared before loader: members are initialised in declaration order, and loader
    // is constructed from this buffer's pointer and size.
    std::vector<uint8_t> bytes;
    NcConfigLoader loader;
    RingtoneConfiguration config;
    Params params;
};

TEST(SideClassifier, OneWindowPerStepOfInput) {
    CsdModel model;
    auto classifier = model.make();
    EXPECT_EQ(classifier->windowSize(), 960u);
    EXPECT_EQ(classifier->featureCount(), 90u);
    // Less than a step completes no window: the initial 0.0 comes back and
    // the frame is left as it was.
    std::vector<float> shortFrame(479, 100.0f);
    EXPECT_EQ(classifier->cleanNoise(shortFrame), 0.0f);
    EXPECT_EQ(shortFrame.size(), 479u);
    // 479 + 481 = 960 samples, exactly two steps of 480, so nothing is left over and the next 960
    // samples yield exactly two results.
    std::vector<float> frame(481, 100.0f);
    EXPECT_NEAR(*classifier->cleanNoise(frame), 0.8f, 1e-6f);
    std::vector<float> two(960, 50.0f);
    EXPECT_EQ(classifier->cleanNoiseVad(two).size(), 2u);
}

TEST(SideClassifier, SkipsFramesAboveTheThresholdOnly) {
    CsdModel model;
    model.config.skipFrame = {100.0f, true};
    auto classifier = model.make();
    // The comparison uses magnitude and is strict: -100 equals the threshold of 100 and still
    // reaches the network. 480 samples, half a window, are enough for a first result.
    std::vector<float> atThreshold(480, -100.0f);
    EXPECT_FALSE(classifier->needToSkip(atThreshold));
    EXPECT_NEAR(*classifier->cleanNoise(atThreshold), 0.8f, 1e-6f);
    std::vector<float> louder(480, 0.0f);
    // A single sample beyond the threshold is enough to skip the whole frame.
    louder[7] = -100.5f;
    EXPECT_TRUE(classifier->needToSkip(louder));
    // A skipped frame reports 0.0 and does not repeat the 0.8 of the frame before.
    EXPECT_EQ(classifier->cleanNoise(louder), 0.0f);
}

TEST(SideClassifier, FrameLongerThanTheRingIsRefused) {
    CsdModel model;
    auto classifier = model.make();
    // 4802 samples, ten steps plus two.
    std::vector<float> huge(10 * 480 + 2, 0.0f);
    EXPECT_THROW(classifier->cleanNoise(huge), NOLVO::COMMON::RhuInvalidInputFrameException);
}

TEST(SideClassifier, GeometryIsCheckedWhenBuilt) {
    struct Case {
        const char* what;
        std::function<void(CsdModel&)> edit;
        const char* expected;
    };
    // Each edit breaks one rule. With a step of 480 the window has to be 960, not 900; a
    // 960-sample window has 960 / 2 + 1 = 481 spectrum bins, so a band ending at 482 runs past
    // them.
    const Case cases[] = {
        {"window not twice the step", [](CsdModel& m) { m.params.workingWindowSamples = 900; }, "not twice the step"},
        {"band past the spectrum", [](CsdModel& m) { m.config.rescaleRange.filterRangeEnd = 482; m.config.rescaleRange.filterRangeStart = 2; }, "passes"},
        {"means", [](CsdModel& m) { m.config.normalizationParams.weight_MU.pop_back(); }, "weight_MU"},
        {"zero rate", [](CsdModel& m) { m.params.workingSampleRate = 0; }, "rate"},
        {"frame count", [](CsdModel& m) { m.config.frameCount = 2; }, "trial run"},
    };
    for (const Case& c : cases) {
        // A fresh model per case keeps one edit from leaking into the next.
        CsdModel model;
        c.edit(model);
        try {
            model.make();
            // FAIL() returns from the test, so the first accepted case also ends the loop.
            FAIL() << c.what << " accepted";
        } catch (const NOLVO::COMMON::RhuInvalidConfigurationException& e) {
            // Matching part of the message proves the case was refused for its own reason and not
            // by another check.
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

TEST(SideClassifier, NetworkThatCannotTakeItsInputShapeIsRefused) {
    // Built outside the try block: the package itself has to load, and the refusal has to come
    // from make().
    CsdModel model("inv_csd_reshape");
    try {
        model.make();
        FAIL() << "accepted";
    } catch (const NOLVO::COMMON::RhuInvalidConfigurationException& e) {
        EXPECT_NE(std::string(e.what()).find("[1, N]"), std::string::npos) << e.what();
    }
}

}  // namespace
