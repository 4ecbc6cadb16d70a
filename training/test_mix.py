"""Checks of the mixture augmentations:
    /usr/bin/python3 -m pytest -q training/test_mix.py"""
import numpy as np
import pytest

from nolvo_train.mix import presence_boost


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
