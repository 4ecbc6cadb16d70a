/*
 * Builds the filter's error values, words them and compares them. Each factory sets the kind and
 * just the fields that kind uses, and to_string switches on the kind to read those same fields
 * back. Runtime status numbers are first mapped to a NolvoError, which the sdk factory then wraps.
 */
#include "nolvo/filter/filter_error.h"

namespace plugins_nolvo {

const char* nolvo_error_text(NolvoError error) {
    switch (error) {
        case NolvoError::Unknown: return "Unknown error occurred";
        case NolvoError::Internal: return "Internal error occurred";
        case NolvoError::InvalidInput: return "Invalid input provided";
        case NolvoError::InvalidPath: return "Invalid path provided";
        case NolvoError::SessionCreationFailed: return "Failed to create NC session";
        case NolvoError::InvalidSampleType: return "Invalid sample type";
    }
    // Reached only by a value outside the listed enumerators, such as one cast from an integer.
    return "Unknown error occurred";
}

// Success has no case of its own: 0 would come out as Unknown, just as 7 does, so callers must
// filter out success first.
NolvoError nolvo_error_from_status(int status) {
    switch (status) {
        case 2: return NolvoError::Internal;
        case 3: return NolvoError::InvalidInput;
        default: return NolvoError::Unknown;
    }
}

FilterError FilterError::sdk(NolvoError error) {
    FilterError e(Kind::Sdk);
    e.sdk_error_ = error;
    return e;
}

FilterError FilterError::unsupported_sample_rate(uint32_t sample_rate_hz) {
    FilterError e(Kind::UnsupportedSampleRate);
    e.sample_rate_hz_ = sample_rate_hz;
    return e;
}

FilterError FilterError::unsupported_frame_duration(uint8_t frame_duration_ms) {
    FilterError e(Kind::UnsupportedFrameDuration);
    e.frame_duration_ms_ = frame_duration_ms;
    return e;
}

FilterError FilterError::frame_size_mismatch(uint64_t input_samples, uint64_t output_samples) {
    FilterError e(Kind::FrameSizeMismatch);
    e.input_samples_ = input_samples;
    e.output_samples_ = output_samples;
    return e;
}

std::string FilterError::to_string() const {
    switch (kind_) {
        case Kind::Sdk:
            return std::string("Nolvo SDK error: ") + nolvo_error_text(sdk_error_);
        case Kind::UnsupportedSampleRate:
            return "Unsupported sample rate: " + std::to_string(sample_rate_hz_) + " Hz";
        case Kind::UnsupportedFrameDuration:
            // The uint8_t promotes to int here, so 15 prints as digits and not as a character.
            return "Unsupported frame duration: " + std::to_string(frame_duration_ms_) + " ms";
        case Kind::FrameSizeMismatch:
            // The input count is the expected one: frame_size_mismatch(160, 80) reads "expected
            // 160 samples, got 80".
            return "Frame size mismatch: expected " + std::to_string(input_samples_) + " samples, got " +
                   std::to_string(output_samples_);
    }
    return {};
}

// Compares the fields a kind leaves unused as well, so the constructor must give those fixed
// values for equal errors to match.
bool FilterError::operator==(const FilterError& other) const {
    return kind_ == other.kind_ && sdk_error_ == other.sdk_error_ && sample_rate_hz_ == other.sample_rate_hz_ &&
           frame_duration_ms_ == other.frame_duration_ms_ && input_samples_ == other.input_samples_ &&
           output_samples_ == other.output_samples_;
}

}  // namespace plugins_nolvo
