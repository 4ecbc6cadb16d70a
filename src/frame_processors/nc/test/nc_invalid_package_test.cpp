// Packages that break one invariant each are refused when the processor is
// built, with a message naming the rule, never later on the audio path.
#include <gtest/gtest.h>

#include <string>

#include "nc_test_support.h"
#include "nolvo/common/rhu_exception.h"

namespace {

using namespace NcTest;

// The Harness constructor builds the processor, so a refusal has to come out of that constructor;
// no frame is fed here.
TEST(NcInvalidPackage, RefusedWhenTheProcessorIsBuilt) {
    struct Case {
        const char* package;
        uint32_t rateHz, frameMs;
        const char* expected;
    };
    // The fragments carry the offending number where there is one, so a message about another rule
    // does not pass by accident. The network input of 600 is 4 hops of 150 features, and the CSD
    // band needs 90 means where the package has 89.
    const Case cases[] = {
        {"inv_step", 32000, 10, "not twice the step"},
        {"inv_coef", 32000, 10, "coefficientNumber"},
        {"inv_band_multiple", 32000, 10, "multiple of 2^(compressRate + 1)"},
        {"inv_band_end", 32000, 10, "passes"},
        {"inv_band_empty", 32000, 10, "empty"},
        {"inv_mu", 32000, 10, "weight_MU has 149"},
        {"inv_sd", 32000, 10, "weight_SD 151"},
        {"inv_frame_count", 32000, 10, "frameCount 0"},
        {"inv_compress", 32000, 10, "compressRate -1"},
        {"inv_duration", 32000, 10, "workingFrameDuration 0"},
        {"inv_rate", 32000, 10, "workingSampleRate -32000"},
        {"inv_net_input", 32000, 10, "where the features give 600"},
        {"inv_net_output", 32000, 10, "[1, 150]"},
        {"inv_net_version", 32000, 10, "trial run"},
        {"inv_csd_step", 32000, 10, "does not span the main step"},
        {"inv_csd_window", 32000, 10, "not twice its step"},
        {"inv_csd_band", 32000, 10, "weight_MU has 89"},
        {"inv_csd_reshape", 32000, 10, "[1, N]"},
        {"inv_vad_step", 32000, 10, "does not span the main step"},
        // Valid at 10 ms, but a 32 ms frame does not fit the 6 ms model's rings.
        {"short_6ms", 16000, 32, "does not fit the input ring"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.package);
        try {
            Harness<short> h(c.package, c.rateHz, c.frameMs);
            // Reached only if construction succeeds. FAIL then leaves the test, and an exception
            // of another type escapes the handler and fails the test as well.
            FAIL() << "accepted";
        } catch (const NOLVO::COMMON::RhuInvalidConfigurationException& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
}

// The loader's own exception types must reach the caller and not be turned into the configuration
// exception used above. A caller can then tell a package that cannot be read from one that reads
// well but describes an impossible setup.
TEST(NcInvalidPackage, ReadErrorsPassThroughUnchanged) {
    EXPECT_THROW(Harness<short>("bad_json", 16000, 10), NOLVO::COMMON::RhuInvalidParameterException);
    EXPECT_THROW(Harness<short>("bad_engine", 16000, 10), NOLVO::COMMON::RhuFileReadFailureException);
}

}  // namespace
