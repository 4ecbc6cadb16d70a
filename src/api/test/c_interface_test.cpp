// The C functions' argument checks, status codes and logged texts, and global
// initialisation, shutdown and version.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "runtime_fixture.h"

namespace {

using NolvoTest::captureLog;
using NolvoTest::CreateRecord;
using NolvoTest::takeLogs;
using testing::ElementsAre;
using testing::HasSubstr;

// One row of the argument table. The call receives both live handles, so a row can pick the
// matching one, the one of the other sample type, or neither. Its int64_t result holds status
// codes and created handles alike, which lets one comparison serve all the functions.
struct ArgumentCase {
    const char* name;
    std::function<int64_t(uint64_t int16Handle, uint64_t floatHandle)> call;
    int64_t expected;
    const char* logged;
};

class CInterfaceArgumentTest : public NolvoTest::RuntimeTest {};

// Two working sessions exist before the table runs, so a row that passes a live handle can fail
// only because of the one argument it spoils. The same sessions are used again at the end to show
// that the refused calls left them usable.
TEST_F(CInterfaceArgumentTest, RejectsEachBadArgumentWithItsStatusAndMessage) {
    const CreateRecord record;
    const uint64_t int16Handle = createInt16(record);
    const uint64_t floatHandle = createFloat(record);
    const uint64_t unknown = int16Handle + 8;  // never a live Nc address: both live ones are known

    // 160 samples is the frame length these sessions accept, as the two successful calls at the
    // end confirm. The lengths in the rows are therefore right unless a row sets one to 0.
    int16_t in16[160] = {};
    int16_t out16[160] = {};
    float inF[160] = {};
    float outF[160] = {};
    Nolvo::AudioSdk::SessionStats sessionStats{};
    // The package bytes are present and only the path is null, so the row using this record shows
    // that bytes do not make up for a missing path.
    NcModelInfo noPath{nullptr, record.package.data(), record.package.size()};
    NcCreateParams noModel = record.params;
    noModel.modelInfo = nullptr;
    NcCreateParams nullPath = record.params;
    nullPath.modelInfo = &noPath;

    // Creation rows expect 0 because a failed creation returns handle 0. The other rows expect
    // status 3, except that destroying an unknown nonzero handle gives 2. The first row runs while
    // the runtime is up and still gets 3, not the 2 of a repeated initialisation, so the null
    // check comes first.
    const ArgumentCase cases[] = {
        {"init with null path", [](auto, auto) { return nolvoGlobalInit(nullptr, captureLog, 0); }, 3,
         "nolvoGlobalInit: Null input argument"},
        {"version into null", [](auto, auto) { return nolvoGetVersion(nullptr); }, 3,
         "nolvoGetVersion: Null input argument"},
        {"int16 create, null params", [](auto, auto) { return nolvoCreateNcInt16(nullptr); }, 0,
         "createNc: Null input argument"},
        {"int16 create, null model", [&](auto, auto) { return nolvoCreateNcInt16(&noModel); }, 0,
         "createNc: Null input argument"},
        {"float create, null model path", [&](auto, auto) { return nolvoCreateNcFloat(&nullPath); }, 0,
         "createNc: Null input argument"},
        {"int16 process, handle 0", [&](auto, auto) { return nolvoProcessNcInt16(0, in16, 160, out16, 160, 100, nullptr); },
         3, "nolvoProcessNcInt16: Null input argument"},
        {"int16 process, null input", [&](auto h, auto) { return nolvoProcessNcInt16(h, nullptr, 160, out16, 160, 100, nullptr); },
         3, "nolvoProcessNcInt16: Null input argument"},
        {"int16 process, null output", [&](auto h, auto) { return nolvoProcessNcInt16(h, in16, 160, nullptr, 160, 100, nullptr); },
         3, "nolvoProcessNcInt16: Null input argument"},
        {"int16 process, input length 0", [&](auto h, auto) { return nolvoProcessNcInt16(h, in16, 0, out16, 160, 100, nullptr); },
         3, "nolvoProcessNcInt16: Null input argument"},
        {"int16 process, output length 0", [&](auto h, auto) { return nolvoProcessNcInt16(h, in16, 160, out16, 0, 100, nullptr); },
         3, "nolvoProcessNcInt16: Null input argument"},
        {"float process, null input", [&](auto, auto h) { return nolvoProcessNcFloat(h, nullptr, 160, outF, 160, 100, nullptr); },
         3, "nolvoProcessNcFloat: Null input argument"},
        {"float process, output length 0", [&](auto, auto h) { return nolvoProcessNcFloat(h, inF, 160, outF, 0, 100, nullptr); },
         3, "nolvoProcessNcFloat: Null input argument"},
        // Unknown handles are reported, not silently ignored.
        {"int16 process, unknown handle", [&](auto, auto) { return nolvoProcessNcInt16(unknown, in16, 160, out16, 160, 100, nullptr); },
         3, "nolvoProcessNcInt16: Invalid session handle"},
        {"int16 process, float handle", [&](auto, auto h) { return nolvoProcessNcInt16(h, in16, 160, out16, 160, 100, nullptr); },
         3, "nolvoProcessNcInt16: Invalid session handle"},
        {"float process, int16 handle", [&](auto h, auto) { return nolvoProcessNcFloat(h, inF, 160, outF, 160, 100, nullptr); },
         3, "nolvoProcessNcFloat: Invalid session handle"},
        {"destroy handle 0", [](auto, auto) { return nolvoDestroyNc(0); }, 3, "nolvoDestroyNc: Null session handle"},
        {"destroy unknown handle", [&](auto, auto) { return nolvoDestroyNc(unknown); }, 2,
         "nolvoDestroyNc: Invalid session handle"},
        {"stats, handle 0", [&](auto, auto) { return nolvoGetNcSessionStats(0, &sessionStats); }, 3,
         "nolvoGetNcSessionStats: Null input argument"},
        {"stats, null record", [](auto h, auto) { return nolvoGetNcSessionStats(h, nullptr); }, 3,
         "nolvoGetNcSessionStats: Null input argument"},
        {"stats, unknown handle", [&](auto, auto) { return nolvoGetNcSessionStats(unknown, &sessionStats); }, 3,
         "nolvoGetNcSessionStats: Invalid session handle"},
    };
    for (const auto& c : cases) {
        // The lambdas capture out16 by reference, so the refill reaches the buffer each call sees.
        // The input is all zeros, so a frame that was processed by mistake would replace 77 with 0
        // and be noticed.
        std::fill(std::begin(out16), std::end(out16), int16_t{77});
        EXPECT_EQ(c.call(int16Handle, floatHandle), c.expected) << c.name;
        // The match is on the whole list, so a second message for the same failure would also
        // break the test.
        EXPECT_THAT(takeLogs(), ElementsAre(c.logged)) << c.name;
        // This must follow takeLogs, because lastLevels returns the levels belonging to the
        // messages that the latest take removed.
        EXPECT_THAT(NolvoTest::lastLevels(), ElementsAre(4)) << c.name;
        EXPECT_EQ(out16[0], 77) << c.name << ": output written";
    }
    // Nothing above touched the two live sessions.
    EXPECT_EQ(nolvoProcessNcInt16(int16Handle, in16, 160, out16, 160, 100, nullptr), 0);
    EXPECT_EQ(nolvoProcessNcFloat(floatHandle, inF, 160, outF, 160, 100, nullptr), 0);
}

// These parameters pass the null checks and are refused deeper down, in Nc::create. The exception
// surfaces as handle 0, and the log line starts with the C function's name instead of the createNc
// prefix used for null arguments.
TEST_F(CInterfaceArgumentTest, FailedCreationsReturnHandle0WithTheReason) {
    struct CreateCase {
        const char* name;
        int32_t inputRateHz, durationMs, outputRateHz;
        const char* logged;
    };
    // The rows vary the input rate, the duration and the output rate. With 40 ms both rates are
    // the accepted 16000 Hz, so the duration alone causes the refusal. All the rows share one
    // message, so the row name is what tells failures apart.
    const CreateCase cases[] = {
        // The adapter's sets are narrower than the stream framework's.
        {"12000 Hz input", 12000, 10, 12000, "nolvoCreateNcInt16: Error: Nc::create: Unsupported sampling rates or frame duration!"},
        {"40 ms", 16000, 40, 16000, "nolvoCreateNcInt16: Error: Nc::create: Unsupported sampling rates or frame duration!"},
        {"22050 Hz output", 16000, 10, 22050, "nolvoCreateNcInt16: Error: Nc::create: Unsupported sampling rates or frame duration!"},
        {"negative rate", -16000, 10, 16000, "nolvoCreateNcInt16: Error: Nc::create: Unsupported sampling rates or frame duration!"},
    };
    for (const auto& c : cases) {
        const CreateRecord record(c.inputRateHz, c.durationMs, c.outputRateHz);
        EXPECT_EQ(nolvoCreateNcInt16(&record.params), 0u) << c.name;
        EXPECT_THAT(takeLogs(), ElementsAre(c.logged)) << c.name;
    }
    // A refused format must not leave a stream registered in the runtime.
    EXPECT_EQ(NolvoTest::liveStreams(), 0u);
}

// A standard exception gives status 2 and its text is logged. Anything else thrown gives status 1
// and a fixed text. Creation can only return handle 0, so there the kind of failure shows in the
// log alone.
TEST_F(CInterfaceArgumentTest, StandardAndOtherExceptionsMapTo2And1) {
    CreateRecord record;
    const uint64_t handle = createInt16(record);
    int16_t in[160] = {};
    int16_t out[160] = {};
    // The processor's own length check: a standard exception.
    EXPECT_EQ(nolvoProcessNcInt16(handle, in, 159, out, 160, 100, nullptr), 2);
    // The exception's text is logged unchanged after the function name, including its embedded
    // line break.
    EXPECT_THAT(takeLogs(), ElementsAre("nolvoProcessNcInt16: Error: ERROR input dataSize or output dataSize is wrong \n"
                                        " input size must be 160"));
    // A failed runtime assertion is not a standard exception.
    EXPECT_EQ(nolvoProcessNcInt16(handle, in, 160, out, 160, -1.0f, nullptr), 1);
    EXPECT_THAT(takeLogs(), ElementsAre("nolvoProcessNcInt16: Unknown error"));

    // record.params refers to record.model, so changing the model here changes what the next
    // creation reads. The blob is a raw pointer into this local package, which has to stay alive
    // until that call returns.
    const auto asserting = NolvoTest::makePackage(NolvoTest::kAssertingPackageMagic);
    record.model.blob = asserting.data();
    record.model.blobSize = asserting.size();
    EXPECT_EQ(nolvoCreateNcFloat(&record.params), 0u);
    EXPECT_THAT(takeLogs(), ElementsAre("nolvoCreateNcFloat: Unknown error"));
    // The session still works after both failures.
    EXPECT_EQ(nolvoProcessNcInt16(handle, in, 160, out, 160, 100, nullptr), 0);
}

// This fixture starts no runtime of its own: each test makes its own initialise and destroy calls
// and begins from the uninitialised state.
class GlobalLifecycleTest : public testing::Test {
protected:
    // The check comes first because destroying an uninitialised runtime fails and logs a message.
    // The logs are emptied last, so anything logged during the shutdown is dropped as well.
    void SetUp() override {
        if (Nolvo::AudioSdk::isGlobalInitialized()) {
            nolvoGlobalDestroy();
        }
        takeLogs();
    }
    // The same reset afterwards leaves no runtime running for later tests. GlobalInitImplTest
    // requires that state in its first assertion.
    void TearDown() override { SetUp(); }
};

TEST_F(GlobalLifecycleTest, InitTwiceAndDestroyTwiceFailWithTheirMessages) {
    EXPECT_EQ(nolvoGlobalInit(L"", captureLog, 4), 0);
    EXPECT_EQ(nolvoGlobalInit(L"", captureLog, 4), 2);
    EXPECT_EQ(nolvoGlobalDestroy(), 0);
    EXPECT_EQ(nolvoGlobalDestroy(), 2);
    // The second message arrives after a successful shutdown, so destroying the runtime does not
    // remove the callback. Threshold 4 is low enough to let both messages through.
    EXPECT_THAT(takeLogs(), ElementsAre("nolvoGlobalInit: Error: globalInitImpl: Already initialized",
                                        "nolvoGlobalDestroy: Error: globalDestroyImpl: Not initialized"));
    // Init, destroy, init again starts over.
    EXPECT_EQ(nolvoGlobalInit(L"", nullptr, 4), 0);
    EXPECT_EQ(nolvoGlobalDestroy(), 0);
}

// The null-handle message has level 4, as the argument table shows, so threshold 5 holds it back.
// The returned status stays 3 whether or not the message is delivered.
TEST_F(GlobalLifecycleTest, LevelThresholdDecidesDelivery) {
    ASSERT_EQ(nolvoGlobalInit(L"", captureLog, 5), 0);
    EXPECT_EQ(nolvoDestroyNc(0), 3);
    EXPECT_TRUE(takeLogs().empty());
    ASSERT_EQ(nolvoGlobalDestroy(), 0);
    // A null callback delivers nothing and is not called.
    ASSERT_EQ(nolvoGlobalInit(L"", nullptr, 0), 0);
    EXPECT_EQ(nolvoDestroyNc(0), 3);
    // Threshold 0 would let a level 4 message pass, so the silence here comes from the null
    // callback. It also shows that the new initialisation replaced captureLog.
    EXPECT_TRUE(takeLogs().empty());
}

TEST_F(GlobalLifecycleTest, FailedInitialisationLeavesTheRuntimeNotInitialised) {
    // A working directory that cannot be converted to a path fails the
    // runtime object's initialisation after the adapter has started.
    const wchar_t unconvertible[] = {static_cast<wchar_t>(0xD800), 0};
    // 0xD800 is an unpaired surrogate, which is invalid in both UTF-16 and UTF-32, and the 0 ends
    // the string. The failed conversion throws a standard exception, hence status 2.
    EXPECT_EQ(nolvoGlobalInit(unconvertible, captureLog, 0), 2);
    const auto logs = takeLogs();
    // Indexing logs[0] is only valid with a message present, so a wrong count has to stop the test
    // here.
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_THAT(logs[0], testing::StartsWith("nolvoGlobalInit: Error: "));
    EXPECT_THAT(logs[0], HasSubstr("Cannot convert character sequence"));
    EXPECT_FALSE(Nolvo::AudioSdk::isGlobalInitialized());
    // The adapter must be rolled back together with the global flag. If it kept a runtime, its own
    // check would refuse the next initialisation as a repeated one.
    EXPECT_TRUE(Nolvo::AudioSdk::RhuAdapter::getInstance()->getRhu().expired());

    // The next initialisation succeeds and sessions work.
    ASSERT_EQ(nolvoGlobalInit(L"", captureLog, 0), 0);
    const CreateRecord record;
    const uint64_t handle = nolvoCreateNcInt16(&record.params);
    EXPECT_NE(handle, 0u);
    // The session is destroyed while its runtime still exists. Destroying it after a shutdown
    // would log a caught exception and spoil the empty-log check.
    EXPECT_EQ(nolvoDestroyNc(handle), 0);
    EXPECT_TRUE(takeLogs().empty());
}

TEST_F(GlobalLifecycleTest, CreateBeforeInitialisationFails) {
    // Initialising and shutting down leaves captureLog installed with no runtime behind it, so the
    // failed creation can still be observed through its message.
    ASSERT_EQ(nolvoGlobalInit(L"", captureLog, 0), 0);
    ASSERT_EQ(nolvoGlobalDestroy(), 0);
    const CreateRecord record;
    EXPECT_EQ(nolvoCreateNcInt16(&record.params), 0u);
    EXPECT_THAT(takeLogs(), ElementsAre("nolvoCreateNcInt16: Error: RhuForNc::createStream: SDK is not initialized"));
}

// No fixture starts a runtime here, because reading the version does not depend on initialisation.
TEST(VersionTest, Reports9Point17Point0Build1123) {
    Nolvo::AudioSdk::VersionInfo version{};
    ASSERT_EQ(nolvoGetVersion(&version), 0);
    EXPECT_EQ(version.major, 9);
    EXPECT_EQ(version.minor, 17);
    EXPECT_EQ(version.patch, 0);
    EXPECT_EQ(version.build, 1123u);
}

// Calls the implementation beneath the C function, so the exceptions reach the test itself instead
// of being turned into status 2 and a log line.
TEST(GlobalInitImplTest, MissingAdapterOrLoggerIsRefusedBeforeAnythingChanges) {
    // Without this precondition the final check could not show that the refused calls started
    // nothing.
    ASSERT_FALSE(Nolvo::AudioSdk::isGlobalInitialized());
    // A real logger goes into the first call and the real adapter into the second, so each call
    // lacks exactly one dependency.
    const auto logger = Nolvo::AudioSdk::getLogger();
    EXPECT_THAT([&] { Nolvo::AudioSdk::globalInitImpl(L"", nullptr, logger, {}, Nolvo::kLogLevelError); },
                testing::ThrowsMessage<std::invalid_argument>("globalInitImpl: RHU adapter is not provided"));
    EXPECT_THAT([&] {
        Nolvo::AudioSdk::globalInitImpl(L"", Nolvo::AudioSdk::RhuAdapter::getInstance(), nullptr, {},
                                        Nolvo::kLogLevelError);
    },
                testing::ThrowsMessage<std::invalid_argument>("globalInit: Logger is not provided"));
    EXPECT_FALSE(Nolvo::AudioSdk::isGlobalInitialized());
}

}  // namespace
