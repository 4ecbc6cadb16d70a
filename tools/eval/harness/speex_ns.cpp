// Reference point: speexdsp's preprocessor as a noise suppressor over a mono
// 16-bit WAV file, in 10 ms frames: denoising on, automatic gain control,
// voice activity detection (off by default) and dereverberation off.
//
//   speex_ns IN.wav OUT.wav [MAX_ATTENUATION_DB]    default 40 (dB of noise attenuation)
//
// The preprocessor takes any rate. The output has the input's length; a last
// partial frame is padded with silence and cut back.
#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "wav_io.h"

namespace {

constexpr int kFrameMs = 10;
constexpr int kDefaultAttenuationDb = 40;

struct StateDeleter {
    void operator()(SpeexPreprocessState* state) const { speex_preprocess_state_destroy(state); }
};

void setInt(SpeexPreprocessState* state, int request, spx_int32_t value) {
    if (speex_preprocess_ctl(state, request, &value) != 0)
        throw std::runtime_error("speex_preprocess_ctl(" + std::to_string(request) + ") refused");
}

std::vector<int16_t> suppress(const nolvo_eval::WavData& in, int attenuationDb) {
    const int frame = in.sampleRateHz * kFrameMs / 1000;
    if (frame <= 0) throw std::runtime_error("rate too low");
    std::unique_ptr<SpeexPreprocessState, StateDeleter> state(speex_preprocess_state_init(frame, in.sampleRateHz));
    if (!state) throw std::runtime_error("speex_preprocess_state_init failed");
    setInt(state.get(), SPEEX_PREPROCESS_SET_DENOISE, 1);
    // The library stores the attenuation as a negative number of dB.
    setInt(state.get(), SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, -attenuationDb);
    setInt(state.get(), SPEEX_PREPROCESS_SET_AGC, 0);
    setInt(state.get(), SPEEX_PREPROCESS_SET_DEREVERB, 0);

    const size_t n = static_cast<size_t>(frame);
    const size_t frames = (in.samples.size() + n - 1) / n;
    std::vector<int16_t> out(frames * n, 0);
    std::copy(in.samples.begin(), in.samples.end(), out.begin());
    for (size_t f = 0; f < frames; ++f) speex_preprocess_run(state.get(), out.data() + f * n);
    out.resize(in.samples.size());
    return out;
}

int attenuationFromArg(const char* arg) {
    char* end = nullptr;
    const long value = std::strtol(arg, &end, 10);
    if (end == arg || *end != '\0' || value < 0 || value > 120)
        throw std::runtime_error("attenuation must be a whole number of dB from 0 to 120");
    return static_cast<int>(value);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s IN.wav OUT.wav [MAX_ATTENUATION_DB]\n", argv[0]);
        return 2;
    }
    try {
        const int attenuationDb = argc == 4 ? attenuationFromArg(argv[3]) : kDefaultAttenuationDb;
        nolvo_eval::WavData in = nolvo_eval::readWav(argv[1]);
        nolvo_eval::WavData out{in.sampleRateHz, suppress(in, attenuationDb)};
        nolvo_eval::writeWav(argv[2], out);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "speex_ns: %s\n", e.what());
        return 1;
    }
    return 0;
}
