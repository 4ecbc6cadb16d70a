"""The noise-cancellation main cleaner's feature front end, reproduced in numpy.

Per hop of `step` samples the cleaner takes a window of 2*step samples (the stream preceded by
`step` zeros), applies the periodic Vorbis window, transforms it, and - unless the freeze gate
holds (window mean square <= 700, thawing at >= 710) - rescales the spectrum to a fixed loudness
(amplitude 2000 over the mean energy of the last three seconds of loud hops), sums the power of
bins [1, step] into octave-spaced bands, takes ln(1000 + power) and stacks the last four unfrozen
hops (the first hop sees three hops of ln(1000) before it). Frozen hops do not run the network and
get a zero mask; they are skipped by the feature history and the rescale history.

Everything here works on the int16 scale (floats between -32768 and 32767).
"""
import math
from dataclasses import dataclass

import numpy as np


@dataclass(frozen=True)
class Geometry:
    rate: int          # working rate in Hz
    step: int          # hop in samples; window is 2*step
    compress: int      # octave reduction of the features
    band_start: int = 1
    band_end: int = 0  # 0: step + 1
    frame_count: int = 4
    lps_eps: float = 1000.0
    rescale_en: float = 100.0
    rescale_ampl: float = 2000.0
    freeze_low: float = 700.0
    freeze_high: float = 710.0

    @property
    def window(self):
        return 2 * self.step

    @property
    def end(self):
        return self.band_end or self.step + 1

    @property
    def bins(self):
        return self.end - self.band_start

    @property
    def features(self):
        return self.bins * (self.compress + 2) // 2 ** (self.compress + 1)

    @property
    def history_len(self):
        return self.rate * 3 // self.step


VOICE_ISOLATION = Geometry(rate=32000, step=480, compress=3)
TELEPHONY = Geometry(rate=16000, step=240, compress=2)
# The CSD classifier's front end never freezes.
CSD = Geometry(rate=32000, step=480, compress=4, frame_count=1, freeze_low=0.0, freeze_high=0.0)


def vorbis_window(n):
    i = np.arange(n, dtype=np.float64)
    return np.sin(1.5707963267948966 * np.sin(i * (3.141592653589793 / n)) ** 2).astype(np.float32)


def band_groups(n_bins, compress):
    """(start, size) of each band of the octave reducer over n_bins values."""
    assert n_bins % 2 ** (compress + 1) == 0
    k = n_bins // 2 ** compress
    groups = [(i, 1) for i in range(k)]
    pos, size, octave_start = k, 2, k
    while pos < n_bins and compress > 0:
        if pos >= 2 * octave_start:
            octave_start = pos
            size *= 2
        groups.append((pos, size))
        pos += size
    return groups


def reducer_matrix(n_bins, compress):
    """[n_bins, F] 0/1 matrix: band power = bin power @ matrix."""
    g = band_groups(n_bins, compress)
    m = np.zeros((n_bins, len(g)), np.float32)
    for j, (s, n) in enumerate(g):
        m[s:s + n, j] = 1.0
    return m


def frames(x, geo):
    """Analysis windows of a stream: [hops, 2*step], hop k covering [k*step - step, k*step + step)."""
    s = geo.step
    xs = np.concatenate([np.zeros(s, np.float32), x.astype(np.float32)])
    n = (len(xs) - 2 * s) // s + 1
    idx = np.arange(2 * s)[None, :] + s * np.arange(n)[:, None]
    return xs[idx]


def spectra(win_frames, geo):
    w = vorbis_window(geo.window)
    return np.fft.rfft(win_frames * w, axis=-1).astype(np.complex64)


def window_energy(win_frames):
    return np.mean(win_frames.astype(np.float64) ** 2, axis=-1)


def freeze_flags(energy, geo):
    frozen = np.zeros(len(energy), bool)
    state = False
    if geo.freeze_high > 0 and geo.freeze_low > 0:
        for i, e in enumerate(energy):
            if state and e >= geo.freeze_high:
                state = False
            elif not state and e <= geo.freeze_low:
                state = True
            frozen[i] = state
    return frozen


def history_means(energy, frozen, hist_len, min_energy, initial_mean):
    """The loudness history's mean after each hop (recording the hop's energy when it is at least
    min_energy; the initial mean counts as the first entry and is the first overwritten);
    NaN on frozen hops, which do not touch the history."""
    vals = [float(initial_mean)]
    out = np.full(len(energy), np.nan, np.float64)
    for i, e in enumerate(energy):
        if frozen[i]:
            continue
        if e >= min_energy:
            vals.append(float(e))
        h = vals[-hist_len:]
        out[i] = np.float32(math.fsum(h) / len(h))
    return out


def rescale_factors(energy, frozen, geo):
    """Per hop scale amplitude/sqrt(mean energy), as the loudness history gives it (0 when frozen)."""
    mean = history_means(energy, frozen, geo.history_len, geo.rescale_en, geo.rescale_ampl ** 2)
    out = np.zeros(len(energy), np.float32)
    live = ~frozen
    m = mean[live].astype(np.float32)
    out[live] = np.where(m > 1e-6, np.float32(geo.rescale_ampl) / np.sqrt(np.maximum(m, 1e-30)),
                         np.float32(1.0)).astype(np.float32)
    return out


def band_power(spec, scale, geo, red=None):
    """Rescaled band power sums [hops, F] of a spectrum [hops, bins]."""
    if red is None:
        red = reducer_matrix(geo.bins, geo.compress)
    mag = np.abs(spec[:, geo.band_start:geo.end]) * scale[:, None]
    return (mag * mag) @ red


def band_cross(spec_y, spec_s, scale, geo, red=None):
    """Rescaled band sums of Re(Y conj(S)) [hops, F]: with the band powers of Y and S they give
    the squared error of any real band mask applied to Y, measured against S."""
    if red is None:
        red = reducer_matrix(geo.bins, geo.compress)
    lo, hi = geo.band_start, geo.end
    c = (spec_y[:, lo:hi] * np.conj(spec_s[:, lo:hi])).real * (scale[:, None] ** 2)
    return c @ red


def log_features(bp, geo):
    return np.log(np.float32(geo.lps_eps) + bp.astype(np.float32))


def stack_history(logf, frozen, geo):
    """Network inputs (before normalisation) [hops, frame_count*F]: the last frame_count unfrozen
    hops' features, oldest first; rows of frozen hops repeat the previous input and are unused."""
    F, n = geo.features, geo.frame_count
    seed = np.full((n - 1, F), np.log(np.float32(geo.lps_eps)), np.float32)
    live = np.nonzero(~frozen)[0]
    hist = np.concatenate([seed, logf[live]], axis=0)
    out = np.zeros((len(frozen), n * F), np.float32)
    if len(live):
        idx = np.arange(len(live))[:, None] + np.arange(n)[None, :]
        out[live] = hist[idx].reshape(len(live), n * F)
    return out


def analyse(x, geo, red=None):
    """Front end of one stream. Returns dict with spectrum, frozen flags, scale, band power,
    log features and stacked (unnormalised) network inputs."""
    fr = frames(x, geo)
    energy = window_energy(fr)
    frozen = freeze_flags(energy, geo)
    scale = rescale_factors(energy, frozen, geo)
    spec = spectra(fr, geo)
    bp = band_power(spec, scale, geo, red)
    logf = log_features(bp, geo)
    return dict(spec=spec, frozen=frozen, scale=scale, bp=bp, logf=logf,
                stacked=stack_history(logf, frozen, geo))


def apply_band_mask(spec, gains, frozen, geo):
    """The cleaner's mask path with the shipped settings: band gains spread over the bins,
    bin 0 zero, squared; frozen hops get a zero mask."""
    g = gains.copy()
    g[frozen] = 0.0
    red = reducer_matrix(geo.bins, geo.compress)
    bins = g @ red.T  # [hops, bins]
    m = np.zeros((len(g), geo.step + 1), np.float32)
    m[:, geo.band_start:geo.end] = bins
    return spec * (m * m)


def synthesise(spec, geo, n_samples):
    """Inverse transform, synthesis window and overlap-add; output aligned with the input
    (the cleaner's own delay of step samples removed)."""
    w = vorbis_window(geo.window)
    fr = np.fft.irfft(spec, n=geo.window, axis=-1).astype(np.float32) * w
    s = geo.step
    out = np.zeros(max((len(fr) + 1) * s, n_samples + s), np.float32)
    for k in range(len(fr)):
        out[k * s:k * s + 2 * s] += fr[k]
    return out[s:s + n_samples]
