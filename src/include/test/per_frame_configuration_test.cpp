/*
 * Pins down the layout and defaults of the per-frame records, and checks that lambdas wrapped as
 * suppliers and handlers work through the interfaces they stand for. The holder tests wrap a
 * lambda, call it through the interface and compare what it saw or changed.
 */
#include <gtest/gtest.h>

#include <type_traits>

#include "nolvo/framework/frame_stats.h"
#include "nolvo/framework/inherited_lambda.h"
#include "nolvo/framework/per_frame_configuration.h"

namespace {

namespace NC = NOLVO::Audio::NoiseCancellation;

TEST(PerFrameConfigurationTest, RecordLayoutsMatchTheCInterface) {
    EXPECT_EQ(sizeof(NC::PerFrameConfiguration), 8u);
    // Four one-byte flags fill offsets 0 to 3, so the float starts at 4 and ends at 8 without
    // padding.
    EXPECT_EQ(offsetof(NC::PerFrameConfiguration, noiseSuppressionLevel), 4u);
    EXPECT_EQ(sizeof(Nolvo::AudioSdk::PerFrameStats), 8u);
    EXPECT_EQ(offsetof(Nolvo::AudioSdk::PerFrameStats, voiceState), 4u);
    EXPECT_EQ(sizeof(Nolvo::AudioSdk::SessionStats), 32u);
    EXPECT_EQ(offsetof(Nolvo::AudioSdk::SessionStats, csdAboveHalfMs), 20u);
    EXPECT_TRUE(std::is_standard_layout_v<Nolvo::AudioSdk::SessionStats>);
}

TEST(PerFrameConfigurationTest, DefaultWithoutSupplierDisablesStatsAtFullSuppression) {
    const NC::PerFrameConfiguration d = NC::kDefaultPerFrameConfiguration;
    EXPECT_EQ(d.bypassProcessing, 0);
    EXPECT_EQ(d.statsDisabled, 1);
    EXPECT_EQ(d.backgroundSpeakerFixEnabled, 0);
    EXPECT_EQ(d.sessionStatsEnabled, 0);
    EXPECT_EQ(d.noiseSuppressionLevel, 100.0f);
}

TEST(InheritedLambdaTest, SupplierReturnsTheCallableResultEachCall) {
    int calls = 0;
    const auto supplier = NOLVO::makeSupplierHolder<NC::PerFrameConfigurationSupplier>([&calls] {
        ++calls;
        // The running count in the level shows that each supply() calls the lambda again: 1.0
        // first, then 2.0. The 7 checks that a flag byte arrives unchanged, not reduced to 1.
        return NC::PerFrameConfiguration{0, 7, 0, 1, static_cast<float>(calls)};
    });
    EXPECT_EQ(supplier->supply().noiseSuppressionLevel, 1.0f);
    const NC::PerFrameConfiguration second = supplier->supply();
    EXPECT_EQ(second.noiseSuppressionLevel, 2.0f);
    EXPECT_EQ(second.statsDisabled, 7);
}

TEST(InheritedLambdaTest, HandlerPassesTheRecordByReference) {
    using Result = NC::ResultHandlerWithStats<short>::value_type;
    const Result* seen = nullptr;
    const auto handler = NOLVO::makeHandlerHolder<NC::ResultHandlerWithStats<short>, Result&>(
        [&seen](Result& result) {
            seen = &result;
            result.frame.push_back(5);
        });
    Result result{};
    handler->handle(result);
    // Equal addresses prove that no copy was made on the way, so the sample pushed by the lambda
    // is in the caller's own record.
    EXPECT_EQ(seen, &result);
    EXPECT_EQ(result.frame.size(), 1u);
}

TEST(InheritedLambdaTest, HolderDestroysItsCallableButNotWhatItPointsTo) {
    auto owned = std::make_shared<int>(3);
    std::weak_ptr<int> watch = owned;
    int pointedTo = 1;
    {
        // Moving owned into the lambda leaves the handler as the sole owner of the integer, so
        // watch expires when the handler goes out of scope.
        auto handler = NOLVO::makeHandlerHolder<NC::ResultHandler<float>, std::vector<float>&>(
            [owned = std::move(owned), &pointedTo](std::vector<float>&) { ++pointedTo; });
        std::vector<float> frame;
        handler->handle(frame);
        EXPECT_FALSE(watch.expired());
    }
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(pointedTo, 2);
}

}  // namespace
