"""Smoke test of the nc_dev tool: runs it over a generated WAV with a test
package and checks the cleaned WAV, the per-hop dumps (.npy and raw) and the
statistics file.

usage: nc_dev_smoke.py NC_DEV_BINARY TEST_PACKAGE_DIR
"""

import csv
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np


def write_wav(path, rate, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(samples.astype("<i2").tobytes())


def read_wav(path):
    with wave.open(path, "rb") as w:
        return w.getframerate(), np.frombuffer(w.readframes(w.getnframes()), "<i2")


def run(binary, *args):
    result = subprocess.run([binary, *args], capture_output=True, text=True)
    if result.returncode != 0:
        raise SystemExit(f"nc_dev {' '.join(args)} failed: {result.stderr}")
    return result


def main(binary, packages):
    help_text = run(binary, "--help").stdout
    assert "--dump-dir" in help_text and "--frame-ms" in help_text, help_text
    rate = 16000
    t = np.arange(rate) / rate
    signal = (6000 * np.sin(2 * np.pi * 440 * t) + 2000 * np.sin(2 * np.pi * 1700 * t)).astype(np.int16)
    with tempfile.TemporaryDirectory() as tmp:
        wav_in = os.path.join(tmp, "in.wav")
        write_wav(wav_in, rate, signal)
        package = os.path.join(packages, "tel_nofreeze.zop")
        for fmt in ("npy", "raw"):
            out_dir = os.path.join(tmp, fmt)
            wav_out = os.path.join(tmp, f"out_{fmt}.wav")
            stats = os.path.join(tmp, f"stats_{fmt}.csv")
            run(binary, "--package", package, "--input", wav_in, "--output", wav_out, "--frame-ms", "15",
                "--stats", stats, "--dump-dir", out_dir, "--dump-format", fmt)
            out_rate, cleaned = read_wav(wav_out)
            assert out_rate == rate and len(cleaned) == (rate // 240) * 240, (out_rate, len(cleaned))
            hops = list(csv.DictReader(open(os.path.join(out_dir, "hops.csv"))))
            assert len(hops) == rate // 240 and all(h["kind"] == "evaluated" for h in hops), hops[:3]
            if fmt == "npy":
                inputs = np.load(os.path.join(out_dir, "net_input.npy"))
                outputs = np.load(os.path.join(out_dir, "net_output.npy"))
            else:
                inputs = np.fromfile(os.path.join(out_dir, "net_input.f32"), "<f4").reshape(-1, 480)
                outputs = np.fromfile(os.path.join(out_dir, "net_output.f32"), "<f4").reshape(-1, 120)
            assert inputs.shape == (len(hops), 4 * 120), inputs.shape
            assert outputs.shape == (len(hops), 120), outputs.shape
            assert np.allclose(outputs, 0.5), outputs[:1]
            # The first hop's history starts with three hops of silence features.
            mu = np.arange(120) % 7
            sd = 1.0 + 0.25 * (np.arange(120) % 3)
            assert np.allclose(inputs[0, :120], (np.log(1000.0) - mu) / sd, atol=1e-5)
            rows = [r for r in open(stats) if not r.startswith("#")]
            assert len(rows) == 1 + rate // 240, len(rows)
        # A WAV at another rate is converted to the stream rate first.
        wav_44 = os.path.join(tmp, "in44.wav")
        write_wav(wav_44, 44100, np.zeros(44100, np.int16))
        run(binary, "--package", package, "--input", wav_44, "--output", os.path.join(tmp, "o.wav"),
            "--rate", "16000", "--output-rate", "8000")
        out_rate, cleaned = read_wav(os.path.join(tmp, "o.wav"))
        assert out_rate == 8000 and len(cleaned) == 100 * 80, (out_rate, len(cleaned))
    print("nc_dev smoke test passed")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
