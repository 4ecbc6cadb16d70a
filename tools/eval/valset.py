"""The validation set: held-out speech mixed with held-out noise, plus three checks.

Speech and noise come from the prepared validation split of the training data
(<cache>/prepared/{speech,noise}_val.{npy,json}: 32 kHz int16 clips with an index of offsets,
speakers and noise kinds). That split holds whole speakers and whole noise files that training
never sees, so every figure here is speaker-disjoint and noise-file-disjoint.

Each stream configuration (mode and stream rate) gets:
- mixtures: `pairs` speech/noise pairs, each mixed at every SNR of SNRS_DB. A pair is one
  held-out speaker's utterances with pauses after a noise-only lead-in, and one stretch of a
  held-out noise file. The pairs depend only on the seed and their index, not on the
  configuration, so the three configurations score the same material.
- "clean_NN": the speech of the first pairs with no noise at all;
- "silence_00": digital silence;
- "stationary_{white,pink,brown}": generated stationary noise alone at -30 dBFS.

The stream channel is applied to speech and noise alike before they are mixed (it is linear, so
the mixture went through it too): none for the 48 kHz voice-isolation stream; for telephone
streams, the 16 kHz wide-band stream is band-passed to 50-7000 Hz (the G.722 band) and the
8 kHz narrow-band stream to 300-3400 Hz. SNRs and levels are measured after the channel: the
speech's active level (20 ms blocks within 40 dB of the loudest) against the noise's RMS.

Files: <dir>/noisy/<name>.wav (system input), <dir>/clean/<name>.wav (reference) and
<dir>/manifest.json (one record per item).
"""
import json
import math
import os

import numpy as np
from scipy.signal import butter, resample_poly, sosfilt

from audio_io import write_wav

SRC_RATE = 32000
SNRS_DB = (-5, 0, 5, 10, 15, 20)
STATIONARY_DBFS = -30.0

# Stream configurations: mode name of the bindings' QuorMode, stream rate, channel band.
CONFIGS = {
    "vi48": dict(mode="VOICE_ISOLATION", rate=48000, band=None,
                 title="VoiceIsolation, 48000 Hz stream"),
    "tel16": dict(mode="VOICE_ISOLATION_TELEPHONY", rate=16000, band=(50.0, 7000.0),
                  title="VoiceIsolationTelephony, 16000 Hz stream (50-7000 Hz channel)"),
    "tel8": dict(mode="VOICE_ISOLATION_TELEPHONY", rate=8000, band=(300.0, 3400.0),
                 title="VoiceIsolationTelephony, 8000 Hz stream (300-3400 Hz channel)"),
}

# Other streams a host may open: the same speech and noise at the other rates of each mode, for the
# README's table of them. Not part of the acceptance figures, so run.py leaves them out unless
# --configs names them.
OTHER_CONFIGS = {
    f"vi{rate // 1000}": dict(mode="VOICE_ISOLATION", rate=rate, band=None,
                              title=f"VoiceIsolation, {rate} Hz stream")
    for rate in (8000, 16000, 24000, 32000, 44100)
}
OTHER_CONFIGS.update({
    "tel16w": dict(mode="VOICE_ISOLATION_TELEPHONY", rate=16000, band=None,
                   title="VoiceIsolationTelephony, 16000 Hz stream (full band)"),
    "tel48": dict(mode="VOICE_ISOLATION_TELEPHONY", rate=48000, band=None,
                  title="VoiceIsolationTelephony, 48000 Hz stream"),
})
ALL_CONFIGS = {**CONFIGS, **OTHER_CONFIGS}

# Noise kinds in turn: pair i takes KIND_CYCLE[i % len]. Music, ambience and effects are most of
# the held-out noise; crowd and keyboard are short but distinct.
KIND_CYCLE = ("ambient", "sfx", "music", "crowd", "ambient", "sfx", "keyboard", "music")


class HeldOut:
    """The prepared validation split, memory-mapped."""

    def __init__(self, prepared_dir):
        def load(name):
            with open(os.path.join(prepared_dir, f"{name}.json")) as f:
                index = json.load(f)
            return np.load(os.path.join(prepared_dir, f"{name}.npy"), mmap_mode="r"), index

        self.speech, sidx = load("speech_val")
        self.noise, nidx = load("noise_val")
        self.by_speaker = {}
        for c in sidx:
            if not c.get("clipped", False):
                self.by_speaker.setdefault(c["speaker"], []).append(c)
        self.speakers = sorted(self.by_speaker)
        self.by_kind = {}
        for c in nidx:
            self.by_kind.setdefault(c["kind"], []).append(c)
        if not self.speakers or not self.by_kind:
            raise ValueError(f"{prepared_dir}: no held-out speech or noise")

    def clip(self, array, c, start=0, length=None):
        length = c["length"] - start if length is None else length
        return np.asarray(array[c["offset"] + start:c["offset"] + start + length], np.float64)


def _utterances(data, rng, speaker, n):
    """One speaker's clips with pauses after a noise-only lead-in, n samples at 32 kHz."""
    clips = data.by_speaker[speaker]
    out = np.zeros(n)
    pos = int(rng.uniform(0.5, 1.0) * SRC_RATE)
    last = -1
    while pos < n - SRC_RATE // 2:
        k = int(rng.integers(len(clips)))
        if k == last and len(clips) > 1:
            k = (k + 1) % len(clips)
        last = k
        x = data.clip(data.speech, clips[k])
        # Some recorders left a DC offset under every utterance (a held-out talker's is a
        # quarter of its RMS). Placed between silent pauses it becomes a low step no listener
        # hears and every suppressor here removes, so the reference would score it as lost
        # speech.
        x = (x - x.mean()) * 10 ** (rng.uniform(-3, 3) / 20)
        m = min(len(x), n - pos)
        if m < len(x):
            fade = min(m, SRC_RATE // 50)
            x = x[:m].copy()
            x[m - fade:] *= np.linspace(1, 0, fade)
        out[pos:pos + m] += x[:m]
        pos += m + int(rng.uniform(0.15, 0.6) * SRC_RATE)
    return out


def _noise(data, rng, kind, n):
    """A stretch of n samples (32 kHz) of one held-out noise file of the kind; short files repeat."""
    kind = kind if kind in data.by_kind else sorted(data.by_kind)[0]
    files = data.by_kind[kind]
    w = np.array([c["length"] for c in files], np.float64) ** 0.5
    for _ in range(20):
        c = files[int(rng.choice(len(files), p=w / w.sum()))]
        if c["length"] >= n:
            x = data.clip(data.noise, c, int(rng.integers(0, c["length"] - n + 1)), n)
        else:
            x = np.resize(data.clip(data.noise, c), n)
        if np.sqrt(np.mean(x ** 2)) > 3.0:  # above -80 dBFS: not a silent stretch
            return x, c
    raise ValueError(f"no audible stretch of {kind} noise found")


def _stream(x, rate, band):
    """From 32 kHz to the stream rate, then through the stream's channel."""
    if rate != SRC_RATE:
        g = math.gcd(rate, SRC_RATE)
        x = resample_poly(x, rate // g, SRC_RATE // g)
    if band is not None:
        sos = butter(4, band, "bandpass", fs=rate, output="sos")
        x = sosfilt(sos, x)
    return x


def _active_rms(x, rate):
    n = rate // 50
    k = len(x) // n
    e = np.mean(x[:k * n].reshape(k, n) ** 2, axis=1)
    act = e > e.max() * 1e-4
    return float(np.sqrt(e[act].mean()))


def _coloured(rng, n, rate, slope):
    X = np.fft.rfft(rng.standard_normal(n))
    X *= np.maximum(np.fft.rfftfreq(n, 1 / rate), 20.0) ** slope
    return np.fft.irfft(X, n)


def _to_int16(*signals):
    """Scales all signals together so the loudest peak stays below 32000, then rounds."""
    peak = max(np.max(np.abs(s)) for s in signals)
    k = min(1.0, 32000.0 / peak) if peak > 0 else 1.0
    return [np.clip(np.round(s * k), -32768, 32767).astype(np.int16) for s in signals], k


def build(data, config, out_dir, pairs, seconds, seed, clean_count, log=print):
    """Writes one configuration's set into out_dir; returns the manifest."""
    cfg = ALL_CONFIGS[config]
    rate, band = cfg["rate"], cfg["band"]
    for sub in ("noisy", "clean"):
        os.makedirs(os.path.join(out_dir, sub), exist_ok=True)
    n32 = int(seconds * SRC_RATE)
    manifest = []

    def emit(name, noisy, clean, **meta):
        write_wav(os.path.join(out_dir, "noisy", name + ".wav"), noisy, rate)
        write_wav(os.path.join(out_dir, "clean", name + ".wav"), clean, rate)
        manifest.append(dict(name=name, samples=len(noisy), **meta))

    for i in range(pairs):
        rng = np.random.default_rng([seed, i])
        speaker = data.speakers[i % len(data.speakers)]
        kind = KIND_CYCLE[i % len(KIND_CYCLE)]
        speech = _utterances(data, rng, speaker, n32)
        noise, nclip = _noise(data, rng, kind, n32)
        level_dbfs = rng.uniform(-32, -22)
        s = _stream(speech, rate, band)
        v = _stream(noise, rate, band)
        s *= 10 ** (level_dbfs / 20) * 32768 / _active_rms(s, rate)
        v /= np.sqrt(np.mean(v ** 2))
        base = dict(speaker=speaker, noise_kind=nclip["kind"], noise_source=nclip["source"],
                    noise_file=os.path.basename(nclip["path"]), level_dbfs=round(level_dbfs, 2))
        for snr in SNRS_DB:
            noise_rms = 10 ** (level_dbfs / 20) * 32768 / 10 ** (snr / 20)
            (noisy, clean), _ = _to_int16(s + v * noise_rms, s)
            emit(f"mix_{i:03d}_snr{snr:+d}", noisy, clean, kind="mix", snr=snr, pair=i, **base)
        if i < clean_count:
            (clean,), _ = _to_int16(s)
            emit(f"clean_{i:03d}", clean, clean, kind="clean", pair=i, speaker=speaker,
                 level_dbfs=round(level_dbfs, 2))

    silence = np.zeros(int(4 * rate), np.int16)
    emit("silence_00", silence, silence, kind="silence")
    rng = np.random.default_rng([seed, 1 << 20])
    n = int(6 * rate)
    for colour, slope in (("white", 0.0), ("pink", -0.5), ("brown", -1.0)):
        x = _coloured(rng, n, rate, slope)
        if band is not None:
            x = sosfilt(butter(4, band, "bandpass", fs=rate, output="sos"), x)
        x *= 10 ** (STATIONARY_DBFS / 20) * 32768 / np.sqrt(np.mean(x ** 2))
        emit(f"stationary_{colour}", np.round(x).astype(np.int16), np.zeros(n, np.int16),
             kind="stationary", colour=colour, level_dbfs=STATIONARY_DBFS)

    info = dict(config=config, rate=rate, band=band, mode=cfg["mode"], seed=seed, pairs=pairs,
                seconds=seconds, snrs_db=list(SNRS_DB), items=manifest)
    with open(os.path.join(out_dir, "manifest.json"), "w") as f:
        json.dump(info, f, indent=1)
    log(f"{config}: {len(manifest)} items ({pairs} pairs x {len(SNRS_DB)} SNRs, "
        f"{min(clean_count, pairs)} clean, silence, 3 stationary) in {out_dir}")
    return info


def load_manifest(set_dir):
    with open(os.path.join(set_dir, "manifest.json")) as f:
        return json.load(f)
