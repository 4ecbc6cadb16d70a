// C functions for noise-cancellation sessions and the registry of their
// handles.
//
// A handle is the address of its Nc object: never 0 and unique among live
// sessions. `mapMutex` guards both maps; a look-up copies the shared pointer
// under it and releases it before the session is used, so different sessions
// process in parallel and a session being processed stays alive. Erasing the
// last reference destroys the session under `mapMutex`, which gives the lock
// order registry, processor list, stream list, logger.
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "c_boundary.h"
#include "nolvo/api/nc.h"
#include "nolvo/api/nolvo_audio_sdk_c.h"
#include "nolvo/api/rhu_adapter.h"

using namespace Nolvo::AudioSdk;

namespace {

struct NcRegistry {
    NcRegistry() {
        // Sessions still registered at process exit are destroyed with this
        // registry and then use the loggers and the adapter; creating those
        // first makes them outlive the registry.
        getLogger();
        NOLVO::COMMON::getLogger();
        RhuAdapter::getInstance();
    }

    std::mutex mapMutex;
    std::unordered_map<uint64_t, std::shared_ptr<Nc<short>>> handleToNcInt16Map;
    std::unordered_map<uint64_t, std::shared_ptr<Nc<float>>> handleToNcFloatMap;
};

NcRegistry registry;

template <typename T>
std::unordered_map<uint64_t, std::shared_ptr<Nc<T>>>& mapFor();
template <>
std::unordered_map<uint64_t, std::shared_ptr<Nc<short>>>& mapFor<short>() {
    return registry.handleToNcInt16Map;
}
template <>
std::unordered_map<uint64_t, std::shared_ptr<Nc<float>>>& mapFor<float>() {
    return registry.handleToNcFloatMap;
}

template <typename T>
std::shared_ptr<Nc<T>> findSession(uint64_t handle) {
    std::lock_guard<std::mutex> lock(registry.mapMutex);
    const auto& map = mapFor<T>();
    const auto it = map.find(handle);
    return it == map.end() ? nullptr : it->second;
}

// The C records hold pointers that live only for the call; the session keeps
// its own copies of what it needs.
ModelInfo toModelInfo(const NcModelInfo& info) { return ModelInfo{std::wstring(info.path), info.blob, info.blobSize}; }

template <typename T>
uint64_t createNc(const char* function, const NcCreateParams* params) {
    if (params == nullptr || params->modelInfo == nullptr || params->modelInfo->path == nullptr) {
        detail::logNullArgument("createNc");
        return 0;
    }
    return detail::callReturningHandle(function, [params]() -> uint64_t {
        const ModelInfo modelInfo = toModelInfo(*params->modelInfo);
        ModelInfo ringtoneModelInfo;
        const bool hasRingtone = params->ringtoneModelInfo != nullptr && params->ringtoneModelInfo->path != nullptr;
        if (hasRingtone) {
            ringtoneModelInfo = toModelInfo(*params->ringtoneModelInfo);
        }
        NcSessionConfig config;
        config.inputSampleRate = static_cast<SamplingRate>(params->inputSampleRate);
        config.frameDuration = static_cast<FrameDuration>(params->frameDuration);
        config.outputSampleRate = static_cast<SamplingRate>(params->outputSampleRate);
        config.modelInfo = &modelInfo;
        config.enableSessionStats = params->enableSessionStats != 0;
        config.ringtoneModelInfo = hasRingtone ? &ringtoneModelInfo : nullptr;

        auto nc = Nc<T>::create(config);
        const auto handle = reinterpret_cast<uint64_t>(nc.get());
        std::lock_guard<std::mutex> lock(registry.mapMutex);
        mapFor<T>()[handle] = std::move(nc);
        return handle;
    });
}

template <typename T>
int processNc(const char* function, uint64_t handle, const T* input, size_t inputLength, T* output,
              size_t outputLength, float level, PerFrameStats* stats) {
    if (handle == 0 || input == nullptr || output == nullptr || inputLength == 0 || outputLength == 0) {
        detail::logNullArgument(function);
        return kNolvoStatusInvalidArgument;
    }
    return detail::callWithStatus(function, [&] {
        const auto nc = findSession<T>(handle);
        if (!nc) {
            // Reported, not ignored: a caller must not mistake an untouched
            // output buffer for a processed frame.
            detail::logInvalidHandle(function);
            return kNolvoStatusInvalidArgument;
        }
        PerFrameStats frameStats{};
        nc->process(input, inputLength, output, outputLength, level, stats != nullptr ? &frameStats : nullptr);
        if (stats != nullptr) {
            *stats = frameStats;
        }
        return kNolvoStatusOk;
    });
}

}  // namespace

extern "C" {

uint64_t nolvoCreateNcInt16(const NcCreateParams* params) { return createNc<short>("nolvoCreateNcInt16", params); }

uint64_t nolvoCreateNcFloat(const NcCreateParams* params) { return createNc<float>("nolvoCreateNcFloat", params); }

int nolvoProcessNcInt16(uint64_t handle, const int16_t* input, size_t inputLength, int16_t* output,
                        size_t outputLength, float level, PerFrameStats* stats) {
    return processNc<short>("nolvoProcessNcInt16", handle, input, inputLength, output, outputLength, level, stats);
}

int nolvoProcessNcFloat(uint64_t handle, const float* input, size_t inputLength, float* output,
                        size_t outputLength, float level, PerFrameStats* stats) {
    return processNc<float>("nolvoProcessNcFloat", handle, input, inputLength, output, outputLength, level, stats);
}

int nolvoDestroyNc(uint64_t handle) {
    if (handle == 0) {
        detail::logErrorNoThrow("nolvoDestroyNc", ": Null session handle");
        return kNolvoStatusInvalidArgument;
    }
    return detail::callWithStatus("nolvoDestroyNc", [handle] {
        const bool found = findSession<short>(handle) != nullptr || findSession<float>(handle) != nullptr;
        if (!found) {
            detail::logInvalidHandle("nolvoDestroyNc");
            return kNolvoStatusError;
        }
        std::lock_guard<std::mutex> lock(registry.mapMutex);
        registry.handleToNcInt16Map.erase(handle);
        registry.handleToNcFloatMap.erase(handle);
        return kNolvoStatusOk;
    });
}

int nolvoGetNcSessionStats(uint64_t handle, SessionStats* stats) {
    if (handle == 0 || stats == nullptr) {
        detail::logNullArgument("nolvoGetNcSessionStats");
        return kNolvoStatusInvalidArgument;
    }
    return detail::callWithStatus("nolvoGetNcSessionStats", [handle, stats] {
        SessionStats sessionStats{};
        if (const auto nc = findSession<short>(handle)) {
            nc->getSessionStats(&sessionStats);
        } else if (const auto ncFloat = findSession<float>(handle)) {
            ncFloat->getSessionStats(&sessionStats);
        } else {
            detail::logInvalidHandle("nolvoGetNcSessionStats");
            return kNolvoStatusInvalidArgument;
        }
        *stats = sessionStats;
        return kNolvoStatusOk;
    });
}

}  // extern "C"
