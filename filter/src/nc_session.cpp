/*
 * Wraps the runtime's C calls, turning status numbers into optional errors, with nullopt for
 * success, and giving each session handle one owner. A session remembers whether it was created
 * for int16 or float samples, so a call of the wrong type is turned away before it reaches the
 * runtime. Handle 0 means no session: failed creation yields it, a move leaves it behind and
 * destruction skips it.
 */
#include "nolvo/filter/nc_session.h"

#include <utility>

#include "runtime_c_api.h"

namespace nolvo_audio_sdk_sys {
namespace {

std::optional<NolvoError> map_status(int status) {
    if (status == 0) {
        return std::nullopt;
    }
    return plugins_nolvo::nolvo_error_from_status(status);
}

}  // namespace

std::optional<NolvoError> nolvo_global_init(const std::optional<std::string>& working_path, LogCallback callback,
                                            int32_t log_level) {
    std::wstring wide;
    if (working_path) {
        wide = make_wide_model_path(*working_path);
        // Cuts the text at its first nul, where a reader of c_str() would stop anyway. Without a
        // working path the runtime gets an empty string, not a null pointer.
        const size_t nul = wide.find(L'\0');
        if (nul != std::wstring::npos) {
            wide.resize(nul);
        }
    }
    return map_status(nolvoGlobalInit(wide.c_str(), callback, log_level));
}

std::optional<NolvoError> nolvo_global_destroy() { return map_status(nolvoGlobalDestroy()); }

std::variant<NcSession, NolvoError> NcSession::new_from_blob(SamplingRate input_rate, FrameDuration frame_duration,
                                                              SamplingRate output_rate, const uint8_t* package,
                                                              size_t package_size, bool session_stats, bool int16) {
    // The package travels as bytes; the path is present but empty.
    const std::wstring empty_path;
    // The parameters point at this struct, and it points at the empty path and the caller's
    // package, so all of them must stay alive until the create call returns.
    NcModelInfo model{};
    model.path = empty_path.c_str();
    model.blob = package;
    model.blobSize = package_size;

    NcCreateParams params{};
    params.inputSampleRate = static_cast<int32_t>(input_rate);
    params.frameDuration = static_cast<int32_t>(frame_duration);
    params.outputSampleRate = static_cast<int32_t>(output_rate);
    params.modelInfo = &model;
    params.enableSessionStats = session_stats ? 1 : 0;
    params.ringtoneModelInfo = nullptr;

    const uint64_t handle = int16 ? nolvoCreateNcInt16(&params) : nolvoCreateNcFloat(&params);
    // Creation answers with a handle alone and no status, so every failure becomes the same error.
    if (handle == 0) {
        return NolvoError::SessionCreationFailed;
    }
    // The constructor takes both rates before the frame duration, unlike this function; swapped
    // rates would still compile, as they share a type.
    return NcSession(handle, input_rate, output_rate, frame_duration, session_stats, int16);
}

NcSession::NcSession(uint64_t handle, SamplingRate input_rate, SamplingRate output_rate, FrameDuration frame_duration,
                     bool session_stats, bool int16)
    : handle_(handle),
      input_rate_(input_rate),
      output_rate_(output_rate),
      frame_duration_(frame_duration),
      session_stats_(session_stats),
      int16_(int16) {}

// Zeroing the source handle keeps its destructor from destroying the session that now belongs
// here.
NcSession::NcSession(NcSession&& other) noexcept
    : handle_(std::exchange(other.handle_, 0)),
      input_rate_(other.input_rate_),
      output_rate_(other.output_rate_),
      frame_duration_(other.frame_duration_),
      session_stats_(other.session_stats_),
      int16_(other.int16_) {}

NcSession& NcSession::operator=(NcSession&& other) noexcept {
    // Without this test a self-move would destroy the session and then keep its dead handle. For
    // two distinct objects, the session held so far is destroyed first, or its handle would be
    // lost.
    if (this != &other) {
        if (handle_ != 0) {
            nolvoDestroyNc(handle_);
        }
        handle_ = std::exchange(other.handle_, 0);
        input_rate_ = other.input_rate_;
        output_rate_ = other.output_rate_;
        frame_duration_ = other.frame_duration_;
        session_stats_ = other.session_stats_;
        int16_ = other.int16_;
    }
    return *this;
}

NcSession::~NcSession() {
    // A handle the runtime no longer knows is reported with a status that has
    // no one left to act on it.
    if (handle_ != 0) {
        nolvoDestroyNc(handle_);
    }
}

std::optional<NolvoError> NcSession::process_int16(const int16_t* input, size_t input_samples, int16_t* output,
                                                   size_t output_samples, float level) {
    // The sample type is fixed at creation, so a float session gets an error here and the output
    // is left untouched.
    if (!int16_) {
        return NolvoError::InvalidSampleType;
    }
    // The call takes an address for per-frame statistics; they land in this local and are dropped
    // on return.
    Nolvo::AudioSdk::PerFrameStats stats{};
    return map_status(nolvoProcessNcInt16(handle_, input, input_samples, output, output_samples, level, &stats));
}

}  // namespace nolvo_audio_sdk_sys
