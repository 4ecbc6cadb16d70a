"""Scores of a processed signal against its clean reference, and the helpers around them.

All signals are on the int16 scale (full scale 32768); levels in dBFS are RMS levels relative
to a full-scale square wave (32768). ESTOI comes from the PyPI package "pystoi", PESQ from
"pesq" (wide-band, at 16 kHz: every signal is resampled to 16 kHz first); tools/eval/setup
installs both. They are imported on first use, so the rest of this module works without them.
"""
import math

import numpy as np
from scipy.signal import resample_poly

FULL_SCALE = 32768.0
PESQ_RATE = 16000


def resample(x, rate, target):
    if rate == target:
        return np.asarray(x, np.float64)
    g = math.gcd(int(rate), int(target))
    return resample_poly(np.asarray(x, np.float64), target // g, rate // g)


def si_sdr(est, ref):
    """Scale-invariant signal-to-distortion ratio in dB (both signals made zero-mean)."""
    ref = np.asarray(ref, np.float64)
    est = np.asarray(est, np.float64)
    ref = ref - ref.mean()
    est = est - est.mean()
    scale = np.dot(est, ref) / (np.dot(ref, ref) + 1e-9)
    target = scale * ref
    return float(10 * np.log10((np.sum(target ** 2) + 1e-9) / (np.sum((est - target) ** 2) + 1e-9)))


def estoi(ref, est, rate):
    from pystoi import stoi
    return float(stoi(np.asarray(ref, np.float64), np.asarray(est, np.float64), rate, extended=True))


def pesq_wb(ref, est, rate):
    """Wide-band PESQ at 16 kHz; NaN where PESQ finds no utterance to score."""
    from pesq import pesq, PesqError
    r = resample(ref, rate, PESQ_RATE) / FULL_SCALE
    e = resample(est, rate, PESQ_RATE) / FULL_SCALE
    try:
        return float(pesq(PESQ_RATE, r, e, "wb"))
    except PesqError:
        return float("nan")


def rms_dbfs(x):
    x = np.asarray(x, np.float64)
    if x.size == 0:
        return float("-inf")
    power = np.mean(x ** 2)
    return float(10 * np.log10(power / FULL_SCALE ** 2)) if power > 0 else float("-inf")


def active_blocks(x, rate, floor_db=40.0):
    """Mask of 20 ms blocks within floor_db of the loudest block (speech activity, roughly)."""
    n = max(1, rate // 50)
    k = len(x) // n
    e = np.mean(np.asarray(x[:k * n], np.float64).reshape(k, n) ** 2, axis=1)
    if k == 0 or e.max() <= 0:
        return np.zeros(k, bool), e
    return e > e.max() * 10 ** (-floor_db / 10), e


def active_level_dbfs(x, rate, mask=None):
    """RMS level over the active blocks, in dBFS. With mask, over those blocks instead (so two
    signals can be measured over the same stretch)."""
    act, e = active_blocks(x, rate)
    if mask is not None:
        act = mask[:len(e)]
    if not act.any():
        return float("-inf")
    p = e[act].mean()
    return float(10 * np.log10(p / FULL_SCALE ** 2)) if p > 0 else float("-inf")


def align(out, delay, n):
    """out advanced by delay samples (a delay with a fractional part is removed by a band-limited
    shift) and cut or padded with silence to n samples."""
    out = np.asarray(out, np.float64)
    whole = int(math.floor(delay))
    frac = delay - whole
    if whole < 0:
        out = np.concatenate([np.zeros(-whole), out])
        whole = 0
    seg = out[whole:whole + n + (SHIFT_MARGIN if frac else 0)]
    if frac:
        size = 1 << (len(seg) + SHIFT_MARGIN).bit_length()
        k = np.arange(size // 2 + 1)
        seg = np.fft.irfft(np.fft.rfft(seg, size) * np.exp(2j * np.pi * k * frac / size), size)
    seg = seg[:n]
    if len(seg) < n:
        seg = np.concatenate([seg, np.zeros(n - len(seg))])
    return seg


def _xcorr(out, ref, lo, hi):
    """Unnormalised cross-correlation of out with ref at lags lo..hi (out lagging ref)."""
    size = 1 << (len(out) + len(ref) + max(0, -lo)).bit_length()
    c = np.fft.irfft(np.fft.rfft(out, size) * np.conj(np.fft.rfft(ref, size)), size)
    return np.concatenate([c[lo:], c[:hi + 1]]) if lo < 0 else c[lo:hi + 1]


def find_delay(pairs, max_lag):
    """One delay for a system, in samples with a fractional part: the lag that maximises the
    normalised cross-correlation summed over (output, reference) pairs, found on whole samples
    and refined to 1/64 sample by band-limited interpolation of the summed correlation (a
    resampling system can lag by a fraction of a sample, and SI-SDR punishes even half a sample
    at 8 kHz). Returns (delay, peak of the mean normalised correlation)."""
    margin = SINC_TAPS
    total = np.zeros(max_lag + 1 + 2 * margin)
    count = 0
    for out, ref in pairs:
        out = np.asarray(out, np.float64)
        ref = np.asarray(ref, np.float64)
        norm = math.sqrt(float(np.dot(out, out)) * float(np.dot(ref, ref)))
        if norm <= 0:
            continue
        total += _xcorr(out, ref, -margin, max_lag + margin) / norm
        count += 1
    if count == 0:
        return 0.0, 0.0
    total /= count
    lag = int(np.argmax(total[margin:margin + max_lag + 1]))
    grid = lag + np.arange(-64, 65) / 64.0
    grid = grid[(grid >= 0) & (grid <= max_lag)]
    lags = np.arange(-margin, max_lag + margin + 1)
    d = grid[:, None] - lags[None, :]
    kernel = np.sinc(d) * np.where(np.abs(d) < margin, np.cos(np.pi * d / (2 * margin)) ** 2, 0.0)
    values = kernel @ total
    best = int(np.argmax(values))
    return float(grid[best]), float(values[best])


SHIFT_MARGIN = 256
SINC_TAPS = 32
