// Reference point: WebRTC's noise suppressor (libwebrtc-audio-processing 0.3,
// Debian) over a mono 16-bit WAV file, in 10 ms frames, with every other
// component of the audio processing module left off.
//
//   webrtc_ns IN.wav OUT.wav [LEVEL]     LEVEL 0..3 (low..very high), default 3
//
// Rates: 8000, 16000, 32000 or 48000 Hz (the module's native rates; at 32 and
// 48 kHz it splits the signal into bands itself). The output has the input's
// length; a last partial frame is padded with silence and cut back.
#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "wav_io.h"

namespace {

constexpr int kFrameMs = 10;

webrtc::NoiseSuppression::Level levelFromArg(const char* arg) {
    const std::string text(arg);
    if (text == "0") return webrtc::NoiseSuppression::kLow;
    if (text == "1") return webrtc::NoiseSuppression::kModerate;
    if (text == "2") return webrtc::NoiseSuppression::kHigh;
    if (text == "3") return webrtc::NoiseSuppression::kVeryHigh;
    throw std::runtime_error("level must be 0, 1, 2 or 3");
}

void check(int status, const char* what) {
    if (status != webrtc::AudioProcessing::kNoError)
        throw std::runtime_error(std::string(what) + " failed with status " + std::to_string(status));
}

std::vector<int16_t> suppress(const nolvo_eval::WavData& in, webrtc::NoiseSuppression::Level level) {
    const int rate = in.sampleRateHz;
    if (rate != 8000 && rate != 16000 && rate != 32000 && rate != 48000)
        throw std::runtime_error("rate " + std::to_string(rate) + " Hz is not one of 8000, 16000, 32000, 48000");
    std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create());
    if (!apm) throw std::runtime_error("AudioProcessing::Create failed");
    const webrtc::StreamConfig config(rate, 1);
    const webrtc::ProcessingConfig processing = {{config, config, config, config}};
    check(apm->Initialize(processing), "Initialize");
    check(apm->noise_suppression()->set_level(level), "set_level");
    check(apm->noise_suppression()->Enable(true), "Enable");

    const size_t frame = static_cast<size_t>(rate * kFrameMs / 1000);
    const size_t frames = (in.samples.size() + frame - 1) / frame;
    std::vector<int16_t> out(frames * frame, 0);
    std::vector<float> buffer(frame);
    for (size_t f = 0; f < frames; ++f) {
        for (size_t i = 0; i < frame; ++i) {
            const size_t k = f * frame + i;
            buffer[i] = k < in.samples.size() ? in.samples[k] / 32768.0f : 0.0f;
        }
        float* channel = buffer.data();
        check(apm->ProcessStream(&channel, config, config, &channel), "ProcessStream");
        for (size_t i = 0; i < frame; ++i) {
            const float v = buffer[i] * 32768.0f;
            out[f * frame + i] = static_cast<int16_t>(v >= 32767.0f ? 32767 : v <= -32768.0f ? -32768 : std::lrint(v));
        }
    }
    out.resize(in.samples.size());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s IN.wav OUT.wav [LEVEL 0..3]\n", argv[0]);
        return 2;
    }
    try {
        const auto level = argc == 4 ? levelFromArg(argv[3]) : webrtc::NoiseSuppression::kVeryHigh;
        nolvo_eval::WavData in = nolvo_eval::readWav(argv[1]);
        nolvo_eval::WavData out{in.sampleRateHz, suppress(in, level)};
        nolvo_eval::writeWav(argv[2], out);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "webrtc_ns: %s\n", e.what());
        return 1;
    }
    return 0;
}
