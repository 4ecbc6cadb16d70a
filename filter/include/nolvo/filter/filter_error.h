// Errors of the filter layer.
//
// NolvoError is the runtime's C status mapped to one byte; FilterError is the
// error of every fallible filter operation, with the fixed English text a host
// sees. Both are plain values: copy them freely on any thread. Building the
// display text allocates, so it is only done on error paths.
#pragma once

#include <cstdint>
#include <string>

namespace plugins_nolvo {

enum class NolvoError : uint8_t {
    Unknown = 0,
    Internal = 1,
    InvalidInput = 2,
    InvalidPath = 3,
    SessionCreationFailed = 4,
    InvalidSampleType = 5,
};

// "Unknown error occurred", "Internal error occurred", ...
const char* nolvo_error_text(NolvoError error);

// Maps a status of the runtime's C interface: 1, 2 and 3 become Unknown,
// Internal and InvalidInput. Callers handle 0 (success) themselves; any other
// value is not produced by the runtime and is reported as Unknown.
NolvoError nolvo_error_from_status(int status);

class FilterError {
public:
    // Declaration order fixes the variant numbers a host sees (from 1).
    enum class Kind : int32_t {
        Sdk = 1,
        UnsupportedSampleRate = 2,
        UnsupportedFrameDuration = 3,
        FrameSizeMismatch = 4,
    };

    static FilterError sdk(NolvoError error);
    static FilterError unsupported_sample_rate(uint32_t sample_rate_hz);
    static FilterError unsupported_frame_duration(uint8_t frame_duration_ms);
    static FilterError frame_size_mismatch(uint64_t input_samples, uint64_t output_samples);

    Kind kind() const { return kind_; }
    NolvoError sdk_error() const { return sdk_error_; }
    uint32_t sample_rate_hz() const { return sample_rate_hz_; }
    uint8_t frame_duration_ms() const { return frame_duration_ms_; }
    uint64_t input_samples() const { return input_samples_; }
    uint64_t output_samples() const { return output_samples_; }

    // The display text, e.g. "Unsupported sample rate: 22050 Hz".
    std::string to_string() const;

    bool operator==(const FilterError& other) const;
    bool operator!=(const FilterError& other) const { return !(*this == other); }

private:
    explicit FilterError(Kind kind) : kind_(kind) {}

    Kind kind_;
    NolvoError sdk_error_ = NolvoError::Unknown;
    uint32_t sample_rate_hz_ = 0;
    uint8_t frame_duration_ms_ = 0;
    uint64_t input_samples_ = 0;
    uint64_t output_samples_ = 0;
};

}  // namespace plugins_nolvo
