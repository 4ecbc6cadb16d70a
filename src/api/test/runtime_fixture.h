// Shared set-up for tests that drive the runtime through its C interface:
// a global initialisation with a capturing log callback at level 0, and
// helpers for session creation records.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "log_capture.h"
#include "nolvo/api/nolvo_audio_sdk.h"
#include "nolvo/api/nolvo_audio_sdk_c.h"
#include "nolvo/api/rhu_adapter.h"
#include "test_nc_processor.h"

namespace NolvoTest {

// A creation record whose pointers refer into this object.
struct CreateRecord {
    explicit CreateRecord(int32_t inputRateHz = 16000, int32_t durationMs = 10, int32_t outputRateHz = 16000,
                          bool sessionStats = false)
        : package(makePackage()) {
        model = NcModelInfo{emptyPath.c_str(), package.data(), package.size()};
        params = NcCreateParams{inputRateHz, durationMs, outputRateHz, &model, static_cast<uint8_t>(sessionStats),
                                nullptr};
    }
    CreateRecord(const CreateRecord&) = delete;

    std::wstring emptyPath;
    std::vector<uint8_t> package;
    NcModelInfo model{};
    NcCreateParams params{};
};

inline size_t liveStreams() {
    const auto sdk = Nolvo::AudioSdk::RhuAdapter::getInstance()->getRhu().lock();
    return sdk ? sdk->streamCount() : 0;
}

class RuntimeTest : public testing::Test {
protected:
    void SetUp() override {
        if (Nolvo::AudioSdk::isGlobalInitialized()) {
            nolvoGlobalDestroy();
        }
        ASSERT_EQ(nolvoGlobalInit(L"", captureLog, 0), 0);
        takeLogs();
    }

    void TearDown() override {
        for (const uint64_t handle : handles_) {
            nolvoDestroyNc(handle);
        }
        if (Nolvo::AudioSdk::isGlobalInitialized()) {
            nolvoGlobalDestroy();
        }
        takeLogs();
    }

    // Creates a session that TearDown destroys; fails the test on handle 0.
    uint64_t createInt16(const CreateRecord& record) { return remember(nolvoCreateNcInt16(&record.params)); }
    uint64_t createFloat(const CreateRecord& record) { return remember(nolvoCreateNcFloat(&record.params)); }

    uint64_t remember(uint64_t handle) {
        EXPECT_NE(handle, 0u) << testing::PrintToString(takeLogs());
        handles_.push_back(handle);
        return handle;
    }

    std::vector<uint64_t> handles_;
};

}  // namespace NolvoTest
