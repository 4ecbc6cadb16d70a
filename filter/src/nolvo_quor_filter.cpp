/*
 * Turns 16-bit audio blocks of varying length into the fixed frames a noise suppression session
 * takes, and returns the same number of samples per call. Creating a filter starts a background
 * build. Each processing call first tries to adopt its result, and copies input straight to output
 * until a session exists. After that, samples move from the input backlog through the scratch
 * frame to the processed backlog, from which the caller's block is served. The runtime guard is
 * held beside the session and must outlive it.
 */
#include "nolvo/filter/nolvo_quor_filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "session_build.h"

namespace plugins_nolvo {
namespace {

using nolvo_audio_sdk_sys::FrameDuration;
using nolvo_audio_sdk_sys::SamplingRate;

// At 48000 Hz and 10 ms a frame is 480 samples, so each backlog starts with room for 1920. Longer
// backlogs still work but reallocate.
constexpr size_t kReservedFrames = 4;
constexpr float kMaxLevel = 100.0f;

// The filter accepts six of the runtime's eight rates.
std::optional<SamplingRate> filter_rate(uint32_t hz) {
    switch (hz) {
        case 8000: return SamplingRate::Hz8000;
        case 16000: return SamplingRate::Hz16000;
        case 24000: return SamplingRate::Hz24000;
        case 32000: return SamplingRate::Hz32000;
        case 44100: return SamplingRate::Hz44100;
        case 48000: return SamplingRate::Hz48000;
        default: return std::nullopt;
    }
}

std::optional<FrameDuration> filter_frame_duration(uint8_t ms) {
    switch (ms) {
        case 10: return FrameDuration::Ms10;
        case 15: return FrameDuration::Ms15;
        case 20: return FrameDuration::Ms20;
        case 30: return FrameDuration::Ms30;
        case 32: return FrameDuration::Ms32;
        default: return std::nullopt;
    }
}

// Truncating, in 32-bit unsigned arithmetic: 44100 Hz gives 661 samples for
// 15 ms and 1411 for 32 ms.
size_t samples_per_frame(uint32_t sample_rate_hz, uint8_t frame_duration_ms) {
    return static_cast<size_t>(sample_rate_hz * static_cast<uint32_t>(frame_duration_ms) / 1000u);
}

// NaN passes unchanged: the runtime decides what a NaN level means.
float clamp_level(float level) {
    // Both comparisons are false for NaN, which is how it reaches the last return.
    if (level < 0.0f) return 0.0f;
    if (level > kMaxLevel) return kMaxLevel;
    return level;
}

}  // namespace

// Rate and duration are checked before anything is allocated, so a rejected setting starts no
// thread. A thread that cannot be started surfaces as an exception from here, not as a
// FilterError.
std::variant<std::unique_ptr<NolvoQuorFilter>, FilterError> NolvoQuorFilter::create(
    const NolvoQuorFilterSettings& settings) {
    const auto rate = filter_rate(settings.sample_rate);
    if (!rate) {
        return FilterError::unsupported_sample_rate(settings.sample_rate);
    }
    const auto frame_duration = filter_frame_duration(settings.frame_duration_ms);
    if (!frame_duration) {
        return FilterError::unsupported_frame_duration(settings.frame_duration_ms);
    }
    std::unique_ptr<NolvoQuorFilter> filter(new NolvoQuorFilter(settings, *rate, *frame_duration));
    filter->spawn_session_build();
    return filter;
}

NolvoQuorFilter::NolvoQuorFilter(const NolvoQuorFilterSettings& settings, SamplingRate rate,
                                 FrameDuration frame_duration)
    : settings_(settings),
      rate_(rate),
      frame_duration_(frame_duration),
      mode_(settings.mode),
      package_(model_package_for(settings.mode)),
      frame_samples_(samples_per_frame(settings.sample_rate, settings.frame_duration_ms)),
      scratch_frame_(frame_samples_, 0) {
    input_backlog_.reserve(kReservedFrames * frame_samples_);
    processed_backlog_.reserve(kReservedFrames * frame_samples_);
}

NolvoQuorFilter::~NolvoQuorFilter() {
    // The session goes first, while the guard still holds the runtime. Resetting the build joins a
    // finished thread or detaches a running one, so destruction does not wait for a model to load.
    session_.reset();
    build_.reset();
    guard_.reset();
}

void NolvoQuorFilter::spawn_session_build() { build_ = SessionBuild::start(package_, rate_, frame_duration_); }

std::optional<FilterError> NolvoQuorFilter::try_adopt_session() {
    if (session_) {
        return std::nullopt;
    }
    // Taking the build out of the member means a failed build is reported once. The next call then
    // finds no build and starts another.
    std::unique_ptr<SessionBuild> build = std::move(build_);
    if (!build) {
        spawn_session_build();
        return std::nullopt;
    }
    if (!build->finished()) {
        build_ = std::move(build);
        return std::nullopt;
    }
    BuildResult result = build->join();
    build.reset();
    if (auto* error = std::get_if<FilterError>(&result)) {
        return *error;
    }
    auto& built = std::get<BuiltSession>(result);
    // Releasing the older reference first cannot shut the runtime down: the
    // new guard already counts.
    guard_.reset();
    guard_.emplace(std::move(built.guard));
    session_.emplace(std::move(built.session));
    return std::nullopt;
}

std::optional<FilterError> NolvoQuorFilter::process_int16(const int16_t* input, size_t n, int16_t* output,
                                                          size_t m) {
    // Step 1: lengths must agree; nothing else happens otherwise.
    if (n != m) {
        return FilterError::frame_size_mismatch(n, m);
    }
    // Step 2: adopt a finished build, or start one.
    if (auto error = try_adopt_session()) {
        return error;
    }
    // Step 3: no session yet, the stream passes through.
    if (!session_) {
        // The buffers may overlap, hence memmove. The zero check keeps possibly null pointers of
        // an empty block away from it.
        if (n != 0 && input != output) {
            std::memmove(output, input, n * sizeof(int16_t));
        }
        return std::nullopt;
    }
    // Steps 4 to 7: queue the input and run every whole frame.
    const float level = clamp_level(settings_.noise_suppression_level);
    input_backlog_.insert(input_backlog_.end(), input, input + n);
    if (auto error = process_whole_frames(level)) {
        return error;
    }
    // Step 8: hand out what is ready, or silence.
    hand_out(output, m);
    return std::nullopt;
}

// Runs the session over each complete frame in the input backlog and leaves a shorter remainder
// queued. Frames finished before a failure stay in the processed backlog.
std::optional<FilterError> NolvoQuorFilter::process_whole_frames(float level) {
    size_t consumed = 0;
    std::optional<FilterError> failure;
    // consumed never passes the backlog size, so the subtraction cannot wrap. A frame size of zero
    // would loop forever without the second test.
    while (input_backlog_.size() - consumed >= frame_samples_ && frame_samples_ > 0) {
        auto error = session_->process_int16(input_backlog_.data() + consumed, frame_samples_, scratch_frame_.data(),
                                             frame_samples_, level);
        if (error) {
            // The failing frame and those after it stay queued for the next call.
            failure = FilterError::sdk(*error);
            break;
        }
        processed_backlog_.insert(processed_backlog_.end(), scratch_frame_.begin(), scratch_frame_.end());
        consumed += frame_samples_;
    }
    // One erase after the loop shifts the remainder once instead of once per frame.
    input_backlog_.erase(input_backlog_.begin(), input_backlog_.begin() + static_cast<ptrdiff_t>(consumed));
    return failure;
}

void NolvoQuorFilter::hand_out(int16_t* output, size_t m) {
    if (m == 0) {
        return;
    }
    // With 480-sample frames and 320-sample calls, the first call has nothing ready and yields
    // silence. The second completes a frame, hands out 320 and keeps 160. A partial block is never
    // mixed with silence.
    if (processed_backlog_.size() < m) {
        std::fill(output, output + m, int16_t{0});
        return;
    }
    std::copy(processed_backlog_.begin(), processed_backlog_.begin() + static_cast<ptrdiff_t>(m), output);
    processed_backlog_.erase(processed_backlog_.begin(), processed_backlog_.begin() + static_cast<ptrdiff_t>(m));
}

void NolvoQuorFilter::set_noise_suppression_level(float level) {
    // NaN needs its own test because std::min would return it. Negative levels are stored as given
    // and raised to 0 when a block is processed.
    settings_.noise_suppression_level = std::isnan(level) ? kMaxLevel : std::min(level, kMaxLevel);
}

// Keeps the guard and any pending build. With neither session nor build left, the next processing
// call starts a new build, and audio queued for the old session is dropped.
void NolvoQuorFilter::close_session() {
    session_.reset();
    input_backlog_.clear();
    processed_backlog_.clear();
}

}  // namespace plugins_nolvo
