// The runtime cache: keys, the cache's operations and the creation protocol,
// on minimal network kinds.
#include <gtest/gtest.h>

#include <memory>

#include "fake_network_kinds.h"
#include "nolvo/common/assert.h"
#include "nolvo/infer/exec_network_and_runtime_creator.h"
#include "nolvo/infer/exec_network_cache.h"

namespace NOLVO::INFER {
namespace {

using test::FailingNetwork;
using test::FakeNetwork;
using test::FakeRuntime;
using test::OtherNetwork;
using test::OtherRuntime;

ExecutableNetworkConfiguration configurationOf(const std::string& uid, InferDevice device = InferDevice::CPU,
                                               int32_t threadCount = 0) {
    ExecutableNetworkConfiguration c;
    c.fileUid = uid;
    c.deviceToRun = device;
    c.threadCount = threadCount;
    return c;
}

// Each call makes a new network, while the runtime behind it may come from the given cache. The
// weight is null because the fake kinds are loaded without one.
std::shared_ptr<FakeNetwork> load(const ExecutableNetworkConfiguration& c, RuntimeCache& cache) {
    return createExecNetworkAndRuntime<FakeNetwork, FakeRuntime, false>(c, nullptr, cache);
}

TEST(ExecNetworkCacheKeyTest, IdentityIsFileUidAndDevice) {
    const ExecNetworkCacheKey cpu(configurationOf("abc"));
    const ExecNetworkCacheKey gpu(configurationOf("abc", InferDevice::GPU_CPU));
    const ExecNetworkCacheKey again(configurationOf("abc"));
    // The explicit length 4 keeps the trailing zero, so this uid differs from "abc" although a C
    // string comparison would call them equal.
    const ExecNetworkCacheKey longer(configurationOf(std::string("abc\0", 4)));
    const ExecNetworkCacheKeyHash hash;
    EXPECT_NE(cpu, gpu);
    // Unequal keys may collide in general; this pins that the device changes the hash for this
    // pair.
    EXPECT_NE(hash(cpu), hash(gpu));
    EXPECT_EQ(cpu, again);
    EXPECT_EQ(hash(cpu), hash(again));
    EXPECT_NE(cpu, longer);
}

TEST(ExecNetworkCacheTest, FirstValueStaysEvenWhenExpired) {
    ExecNetworkCache<std::weak_ptr<IExecutableNetworkRuntime>> cache;
    const ExecNetworkCacheKey key(configurationOf("k"));
    // A missing key gives an empty optional, which is distinct from the present but expired entry
    // seen further down.
    EXPECT_FALSE(cache.getFromCache(key).has_value());

    auto first = std::make_shared<OtherRuntime>(configurationOf("k"));
    auto second = std::make_shared<OtherRuntime>(configurationOf("k"));
    EXPECT_EQ(cache.addToCache(key, first).lock(), first);
    // addToCache returns what the map holds after the call, so offering second still yields first.
    EXPECT_EQ(cache.addToCache(key, second).lock(), first);
    first.reset();
    // The expired entry is still what the map returns.
    EXPECT_TRUE(cache.addToCache(key, second).expired());
    EXPECT_TRUE(cache.getFromCache(key)->expired());
    // Explicit removal is what frees the key for another value; expiry alone does not.
    cache.removeFromCache(key);
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.addToCache(key, second).lock(), second);
}

TEST(CreateExecNetworkAndRuntimeTest, SharesALiveRuntimeAndRebuildsAfterTheLastNetwork) {
    RuntimeCache cache;
    // The counter is shared by all tests in the process, so only the difference from this value is
    // meaningful.
    const int builtBefore = FakeRuntime::built;
    auto a = load(configurationOf("m1"), cache);
    auto b = load(configurationOf("m1"), cache);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->runtime(), b->runtime());
    EXPECT_EQ(FakeRuntime::built - builtBefore, 1);

    // Both networks hold the same runtime, so it is destroyed only after the second reset.
    a.reset();
    b.reset();
    EXPECT_EQ(FakeRuntime::alive, 0);  // the cache kept no strong reference
    auto c = load(configurationOf("m1"), cache);
    EXPECT_EQ(FakeRuntime::alive, 1);
    EXPECT_EQ(FakeRuntime::built - builtBefore, 2);
    // Since addToCache keeps even an expired value, the dead entry has to be cleared before the
    // rebuilt runtime can be stored. The size of 1 shows it was replaced, not joined by another.
    EXPECT_EQ(cache.size(), 1u);
}

TEST(CreateExecNetworkAndRuntimeTest, DevicesAreSeparateModels) {
    RuntimeCache cache;
    auto cpu = load(configurationOf("m2", InferDevice::CPU), cache);
    auto gpu = load(configurationOf("m2", InferDevice::GPU_CPU), cache);
    EXPECT_NE(cpu->runtime(), gpu->runtime());
    EXPECT_EQ(cache.size(), 2u);
}

TEST(CreateExecNetworkAndRuntimeTest, AFailedBuildLeavesTheCacheUnchanged) {
    RuntimeCache cache;
    // The thread count of -1 makes the load throw before anything is registered, so the same model
    // loads normally afterwards.
    EXPECT_THROW(load(configurationOf("m3", InferDevice::CPU, -1), cache), std::runtime_error);
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_NE(load(configurationOf("m3"), cache), nullptr);
}

TEST(CreateExecNetworkAndRuntimeTest, AFailedNetworkReleasesTheRuntime) {
    RuntimeCache cache;
    const int aliveBefore = FakeRuntime::alive;
    // The extra parentheses keep the commas between template arguments from splitting the macro's
    // arguments.
    EXPECT_THROW((createExecNetworkAndRuntime<FailingNetwork, FakeRuntime, false>(configurationOf("m4"), nullptr,
                                                                                   cache)),
                 std::runtime_error);
    EXPECT_EQ(FakeRuntime::alive, aliveBefore);
    // Here the runtime was registered before the network failed, so an expired entry remains,
    // unlike after a failed runtime build, which leaves none.
    EXPECT_TRUE(cache.getFromCache(ExecNetworkCacheKey(configurationOf("m4")))->expired());
    auto network = load(configurationOf("m4"), cache);
    // The local network keeps the runtime alive, which is why the weak entry can still be locked.
    EXPECT_FALSE(cache.getFromCache(ExecNetworkCacheKey(configurationOf("m4")))->expired());
}

TEST(CreateExecNetworkAndRuntimeTest, ALiveRuntimeOfAnotherKindRefusesTheLoad) {
    RuntimeCache cache;
    auto fake = load(configurationOf("m5"), cache);
    // The runtime's kind is not part of the key, so this load finds the live FakeRuntime under
    // "m5" and must refuse it rather than use it as an OtherRuntime.
    EXPECT_THROW((createExecNetworkAndRuntime<OtherNetwork, OtherRuntime, false>(configurationOf("m5"), nullptr,
                                                                                  cache)),
                 COMMON::RhuAssertException);
    // Once the last owner is gone the old entry has expired and no longer blocks the key, so the
    // other kind takes its place.
    fake.reset();
    auto other =
        createExecNetworkAndRuntime<OtherNetwork, OtherRuntime, false>(configurationOf("m5"), nullptr, cache);
    EXPECT_NE(other->runtime(), nullptr);
    EXPECT_EQ(cache.size(), 1u);
}

}  // namespace
}  // namespace NOLVO::INFER
