/*
 * Builds a runtime session on its own thread so that the caller never waits for model loading.
 * Starting a build copies the parameters into a record shared by handle and thread. The thread
 * stores a session or an error there and then raises the finished flag. The owner polls that flag
 * and joins to move the result out, or drops the handle and lets the last share destroy the
 * result.
 */
#include "session_build.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace plugins_nolvo {
namespace {

constexpr size_t kBuildStackBytes = 2u << 20;

// Process-wide rather than per handle, because a detached thread no longer has a handle to be
// counted through.
std::atomic<int> running_builds{0};

BuildResult build_session(ModelPackage package, nolvo_audio_sdk_sys::SamplingRate rate,
                          nolvo_audio_sdk_sys::FrameDuration frame_duration) {
    // The guard comes first because the session may only exist while the runtime is held.
    auto guard = NolvoGlobalGuard::acquire();
    if (auto* error = std::get_if<FilterError>(&guard)) {
        return *error;
    }
    auto session = nolvo_audio_sdk_sys::NcSession::new_from_blob(rate, frame_duration, rate, package.data,
                                                                 package.size, /*session_stats=*/false,
                                                                 /*int16=*/true);
    if (auto* error = std::get_if<NolvoError>(&session)) {
        // The guard acquired above is released on return.
        return FilterError::sdk(*error);
    }
    return BuiltSession{std::move(std::get<NolvoGlobalGuard>(guard)),
                        std::move(std::get<nolvo_audio_sdk_sys::NcSession>(session))};
}

// On Linux, code 11 gives "failed to spawn thread: Resource temporarily unavailable (os error
// 11)".
std::string spawn_failure_message(int code) {
    return "failed to spawn thread: " + std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

}  // namespace

std::unique_ptr<SessionBuild> SessionBuild::start(ModelPackage package, nolvo_audio_sdk_sys::SamplingRate rate,
                                                  nolvo_audio_sdk_sys::FrameDuration frame_duration) {
    auto shared = std::make_shared<Shared>();
    shared->package = package;
    shared->rate = rate;
    shared->frame_duration = frame_duration;

    pthread_attr_t attr;
    int code = pthread_attr_init(&attr);
    if (code == 0) {
        code = pthread_attr_setstacksize(&attr, kBuildStackBytes);
    }
    // The thread owns one share of the record through this heap copy.
    auto* thread_share = new std::shared_ptr<Shared>(shared);
    pthread_t thread{};
    if (code == 0) {
        // Counted before the thread exists, since a quick build could otherwise decrement first
        // and take the count below zero.
        running_builds.fetch_add(1);
        code = pthread_create(&thread, &attr, &SessionBuild::run, thread_share);
    }
    pthread_attr_destroy(&attr);
    if (code != 0) {
        running_builds.fetch_sub(1);
        delete thread_share;
        throw std::runtime_error(spawn_failure_message(code));
    }
    return std::unique_ptr<SessionBuild>(new SessionBuild(std::move(shared), thread));
}

SessionBuild::SessionBuild(std::shared_ptr<Shared> shared, pthread_t thread)
    : shared_(std::move(shared)), thread_(thread) {}

SessionBuild::~SessionBuild() {
    if (joined_) {
        return;
    }
    if (finished()) {
        pthread_join(thread_, nullptr);
    } else {
        pthread_detach(thread_);
    }
    // If the thread still runs it holds the last share and discards the result.
}

// Thread entry point. No exception may leave it, as that would terminate the process, so a throw
// becomes a stored error.
void* SessionBuild::run(void* arg) {
    std::unique_ptr<std::shared_ptr<Shared>> share(static_cast<std::shared_ptr<Shared>*>(arg));
    Shared& shared = **share;
    try {
        shared.result.emplace(build_session(shared.package, shared.rate, shared.frame_duration));
    } catch (...) {
        // Only allocation can throw here; the filter reports it like any failed build.
        shared.result.emplace(FilterError::sdk(NolvoError::Unknown));
    }
    // The release store pairs with the acquire load in finished(): whoever sees true also sees the
    // complete result.
    shared.finished.store(true, std::memory_order_release);
    // A detached build discards its result here, session before guard.
    share.reset();
    // Comes after the share is dropped, so a detached build is still counted while it destroys its
    // session and guard.
    running_builds.fetch_sub(1);
    return nullptr;
}

int SessionBuild::running_count() { return running_builds.load(); }

bool SessionBuild::finished() const { return shared_->finished.load(std::memory_order_acquire); }

BuildResult SessionBuild::join() {
    pthread_join(thread_, nullptr);
    // Keeps the destructor from joining or detaching the same thread a second time.
    joined_ = true;
    BuildResult result = std::move(*shared_->result);
    shared_->result.reset();
    return result;
}

}  // namespace plugins_nolvo
