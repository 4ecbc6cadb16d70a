/*
 * Carries out global initialisation and shutdown on the adapter and logger passed in, and keeps
 * the process-wide flag that makes the two alternate. The flag changes only after the adapter has
 * succeeded, so a failed call leaves the previous state in place.
 */
#include <atomic>
#include <stdexcept>

#include "nolvo/api/nolvo_audio_sdk.h"
#include "nolvo/api/rhu_adapter.h"

namespace Nolvo::AudioSdk {

namespace {
// Set between a successful initialisation and a successful shutdown. Callers
// serialise both; atomic only so a stray read from another thread is defined.
std::atomic<bool> isInitialized{false};

constexpr VersionInfo kVersion{9, 17, 0, 1123};
}  // namespace

void globalInitImpl(const std::wstring& workingDirectory, const std::shared_ptr<IRhuAdapter>& adapter,
                    const std::shared_ptr<Nolvo::ILogger>& logger, const LogCallback& callback, LogLevel level) {
    // Comes before the logger is touched, so a refused second initialisation leaves the first
    // caller's callback and level in force.
    if (isInitialized.load()) {
        throw std::logic_error("globalInitImpl: Already initialized");
    }
    if (!adapter) {
        throw std::invalid_argument("globalInitImpl: RHU adapter is not provided");
    }
    if (!logger) {
        throw std::invalid_argument("globalInit: Logger is not provided");
    }
    // Installed before the adapter runs, so that an error logged about a failed initialisation can
    // already reach the host.
    logger->setCallback([callback](const std::string& message, Nolvo::LogLevel messageLevel) {
        if (callback) {
            callback(message, messageLevel);
        }
    });
    logger->setLogLevel(level);
    adapter->init(workingDirectory);
    isInitialized.store(true);
}

void globalDestroyImpl(const std::shared_ptr<IRhuAdapter>& adapter) {
    if (!isInitialized.load()) {
        throw std::logic_error("globalDestroyImpl: Not initialized");
    }
    // A null adapter is tolerated here, unlike at initialisation: only the flag is cleared. If
    // destroy throws, the flag stays set and shutdown can be called again.
    if (adapter) {
        adapter->destroy();
    }
    isInitialized.store(false);
}

bool isGlobalInitialized() { return isInitialized.load(); }

void getVersionImpl(VersionInfo& version) { version = kVersion; }

}  // namespace Nolvo::AudioSdk
