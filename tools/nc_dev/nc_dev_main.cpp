// nc_dev: runs a noise-cancellation model package over a WAV file with the
// library's own processor, writes the cleaned WAV and, on request, every
// hop's network input and band mask, so that a training front end can be
// compared with this one. A developer tool: not part of the library.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <type_traits>
#include <vector>

#include "nolvo/dsp/resampler.h"
#include "nolvo/fp_common/nolvo_fp_common.h"
#include "nolvo/framework/inherited_lambda.h"
#include "nolvo/nc/main_cleaner.h"
#include "nolvo/nc/nc_processor.h"
#include "npy_writer.h"
#include "wav_file.h"

namespace {

using namespace NOLVO::Audio::NoiseCancellation;

// Printed verbatim by --help. The defaults it promises are set in Options and in main, so a change
// there has to be repeated here.
const char* const kHelp = R"(nc_dev: run a noise-cancellation package over a WAV file.

usage: nc_dev --package PKG.zop --input IN.wav --output OUT.wav [options]

  --package PATH      model package (.zop) to run
  --input PATH        mono WAV, 16-bit PCM or 32-bit float
  --output PATH       cleaned mono 16-bit WAV at the output rate
  --rate HZ           stream rate (default: the input file's rate; a file at
                      another rate is first converted with the library's
                      resampler, which adds that resampler's delay)
  --frame-ms MS       frame duration: 10, 15, 20, 30 or 32 (default 10)
  --output-rate HZ    rate of the cleaned audio (default: the stream rate)
  --level L           noise suppression level 0..100 (default 100)
  --bypass            resynthesise without any mask (front end and delay only)
  --float             use the float processor (default: 16-bit, as the filter)
  --stats PATH        per-frame statistics as CSV (frame, voiceEnergy,
                      noiseEnergy, voiceState) and session counters at the end
  --dump-dir DIR      write every hop's network input and band mask:
                      DIR/net_input.<ext> (hops x F*frameCount normalised
                      features), DIR/net_output.<ext> (hops x F band gains),
                      DIR/hops.csv (hop, kind: evaluated, frozen, skipped or
                      gated). Frozen and gated hops have no input row; gated
                      hops have no output row (see hops.csv)
  --dump-format FMT   npy (default) or raw (float32 little-endian, row after row)
  --help              this text

The last partial frame of the input is dropped. The output lags the input by
the cleaner's delay plus the resamplers' own delays.
)";

// Settings from the command line. A rate or outputRate of 0 means "not given" and is resolved in
// main once the input file's rate is known; an empty stats or dumpDir turns that output off.
struct Options {
    std::string package, input, output, stats, dumpDir, dumpFormat = "npy";
    uint32_t rate = 0, outputRate = 0, frameMs = 10;
    float level = 100.0f;
    bool bypass = false, useFloat = false;
};

// Accepts a whole decimal number up to 1000000 and throws on anything else, naming the option in
// the message.
uint32_t parseUnsigned(const std::string& text, const std::string& name) {
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text.c_str(), &end, 10);
    // The end pointer catches text without digits and trailing characters such as "10x". strtoul
    // accepts a minus sign and wraps the value, so "-5" turns into a huge number that the upper
    // limit refuses.
    if (errno != 0 || end == text.c_str() || *end != '\0' || value > 1000000) {
        throw std::runtime_error("bad value for " + name + ": " + text);
    }
    return static_cast<uint32_t>(value);
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Advances the loop's own index, so the value is consumed and not parsed as an option in
        // the next round.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                throw std::runtime_error(arg + " needs a value");
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            // Leaves at once, before the check for required options, so --help works on its own.
            std::cout << kHelp;
            std::exit(0);
        } else if (arg == "--package") {
            o.package = next();
        } else if (arg == "--input") {
            o.input = next();
        } else if (arg == "--output") {
            o.output = next();
        } else if (arg == "--rate") {
            o.rate = parseUnsigned(next(), arg);
        } else if (arg == "--frame-ms") {
            o.frameMs = parseUnsigned(next(), arg);
        } else if (arg == "--output-rate") {
            o.outputRate = parseUnsigned(next(), arg);
        } else if (arg == "--level") {
            o.level = std::stof(next());
        } else if (arg == "--bypass") {
            o.bypass = true;
        } else if (arg == "--float") {
            o.useFloat = true;
        } else if (arg == "--stats") {
            o.stats = next();
        } else if (arg == "--dump-dir") {
            o.dumpDir = next();
        } else if (arg == "--dump-format") {
            o.dumpFormat = next();
        } else {
            throw std::runtime_error("unknown argument " + arg + " (see --help)");
        }
    }
    // Checked after the loop because the options may come in any order.
    if (o.package.empty() || o.input.empty() || o.output.empty()) {
        throw std::runtime_error("--package, --input and --output are required (see --help)");
    }
    if (o.dumpFormat != "npy" && o.dumpFormat != "raw") {
        throw std::runtime_error("--dump-format is npy or raw");
    }
    return o;
}

// Records every hop the cleaner runs.
class Recorder : public HopTap {
public:
    // Stores one entry in kinds per call, but a row in inputs or outputs only when the vector
    // holds data. By the rules in the help text, the hops evaluated, frozen, evaluated, gated give
    // 4 kinds, 2 input rows and 3 output rows.
    void onHop(uint64_t hopIndex, HopKind kind, const std::vector<float>& networkInput,
               const std::vector<float>& bandMask) override {
        kinds.emplace_back(hopIndex, kind);
        if (!networkInput.empty()) {
            inputs.push_back(networkInput);
        }
        if (!bandMask.empty()) {
            outputs.push_back(bandMask);
        }
    }
    // Row numbers in inputs and outputs are not hop numbers; this list is needed to match a row to
    // its hop.
    std::vector<std::pair<uint64_t, HopKind>> kinds;
    std::vector<std::vector<float>> inputs, outputs;
};

const char* kindName(HopTap::HopKind kind) {
    switch (kind) {
        case HopTap::HopKind::Evaluated: return "evaluated";
        case HopTap::HopKind::Frozen: return "frozen";
        case HopTap::HopKind::Skipped: return "skipped";
        case HopTap::HopKind::Gated: return "gated";
    }
    // Reached only by a value outside the four kinds. With no default label in the switch,
    // compilers can warn when a kind is added and not handled.
    return "?";
}

std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot open " + path);
    }
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Converts the whole file to the stream rate, frame by frame.
std::vector<float> convertRate(const std::vector<float>& samples, uint32_t fromHz, uint32_t toHz, uint32_t frameMs) {
    // Equal rates skip the resampler, so no resampling delay is added in that case.
    if (fromHz == toHz) {
        return samples;
    }
    // Both sizes stand for the same duration, so each input frame yields one output frame: 10 ms
    // from 48000 to 16000 Hz is 480 samples in and 160 out.
    const size_t inFrame = NOLVO::FpCommon::getSampleCount(frameMs, fromHz);
    const size_t outFrame = NOLVO::FpCommon::getSampleCount(frameMs, toHz);
    // One resampler serves the whole file, so what it carries from one frame to the next is kept;
    // a new one per frame would start over at every boundary.
    NOLVO::DSP::Resampler resampler(inFrame, outFrame, NOLVO::DSP::Resampler::MONO,
                                    NOLVO::DSP::ResamplerInterface::MEDIUM);
    std::vector<float> result;
    // Whole frames only. A shorter rest at the end is dropped before the cleaner sees the stream.
    for (size_t pos = 0; pos + inFrame <= samples.size(); pos += inFrame) {
        const std::vector<float> frame(samples.begin() + static_cast<std::ptrdiff_t>(pos),
                                       samples.begin() + static_cast<std::ptrdiff_t>(pos + inFrame));
        const std::vector<float> converted = resampler.resample(frame);
        result.insert(result.end(), converted.begin(), converted.end());
    }
    return result;
}

// What the result handler in run collects. frameStats grows by one entry per handled result, while
// sessionStats is overwritten and so ends up with the last one delivered.
struct RunResult {
    std::vector<int16_t> cleaned;
    std::vector<Nolvo::AudioSdk::PerFrameStats> frameStats;
    Nolvo::AudioSdk::SessionStats sessionStats{};
};

// T is short or float and selects the processor. The stream arrives on the 16-bit scale in both
// cases and is converted to T frame by frame; the cleaned audio is brought back to 16-bit
// whichever T is used.
template <typename T>
RunResult run(const Options& o, const std::vector<uint8_t>& package, const std::vector<float>& stream,
              HopTap* tap) {
    NOLVO::Audio::StreamDescriptor descriptor{static_cast<NOLVO::Audio::FrameDuration>(o.frameMs),
                                              static_cast<NOLVO::Audio::SamplingRate>(o.rate)};
    Configuration configuration;
    configuration.outputSampleRate = static_cast<int32_t>(o.outputRate);
    // Only a pointer into the caller's vector is set here. package must stay alive and unchanged
    // while the processor may use it; main holds it throughout the run.
    configuration.modelBlob = package.data();
    configuration.modelBlobSize = package.size();

    // Filled by position, with bypass as 0 or 1 and the level last. Nothing alters it later, so
    // the supplier returns the same settings whenever it is asked.
    PerFrameConfiguration perFrame{static_cast<uint8_t>(o.bypass), 0, 0, 1, o.level};
    RunResult result;
    auto supplier = NOLVO::makeSupplierHolder<PerFrameConfigurationSupplier>([&perFrame] { return perFrame; });
    // The supplier and this handler capture perFrame and result by reference. Both are declared
    // before the processor, so they outlive it; moving them below it would break that.
    auto handler = std::make_shared<NOLVO::InheritedLambdaForHandler<
        ResultHandlerWithStats<T>, ResultWithStats<T>&, std::function<void(ResultWithStats<T>&)>>>(
        [&result](ResultWithStats<T>& r) {
            for (const T sample : r.frame) {
                // For short the samples are already 16-bit and are stored as they are; the float
                // branch first scales from the unit range, so 0.5 becomes 16384.
                if constexpr (std::is_same_v<T, short>) {
                    result.cleaned.push_back(sample);
                } else {
                    result.cleaned.push_back(static_cast<int16_t>(sample * 32768.0f));
                }
            }
            result.frameStats.push_back(r.perFrameStats);
            result.sessionStats = r.sessionStats;
        });
    Processor<T, ResultHandlerWithStats<T>> processor(descriptor, configuration, supplier, handler);
    // Set before the first frame is processed, so recording covers the stream from its start. tap
    // is null when no dump directory was requested.
    processor.mainCleaner().setHopTap(tap);

    // The frame length comes from the processor itself, so the loop feeds exactly the size it was
    // set up for.
    const size_t frameSamples = processor.params().inputFrameSamples;
    std::vector<T> frame(frameSamples);
    // With 1000 samples and frames of 160, six frames are processed and the last 40 samples are
    // left out.
    for (size_t pos = 0; pos + frameSamples <= stream.size(); pos += frameSamples) {
        for (size_t i = 0; i < frameSamples; ++i) {
            const float sample = stream[pos + i];
            if constexpr (std::is_same_v<T, short>) {
                // Limits before converting, because turning an out-of-range float into a short is
                // undefined: 40000 becomes 32767. The cast cuts off the fraction, so 100.7 becomes
                // 100.
                frame[i] = static_cast<short>(sample < -32768.0f ? -32768.0f : (sample > 32767.0f ? 32767.0f : sample));
            } else {
                // Maps the 16-bit scale to the unit range: 16384 becomes 0.5. Nothing is limited
                // here.
                frame[i] = sample / 32768.0f;
            }
        }
        processor.process(frame);
    }
    return result;
}

void writeStats(const std::string& path, const RunResult& r) {
    std::ofstream out(path);
    out << "frame,voiceEnergy,noiseEnergy,voiceState\n";
    for (size_t i = 0; i < r.frameStats.size(); ++i) {
        // The int casts make the energies print as numbers even if their type is character-sized.
        out << i << ',' << int(r.frameStats[i].voiceEnergy) << ',' << int(r.frameStats[i].noiseEnergy) << ','
            << r.frameStats[i].voiceState << '\n';
    }
    const auto& s = r.sessionStats;
    // The session totals are not a table row. The leading # lets a CSV reader that knows comments
    // skip them.
    out << "# talkTimeMs=" << s.talkTimeMs << " noiseIntensityMs=" << s.noiseIntensityMs[0] << '/'
        << s.noiseIntensityMs[1] << '/' << s.noiseIntensityMs[2] << '/' << s.noiseIntensityMs[3]
        << " csdAboveHalfMs=" << s.csdAboveHalfMs << " csdAtMostHalfMs=" << s.csdAtMostHalfMs
        << " csdUnknownMs=" << s.csdUnknownMs << '\n';
}

void writeDumps(const Options& o, const Recorder& recorder) {
    // An existing path is accepted, so a directory can be used again. Only the last component is
    // created; missing parents make this fail.
    if (mkdir(o.dumpDir.c_str(), 0755) != 0 && errno != EEXIST) {
        throw std::runtime_error("cannot create " + o.dumpDir);
    }
    const std::string ext = o.dumpFormat == "npy" ? ".npy" : ".f32";
    // Both writers must have the same signature for this choice to compile. The extension above
    // depends on the same test, so the two have to change together.
    auto write = o.dumpFormat == "npy" ? NcDev::writeNpy : NcDev::writeRawFloat32;
    write(o.dumpDir + "/net_input" + ext, recorder.inputs);
    write(o.dumpDir + "/net_output" + ext, recorder.outputs);
    std::ofstream hops(o.dumpDir + "/hops.csv");
    hops << "hop,kind\n";
    for (const auto& [index, kind] : recorder.kinds) {
        hops << index << ',' << kindName(kind) << '\n';
    }
}

}  // namespace

// Settles the rates, converts the input, runs the cleaner and then writes the results. Exceptions
// end up in the handler below, which prints the text and returns 1.
int main(int argc, char** argv) {
    try {
        Options o = parse(argc, argv);
        const NcDev::WavData wav = NcDev::readWav(o.input);
        o.rate = o.rate ? o.rate : wav.sampleRateHz;
        // Must follow the line above, since it falls back on the settled stream rate: a 48000 Hz
        // file with --rate 16000 and no --output-rate is written at 16000 Hz.
        o.outputRate = o.outputRate ? o.outputRate : o.rate;
        const std::vector<float> stream = convertRate(wav.samples, wav.sampleRateHz, o.rate, o.frameMs);
        const std::vector<uint8_t> package = readBytes(o.package);
        Recorder recorder;
        // The processor gets a plain pointer, so the recorder lives here, outside run, and is
        // still available for writeDumps afterwards.
        HopTap* tap = o.dumpDir.empty() ? nullptr : &recorder;
        const RunResult result = o.useFloat ? run<float>(o, package, stream, tap) : run<short>(o, package, stream, tap);
        // Written before the statistics and dumps, so a failure in those leaves the cleaned audio
        // in place.
        NcDev::writeWav16(o.output, o.outputRate, result.cleaned);
        if (!o.stats.empty()) {
            writeStats(o.stats, result);
        }
        if (tap != nullptr) {
            writeDumps(o, recorder);
        }
        std::cerr << "nc_dev: " << result.frameStats.size() << " frames cleaned";
        if (tap != nullptr) {
            std::cerr << ", " << recorder.kinds.size() << " hops written to " << o.dumpDir;
        }
        std::cerr << '\n';
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "nc_dev: " << e.what() << '\n';
        return 1;
    }
}
