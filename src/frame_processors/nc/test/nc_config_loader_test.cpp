/*
 * Loads test packages, either from bytes in memory or from a file path, and compares the parsed
 * settings with fixed numbers. The constructor opens the package and read() parses it, so the
 * getters are checked after read(), and a missing package fails before read() is ever reached.
 * Errors inside read() come in two types, one for the processor settings and one for the inference
 * settings, and the failure table checks both the type and the text.
 */
#include <gtest/gtest.h>

#include <string>

#include "nc_test_support.h"
#include "nolvo/common/rhu_exception.h"
#include "nolvo/infer/executable_network_configuration.h"
#include "nolvo/nc/nc_config_loader.h"

namespace {

using NOLVO::Audio::NoiseCancellation::NcConfigLoader;
using NcTest::packagePath;
using NcTest::readPackage;

// Widens each char on its own, with no decoding, so the package directory and name must be plain
// ASCII.
std::wstring widePath(const std::string& name) {
    const std::string path = packagePath(name);
    return std::wstring(path.begin(), path.end());
}

TEST(NcConfigLoader, VoiceIsolationGeometryWithCsd) {
    const std::vector<uint8_t> bytes = readPackage("pro");
    NcConfigLoader loader(bytes.data(), bytes.size());
    loader.read();
    const auto& c = loader.getNcConfig();
    EXPECT_EQ(c.workingSampleRate, 32000);
    EXPECT_EQ(c.workingFrameDuration, 30);
    EXPECT_EQ(c.step, 480);
    EXPECT_EQ(c.compressRate, 3);
    EXPECT_EQ(c.frameCount, 4);
    // The end is exclusive: 1 to 481 is 480 bins, which leaves out bin 0 of the 481 that a
    // 960-sample window has. With compressRate 3 those 480 bins give the 150 means expected below.
    EXPECT_EQ(c.rescaleRange.filterRangeStart, 1u);
    EXPECT_EQ(c.rescaleRange.filterRangeEnd, 481u);
    EXPECT_EQ(c.rescaleRange.coefficientNumber, 481);
    EXPECT_EQ(c.normalizationParams.weight_MU.size(), 150u);
    EXPECT_FLOAT_EQ(c.pnc.freezeLowEnThr, 700.0f);
    EXPECT_FLOAT_EQ(c.pnc.freezeHighEnThr, 710.0f);
    EXPECT_TRUE(c.backgroundSpeakerFix.varWindMode);
    EXPECT_TRUE(c.csdEnabled);
    EXPECT_FLOAT_EQ(c.csdConfig.rmPower, 3.0f);
    EXPECT_EQ(c.csdConfig.compressRate, 4);
    EXPECT_EQ(c.csdConfig.normalizationParams.weight_SD.size(), 90u);
    EXPECT_FALSE(c.vadEnabled);
    ASSERT_TRUE(loader.getNcInferConfig());
    EXPECT_EQ(loader.getNcInferConfig()->engType, NOLVO::INFER::EngineType::NATIVE);
    EXPECT_EQ(loader.getNcInferConfig()->threadCount, 1);
    EXPECT_TRUE(loader.getNcInferConfig()->modelBlob);
    ASSERT_TRUE(loader.getCsdInferConfig());
    // Both networks come out of one package, so the uid has to tell them apart.
    EXPECT_NE(loader.getCsdInferConfig()->fileUid, loader.getNcInferConfig()->fileUid);
    EXPECT_FALSE(loader.getVadInferConfig());
}

TEST(NcConfigLoader, TelephonyFromAFileWithoutCsd) {
    NcConfigLoader loader(widePath("tel"));
    loader.read();
    EXPECT_FALSE(loader.getNcConfig().csdEnabled);
    // csdConfig can still be read when CSD is off, but the CSD inference config is empty, so test
    // it before dereferencing.
    EXPECT_FLOAT_EQ(loader.getNcConfig().csdConfig.rmPower, 2.0f);
    EXPECT_FALSE(loader.getCsdInferConfig());
    EXPECT_EQ(loader.getNcConfig().rescaleRange.filterRangeEnd, 241u);
}

// Whole numbers written with a fraction are taken by integer fields, and a boolean by the float
// field volumeUp.perc. This leniency is per field: bad_band_bool below is refused for a boolean
// where a number is due.
TEST(NcConfigLoader, ValueConversions) {
    NcConfigLoader loader(widePath("conv"));
    loader.read();
    const auto& c = loader.getNcConfig();
    EXPECT_EQ(c.compressRate, 2);             // 2.0
    EXPECT_EQ(c.workingFrameDuration, 30);    // 30.0
    EXPECT_FLOAT_EQ(c.volumeUp.perc, 1.0f);   // true
    EXPECT_FLOAT_EQ(c.backgroundSpeakerFix.runFrameCount, 40.0f);
    EXPECT_EQ(loader.getNcInferConfig()->threadCount, 2);  // 2.0
}

TEST(NcConfigLoader, FailuresCarryTheirPrefix) {
    struct Case {
        const char* package;
        bool inferStage;
        const char* detail;
    };
    // inferStage selects the expected exception type, and detail is a fragment looked for in its
    // message.
    const Case cases[] = {
        {"bad_band_bool", false, "type must be number, but is boolean"},
        {"bad_apply_number", false, "type must be boolean, but is number"},
        {"bad_csd_string", false, "type must be boolean, but is string"},
        {"bad_missing_pnc", false, "pnc"},
        {"bad_missing_key", false, "type must be number, but is null"},
        {"bad_json", false, ""},
        {"bad_int_range", false, "out of range"},
        {"bad_engine", true, "Unknown engine type: NAT"},
        {"vad_no_infer", true, "inferConfigVad"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.package);
        NcConfigLoader loader(widePath(c.package));
        try {
            loader.read();
            // FAIL returns from the whole test, so the cases after an accepted package do not run.
            FAIL() << "accepted";
        } catch (const NOLVO::COMMON::RhuInvalidParameterException& e) {
            EXPECT_FALSE(c.inferStage) << e.what();
            const std::string text = e.what();
            // rfind with position 0 can match at the very start only, so this is a starts-with
            // check.
            EXPECT_EQ(text.rfind("NcConfigLoader::readFpConfig: Error reading frame processor config: ", 0), 0u) << text;
            EXPECT_NE(text.find(c.detail), std::string::npos) << text;
        } catch (const NOLVO::COMMON::RhuFileReadFailureException& e) {
            EXPECT_TRUE(c.inferStage) << e.what();
            const std::string text = e.what();
            EXPECT_EQ(text.rfind("NcConfigLoader::readInferConfig: Error reading inference config: ", 0), 0u) << text;
            EXPECT_NE(text.find(c.detail), std::string::npos) << text;
        }
    }
}

TEST(NcConfigLoader, UnreadablePackageFailsInTheConstructor) {
    EXPECT_THROW(NcConfigLoader(widePath("no_such_package")), NOLVO::COMMON::RhuFileReadFailureException);
    const uint8_t junk[60] = {};
    // Any exception will do here; unlike the missing file above, the type for malformed bytes is
    // left open.
    EXPECT_ANY_THROW(NcConfigLoader(junk, sizeof junk));
}

}  // namespace
