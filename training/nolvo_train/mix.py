"""Noisy/clean training mixtures and their features.

A clip is built from several speech utterances with pauses (or none, for noise-only clips), half
of them with pitch and formants moved, optionally equalised and reverberated, mixed with one or two
noises (real recordings, generated stationary noise, mains hum, babble of training talkers) at an
SNR between -5 and 20 dB (a few nearly clean clips between 20 and 45 dB, a few with no noise at
all), set to a random level, optionally band-limited or passed through telephone-like coding, and
quantised to 16 bits. Everything is drawn from a numpy Generator, so a (seed, index) pair gives
the same clip.
"""
import json
import math
from dataclasses import dataclass
from fractions import Fraction

import numpy as np
from scipy.signal import butter, fftconvolve, firwin, lfilter, resample_poly, sosfilt

from . import frontend as fe
from . import libresample

SRC_RATE = 32000
CLEAN_SHARE = 0.15
PURE_SHARE = 0.06     # share of speech clips with no noise at all (digital silence between words)
LEAD_SILENCE_S = 0.6  # longest digital silence a clip may begin with (lead_silence)
LATE_REVERB_KEEP = 0.5  # amplitude of the late reverberation kept in the target
VOICE_SHIFT_SHARE = 0.5  # share of utterances with pitch and formants moved
# (up, down) resampling ratios: -3.9 to +3.9 semitones.
VOICE_SHIFTS = [(5, 4), (6, 5), (9, 8), (12, 11), (11, 12), (8, 9), (5, 6), (4, 5)]
PREROLL_SKIP = 0.5   # share of clips that start with the stream
PREROLL_MAX_S = 5.0
LINE_AND_NARROW_SHARE = 0.65  # telephone clips: 8000 Hz streams and 16 kHz telephone lines


@dataclass(frozen=True)
class Augment:
    """Optional augmentations, each the share of clips (or voices, or noise sources) it touches. A
    share of 0 draws nothing from the generator, so runs made before an option existed replay
    unchanged. presence: voices made brighter; channel_snr: telephone-line clips whose SNR is set
    after the line instead of before it; breath: voices made breathy; noise_warp: recorded noises
    played faster or slower; tonal: noise sources replaced by generated tonal ones (gliding whines,
    sirens, alarms, chirps). snr_low is the lowest SNR of the noisy clips (dB), not a share: the one
    draw it bounds is made at every value. narrow: the telephone network's share of 8000 Hz streams,
    taken first from its 16 kHz telephone-line clips (the two together hold 0.65, so up to 0.65
    the wide-band ones keep their share), then from the wide-band clips (1.0 trains on nothing
    else); the one draw it splits is made at every value. library_up:
    8000 Hz streams coded (when G.711-coded) and quantised at their own rate, then brought up by the
    library's own resampler, instead of by a resampler of varied sharpness and quantised at the
    network's rate; for the general-voice network, its 8, 16 and 24 kHz streams, quantised at their
    own rate and brought up by the library's resampler instead of band-limited by a softer filter
    and quantised at the network's rate (the library's resampler starts to roll off some 10 % below
    a stream's band edge, and a network that never met that edge cuts bright voices at it).
    library_down: wide-band general-voice clips made 48000 Hz streams, quantised at that rate and
    brought down by the library's resampler. lead_silence: clips that start with the stream and
    begin with up to LEAD_SILENCE_S of digital silence, which ends in mid-window at any point of a
    hop, as a stream that starts muted or behind a few silent buffers does (the network's state then
    meets a partial first window). start_phase: clips that start with the stream and begin with less
    than one hop of digital silence, so that their first sound falls at any point of a hop, as a
    live stream's does, while the silence hides speech only in the few clips whose first word starts
    within that hop (the clip is silenced only when lead_silence does not draw). pure: the share of
    speech clips with no noise at all, not an option share: the one draw it bounds is made at every
    value. noise_reverse: recorded noises played backwards; noise_swell: recorded noises put under a
    slow random gain envelope (see noise_swell). low_rate: the general-voice network's share of 8,
    16 and 24 kHz streams; the one draw it bounds is made at every value. noise_eq: recorded noises
    put through a random equalisation of up to noise_eq_db (the one draw it bounds is made at every
    value; 0.3 and 6 dB were fixed before they became options)."""
    presence: float = 0.0
    channel_snr: float = 0.0
    breath: float = 0.0
    noise_warp: float = 0.0
    tonal: float = 0.0
    snr_low: float = -5.0
    narrow: float = 0.45
    library_up: float = 0.0
    library_down: float = 0.0
    lead_silence: float = 0.0
    start_phase: float = 0.0
    pure: float = PURE_SHARE
    noise_reverse: float = 0.0
    noise_swell: float = 0.0
    low_rate: float = 0.15
    noise_eq: float = 0.3
    noise_eq_db: float = 6.0


def _drawn(rng, share):
    """True for a share of the calls. At share 0 it draws nothing from rng, so that every run
    made before an option existed replays unchanged with the option at its default."""
    return share > 0.0 and rng.random() < share


KIND_SHARES = {"ambient": 0.30, "sfx": 0.22, "music": 0.18, "crowd": 0.06, "keyboard": 0.04}


def parse_kind_shares(text):
    """"music=0.3,crowd=0.12" -> {"music": 0.3, "crowd": 0.12}; only known kinds, shares >= 0."""
    out = {}
    for item in filter(None, (t.strip() for t in text.split(","))):
        kind, sep, value = item.partition("=")
        if not sep or kind not in KIND_SHARES:
            raise ValueError(f"kind share {item!r}: expected KIND=SHARE, KIND one of "
                             + ", ".join(KIND_SHARES))
        try:
            share = float(value)
        except ValueError:
            share = math.nan
        if not 0.0 <= share < math.inf:
            raise ValueError(f"kind share {item!r}: the share must be a finite number, 0 or more")
        out[kind] = share
    if out and sum({**KIND_SHARES, **out}.values()) <= 0.0:
        raise ValueError("kind shares: at least one kind needs a share above 0")
    return out


class Corpus:
    def __init__(self, prepared_dir, split, speech_filter=None, synth_share=0.0, remove_dc=False,
                 kind_shares=None):
        self.speech = np.load(f"{prepared_dir}/speech_{split}.npy", mmap_mode="r")
        self.noise = np.load(f"{prepared_dir}/noise_{split}.npy", mmap_mode="r")
        with open(f"{prepared_dir}/speech_{split}.json") as f:
            sidx = json.load(f)
        with open(f"{prepared_dir}/noise_{split}.json") as f:
            nidx = json.load(f)
        if speech_filter:
            sidx = [c for c in sidx if speech_filter(c)]
        self.sidx, self.sp = sidx, _speaker_weights(sidx)
        # A sixth of the training utterances carry their recorder's DC offset: between pauses it
        # is a step, a click at each end, that the target would teach the network to keep.
        # Off by default, so that earlier runs replay unchanged.
        self.remove_dc = remove_dc
        # Synthetic voices (synth.py) are training talkers only, drawn with their own share.
        self.synth_share = synth_share if split == "train" else 0.0
        if self.synth_share > 0:
            self.synth = np.load(f"{prepared_dir}/speech_synth.npy", mmap_mode="r")
            with open(f"{prepared_dir}/speech_synth.json") as f:
                self.synth_idx = json.load(f)
            self.synth_p = _speaker_weights(self.synth_idx)
        self.kinds = {}
        for c in nidx:
            self.kinds.setdefault(c["kind"], []).append(c)
        self.kind_p = dict(KIND_SHARES)
        # Recorded noises by kind: the shares are relative weights, normalised at each draw.
        self.kind_p.update(kind_shares or {})

    def speech_clip(self, rng):
        # No draw at share 0, so runs without synthetic voices replay unchanged.
        if self.synth_share > 0 and rng.random() < self.synth_share:
            arr, idx, p = self.synth, self.synth_idx, self.synth_p
        else:
            arr, idx, p = self.speech, self.sidx, self.sp
        c = idx[rng.choice(len(idx), p=p)]
        x = np.asarray(arr[c["offset"]:c["offset"] + c["length"]], np.float32)
        if self.remove_dc:
            x = x - x.mean()
        bw = c["bandwidth"]
        if rng.random() < VOICE_SHIFT_SHARE:
            # A few dozen talkers are too few: a voice the network has not heard reads as a
            # crowd to remove. Resampling moves pitch and formants together, a new voice each time.
            up, down = VOICE_SHIFTS[rng.integers(len(VOICE_SHIFTS))]
            x = resample_poly(x, up, down).astype(np.float32)
            bw = min(bw * down / up, SRC_RATE / 2)
        return x, bw

    def noise_clip(self, rng, n):
        kinds = [k for k in self.kind_p if k in self.kinds]
        p = np.array([self.kind_p[k] for k in kinds])
        kind = kinds[rng.choice(len(kinds), p=p / p.sum())]
        lst = self.kinds[kind]
        w = np.array([c["length"] for c in lst], np.float64) ** 0.5
        c = lst[rng.choice(len(lst), p=w / w.sum())]
        L = c["length"]
        if L >= n:
            s = rng.integers(0, L - n + 1)
            return np.asarray(self.noise[c["offset"] + s:c["offset"] + s + n], np.float32)
        x = np.asarray(self.noise[c["offset"]:c["offset"] + L], np.float32)
        return np.resize(x, n)  # short effects repeat


def _speaker_weights(index):
    """Each speaker's share grows with the square root of its hours, so that no single voice
    dominates; within a speaker, clips are drawn by length."""
    spk = {}
    for c in index:
        spk[c["speaker"]] = spk.get(c["speaker"], 0) + c["length"]
    w = np.array([c["length"] / spk[c["speaker"]] * math.sqrt(spk[c["speaker"]]) for c in index])
    return w / w.sum()


def _rms(x):
    return float(np.sqrt(np.mean(np.square(x, dtype=np.float64)) + 1e-12))


def active_rms(x, rate):
    """RMS over the 20 ms blocks within 40 dB of the loudest block."""
    n = rate // 50
    k = len(x) // n
    if k == 0:
        return _rms(x)
    e = np.mean(np.square(x[:k * n].reshape(k, n), dtype=np.float64), axis=1)
    if e.max() <= 0:
        return 0.0
    act = e > e.max() * 1e-4
    return float(np.sqrt(e[act].mean() + 1e-12))


def _filter_db(x, gain_db):
    """x through a zero-phase filter given as a gain in dB per rfft bin."""
    return np.fft.irfft(np.fft.rfft(x) * 10 ** (gain_db / 20), n=len(x)).astype(np.float32)


def random_eq(x, rng, rate, max_db=8.0):
    """Smooth random spectral tilt and bumps."""
    f = np.linspace(0, 1, len(x) // 2 + 1)
    nodes = rng.uniform(-max_db, max_db, size=6)
    return _filter_db(x, np.interp(f, np.linspace(0, 1, 6), nodes))


def presence_boost(x, rng, rate):
    """A bright voice: a smooth bump of 3-10 dB somewhere in 1.8-5 kHz, 0.6-1.5 octaves wide."""
    f = np.maximum(np.fft.rfftfreq(len(x), 1 / rate), 20.0)
    centre = rng.uniform(1800.0, min(5000.0, 0.4 * rate))
    half_width = rng.uniform(0.6, 1.5) / 2
    return _filter_db(x, rng.uniform(3.0, 10.0)
                      * np.exp(-0.5 * (np.log2(f / centre) / half_width) ** 2))


def breathy(x, rng, rate):
    """A breathy voice: noise in a band somewhere in 1.5-6.5 kHz that follows the voice's own
    envelope (10 ms RMS), 8-20 dB under the voice. Some held-out talkers carry such a noise-like
    upper band, and a network that met only clear voices reads it as noise to remove."""
    lo = rng.uniform(1500.0, 3000.0)
    hi = min(lo * rng.uniform(1.5, 2.5), 0.45 * rate)
    sos = butter(2, [lo, hi], "bandpass", fs=rate, output="sos")
    hiss = sosfilt(sos, rng.standard_normal(len(x)))
    k = max(1, rate // 100)
    env = np.sqrt(np.convolve(np.square(x, dtype=np.float64), np.ones(k) / k, mode="same"))
    added = hiss * env
    power = np.mean(np.square(added))
    if power <= 0.0:
        return x
    gain = _rms(x) * 10 ** (-rng.uniform(8.0, 20.0) / 20) / np.sqrt(power)
    return (x + gain * added).astype(np.float32)


def synthetic_rir(rng, rate):
    rt60 = rng.uniform(0.15, 0.9)
    n = int(rate * min(rt60 * 1.2, 1.0))
    t = np.arange(n) / rate
    decay = np.exp(-6.9 * t / rt60)
    h = rng.standard_normal(n) * decay
    # Later reflections lose their high frequencies.
    h = lfilter([0.6], [1, -0.4], h)
    direct = int(rng.uniform(0.0005, 0.004) * rate)
    h[:direct] = 0
    h[direct] = 1.0 / max(0.2, rng.uniform(0.3, 1.5))
    h /= np.sqrt(np.sum(h ** 2))
    early = h.copy()
    early[direct + int(0.05 * rate):] = 0
    return h.astype(np.float32), early.astype(np.float32)


def coloured_noise(rng, n, rate):
    kind = rng.choice(["white", "pink", "brown", "hum", "fan"])
    if kind == "hum":
        t = np.arange(n) / rate
        f0 = rng.choice([50.0, 60.0])
        x = sum(rng.uniform(0.1, 1.0) / k * np.sin(2 * np.pi * f0 * k * t + rng.uniform(0, 6.3))
                for k in range(1, 12))
        x = x + 0.05 * rng.standard_normal(n)
        return x.astype(np.float32)
    w = rng.standard_normal(n)
    X = np.fft.rfft(w)
    f = np.maximum(np.fft.rfftfreq(n, 1 / rate), 20.0)
    slope = {"white": 0.0, "pink": -0.5, "brown": -1.0, "fan": -0.3}[kind]
    X *= f ** slope
    if kind == "fan":
        X *= 1 + 4 * np.exp(-((f - rng.uniform(80, 400)) / 30) ** 2)
    x = np.fft.irfft(X, n=n)
    # Slow random equalisation changing over the clip.
    env = np.interp(np.arange(n), np.linspace(0, n, 5), rng.uniform(0.6, 1.4, 5))
    return (random_eq(x, rng, rate) * env).astype(np.float32)


def _harmonics(rng, freq, rate, most):
    """A tone with 1..most harmonics along the instantaneous frequency track freq (Hz per sample),
    harmonics at or above 0.45 of the rate left out."""
    phase = 2 * np.pi * np.cumsum(freq) / rate
    x = np.zeros(len(freq))
    for k in range(1, int(rng.integers(1, most + 1)) + 1):
        a = rng.uniform(0.2, 1.0) / k ** rng.uniform(0.3, 1.5)
        x += a * np.sin(k * phase + rng.uniform(0, 2 * np.pi)) * (k * freq < 0.45 * rate)
    return x


def _gate(n, rate, rng, on_s, off_s):
    """A 0/1 pattern of on and off times (seconds drawn from the given ranges), 5 ms ramps."""
    g = np.zeros(n)
    pos = int(rng.uniform(0, off_s[1]) * rate)
    while pos < n:
        m = int(rng.uniform(*on_s) * rate)
        g[pos:pos + m] = 1.0
        pos += m + int(rng.uniform(*off_s) * rate)
    ramp = max(1, int(0.005 * rate))
    return np.convolve(g, np.ones(ramp) / ramp, "same")


def tonal_noise(rng, n, rate):
    """A generated noise made of tones, the kind the recordings hold only a few of: an engine or
    turbine whine gliding up or down, a siren, an alarm or ringing beeps, bird-like chirps; each
    over a faint broadband bed. Steady tones already come with the mains hum."""
    t = np.arange(n) / rate
    kind = rng.choice(["whine", "siren", "beeps", "chirps"])
    if kind == "whine":
        f_a = np.exp(rng.uniform(np.log(80), np.log(3000)))
        f_b = f_a * 2 ** rng.uniform(-3, 1.5)
        tau = rng.uniform(0.3, 3.0) * t[-1]
        freq = f_b + (f_a - f_b) * np.exp(-t / tau)
        freq *= 1 + 0.01 * np.sin(2 * np.pi * rng.uniform(2, 12) * t)
        x = _harmonics(rng, freq, rate, 8)
    elif kind == "siren":
        lo = rng.uniform(400, 1200)
        hi = lo * rng.uniform(1.3, 2.2)
        freq = lo + (hi - lo) * 0.5 * (1 + np.sin(2 * np.pi * t / rng.uniform(0.4, 4.0)))
        x = _harmonics(rng, freq, rate, 5)
    elif kind == "beeps":
        f1 = rng.uniform(400, 3500)
        f2 = f1 * rng.choice([1.0, rng.uniform(0.7, 1.5)])
        period = rng.uniform(0.1, 1.0)
        freq = np.where((t // period) % 2 == 0, f1, f2)
        x = _harmonics(rng, freq, rate, 4) * _gate(n, rate, rng, (0.08, 1.5), (0.05, 1.0))
    else:
        x = np.zeros(n)
        pos = int(rng.uniform(0, 0.3) * rate)
        while pos < n:
            m = min(int(rng.uniform(0.03, 0.25) * rate), n - pos)
            f0, f1 = rng.uniform(1000, 7000, 2)
            freq = np.linspace(f0, f1, m) * (1 + 0.05 * np.sin(np.arange(m) / rate * 2 * np.pi
                                                                * rng.uniform(20, 80)))
            x[pos:pos + m] += _harmonics(rng, freq, rate, 3) * np.hanning(m)
            pos += m + int(rng.uniform(0.03, 0.6) * rate)
    x = x / (_rms(x) + 1e-9)
    bed = coloured_noise(rng, n, rate)
    x = x + bed / (_rms(bed) + 1e-9) * 10 ** (rng.uniform(-35, -10) / 20)
    return x.astype(np.float32)


def lowpass_by_rate(x, rate, low_rate, up_window=("kaiser", 5.0)):
    """Down to low_rate and back, as a stream at that rate would be after resampling."""
    g = math.gcd(rate, low_rate)
    y = resample_poly(x, low_rate // g, rate // g)
    return resample_poly(y, rate // g, low_rate // g, window=up_window)[:len(x)].astype(np.float32)


def upsampled_stream(x, rng, rate, low_rate):
    """A low-rate stream as some resampler hands it up: images of the speech band and a little
    noise above the stream's band edge, of a size that varies with the resampler. The bands
    above the edge carry nothing, and the network must not learn one resampler's leftovers."""
    y = lowpass_by_rate(x, rate, low_rate, ("kaiser", rng.uniform(1.5, 8.0)))
    if rng.random() < 0.5:
        y = y + rng.standard_normal(len(y)).astype(np.float32) * (
            32768.0 * 10 ** (rng.uniform(-100, -70) / 20))
    return y


def resampler_edge(rng, rate, low_rate):
    """Zero-phase low-pass taps for the roll-off a resampler puts below the low rate's Nyquist
    (the library's own ends its pass band some 10 % below it), or None for a sharp edge."""
    if rng.random() < 0.3:
        return None
    return firwin(63, rng.uniform(0.8, 0.97) * low_rate / 2, fs=rate)


def apply_edge(x, taps):
    return x if taps is None else np.convolve(x, taps, mode="same").astype(np.float32)


def library_stream(noisy, ref, rng, rate, stream_rate, coded=False):
    """noisy and its reference as a stream at stream_rate reaches the network through the
    library: at that rate (G.711-coded half the time when coded, as a codec codes it, at that
    rate) and quantised to 16 bits, then brought to rate by the library's resampler, whose output
    is not quantised again. Rounding at rate instead would put a white floor into the top bands
    that an 8 kHz stream never has there."""
    g = math.gcd(rate, stream_rate)
    up, down = stream_rate // g, rate // g
    stream_noisy = resample_poly(noisy, up, down)
    stream_ref = resample_poly(ref, up, down)
    if coded and rng.random() < 0.5:
        stream_noisy = mulaw(stream_noisy)
    stream_noisy = np.round(np.clip(stream_noisy, -32768, 32767))
    factor = rate / stream_rate
    return (libresample.resample(stream_noisy, factor)[:len(noisy)],
            libresample.resample(stream_ref, factor)[:len(ref)])


def warped_noise(corpus, rng, n, lo=0.7, hi=1.4):
    """n samples of a noise clip played lo..hi times as fast (log-uniform): its spectrum, pitch
    and tempo move together. The held-out noise files cost the networks more than the held-out
    talkers do, and a few hours of noise recordings hold few distinct sources."""
    f = Fraction(float(np.exp(rng.uniform(np.log(lo), np.log(hi))))).limit_denominator(16)
    x = corpus.noise_clip(rng, int(math.ceil(n * f)) + 64)
    return resample_poly(x, f.denominator, f.numerator)[:n].astype(np.float32)


def noise_swell(x, rng, rate):
    """x under a slow random gain envelope, straight lines in dB between knots 0.15-1.5 s apart
    at -18..+6 dB: a steady recording becomes one that swells, fades and comes back, as a source
    that moves or is switched does. The held-out sound effects start and stop where the training
    recordings mostly hold still."""
    n = len(x)
    knots = rng.uniform(-18.0, 6.0, size=int(n / rate / rng.uniform(0.15, 1.5)) + 2)
    env_db = np.interp(np.arange(n), np.linspace(0, n - 1, len(knots)), knots)
    return (x * 10 ** (env_db / 20)).astype(np.float32)


def mulaw(x, mu=255.0):
    """8-bit mu-law companding round trip (G.711-like), x on the int16 scale."""
    y = np.clip(x / 32768.0, -1, 1)
    c = np.sign(y) * np.log1p(mu * np.abs(y)) / np.log1p(mu)
    c = np.round(c * 127) / 127
    return (np.sign(c) * ((1 + mu) ** np.abs(c) - 1) / mu * 32768.0).astype(np.float32)


def _telephone_band(noisy, ref, rng, rate, clean=None, snr=None):
    """The same random telephone band-pass on the noisy signal and its reference. Given the
    clean part of noisy and an SNR, the noise is rescaled after the line so that the line
    delivers that SNR: a hum or drone below the band then arrives as strong as the listener
    meets it, not mostly filtered away."""
    sos = butter(4, [rng.uniform(200, 400), rng.uniform(3300, 3600)], "bandpass", fs=rate,
                 output="sos")
    noisy_f, ref_f = sosfilt(sos, noisy), sosfilt(sos, ref)
    if clean is not None:
        clean_f = sosfilt(sos, clean)
        noise_f = noisy_f - clean_f
        level, noise_rms = active_rms(clean_f, rate), _rms(noise_f)
        if level > 1e-3 and noise_rms > 1e-6:
            noisy_f = clean_f + noise_f * (level / 10 ** (snr / 20) / noise_rms)
    return noisy_f.astype(np.float32), ref_f.astype(np.float32)


def _from_src_rate(x, rate):
    """x, at the corpus rate, resampled to rate (float32)."""
    if rate == SRC_RATE:
        return x
    g = math.gcd(rate, SRC_RATE)
    return resample_poly(x, rate // g, SRC_RATE // g).astype(np.float32)


def _noise_source(corpus, rng, n, n32, rate, aug):
    """One noise source of n samples at rate: generated, babble, or a (possibly warped and
    equalised) recording."""
    r = rng.random()
    if r < 0.22:
        return coloured_noise(rng, n, rate)
    if r < 0.32:
        nz = np.zeros(n, np.float32)
        for _ in range(rng.integers(3, 7)):
            s, _ = corpus.speech_clip(rng)
            s = np.resize(_from_src_rate(s, rate), n)
            nz += np.roll(s, rng.integers(0, n)) * rng.uniform(0.5, 1.0)
        return nz
    if _drawn(rng, aug.noise_warp):
        nz = warped_noise(corpus, rng, n32)
    else:
        nz = corpus.noise_clip(rng, n32)
    nz = _from_src_rate(nz, rate)[:n]
    # Both draw nothing at share 0, so earlier runs replay unchanged.
    if _drawn(rng, aug.noise_reverse):
        nz = np.ascontiguousarray(nz[::-1])
    if _drawn(rng, aug.noise_swell):
        nz = noise_swell(nz, rng, rate)
    if rng.random() < aug.noise_eq:
        nz = random_eq(nz, rng, rate, aug.noise_eq_db)
    return nz


def make_clip(corpus, rng, geo, seconds, telephony=False, want_ref=False, aug=Augment()):
    """Returns (noisy, clean, cutoff_hz) at geo.rate on the int16 scale; with want_ref also the
    clean target passed through the same linear channel as the noisy signal (band limits and
    filters, no coding), the reference for scoring. aug holds the optional augmentations."""
    rate = geo.rate
    n32 = int(round(seconds * SRC_RATE))
    clean = np.zeros(n32, np.float32)
    cutoff = SRC_RATE / 2
    if rng.random() > 0.07:
        pos = int(rng.uniform(0, 0.6) * SRC_RATE)
        while pos < n32:
            x, bw = corpus.speech_clip(rng)
            x = x * 10 ** (rng.uniform(-4, 4) / 20)
            m = min(len(x), n32 - pos)
            clean[pos:pos + m] += x[:m]
            cutoff = min(cutoff, bw)
            pos += m + int(rng.uniform(0.05, 0.8) * SRC_RATE)
    clean = _from_src_rate(clean, rate)
    n = len(clean)
    cutoff = min(cutoff, rate / 2)

    # Voices differ in timbre more than the training talkers do: a wider random equalisation.
    if rng.random() < 0.5:
        clean = random_eq(clean, rng, rate, 9.0)
    # Held-out bright voices lost their 2-4 kHz: the training talkers are darker on average.
    if _drawn(rng, aug.presence):
        clean = presence_boost(clean, rng, rate)
    if _drawn(rng, aug.breath):
        clean = breathy(clean, rng, rate)
    target = clean
    if rng.random() < 0.3:
        # The target keeps the early reflections and half of the late tail: the cleaner removes
        # noise and may soften a room, but must not eat into a reverberant voice.
        h, early = synthetic_rir(rng, rate)
        target = fftconvolve(clean, early + LATE_REVERB_KEEP * (h - early))[:n].astype(np.float32)
        clean = fftconvolve(clean, h)[:n].astype(np.float32)

    # Noise: one or two sources.
    noise = np.zeros(n, np.float32)
    for j in range(1 if rng.random() < 0.7 else 2):
        if _drawn(rng, aug.tonal):
            nz = tonal_noise(rng, n, rate)
        else:
            nz = _noise_source(corpus, rng, n, n32, rate, aug)
        nz = nz / (_rms(nz) + 1e-9) * (10 ** (rng.uniform(-6, 0) / 20) if j else 1.0)
        noise += nz

    speech_level = active_rms(clean, rate)
    if speech_level < 1e-3:  # noise only
        speech_level = 1.0
        noise_gain = 10 ** (rng.uniform(-50, -20) / 20) * 32768 / (_rms(noise) + 1e-9)
        clean_gain = 0.0
    else:
        # Some nearly clean clips: the network must learn to leave clean speech alone.
        # A few have no noise at all: pauses of digital silence freeze the front end, and the
        # network then meets each word with the state the previous one left.
        r = rng.random()
        snr = rng.uniform(20, 45) if r < CLEAN_SHARE else rng.uniform(aug.snr_low, 20)
        level = 10 ** (rng.uniform(-42, -14) / 20) * 32768
        clean_gain = level / speech_level
        noise_gain = level / 10 ** (snr / 20) / (_rms(noise) + 1e-9)
        if r > 1.0 - aug.pure:
            noise_gain = 0.0
    clean, target, noise = clean * clean_gain, target * clean_gain, noise * noise_gain
    noisy = clean + noise
    ref = target

    def line(noisy, ref):
        after = noise_gain > 0.0 and clean_gain > 0.0 and _drawn(rng, aug.channel_snr)
        return _telephone_band(noisy, ref, rng, rate, *((clean, snr) if after else ()))

    streamed = False  # brought to the network's rate by the library's resampler
    if telephony:
        r = rng.random()
        if r < aug.narrow:  # an 8000 Hz stream, often a telephone line's, sometimes G.711-coded
            if rng.random() < 0.5:
                noisy, ref = line(noisy, ref)
            if _drawn(rng, aug.library_up):
                noisy, ref = library_stream(noisy, ref, rng, rate, 8000, coded=True)
                streamed = True
            else:
                edge = resampler_edge(rng, rate, 8000)
                noisy = apply_edge(upsampled_stream(noisy, rng, rate, 8000), edge)
                ref = apply_edge(lowpass_by_rate(ref, rate, 8000), edge)
                if rng.random() < 0.5:
                    noisy = mulaw(noisy)
            cutoff = min(cutoff, 3800)
        elif r < LINE_AND_NARROW_SHARE:
            noisy, ref = line(noisy, ref)
            cutoff = min(cutoff, 3600)
    elif rng.random() < aug.low_rate:
        low = int(rng.choice([8000, 16000, 24000]))
        if _drawn(rng, aug.library_up):
            noisy, ref = library_stream(noisy, ref, rng, rate, low)
            streamed = True
        else:
            noisy = lowpass_by_rate(noisy, rate, low)
            ref = lowpass_by_rate(ref, rate, low)
        cutoff = min(cutoff, low / 2 * 0.95)
    elif _drawn(rng, aug.library_down):
        noisy, ref = library_stream(noisy, ref, rng, rate, 48000)
        streamed = True

    peak = np.max(np.abs(noisy))
    if peak > 32000:
        k = 32000 / peak
        noisy, target, ref = noisy * k, target * k, ref * k
    if not streamed:  # 16-bit samples at the network's rate
        noisy = np.round(noisy)
    noisy = noisy.astype(np.float32)
    if want_ref:
        return noisy, target.astype(np.float32), cutoff, ref.astype(np.float32)
    return noisy, target.astype(np.float32), cutoff


def lead_silence(noisy, target, rng, geo, aug):
    """Silences the start of a clip that starts with its stream, in place: up to LEAD_SILENCE_S
    (aug.lead_silence), else less than one of geo's hops (aug.start_phase)."""
    if _drawn(rng, aug.lead_silence):
        k = int(rng.uniform(0, LEAD_SILENCE_S) * geo.rate)
    elif _drawn(rng, aug.start_phase):
        k = int(rng.integers(0, geo.step))
    else:
        return
    noisy[:k] = 0.0
    target[:k] = 0.0


def band_weights(cutoff, geo):
    """1 for bands that start below the clean speech's cutoff, else 0."""
    hz_per_bin = geo.rate / geo.window
    starts = np.array([s for s, _ in fe.band_groups(geo.bins, geo.compress)]) + geo.band_start
    return (starts * hz_per_bin < cutoff).astype(np.float32)


def make_batch(corpus, seed, index, batch, geo, seconds, telephony=False, aug=Augment()):
    rng = np.random.default_rng([seed, index])
    red = fe.reducer_matrix(geo.bins, geo.compress)
    X, hold, bpy, bps, bpc, w = [], [], [], [], [], []
    hop_s = geo.step / geo.rate
    hops = int(round(seconds / hop_s))
    for _ in range(batch):
        # Half the clips are cut from a longer stream: the loudness history of the front end
        # fills over three seconds, and a live stream spends nearly all its time past that.
        pre = 0 if rng.random() < PREROLL_SKIP else int(rng.integers(30, int(PREROLL_MAX_S / hop_s)))
        # The target goes through the stream's channel like the noisy signal: a mask cannot
        # undo a band-pass, and the filter's phase would read as error the mask should remove.
        noisy, _, cutoff, target = make_clip(corpus, rng, geo, (pre + hops) * hop_s, telephony,
                                             want_ref=True, aug=aug)
        if pre == 0:
            lead_silence(noisy, target, rng, geo, aug)
        a = fe.analyse(noisy, geo, red)
        sspec = fe.spectra(fe.frames(target, geo), geo)[-hops:]
        spec, scale = a["spec"][-hops:], a["scale"][-hops:]
        X.append(a["stacked"][-hops:])
        hold.append(a["frozen"][-hops:])
        bpy.append(a["bp"][-hops:])
        bps.append(fe.band_power(sspec, scale, geo, red))
        bpc.append(fe.band_cross(spec, sspec, scale, geo, red))
        w.append(band_weights(cutoff, geo))
    return dict(x=np.stack(X), hold=np.stack(hold), bpy=np.stack(bpy).astype(np.float32),
                bps=np.stack(bps).astype(np.float32), bpc=np.stack(bpc).astype(np.float32),
                w=np.stack(w))
