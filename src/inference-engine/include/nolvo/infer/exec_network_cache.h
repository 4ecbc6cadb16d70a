// Process-wide caches keyed by a model's identity (file identifier, device).
//
// ExecNetworkCache<V> is a mutex-guarded map from ExecNetworkCacheKey to V.
// Two instances exist, both function-local statics living until exit:
// the runtime cache (V = weak pointer to a runtime: it never keeps a runtime
// alive) in InferenceEngine::loadNetwork, and the weight cache (V = shared
// pointer to a weight set: kept until exit) in the native factory.
//
// Entries are never removed except when a creation finds its key's runtime
// dead and replaces it, so the map holds at most one entry per key loaded.
//
// Threading: every operation runs entirely under the cache's own mutex, which
// is never held while another lock is taken. Real-time: not for the per-hop
// path (locks, allocates).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "nolvo/infer/executable_network_configuration.h"

namespace NOLVO::INFER {

struct ExecNetworkCacheKey {
    std::string fileUid;
    int32_t deviceToRun = 0;

    explicit ExecNetworkCacheKey(const ExecutableNetworkConfiguration& configuration)
        : fileUid(configuration.fileUid), deviceToRun(static_cast<int32_t>(configuration.deviceToRun)) {}

    bool operator==(const ExecNetworkCacheKey& other) const {
        return fileUid == other.fileUid && deviceToRun == other.deviceToRun;
    }
    bool operator!=(const ExecNetworkCacheKey& other) const { return !(*this == other); }
};

struct ExecNetworkCacheKeyHash {
    size_t operator()(const ExecNetworkCacheKey& key) const {
        // The device is widened with its sign, so keys that differ only in
        // device hash differently.
        const uint64_t device = static_cast<uint64_t>(static_cast<int64_t>(key.deviceToRun));
        return std::hash<std::string>{}(key.fileUid) ^ static_cast<size_t>(device);
    }
};

template <class V>
class ExecNetworkCache {
public:
    // Returns the stored value when the key is present (also an expired weak
    // pointer), leaving the map unchanged; otherwise stores value and
    // returns it.
    V addToCache(const ExecNetworkCacheKey& key, const V& value) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto [it, inserted] = map_.try_emplace(key, value);
        return it->second;
    }

    std::optional<V> getFromCache(const ExecNetworkCacheKey& key) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = map_.find(key);
        if (it == map_.end()) {
            return std::nullopt;
        }
        return it->second;
    }

    void removeFromCache(const ExecNetworkCacheKey& key) {
        std::lock_guard<std::mutex> lock(mutex_);
        map_.erase(key);
    }

    // Number of keys ever stored and not replaced; for diagnostics and tests.
    size_t size() {
        std::lock_guard<std::mutex> lock(mutex_);
        return map_.size();
    }

private:
    std::mutex mutex_;
    std::unordered_map<ExecNetworkCacheKey, V, ExecNetworkCacheKeyHash> map_;
};

}  // namespace NOLVO::INFER
