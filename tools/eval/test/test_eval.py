"""Checks of the evaluation's own arithmetic and set builder, on small generated signals.

    /usr/bin/python3 -m pytest tools/eval/test -q

The harness test needs tools/eval/setup (it is skipped without pkg-config's packages)."""
import json
import os
import shutil
import subprocess
import sys

import numpy as np
import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

import metrics  # noqa: E402
import run  # noqa: E402
import valset  # noqa: E402
from audio_io import read_wav, write_wav  # noqa: E402


def band_noise(rate, seconds, seed=0):
    from scipy.signal import butter, sosfilt
    x = np.random.default_rng(seed).normal(0, 2000, int(rate * seconds))
    return sosfilt(butter(4, [300, 0.42 * rate], "bandpass", fs=rate, output="sos"), x)


@pytest.mark.parametrize("rate,delay", [(8000, 0.0), (8000, 251.5), (16000, 400.0), (48000, 1280.25)])
def test_delay_is_found_and_removed_to_a_fraction_of_a_sample(rate, delay):
    ref = band_noise(rate, 2.0)
    padded = np.concatenate([ref, np.zeros(3000)])
    out = metrics.align(padded, -delay, len(padded)) * 0.5  # delayed and quieter
    found, peak = metrics.find_delay([(out, ref)], 2000)
    assert abs(found - delay) <= 1 / 32
    assert peak > 0.99
    assert metrics.si_sdr(metrics.align(out, found, len(ref)), ref) > 30


def test_si_sdr_ignores_scale_and_counts_added_noise():
    ref = band_noise(16000, 1.0)
    noise = np.random.default_rng(1).normal(0, 1, ref.size)
    noise *= np.linalg.norm(ref) / np.linalg.norm(noise) / 10 ** (10 / 20)
    assert metrics.si_sdr(3 * ref, ref) > 80
    assert metrics.si_sdr(ref + noise, ref) == pytest.approx(10.0, abs=0.2)


def test_levels_in_dbfs():
    full = np.full(1000, 32768.0)
    assert metrics.rms_dbfs(full) == pytest.approx(0.0)
    assert metrics.rms_dbfs(np.zeros(10)) == float("-inf")
    # Half the time silent: the active level is that of the loud half.
    x = np.concatenate([np.zeros(8000), np.full(8000, 3276.8)])
    assert metrics.active_level_dbfs(x, 16000) == pytest.approx(-20.0, abs=0.01)


def test_pairs_start_at_every_point_of_a_hop_unless_one_is_fixed():
    items = [dict(name=f"mix_{i:03d}_snr+0", pair=i) for i in range(4)]
    items += [dict(name="clean_002", pair=2), dict(name="silence_00"), dict(name="stationary_white")]
    assert run.lead_frames(items) == {"mix_000_snr+0": 0, "mix_001_snr+0": 1, "mix_002_snr+0": 2,
                                      "mix_003_snr+0": 0, "clean_002": 2, "silence_00": 0,
                                      "stationary_white": 0}
    assert set(run.lead_frames(items, fixed=1).values()) == {1}


def test_wav_round_trip_rounds_and_clips(tmp_path):
    path = tmp_path / "x.wav"
    write_wav(path, np.array([0.4, -1.6, 40000.0, -40000.0]), 8000)
    samples, rate = read_wav(path)
    assert rate == 8000
    assert samples.tolist() == [0, -2, 32767, -32768]


@pytest.fixture(scope="module")
def prepared(tmp_path_factory):
    """A tiny prepared split: two speakers of tone bursts, two noise kinds."""
    d = tmp_path_factory.mktemp("prepared")
    rng = np.random.default_rng(5)
    t = np.arange(32000) / 32000
    speech = [np.sin(2 * np.pi * f * t) * np.sin(np.pi * t) * 8000 for f in (220, 330, 440, 550)]
    speech[1] = speech[1] + 2000  # a recorder's DC offset, which the references must not keep
    noise = [rng.normal(0, 3000, 32000 * 12), rng.normal(0, 3000, 32000 * 3)]
    for name, clips, meta in (
            ("speech_val", speech, [dict(speaker=s) for s in ("a", "a", "b", "b")]),
            ("noise_val", noise, [dict(kind="ambient", source="x", path="/n/amb.ogg"),
                                  dict(kind="keyboard", source="y", path="/n/kb.ogg")])):
        index, pos = [], 0
        for c, m in zip(clips, meta):
            index.append(dict(m, offset=pos, length=len(c)))
            pos += len(c)
        np.save(d / f"{name}.npy", np.concatenate(clips).astype(np.int16))
        (d / f"{name}.json").write_text(json.dumps(index))
    return d


@pytest.mark.parametrize("config", ["vi48", "tel8", "vi44"])
def test_set_builder_is_repeatable_and_meets_its_snrs(prepared, tmp_path, config):
    data = valset.HeldOut(str(prepared))
    first = valset.build(data, config, str(tmp_path / "a"), 2, 3.0, 7, 1, log=lambda *_: None)
    valset.build(data, config, str(tmp_path / "b"), 2, 3.0, 7, 1, log=lambda *_: None)
    rate = valset.ALL_CONFIGS[config]["rate"]
    kinds = [it["kind"] for it in first["items"]]
    assert kinds.count("mix") == 2 * len(valset.SNRS_DB) and kinds.count("clean") == 1
    for it in first["items"]:
        a, ra = read_wav(tmp_path / "a" / "noisy" / f"{it['name']}.wav")
        b, _ = read_wav(tmp_path / "b" / "noisy" / f"{it['name']}.wav")
        assert ra == rate and np.array_equal(a, b)
        if it["kind"] == "mix":
            clean, _ = read_wav(tmp_path / "a" / "clean" / f"{it['name']}.wav")
            speech = 10 ** (metrics.active_level_dbfs(clean.astype(float), rate) / 20)
            noise = 10 ** (metrics.rms_dbfs(a.astype(float) - clean) / 20)
            assert 20 * np.log10(speech / noise) == pytest.approx(it["snr"], abs=0.3)
        if it["kind"] in ("mix", "clean"):
            clean, _ = read_wav(tmp_path / "a" / "clean" / f"{it['name']}.wav")
            block = rate // 10  # no 100 ms stretch of a reference carries an offset
            means = clean[:len(clean) // block * block].reshape(-1, block).mean(axis=1)
            assert np.abs(means).max() < 60
        if it["kind"] == "stationary":
            assert metrics.rms_dbfs(a.astype(float)) == pytest.approx(valset.STATIONARY_DBFS, abs=0.05)
        if it["kind"] == "silence":
            assert not a.any()


@pytest.mark.skipif(shutil.which("g++") is None or subprocess.run(
    ["pkg-config", "--exists", "webrtc-audio-processing", "speexdsp"]).returncode != 0,
    reason="needs tools/eval/setup")
def test_harnesses_keep_length_and_rate_and_reject_bad_files(tmp_path):
    import systems
    exes = systems.build_harnesses(str(tmp_path / "bin"), log=lambda *_: None)
    x = band_noise(16000, 1.003)
    write_wav(tmp_path / "in.wav", x, 16000)
    (tmp_path / "bad.wav").write_bytes(b"RIFF\x10\x00\x00\x00WAVEdata\xff\xff\xff\x7f")
    for exe in exes.values():
        subprocess.run([exe, str(tmp_path / "in.wav"), str(tmp_path / "out.wav")], check=True)
        y, rate = read_wav(tmp_path / "out.wav")
        assert rate == 16000 and len(y) == len(x)
        assert metrics.rms_dbfs(y) < metrics.rms_dbfs(x)  # noise alone comes out quieter
        bad = subprocess.run([exe, str(tmp_path / "bad.wav"), str(tmp_path / "o.wav")],
                             capture_output=True, text=True)
        assert bad.returncode == 1 and "data chunk before the format chunk" in bad.stderr
