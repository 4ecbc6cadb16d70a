// Thin bindings over the runtime's C interface: global initialisation and
// shutdown, the UTF-8 to wide-string conversion the interface takes for paths,
// and NcSession, the owner of one noise-cancellation session.
//
// Ownership: an NcSession owns its runtime session and destroys it in its
// destructor; it is movable, never copyable.
// Threading: the free functions may be called from any thread, but global
// initialisation and shutdown must be serialised by the caller
// (NolvoGlobalGuard does so). An NcSession has no lock of its own; its owner
// serialises its calls. process_int16 is the per-frame path: it allocates
// nothing and takes no lock of its own (the runtime briefly locks its session
// registry for the lookup).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "nolvo/filter/filter_error.h"

namespace nolvo_audio_sdk_sys {

using plugins_nolvo::NolvoError;

// Mirrors of the runtime's enumerations; the value is the rate in Hz or the
// duration in ms, which is also what the C interface is given.
enum class SamplingRate : uint32_t {
    Hz8000 = 8000,
    Hz16000 = 16000,
    Hz24000 = 24000,
    Hz32000 = 32000,
    Hz44100 = 44100,
    Hz48000 = 48000,
    Hz88200 = 88200,
    Hz96000 = 96000,
};

enum class FrameDuration : uint32_t {
    Ms10 = 10,
    Ms15 = 15,
    Ms20 = 20,
    Ms30 = 30,
    Ms32 = 32,
};

// Log callback handed to the runtime: (message text, level).
using LogCallback = void (*)(const char* message, int level);

// One 32-bit character per Unicode scalar value, then a terminating 0
// (std::wstring keeps it past size()). Malformed UTF-8 sequences become
// U+FFFD, one per maximal ill-formed subsequence.
std::wstring make_wide_model_path(std::string_view utf8);

// Initialises the runtime. An absent path reaches the runtime as an empty wide
// string, never as a null pointer; a path is cut at its first nul character.
std::optional<NolvoError> nolvo_global_init(const std::optional<std::string>& working_path, LogCallback callback,
                                            int32_t log_level);

std::optional<NolvoError> nolvo_global_destroy();

class NcSession {
public:
    // Creates a runtime session from package bytes held in memory. The bytes
    // must stay valid while the call runs; the runtime keeps what it needs.
    static std::variant<NcSession, NolvoError> new_from_blob(SamplingRate input_rate, FrameDuration frame_duration,
                                                              SamplingRate output_rate, const uint8_t* package,
                                                              size_t package_size, bool session_stats, bool int16);

    NcSession(NcSession&& other) noexcept;
    NcSession& operator=(NcSession&& other) noexcept;
    NcSession(const NcSession&) = delete;
    NcSession& operator=(const NcSession&) = delete;
    ~NcSession();

    // Processes one runtime frame. InvalidSampleType without a runtime call
    // when the session was created for float samples.
    std::optional<NolvoError> process_int16(const int16_t* input, size_t input_samples, int16_t* output,
                                            size_t output_samples, float level);

    uint64_t handle() const { return handle_; }
    SamplingRate input_rate() const { return input_rate_; }
    SamplingRate output_rate() const { return output_rate_; }
    FrameDuration frame_duration() const { return frame_duration_; }
    bool session_stats() const { return session_stats_; }
    bool int16() const { return int16_; }

private:
    NcSession(uint64_t handle, SamplingRate input_rate, SamplingRate output_rate, FrameDuration frame_duration,
              bool session_stats, bool int16);

    uint64_t handle_;  // 0 only in a moved-from session
    SamplingRate input_rate_;
    SamplingRate output_rate_;
    FrameDuration frame_duration_;
    bool session_stats_;
    bool int16_;
};

}  // namespace nolvo_audio_sdk_sys
