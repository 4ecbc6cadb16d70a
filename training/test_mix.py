"""Checks of the mixture augmentations:
    /usr/bin/python3 -m pytest -q training/test_mix.py"""
import numpy as np
import pytest

from nolvo_train.mix import SRC_RATE, presence_boost


@pytest.mark.parametrize("rate", [16000, 32000])
def test_presence_boost_lifts_only_the_presence_region(rate):
    n = rate  # one second of white noise, so the ratio of spectra is the filter's gain
    x = np.random.default_rng(1).standard_normal(n).astype(np.float32)
    for seed in range(20):
        y = presence_boost(x, np.random.default_rng(seed), rate)
        gain_db = 20 * np.log10(np.abs(np.fft.rfft(y)) / np.abs(np.fft.rfft(x)) + 1e-12)
        f = np.fft.rfftfreq(n, 1 / rate)
        peak = f[np.argmax(gain_db)]
        assert 1800 <= peak <= 5000
        assert 3.0 - 1e-3 <= gain_db.max() <= 10.0 + 1e-3
        assert np.abs(gain_db[f < 300]).max() < 0.5  # the voice's body is left alone
        assert gain_db.min() > -1e-3                 # a boost, never a cut


def test_sentence_filter_keeps_readable_sentences_only():
    from nolvo_train.synth import sentences
    text = ("GNU GENERAL PUBLIC LICENSE. Version 3. See https://www.gnu.org/licenses/ for more. "
            "You may convey verbatim copies of the Program's source code as you receive it. "
            "Too short here. " + "word " * 40 + ". Copyright (C) <year> <name of author>.")
    assert sentences(text) == [
        "You may convey verbatim copies of the Program's source code as you receive it."]


def _tiny_prepared(d):
    """Two recorded talkers (values 1 and 2) and one synthetic (value 9), one noise file."""
    import json
    def write(name, clips):
        arr = np.concatenate([np.full(n, v, np.int16) for _, v, n in clips])
        np.save(f"{d}/{name}.npy", arr)
        idx, pos = [], 0
        for spk, v, n in clips:
            idx.append(dict(speaker=spk, use32=True, bandwidth=8000.0, offset=pos, length=n))
            pos += n
        json.dump(idx, open(f"{d}/{name}.json", "w"))
    for split in ("train", "val"):
        write(f"speech_{split}", [("a", 1, 3200), ("b", 2, 3200)])
    write("speech_synth", [("flite_x", 9, 3200)])
    for split in ("train", "val"):
        np.save(f"{d}/noise_{split}.npy", np.zeros(3200, np.int16))
        json.dump([dict(kind="ambient", offset=0, length=3200)], open(f"{d}/noise_{split}.json", "w"))


@pytest.mark.parametrize("split,share,lo,hi", [
    ("train", 0.0, 0.0, 0.0),
    ("train", 0.15, 0.10, 0.20),
    ("val", 0.15, 0.0, 0.0),     # held-out figures never see synthetic voices
])
def test_synthetic_voices_are_drawn_at_their_share(tmp_path, split, share, lo, hi):
    from nolvo_train.mix import Corpus
    _tiny_prepared(tmp_path)
    c = Corpus(str(tmp_path), split, synth_share=share)
    rng = np.random.default_rng(0)
    # A constant clip keeps its value through the voice shift's resampling, away from its ends.
    draws = [c.speech_clip(rng)[0] for _ in range(2000)]
    synth = np.mean([abs(x[len(x) // 2] - 9) < 0.5 for x in draws])
    assert lo <= synth <= hi


@pytest.mark.parametrize("snr", [-5.0, 10.0, 30.0])
def test_line_snr_is_set_after_the_telephone_band(snr):
    from nolvo_train.mix import _telephone_band, _rms, active_rms
    rate, n = 16000, 32000
    t = np.arange(n) / rate
    rng = np.random.default_rng(3)
    bursts = np.sin(2 * np.pi * 2 * t) > 0  # a tone in half-second bursts: speech with pauses
    clean = (3000 * np.sin(2 * np.pi * 1000 * t) * bursts).astype(np.float32)
    drone = (3000 * np.sin(2 * np.pi * 120 * t) + 30 * rng.standard_normal(n)).astype(np.float32)
    noisy = clean + drone
    # The same seed draws the same band, so both calls apply one filter.
    plain, ref = _telephone_band(noisy, clean, np.random.default_rng(7), rate)
    after, ref2 = _telephone_band(noisy, clean, np.random.default_rng(7), rate, clean, snr)
    np.testing.assert_array_equal(ref, ref2)
    # The line filters most of the drone away, so before the rescale it delivers far above snr.
    assert 20 * np.log10(active_rms(ref, rate) / _rms(plain - ref)) > 35.0
    measured = 20 * np.log10(active_rms(ref, rate) / _rms(after - ref))
    assert abs(measured - snr) < 0.05


def test_dc_offset_removal_leaves_the_draws_alone(tmp_path):
    from nolvo_train.mix import Corpus
    _tiny_prepared(tmp_path)  # every clip is a pure offset: nothing of it may survive
    plain, free = Corpus(str(tmp_path), "train"), Corpus(str(tmp_path), "train", remove_dc=True)
    ra, rb = np.random.default_rng(4), np.random.default_rng(4)
    for _ in range(50):
        a, bw_a = plain.speech_clip(ra)
        b, bw_b = free.speech_clip(rb)
        assert len(a) == len(b) and bw_a == bw_b
        assert abs(b.mean()) < 1e-3 and abs(a.mean()) > 0.5
    assert ra.random() == rb.random()  # later clips of a run are the ones it drew before


@pytest.mark.parametrize("rate", [16000, 32000])
def test_breath_follows_the_voice_in_its_band(rate):
    from nolvo_train.mix import breathy
    t = np.arange(rate) / rate
    voice = (4000 * np.sin(2 * np.pi * 200 * t) * (t > 0.5)).astype(np.float32)  # silent first half
    for seed in range(10):
        y = breathy(voice, np.random.default_rng(seed), rate)
        added = y - voice
        assert np.abs(added[:rate // 2 - rate // 100]).max() < 1e-3  # pauses stay silent
        ratio_db = 20 * np.log10(np.sqrt(np.mean(added ** 2)) / np.sqrt(np.mean(voice ** 2)))
        assert -20.5 < ratio_db < -7.5
        spec = np.abs(np.fft.rfft(added)) ** 2
        f = np.fft.rfftfreq(len(added), 1 / rate)
        assert spec[(f > 1000) & (f < 7000)].sum() > 0.8 * spec.sum()


def test_warped_noise_moves_a_tone_by_its_factor():
    from nolvo_train.mix import SRC_RATE, warped_noise

    class ToneCorpus:
        def noise_clip(self, rng, n):
            return (1000 * np.sin(2 * np.pi * 1000 * np.arange(n) / SRC_RATE)).astype(np.float32)

    n = SRC_RATE
    peaks = []
    for seed in range(8):
        y = warped_noise(ToneCorpus(), np.random.default_rng(seed), n)
        assert len(y) == n and y.dtype == np.float32
        f = np.fft.rfftfreq(n, 1 / SRC_RATE)[np.argmax(np.abs(np.fft.rfft(y)))]
        assert 690 <= f <= 1410
        # The tone keeps its level: a change of speed is not a change of gain.
        assert abs(np.sqrt(np.mean(y[1000:-1000] ** 2)) - 1000 / np.sqrt(2)) < 30
        peaks.append(f)
    assert max(peaks) - min(peaks) > 200


@pytest.mark.parametrize("rate", [16000, 32000])
def test_tonal_noise_is_tones_below_the_band_edge(rate):
    from scipy.signal import stft
    from nolvo_train.mix import tonal_noise
    n = 2 * rate
    for seed in range(30):  # every kind comes up several times
        x = tonal_noise(np.random.default_rng(seed), n, rate)
        assert x.dtype == np.float32 and len(x) == n and np.isfinite(x).all()
        assert abs(np.sqrt(np.mean(x ** 2)) - 1.0) < 0.1
        # Tones: a twentieth of each frame's bins holds most of its energy (white noise: ~19 %).
        power = np.sort(np.abs(stft(x, rate, nperseg=512)[2]) ** 2, axis=0)[::-1]
        assert power[:power.shape[0] // 20].sum() > 0.6 * power.sum()
        # Harmonics that would fold back are left out; only the faint bed reaches the edge.
        spec = np.abs(np.fft.rfft(x)) ** 2
        assert spec[np.fft.rfftfreq(n, 1 / rate) > 0.46 * rate].sum() < 0.03 * spec.sum()


@pytest.mark.parametrize("narrow", [0.0, 0.45, 0.65, 0.8, 1.0])
def test_narrow_share_splits_only_the_telephone_clips(tmp_path, narrow):
    from nolvo_train import frontend as fe
    from nolvo_train.mix import Augment, Corpus, make_clip
    _tiny_prepared(tmp_path)  # its voices reach 8 kHz, so the cutoff tells the channel
    c = Corpus(str(tmp_path), "train")
    rng = np.random.default_rng(5)
    cutoffs = [make_clip(c, rng, fe.TELEPHONY, 0.25, telephony=True,
                         aug=Augment(narrow=narrow))[2] for _ in range(400)]
    streams_8k = np.mean([x == 3800 for x in cutoffs])
    lines_16k = np.mean([x == 3600 for x in cutoffs])
    assert abs(streams_8k - narrow) < 0.07
    assert abs(lines_16k - max(0.65 - narrow, 0.0)) < 0.07
    # the wide-band clips keep their share until the 8 kHz streams have taken every line clip
    assert abs(1.0 - streams_8k - lines_16k - min(0.35, 1.0 - narrow)) < 0.07


@pytest.mark.parametrize("rate_in, rate_out", [(8000, 16000), (48000, 32000)])
def test_library_resampler_keeps_the_pass_band_in_place(rate_in, rate_out):
    from scipy.signal import resample_poly
    from nolvo_train import libresample
    n = rate_in
    t = np.arange(n) / rate_in
    x = (3000 * np.sin(2 * np.pi * 1000 * t) + 2000 * np.sin(2 * np.pi * 2500 * t + 1)).astype(np.float32)
    y = libresample.resample(x, rate_out / rate_in)
    assert y.dtype == np.float32 and len(y) == n * rate_out // rate_in
    # Aligned with its input and faithful below the edge: the sharp reference agrees to -40 dB.
    g = np.gcd(rate_in, rate_out)
    ref = resample_poly(x.astype(np.float64), rate_out // g, rate_in // g)
    mid = slice(len(y) // 8, -len(y) // 8)
    err = np.mean((y[mid] - ref[mid]) ** 2) / np.mean(ref[mid] ** 2)
    assert 10 * np.log10(err) < -40


def _top_band_power(x, rate, lo):
    spec = np.fft.rfft(x)
    spec[np.fft.rfftfreq(len(x), 1 / rate) < lo] = 0
    return float(np.mean(np.fft.irfft(spec, len(x)) ** 2))


def test_library_stream_leaves_the_top_bands_of_an_8k_stream_empty():
    """An 8 kHz stream reaches the network with nothing above 4 kHz: its G.711 noise and its
    16-bit rounding happen at 8 kHz, as a codec and the host put them there. Either done at
    16 kHz would fill those bands with a floor that no real 8 kHz stream carries."""
    from nolvo_train.mix import library_stream, mulaw
    rate = 16000
    t = np.arange(rate) / rate
    x = (200 * np.sin(2 * np.pi * 700 * t)).astype(np.float32)
    kinds = set()
    for seed in range(8):  # both coded and uncoded streams come up
        noisy, ref = library_stream(x, x, np.random.default_rng(seed), rate, 8000, coded=True)
        assert len(noisy) == len(ref) == rate
        kinds.add(bool(np.abs(noisy - ref)[2000:-2000].max() > 1.0))
        assert _top_band_power(noisy[2000:-2000], rate, 4200) < 0.005
    assert kinds == {True, False}
    # What the check tells apart: rounding at 16 kHz leaves a floor of about 0.04 there.
    assert _top_band_power(np.round(ref)[2000:-2000], rate, 4200) > 0.02
    assert _top_band_power(mulaw(ref)[2000:-2000], rate, 4200) > 0.02


@pytest.mark.parametrize("option,longest", [("lead_silence", None), ("start_phase", "hop")])
def test_leading_silence_ends_anywhere_in_a_hop(option, longest):
    """The silence that leads a clip (up to LEAD_SILENCE_S, or less than one hop for the start
    phase) ends at every point of a hop, so the network meets every kind of partial first
    window; noisy signal and target fall silent together, and nothing after the silence is
    touched. At share 0 nothing changes."""
    from nolvo_train import frontend as fe
    from nolvo_train.mix import LEAD_SILENCE_S, Augment, lead_silence
    geo = fe.TELEPHONY
    rate, step = geo.rate, geo.step
    limit = step - 1 if longest == "hop" else LEAD_SILENCE_S * rate
    x = np.ones(rate, np.float32)
    ends = []
    for seed in range(200):
        noisy, target = x.copy(), x.copy()
        lead_silence(noisy, target, np.random.default_rng(seed), geo, Augment(**{option: 1.0}))
        k = int(np.argmax(noisy != 0))
        assert np.all(noisy[:k] == 0) and np.all(target[:k] == 0) and np.all(noisy[k:] == 1)
        assert np.all(target[k:] == 1) and k <= limit
        ends.append(k)
    assert len({k * 4 // step % 4 for k in ends}) == 4  # every quarter of a hop
    noisy = x.copy()
    lead_silence(noisy, noisy, np.random.default_rng(0), geo, Augment())
    assert np.all(noisy == 1)


def _hissing_corpus(d):
    """The tiny prepared split with white hiss as its one noise file, as a training Corpus."""
    from nolvo_train.mix import Corpus
    _tiny_prepared(d)
    hiss = np.random.default_rng(1).standard_normal(3200) * 3000
    np.save(f"{d}/noise_train.npy", hiss.astype(np.int16))
    return Corpus(str(d), "train")


@pytest.mark.parametrize("pure", [0.06, 0.4])
def test_pure_share_takes_the_noise_out_of_its_share_of_clips(tmp_path, pure):
    """Against the same draws with no noise-free clips, a share `pure` of the speech clips change
    (their noise goes) and no other clip does: the draw the share bounds is made at every value,
    so later clips are the ones a run drew before."""
    from nolvo_train import frontend as fe
    from nolvo_train.mix import Augment, make_clip
    c = _hissing_corpus(tmp_path)

    def draw(share):
        rng = np.random.default_rng(6)
        clips = [make_clip(c, rng, fe.TELEPHONY, 1.0, aug=Augment(pure=share)) for _ in range(400)]
        return clips, rng.random()

    (base, after_base), (clips, after) = draw(0.0), draw(pure)
    speech = [i for i, (_, clean, _) in enumerate(base) if np.abs(clean).max() > 0]
    changed = [i for i in speech if not np.array_equal(base[i][0], clips[i][0])]
    assert abs(len(changed) / len(speech) - pure) < 0.05
    assert all(np.array_equal(base[i][0], clips[i][0]) for i in range(400) if i not in speech)
    assert after == after_base


@pytest.mark.parametrize("shares,music", [
    ("", 0.18 / 0.48),           # the defaults: ambient 0.30, music 0.18
    ("music=0.30", 0.5),
    ("ambient=0", 1.0),
])
def test_kind_shares_weigh_the_recorded_noise_kinds(tmp_path, shares, music):
    import json
    from nolvo_train.mix import Corpus, parse_kind_shares
    _tiny_prepared(tmp_path)
    np.save(f"{tmp_path}/noise_train.npy", np.repeat(np.array([3, 5], np.int16), 1600))
    json.dump([dict(kind="ambient", offset=0, length=1600), dict(kind="music", offset=1600, length=1600)],
              open(f"{tmp_path}/noise_train.json", "w"))
    c = Corpus(str(tmp_path), "train", kind_shares=parse_kind_shares(shares))
    rng = np.random.default_rng(3)
    drawn = [c.noise_clip(rng, 100)[0] for _ in range(2000)]
    assert abs(np.mean(np.array(drawn) == 5) - music) < 0.04


@pytest.mark.parametrize("text", [
    "music", "wind=0.2", "music=-1", "music=nan", "music=inf", "music=lots",
    "ambient=0,sfx=0,music=0,crowd=0,keyboard=0",
])
def test_kind_shares_refuse_what_they_cannot_draw_from(text):
    from nolvo_train.mix import parse_kind_shares
    with pytest.raises(ValueError):
        parse_kind_shares(text)


def test_noise_swell_moves_slowly_within_its_range():
    from nolvo_train.mix import noise_swell
    rate = 16000
    for seed in range(6):
        env = noise_swell(np.ones(4 * rate, np.float32), np.random.default_rng(seed), rate)
        assert env.dtype == np.float32 and len(env) == 4 * rate
        db = 20 * np.log10(env)
        assert db.min() >= -18.0 - 1e-4 and db.max() <= 6.0 + 1e-4
        assert db.max() - db.min() > 3.0
        # Knots at least 0.15 s apart: no step a listener would hear as a click.
        assert np.abs(np.diff(db)).max() < 24.0 / (0.15 * rate) * 1.01


class _OneRecordingCorpus:
    """A corpus of one noise recording (clips are its first n samples; n must not exceed it)
    and random voices, for the noise-source checks."""

    def __init__(self, noise):
        self.noise = noise

    def noise_clip(self, rng, n):
        return self.noise[:n].copy()

    def speech_clip(self, rng):
        return rng.standard_normal(SRC_RATE).astype(np.float32), SRC_RATE / 2


@pytest.mark.parametrize("reverse", [0.0, 1.0])
def test_noise_reverse_plays_recorded_noise_backwards(reverse):
    """A rising recording comes out falling at share 1 and rising at share 0; the generated
    sources and the equalised ones are neither, so only the direction of the plain ones counts."""
    from nolvo_train.mix import SRC_RATE, Augment, _noise_source

    corpus = _OneRecordingCorpus(np.linspace(1000, 2000, SRC_RATE, dtype=np.float32))
    rng = np.random.default_rng(4)
    up = down = 0
    for _ in range(60):
        d = np.diff(_noise_source(corpus, rng, SRC_RATE, SRC_RATE, SRC_RATE,
                                  Augment(noise_reverse=reverse)))
        up, down = up + bool(np.all(d > 0)), down + bool(np.all(d < 0))
    expected, opposite = (down, up) if reverse else (up, down)
    assert expected > 15 and opposite == 0


@pytest.mark.parametrize("share, depth", [(0.0, 6.0), (1.0, 12.0)])
def test_noise_eq_equalises_its_share_of_recordings_within_its_depth(share, depth):
    """A recording comes out either as it went in or through a filter no deeper than the depth;
    the generated sources are recognised by their low correlation with the recording."""
    from nolvo_train.mix import SRC_RATE, Augment, _noise_source

    white = np.random.default_rng(9).standard_normal(SRC_RATE).astype(np.float32)
    corpus = _OneRecordingCorpus(white)
    rng = np.random.default_rng(5)
    plain, deepest, recorded = 0, 0.0, 0
    for _ in range(60):
        out = _noise_source(corpus, rng, SRC_RATE, SRC_RATE, SRC_RATE,
                            Augment(noise_eq=share, noise_eq_db=depth))
        if np.corrcoef(out, white)[0, 1] < 0.5:
            continue  # generated noise or babble
        recorded += 1
        gain_db = 20 * np.log10(np.abs(np.fft.rfft(out)) / np.abs(np.fft.rfft(white)))
        plain += bool(np.abs(gain_db).max() < 1e-3)
        deepest = max(deepest, float(np.abs(gain_db).max()))
    assert recorded > 20
    if share == 0.0:
        assert plain == recorded
    else:
        assert plain == 0 and 6.0 < deepest <= depth + 1e-3


@pytest.mark.parametrize("library_up", [0.0, 1.0])
def test_general_voice_low_rate_streams_come_up_through_the_library(tmp_path, library_up):
    """The general-voice network's 8 and 16 kHz streams, brought up by the library's resampler,
    carry its roll-off: flat noise comes out some 17 dB down just below their band edge, where a
    band limit at 32 kHz leaves it about 5 dB down (each clip's noise and equalisation move both).
    The network meets the library's edge, not another."""
    from nolvo_train import frontend as fe
    from nolvo_train.mix import Augment, make_clip
    c = _hissing_corpus(tmp_path)
    rng = np.random.default_rng(2)
    rate = fe.VOICE_ISOLATION.rate
    drops = []
    for _ in range(300):
        noisy, _, cutoff = make_clip(c, rng, fe.VOICE_ISOLATION, 1.0,
                                     aug=Augment(library_up=library_up))
        if cutoff in (3800.0, 7600.0) and np.std(noisy) > 1.0:  # 8 and 16 kHz streams, noisy
            edge = cutoff / 0.95
            spec = np.abs(np.fft.rfft(noisy[2000:-2000])) ** 2
            f = np.fft.rfftfreq(len(noisy) - 4000, 1 / rate)
            drops.append(10 * np.log10(spec[(f > 0.92 * edge) & (f < 0.98 * edge)].mean()
                                       / spec[(f > 0.4 * edge) & (f < 0.7 * edge)].mean()))
    assert len(drops) > 10
    if library_up:
        assert np.median(drops) < -14.0
    else:
        assert np.median(drops) > -8.0


@pytest.mark.parametrize("low_rate", [0.0, 0.15, 0.6])
def test_low_rate_share_sets_the_general_voice_streams_below_32k(tmp_path, low_rate):
    from nolvo_train import frontend as fe
    from nolvo_train.mix import Augment, Corpus, make_clip
    _tiny_prepared(tmp_path)
    c = Corpus(str(tmp_path), "train")
    rng = np.random.default_rng(5)
    cutoffs = [make_clip(c, rng, fe.VOICE_ISOLATION, 0.2, aug=Augment(low_rate=low_rate))[2]
               for _ in range(600)]
    # The fixture's voices reach 8 kHz, so of the three rates the 8 and 16 kHz streams show.
    share = np.mean([cut in (3800.0, 7600.0) for cut in cutoffs])
    assert abs(share - low_rate * 2 / 3) < 0.05
