// Creation of one network over a runtime shared per model file and device.
//
// createExecNetworkAndRuntime<Network, Runtime, useWeight> reuses the live
// runtime cached for the configuration's (fileUid, device) or builds a new
// one and publishes it, then returns a new Network over it. The build runs
// outside every lock; only publishing is serialised, by one mutex per
// instantiation (per network kind), then the cache's own mutex.
//
// Ownership: the network holds its runtime strongly; the cache only weakly,
// so a runtime dies with its last network and the next load builds a fresh
// one. Native runtimes are built from a shared weight set and keep it alive
// themselves, so nothing they point into can go away before them, whatever
// the order in which process-wide statics are destroyed at exit.
//
// Threading: callable from several session-building threads at once. Two
// loads of the same new key may both build; the first to publish wins and the
// other's runtime is discarded before its call returns.
#pragma once

#include <memory>
#include <mutex>

#include "nolvo/common/assert.h"
#include "nolvo/infer/exec_network_cache.h"
#include "nolvo/infer/executable_network.h"
#include "nolvo/infer/executable_network_configuration.h"

namespace NOLVO::INFER {

class Weight;

using RuntimeCache = ExecNetworkCache<std::weak_ptr<IExecutableNetworkRuntime>>;

// Runtime is built from weight when useWeight is true (weight must then be
// non-null), otherwise from the configuration. Network's constructor takes a
// shared pointer to Runtime and must refuse an empty one (that happens when
// the key's live runtime is of another kind).
template <class Network, class Runtime, bool useWeight>
std::shared_ptr<Network> createExecNetworkAndRuntime(const ExecutableNetworkConfiguration& configuration,
                                                     const std::shared_ptr<const Weight>& weight,
                                                     RuntimeCache& cache) {
    static std::mutex cacheMutex;
    const ExecNetworkCacheKey key(configuration);

    // Fast path: a live runtime of this key.
    if (std::optional<std::weak_ptr<IExecutableNetworkRuntime>> cached = cache.getFromCache(key)) {
        if (std::shared_ptr<IExecutableNetworkRuntime> alive = cached->lock()) {
            return std::make_shared<Network>(std::dynamic_pointer_cast<Runtime>(alive));
        }
    }

    // The expensive build runs outside every lock.
    std::shared_ptr<Runtime> built;
    if constexpr (useWeight) {
        built = std::make_shared<Runtime>(weight);
    } else {
        built = std::make_shared<Runtime>(configuration);
    }

    // Publish, or adopt what another thread published meanwhile. The strong
    // reference taken here keeps the adopted runtime alive until the network
    // holds its own.
    std::shared_ptr<IExecutableNetworkRuntime> published;
    {
        std::lock_guard<std::mutex> lock(cacheMutex);
        const std::weak_ptr<IExecutableNetworkRuntime> mine = built;
        published = cache.addToCache(key, mine).lock();
        if (!published) {
            cache.removeFromCache(key);
            published = cache.addToCache(key, mine).lock();
        }
    }
    if (!published) {
        COMMON::handleAssert("weakPtr is expired.", "src/inference-engine/src/exec_network_and_runtime_creator", 77,
                             "createExecNetworkAndRuntime");
    }
    built.reset();  // ours is destroyed here when another thread's won
    return std::make_shared<Network>(std::dynamic_pointer_cast<Runtime>(published));
}

}  // namespace NOLVO::INFER
