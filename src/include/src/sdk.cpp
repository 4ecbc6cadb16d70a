/*
 * Starts and stops the runtime and keeps its list of streams. Initialisation copies the
 * configuration into the SDK, hands the directory and log settings to process-wide objects,
 * prepares the log folder and then notifies observers; finalisation notifies observers first, then
 * finalizes and releases the streams. The stream list is reached under its mutex except in the
 * destructor, when no other operation may still be running. Observers sit in one process-wide
 * holder shared by all SDK objects.
 */
#include "nolvo/framework/sdk.h"

#include <exception>
#include <filesystem>
#include <utility>

#include "nolvo/common/config_repository.h"
#include "nolvo/common/wide_string.h"

namespace fs = std::filesystem;

namespace NOLVO {

namespace {
constexpr uint16_t kVersionMajor = 1;
constexpr uint16_t kVersionMinor = 10;
constexpr uint32_t kVersionBuild = 310;
}  // namespace

SDK::~SDK() {
    // Without finalize: streams still listed are destroyed, in order, as they are.
    for (auto& stream : streams_) {
        stream.reset();
    }
}

void SDK::initialize(const Configuration& configuration) {
    workingDirectory_ = configuration.workingDirectory;
    option_ = configuration.option;
    logLevel_ = configuration.logLevel;
    logCallback_ = configuration.logCallback;

    auto& repository = COMMON::ConfigRepository::getInstance();
    repository.setWorkingDirectory(workingDirectory_);

    // The logger belongs to the process, not to this SDK, so a later initialize replaces both the
    // level and the callback set here.
    const auto logger = COMMON::getLogger();
    logger->setLogLevel(logLevel_);
    logger->setCallback(logCallback_);

    createLogsDirectory();
    SDKNotifierHolder::getInstance().notifyInitialize(*this);
}

void SDK::createLogsDirectory() const {
    // Reads the path back from the repository, which can differ from the configured one: for a
    // configured root the folder ends up at root/RHU/logs. The repository must therefore be set
    // first.
    const std::wstring directory = COMMON::ConfigRepository::getInstance().getWorkingDirectory();
    if (directory.empty()) {
        return;
    }
    const fs::path logsPath = fs::path(COMMON::wideToUtf8(directory)) / "logs";
    if (fs::exists(logsPath)) {
        return;
    }
    try {
        fs::create_directories(logsPath);
    } catch (const std::exception& e) {
        // Only assertion reports need the folder; the runtime works without it.
        COMMON::getLogger()->log(Nolvo::kLogLevelError, "Failed to create profiler directory {}: {}",
                                 logsPath.string(), std::string(e.what()));
    }
}

void SDK::finalize() {
    SDKNotifierHolder::getInstance().notifyFinalize(*this);
    // Detach the list first so no stream can be looked up while it is torn down.
    std::vector<std::shared_ptr<StreamFrameProcessorsBase>> streams;
    {
        std::lock_guard<std::mutex> lock(streamsMutex_);
        streams.swap(streams_);
    }
    for (const auto& stream : streams) {
        stream->finalize();
    }
    // Handles hold weak references, so they expire here and not at the swap. The separate pass
    // means that every stream is finalized before the first is released.
    for (auto& stream : streams) {
        stream.reset();
    }
}

SDK::Version SDK::version() const { return Version{kVersionMajor, kVersionMinor, std::to_string(kVersionBuild)}; }

void SDK::closeStream(const StreamFrameProcessorsBase* stream) {
    // Held through the stream's finalize and release. The mutex is not recursive, so a processor
    // must not create, close or count streams of this SDK from its finalize or destructor.
    std::lock_guard<std::mutex> lock(streamsMutex_);
    for (auto it = streams_.begin(); it != streams_.end(); ++it) {
        if (it->get() == stream) {
            (*it)->finalize();
            streams_.erase(it);
            return;
        }
    }
}

size_t SDK::streamCount() const {
    std::lock_guard<std::mutex> lock(streamsMutex_);
    return streams_.size();
}

SDKNotifierHolder& SDKNotifierHolder::getInstance() {
    static SDKNotifierHolder holder;
    return holder;
}

void SDKNotifierHolder::addInitializeNotifier(std::shared_ptr<SDKNotifier> notifier) {
    std::lock_guard<std::mutex> lock(mutex_);
    initializeNotifiers_.push_back(std::move(notifier));
}

void SDKNotifierHolder::addFinalizeNotifier(std::shared_ptr<SDKNotifier> notifier) {
    std::lock_guard<std::mutex> lock(mutex_);
    finalizeNotifiers_.push_back(std::move(notifier));
}

// Calls observers from a copy, outside the lock, so one may register another without deadlock; the
// newcomer is first called at the next initialisation.
void SDKNotifierHolder::notifyInitialize(SDK& sdk) const {
    std::vector<std::shared_ptr<SDKNotifier>> notifiers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        notifiers = initializeNotifiers_;
    }
    for (const auto& notifier : notifiers) {
        notifier->notify(sdk);
    }
}

void SDKNotifierHolder::notifyFinalize(SDK& sdk) const {
    std::vector<std::shared_ptr<SDKNotifier>> notifiers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        notifiers = finalizeNotifiers_;
    }
    for (const auto& notifier : notifiers) {
        notifier->notify(sdk);
    }
}

}  // namespace NOLVO
