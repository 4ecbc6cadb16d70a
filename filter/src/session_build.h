// One background build of a filter's runtime session.
//
// The build thread acquires a runtime guard and creates the session; it never
// touches the filter. Its result travels only through a record shared with
// the SessionBuild handle and is read after the thread has finished its work.
// Dropping an unfinished build detaches the thread, which then discards its
// own result; a discarded result destroys its session before it releases its
// guard, so no session outlives the runtime reference that covers it.
//
// Threading: a SessionBuild is owned and used by one filter under that
// filter's serialisation. finished() never blocks; join() is only called once
// finished() is true and waits at most for the thread's exit.
#pragma once

#include <pthread.h>

#include <atomic>
#include <memory>
#include <optional>
#include <variant>

#include "nolvo/filter/embedded_packages.h"
#include "nolvo/filter/filter_error.h"
#include "nolvo/filter/nc_session.h"
#include "nolvo/filter/nolvo_global_guard.h"

namespace plugins_nolvo {

// The product of a good build. Members are destroyed in reverse order: the
// session goes before the guard that covers it.
struct BuiltSession {
    NolvoGlobalGuard guard;
    nolvo_audio_sdk_sys::NcSession session;
};

using BuildResult = std::variant<BuiltSession, FilterError>;

class SessionBuild {
public:
    // Starts the thread (no name, 2 MiB stack). Throws std::runtime_error
    // "failed to spawn thread: ..." when the thread cannot be started.
    static std::unique_ptr<SessionBuild> start(ModelPackage package, nolvo_audio_sdk_sys::SamplingRate rate,
                                               nolvo_audio_sdk_sys::FrameDuration frame_duration);

    SessionBuild(const SessionBuild&) = delete;
    SessionBuild& operator=(const SessionBuild&) = delete;
    // Joins a finished thread, detaches a running one.
    ~SessionBuild();

    bool finished() const;
    // Build threads of the process that have not yet ended their work,
    // detached ones included (diagnostics and tests).
    static int running_count();
    // Collects the result; only after finished() returned true.
    BuildResult join();

private:
    struct Shared {
        ModelPackage package;
        nolvo_audio_sdk_sys::SamplingRate rate;
        nolvo_audio_sdk_sys::FrameDuration frame_duration;
        std::optional<BuildResult> result;
        std::atomic<bool> finished{false};
    };

    SessionBuild(std::shared_ptr<Shared> shared, pthread_t thread);
    static void* run(void* arg);

    std::shared_ptr<Shared> shared_;
    pthread_t thread_;
    bool joined_ = false;
};

}  // namespace plugins_nolvo
