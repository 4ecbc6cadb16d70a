// The filter object: one per mono stream of 16-bit PCM.
//
// It validates the settings, picks the embedded package for the mode, builds
// its runtime session on a background thread so construction never waits,
// cuts each call's equal-length input and output into runtime frames, passes
// audio through while no session is ready and hands out processed samples in
// call order. Once it adopts its first session it holds one reference of the
// runtime guard.
//
// Ownership: the filter owns its session, its build handle and its guard.
// Threading: the filter takes no lock; its owner (the exported object)
// serialises every call with its own mutex. process_int16 is the audio path:
// with whole frames per call it allocates nothing in the steady state (both
// backlogs reserve 4 frames, the scratch frame is sized once) and never waits
// for a build to do its work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "nolvo/filter/embedded_packages.h"
#include "nolvo/filter/filter_error.h"
#include "nolvo/filter/nc_session.h"
#include "nolvo/filter/nolvo_global_guard.h"
#include "nolvo/filter/nolvo_quor_filter_settings.h"

namespace plugins_nolvo {

class SessionBuild;

class NolvoQuorFilter {
public:
    // Validates the settings (rate before duration), starts the session build
    // and returns. Makes no runtime call and takes no lock. Throws
    // std::runtime_error "failed to spawn thread: ..." when the build thread
    // cannot be started.
    static std::variant<std::unique_ptr<NolvoQuorFilter>, FilterError> create(
        const NolvoQuorFilterSettings& settings);

    NolvoQuorFilter(const NolvoQuorFilter&) = delete;
    NolvoQuorFilter& operator=(const NolvoQuorFilter&) = delete;
    // Destroys the session, detaches a running build, releases the guard.
    ~NolvoQuorFilter();

    // Input of n samples, output of m samples; n must equal m. Input and
    // output may be the same memory. May throw like create when a new build
    // must be started and its thread cannot be.
    std::optional<FilterError> process_int16(const int16_t* input, size_t n, int16_t* output, size_t m);

    // Stores min(level, 100); NaN is stored as 100. Applies from the next call.
    void set_noise_suppression_level(float level);

    // Destroys the session and empties both backlogs; the build and the guard
    // are left alone.
    void close_session();

    const NolvoQuorFilterSettings& settings() const { return settings_; }
    size_t frame_samples() const { return frame_samples_; }
    ModelPackage model_package() const { return package_; }
    bool has_session() const { return session_.has_value(); }
    bool has_build() const { return build_ != nullptr; }
    bool holds_guard() const { return guard_.has_value(); }

private:
    NolvoQuorFilter(const NolvoQuorFilterSettings& settings, nolvo_audio_sdk_sys::SamplingRate rate,
                    nolvo_audio_sdk_sys::FrameDuration frame_duration);

    std::optional<FilterError> try_adopt_session();
    void spawn_session_build();
    std::optional<FilterError> process_whole_frames(float level);
    void hand_out(int16_t* output, size_t m);

    NolvoQuorFilterSettings settings_;
    nolvo_audio_sdk_sys::SamplingRate rate_;
    nolvo_audio_sdk_sys::FrameDuration frame_duration_;
    QuorMode mode_;
    ModelPackage package_;
    size_t frame_samples_;
    std::vector<int16_t> input_backlog_;
    std::vector<int16_t> processed_backlog_;
    std::vector<int16_t> scratch_frame_;
    // Teardown order is written out in the destructor.
    std::optional<NolvoGlobalGuard> guard_;
    std::unique_ptr<SessionBuild> build_;
    std::optional<nolvo_audio_sdk_sys::NcSession> session_;
};

}  // namespace plugins_nolvo
