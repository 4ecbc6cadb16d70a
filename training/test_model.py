"""Checks of the PyTorch network and the training loss (numpy and torch):
    /usr/bin/python3 -m pytest -q training/test_model.py"""
import numpy as np
import torch

from nolvo_train import frontend as fe
from nolvo_train.model import GruMini, reference_step
from nolvo_train.train import log_band_err, loss_fn


def test_batched_network_matches_native_hop_with_held_states():
    torch.manual_seed(0)
    m = GruMini(20, 8, 5, 6)
    x = torch.randn(3, 9, 20)
    hold = torch.rand(3, 9) < 0.3
    with torch.no_grad():
        y, h = m(x, hold)
    w = m.native_weights()
    for b in range(3):
        state = np.zeros(8, np.float32)
        for t in range(9):
            new_state, out = reference_step(w, state, x[b, t].numpy())
            np.testing.assert_allclose(out, y[b, t].numpy(), atol=1e-5)
            if not hold[b, t]:
                state = new_state
        np.testing.assert_allclose(state, h[b].numpy(), atol=1e-5)


def _masked_spectra(seed, clips):
    """Random clean spectra S and noisy ones Y = S + noise (4 hops each), random band gains, the
    masked spectra and clean ones over the cleaner's bins, and the loss's band sums of |Y|^2,
    |S|^2 and Re(Y S*)."""
    rng = np.random.default_rng(seed)
    geo = fe.TELEPHONY
    shape = (clips, 4, geo.step + 1)
    s = (rng.standard_normal(shape) + 1j * rng.standard_normal(shape)).astype(np.complex64)
    y = (s + 0.7 * (rng.standard_normal(shape) + 1j * rng.standard_normal(shape))).astype(np.complex64)
    gains = rng.uniform(0.2, 1.0, (clips, 4, geo.features)).astype(np.float32)
    scale = np.ones(4, np.float32)

    def per_clip(f, *spectra):
        return torch.from_numpy(np.stack([f(*(a[k] for a in spectra), scale, geo)
                                          for k in range(clips)]).astype(np.float32))

    sums = [per_clip(fe.band_power, y), per_clip(fe.band_power, s), per_clip(fe.band_cross, y, s)]
    est = np.stack([fe.apply_band_mask(y[k], gains[k], np.zeros(4, bool), geo) for k in range(clips)])
    cut = slice(geo.band_start, geo.end)
    return geo, s[..., cut], est[..., cut], gains, sums


def test_band_sums_give_the_masked_spectrum_error():
    geo, s, est, gains, t = _masked_spectra(3, 1)
    direct = np.sum(np.abs(est - s) ** 2)
    hold = torch.zeros(1, 4, dtype=torch.bool)
    w = torch.ones(1, geo.features)
    _, _, sdr = loss_fn(torch.from_numpy(gains), hold, *t, w)
    e_ref = float(t[1].sum())
    floor = 1e-3 * float(t[0].sum()) + 1e-3
    expected = 10 * np.log10((direct + floor) / (e_ref + floor))
    assert abs(float(sdr) - expected) < 1e-3


def test_scale_invariant_term_is_the_spectrum_si_ratio_and_ignores_level():
    geo, s, est, gains, t = _masked_spectra(5, 3)
    hold = torch.zeros(3, 4, dtype=torch.bool)
    w = torch.ones(3, geo.features)
    expected = []
    for k in range(3):
        ref, out = s[k].ravel(), est[k].ravel()
        target = np.real(np.vdot(ref, out)) / np.vdot(ref, ref).real * ref
        floor = 1e-3 * np.sum(np.abs(out) ** 2)
        expected.append(10 * np.log10((np.sum(np.abs(out - target) ** 2) + floor)
                                      / (np.sum(np.abs(target) ** 2) + floor)))
    terms = {}
    for level in (1.0, 0.5):  # amplitude gain 0.5 on every band
        g = torch.from_numpy(gains) * level ** 0.5
        terms[level] = [float(loss_fn(g, hold, *t, w, scale_invariant=si)[2]) for si in (False, True)]
    assert abs(terms[1.0][1] - np.mean(expected)) < 2e-3
    assert abs(terms[0.5][1] - terms[1.0][1]) < 2e-3  # a lower level costs nothing here
    assert terms[0.5][0] > terms[1.0][0] + 0.5  # but does in the plain ratio


def test_scale_invariant_term_leaves_noise_only_clips_on_the_plain_ratio():
    geo, _, _, gains, (bpy, bps, bpc) = _masked_spectra(6, 2)
    bps, bpc = bps.clone(), bpc.clone()
    bps[1] = 0.0
    bpc[1] = 0.0
    hold = torch.zeros(2, 4, dtype=torch.bool)
    w = torch.ones(2, geo.features)
    g = torch.from_numpy(gains).requires_grad_()
    plain = loss_fn(g[1:], hold[1:], bpy[1:], bps[1:], bpc[1:], w[1:])[2]
    mixed = loss_fn(g, hold, bpy, bps, bpc, w, scale_invariant=True)[2]
    si_first = loss_fn(g[:1], hold[:1], bpy[:1], bps[:1], bpc[:1], w[:1], scale_invariant=True)[2]
    assert abs(float(mixed) - (float(plain) + float(si_first)) / 2) < 1e-4
    mixed.backward()
    assert torch.isfinite(g.grad).all()


def test_keep_speech_weighs_only_cuts_below_the_target():
    # One band, clean at a quarter of the noisy power: the target mask is about 0.5. The weight
    # leaves a mask above the target alone and multiplies the cost of one below it.
    bpy, bps = torch.full((1, 1, 1), 4.0), torch.full((1, 1, 1), 1.0)
    bpc, hold, w = torch.full((1, 1, 1), 1.0), torch.zeros(1, 1, dtype=torch.bool), torch.ones(1, 1)
    def mask_err(m, keep):
        return float(loss_fn(torch.full((1, 1, 1), m ** 0.5), hold, bpy, bps, bpc, w, keep)[1])
    for keep in (0.0, 1.0, 3.0):
        assert abs(mask_err(0.6, keep) - mask_err(0.6, 0.0)) < 1e-7
        assert abs(mask_err(0.4, keep) - (1 + keep) * mask_err(0.4, 0.0)) < 1e-7
        assert mask_err(0.4, 0.0) > 0


def test_log_band_error_counts_noise_left_in_pauses_down_to_its_floor():
    # Two bands of one hop, noisy power 1 in each: a speech band (clean 0.25) and a pause (clean 0).
    # The floor is 40 dB under the mean noisy band power, so a pause left open costs (4 B)^2 and
    # a closed one nothing; a cut into speech costs (1 + keep) times a rise of the same size.
    bpy, bps = torch.ones(1, 1, 2), torch.tensor([[[0.25, 0.0]]])
    hold, w = torch.zeros(1, 1, dtype=torch.bool), torch.ones(1, 2)
    def err(m_speech, m_pause, keep=0.0):
        g = torch.tensor([[[m_speech, m_pause]]]) ** 0.5
        return float(log_band_err(g, hold, bpy, bps, w, keep)) * 2  # summed over the 2 bands
    cases = [  # (speech mask, pause mask, keep, expected)
        (0.5, 0.0, 0.0, 0.0),
        (0.5, 1.0, 0.0, 4.0 ** 2),
        (0.5 * 10 ** 0.25, 0.0, 3.0, 0.5 ** 2),        # +5 dB on speech
        (0.5 * 10 ** -0.25, 0.0, 3.0, 4 * 0.5 ** 2),   # -5 dB on speech
    ]
    for ms, mp, keep, expected in cases:
        assert abs(err(ms, mp, keep) - expected) < 1e-2 * max(1.0, expected), (ms, mp, keep)


def test_widened_network_starts_close_to_the_narrow_one():
    torch.manual_seed(3)
    F = 12
    small = GruMini(F, 8, 5, 6)
    with torch.no_grad():
        for p in small.parameters():
            p.normal_(0, 0.5)
    wide = GruMini(F, 12, 5, 9)
    wide.load_narrower(small.state_dict())
    x = torch.randn(2, 30, F)
    hold = torch.rand(2, 30) < 0.2
    y_small, h_small = small(x, hold)
    y_wide, h_wide = wide(x, hold)
    assert torch.allclose(y_wide, y_small, atol=0.02)
    assert torch.allclose(h_wide[:, :8], h_small, atol=0.02)
    # nothing of the narrow network is lost: with the new units' inputs silenced it is exact
    wide.load_narrower(small.state_dict(), scale=0.0)
    assert torch.allclose(wide(x, hold)[0], y_small, atol=1e-6)
    before = {n: p.clone() for n, p in wide.state_dict().items()}
    for bad in (GruMini(F + 1, 8, 5, 6), GruMini(F, 16, 5, 6), GruMini(F, 8, 5, 16)):
        try:
            wide.load_narrower(bad.state_dict())
        except ValueError:
            assert all(torch.equal(before[n], p) for n, p in wide.state_dict().items())
            continue
        raise AssertionError("a network that does not fit was accepted")


def test_widening_marks_exactly_the_narrow_networks_values():
    small, wide = GruMini(12, 8, 5, 6), GruMini(12, 12, 5, 9)
    kept = wide.load_narrower(small.state_dict())
    assert sum(int(m.sum()) for m in kept.values()) == sum(p.numel() for p in small.parameters())
    sd = wide.state_dict()
    for name, p in small.state_dict().items():
        assert torch.equal(torch.sort(sd[name][kept[name]])[0], torch.sort(p.flatten())[0])


def test_hand_written_backward_matches_autograd():
    # The training path's own backward pass against autograd through the plain recurrence,
    # with held hops, a loss on both the candidates and the last state.
    from nolvo_train.model import _Recurrence, _recurrence
    torch.manual_seed(1)
    T, B, S = 7, 3, 5
    gx, cx = torch.randn(T, B, S, dtype=torch.float64), torch.randn(T, B, S, dtype=torch.float64)
    wgh, wch = torch.randn(S, S, dtype=torch.float64), torch.randn(S, S, dtype=torch.float64)
    h0 = torch.randn(B, S, dtype=torch.float64)
    keep = (torch.rand(T, B, 1) < 0.3).double()
    wc, wh = torch.randn(T, B, S, dtype=torch.float64), torch.randn(B, S, dtype=torch.float64)
    grads = []
    for hand in (True, False):
        leaves = [v.clone().requires_grad_() for v in (gx, cx, wgh, wch, h0)]
        g, c_, wg_, wc_, h_ = leaves
        if hand:
            cs, hT = _Recurrence.apply(g, c_, wg_, wc_, keep, h_)
        else:
            cs, hT = _recurrence(g, c_, wg_, wc_, keep, h_)
        ((cs * wc).sum() + (hT * wh).sum()).backward()
        grads.append([v.grad for v in leaves])
    for a, b in zip(*grads):
        torch.testing.assert_close(a, b)
