"""Checks of the feature front end against the cleaner's documented behaviour (numpy only):
    /usr/bin/python3 -m pytest -q training/test_frontend.py"""
import numpy as np

from nolvo_train import frontend as fe


def test_vorbis_window_values_and_power_complement():
    np.testing.assert_allclose(fe.vorbis_window(4), [0, np.sin(np.pi / 4), 1, np.sin(np.pi / 4)],
                               atol=1e-7)
    w = fe.vorbis_window(960).astype(np.float64)
    np.testing.assert_allclose(w[:480] ** 2 + w[480:] ** 2, 1.0, atol=1e-6)


def test_reducer_layout_matches_octave_groups():
    v = np.arange(16, dtype=np.float32)
    got = v @ fe.reducer_matrix(16, 2)
    np.testing.assert_array_equal(got, [0, 1, 2, 3, 4 + 5, 6 + 7, 8 + 9 + 10 + 11, 12 + 13 + 14 + 15])
    for geo, f in ((fe.VOICE_ISOLATION, 150), (fe.TELEPHONY, 120), (fe.CSD, 90)):
        assert geo.features == f == fe.reducer_matrix(geo.bins, geo.compress).shape[1]


def test_history_means_table():
    e = np.array([2.0, 6.0, 0.5, 8.0])
    got = fe.history_means(e, np.zeros(4, bool), 3, 1.0, 4.0)
    np.testing.assert_allclose(got, [3.0, 4.0, 4.0, 16 / 3], rtol=1e-6)


def test_freeze_hysteresis():
    geo = fe.Geometry(rate=32000, step=480, compress=3, freeze_low=0.1, freeze_high=0.5)
    assert list(fe.freeze_flags(np.array([0.2, 0.05, 0.3, 0.6]), geo)) == [False, True, True, False]


def test_first_hop_history_is_seeded_with_log_eps():
    geo = fe.VOICE_ISOLATION
    logf = np.full((3, 150), 5.0, np.float32)
    st = fe.stack_history(logf, np.array([False, True, False]), geo)
    np.testing.assert_allclose(st[0, :450], np.log(1000.0), rtol=1e-6)
    np.testing.assert_allclose(st[0, 450:], 5.0)
    # a frozen hop is skipped by the history: hop 2 sees hop 0 as its predecessor
    np.testing.assert_allclose(st[2, 300:], 5.0)
    np.testing.assert_allclose(st[2, :300], np.log(1000.0), rtol=1e-6)


def test_unity_mask_reconstructs_input_without_dc():
    geo = fe.VOICE_ISOLATION
    rng = np.random.default_rng(0)
    x = (rng.standard_normal(32000) * 3000).astype(np.float32)
    a = fe.analyse(x, geo)
    hops = len(a["spec"])
    spec = fe.apply_band_mask(a["spec"], np.ones((hops, 150), np.float32),
                              np.zeros(hops, bool), geo)
    y = fe.synthesise(spec, geo, len(x))
    # bin 0 is removed, so compare after removing each window's mean contribution roughly
    err = y[960:-960] - x[960:-960]
    assert np.sqrt(np.mean(err ** 2)) < 0.05 * np.sqrt(np.mean(x ** 2))
