"""The CSD classifier: a GruLayerNorm network (weight version "0.0.6") that scores whether the
part of the signal removed by the noise network holds voice.

The main cleaner builds, per hop, the removed part n = (1 - mask)^3 (band gains spread over the
bins, bin 0 zero) applied to the hop's spectrum, transforms it back, windows it and overlap-adds
it; from the second hop on the classifier sees the last fully overlap-added 960 samples, with its
own front end (Vorbis window, loudness rescale without freeze, bins 1-480 in 90 bands, ln(1000 +
power), per-band normalisation, one hop at a time). The label of a hop is 1 when voice (the
talker or other talkers) carries most of the removed energy in that stretch.

    /usr/bin/python3 -m nolvo_train.csd --nc-run /work/cache/runs/vi --run /work/cache/runs/csd
"""
import argparse
import math
import os
import time
from multiprocessing import Pool

import numpy as np
import torch
import torch.nn as nn
from scipy.signal import fftconvolve, resample_poly

from . import frontend as fe
from .mix import Corpus, _rms, active_rms, coloured_noise, random_eq, synthetic_rir

GEO = fe.VOICE_ISOLATION
CSD_GEO = fe.CSD
RM_POWER = 3.0


class GruLayerNorm(nn.Module):
    """u = sig([h;x]Wg+bg), r = sig([h;x]Wr+br), in = [h*r; x]; dense steps
    in = relu(LN(in Wn+bn)) + LN(in Wl+bl), the state h' = u*h + (1-u)*in after the first;
    out = sig(in Wn_last + bn_last). Matrices here are [inputs, outputs] as stored natively."""

    def __init__(self, features=90, state=120, steps=3):
        super().__init__()
        self.F, self.S, self.steps = features, state, steps
        d = state + features
        self.wg = nn.Linear(d, state)
        self.wr = nn.Linear(d, state)
        self.lin = nn.ModuleList([nn.Linear(d if i == 0 else state, state) for i in range(steps)])
        self.non = nn.ModuleList([nn.Linear(d if i == 0 else state, state) for i in range(steps)])
        self.out = nn.Linear(state, 1)
        self.gl = nn.ParameterList([nn.Parameter(torch.ones(state)) for _ in range(steps)])
        self.bl = nn.ParameterList([nn.Parameter(torch.zeros(state)) for _ in range(steps)])
        self.gn = nn.ParameterList([nn.Parameter(torch.ones(state)) for _ in range(steps)])
        self.bn = nn.ParameterList([nn.Parameter(torch.zeros(state)) for _ in range(steps)])

    @staticmethod
    def _ln(v, g, b):
        v = v - v.mean(-1, keepdim=True)
        r = torch.sqrt((v * v).mean(-1, keepdim=True)) + 1e-6
        return v * (1.0 / r) * g + b

    def forward(self, x):
        B, T, _ = x.shape
        h = x.new_zeros(B, self.S)
        outs = []
        for t in range(T):
            z = torch.cat([h, x[:, t]], -1)
            u = torch.sigmoid(self.wg(z))
            r = torch.sigmoid(self.wr(z))
            v = torch.cat([h * r, x[:, t]], -1)
            for i in range(self.steps):
                n = self._ln(self.non[i](v), self.gn[i], self.bn[i])
                l_ = self._ln(self.lin[i](v), self.gl[i], self.bl[i])
                v = torch.relu(n) + l_
                if i == 0:
                    h = u * h + (1 - u) * v
                    v = h
            outs.append(self.out(v))
        return torch.cat(outs, -1)  # logits [B, T]

    def native_records(self, nzp):
        def m(lin):
            return lin.weight.detach().numpy().T.copy()  # [inputs, outputs]

        def b(lin):
            return lin.bias.detach().numpy().copy()

        def vl(ps):
            return nzp.vector_list([p.detach().numpy().copy() for p in ps])
        return [
            ("Version", "0.0.6"),
            ("WeightLinear", nzp.matrix_list([m(l) for l in self.lin])),
            ("BaesLinear", nzp.vector_list([b(l) for l in self.lin])),
            ("WeightGRU", nzp.matrix(m(self.wg))),
            ("BaesGRU", nzp.vector(b(self.wg))),
            ("WeightNonLinear", nzp.matrix_list([m(l) for l in self.non] + [m(self.out)])),
            ("BaesNonLinear", nzp.vector_list([b(l) for l in self.non] + [b(self.out)])),
            ("WeightGRU_reset", nzp.matrix(m(self.wr))),
            ("BiasGRU_reset", nzp.vector(b(self.wr))),
            ("BiasLinearNorm", vl(self.bl)),
            ("BiasNonLinearNorm", vl(self.bn)),
            ("GainLinearNorm", vl(self.gl)),
            ("GainNonLinearNorm", vl(self.gn)),
        ]


def removed_windows(spec, gains, frozen):
    """The classifier's input windows [hops, 960]; row 0 (first hop) has no score."""
    g = gains.copy()
    g[frozen] = 0.0
    red = fe.reducer_matrix(GEO.bins, GEO.compress)
    nb = np.zeros((len(g), GEO.step + 1), np.float32)
    nb[:, GEO.band_start:GEO.end] = (1.0 - g @ red.T) ** RM_POWER
    r = np.fft.irfft(spec * nb, n=GEO.window, axis=-1).astype(np.float32)
    w = r * fe.vorbis_window(CSD_GEO.window)
    S = CSD_GEO.step
    out = np.zeros((len(w), 2 * S), np.float32)
    ov = w[0].copy()
    for k in range(1, len(w)):
        ov[S:] += w[k][:S]
        out[k] = ov
        ov = np.concatenate([ov[S:], w[k][S:]])
    return out


def csd_features(win):
    """Log band features [hops, 90] of the classifier windows (rows from index 1 are used)."""
    energy = fe.window_energy(win)
    scale = np.zeros(len(win), np.float32)
    scale[1:] = fe.rescale_factors(energy[1:], np.zeros(len(win) - 1, bool), CSD_GEO)
    spec = fe.spectra(win, CSD_GEO)
    return fe.log_features(fe.band_power(spec, scale, CSD_GEO), CSD_GEO)


def _clip(corpus, rng, seconds):
    """Target speech plus noise that often holds other talkers; returns the mixture and its voice
    and non-voice parts."""
    n = int(seconds * GEO.rate)
    speech = np.zeros(n, np.float32)
    if rng.random() < 0.8:
        pos = int(rng.uniform(0, 1.0) * GEO.rate)
        while pos < n:
            x, _ = corpus.speech_clip(rng)
            m = min(len(x), n - pos)
            speech[pos:pos + m] += x[:m]
            pos += m + int(rng.uniform(0.1, 1.5) * GEO.rate)
        if rng.random() < 0.3:
            h, _ = synthetic_rir(rng, GEO.rate)
            speech = fftconvolve(speech, h)[:n].astype(np.float32)
    talkers = np.zeros(n, np.float32)
    if rng.random() < 0.5:
        for _ in range(rng.integers(1, 4)):
            x, _ = corpus.speech_clip(rng)
            x = np.resize(x, n) * rng.uniform(0.5, 1)
            if rng.random() < 0.5:
                x = random_eq(x, rng, GEO.rate, 6.0)
            talkers += np.roll(x, rng.integers(0, n))
    other = coloured_noise(rng, n, GEO.rate) if rng.random() < 0.3 else corpus.noise_clip(rng, n)
    lvl = 10 ** (rng.uniform(-40, -15) / 20) * 32768
    sa = active_rms(speech, GEO.rate)
    speech = speech * (lvl / sa if sa > 1e-3 else 0.0)
    talkers = talkers / (_rms(talkers) + 1e-9) * lvl * 10 ** (rng.uniform(-20, 5) / 20) \
        if _rms(talkers) > 1e-3 else talkers
    other = other / (_rms(other) + 1e-9) * lvl * 10 ** (rng.uniform(-25, 5) / 20)
    voice = speech + talkers
    mix = np.round(np.clip(voice + other, -32768, 32767)).astype(np.float32)
    return mix, voice, other


_CACHE = {}


def _make(args):
    nc_run, data, seed, i, seconds = args
    torch.set_num_threads(1)
    from .evaluate import load_model
    split = "train" if seed < 10000 else "val"
    if nc_run not in _CACHE:
        _CACHE[nc_run] = load_model(nc_run, "vi")
    if split not in _CACHE:
        _CACHE[split] = Corpus(data, split, lambda c: c["use32"])
    model, mu, sd, _ = _CACHE[nc_run]
    corpus = _CACHE[split]
    rng = np.random.default_rng([seed, i])
    mix, voice, other = _clip(corpus, rng, seconds)
    a = fe.analyse(mix, GEO)
    x = (a["stacked"] - np.tile(mu, 4)) / np.tile(sd, 4)
    with torch.no_grad():
        g, _ = model(torch.from_numpy(x[None].astype(np.float32)),
                     torch.from_numpy(a["frozen"][None]))
    g = g[0].numpy()
    feats = csd_features(removed_windows(a["spec"], g, a["frozen"]))
    ev = fe.window_energy(removed_windows(fe.spectra(fe.frames(voice, GEO), GEO), g, a["frozen"]))
    eo = fe.window_energy(removed_windows(fe.spectra(fe.frames(other, GEO), GEO), g, a["frozen"]))
    label = ((ev > eo) & (ev > 300.0)).astype(np.float32)
    return feats[1:], label[1:]


def build_set(nc_run, data, seed, count, seconds, jobs):
    with Pool(jobs) as p:
        res = p.map(_make, [(nc_run, data, seed, i, seconds) for i in range(count)], chunksize=8)
    return np.stack([r[0] for r in res]), np.stack([r[1] for r in res])


def load_csd(run):
    ck = torch.load(f"{run}/csd.pt")
    m = GruLayerNorm()
    m.load_state_dict(ck["model"])
    return m, np.array(ck["mu"], np.float32), np.array(ck["sd"], np.float32), ck["step"]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--nc-run", required=True)
    ap.add_argument("--run", required=True)
    ap.add_argument("--data", default="/work/cache/nolvo-data/prepared")
    ap.add_argument("--clips", type=int, default=1200)
    ap.add_argument("--seconds", type=float, default=4.0)
    ap.add_argument("--epochs", type=int, default=12)
    ap.add_argument("--jobs", type=int, default=3)
    ap.add_argument("--threads", type=int, default=2)
    ap.add_argument("--seed", type=int, default=4321)
    args = ap.parse_args()
    os.makedirs(args.run, exist_ok=True)
    torch.set_num_threads(args.threads)
    torch.manual_seed(args.seed)
    cache = f"{args.run}/sets.npz"
    if os.path.exists(cache):
        z = np.load(cache)
        xt, yt, xv, yv = z["xt"], z["yt"], z["xv"], z["yv"]
    else:
        t = time.time()
        xt, yt = build_set(args.nc_run, args.data, args.seed, args.clips, args.seconds, args.jobs)
        xv, yv = build_set(args.nc_run, args.data, 10000 + args.seed, args.clips // 8,
                           args.seconds, args.jobs)
        np.savez(cache, xt=xt, yt=yt, xv=xv, yv=yv)
        print(f"sets built in {time.time() - t:.0f} s: train {xt.shape}, val {xv.shape}, "
              f"positive {yt.mean():.2f}/{yv.mean():.2f}", flush=True)
    mu = xt.reshape(-1, 90).mean(0).astype(np.float32)
    sd = np.maximum(xt.reshape(-1, 90).std(0), 1e-2).astype(np.float32)
    nt = torch.from_numpy((xt - mu) / sd)
    nv = torch.from_numpy((xv - mu) / sd)
    yt_, yv_ = torch.from_numpy(yt), torch.from_numpy(yv)
    model = GruLayerNorm()
    opt = torch.optim.Adam(model.parameters(), lr=2e-3)
    lossf = nn.BCEWithLogitsLoss()
    step = 0
    best = float("inf")
    for ep in range(args.epochs):
        perm = torch.randperm(len(nt))
        for j in range(0, len(nt), 32):
            idx = perm[j:j + 32]
            loss = lossf(model(nt[idx]), yt_[idx])
            opt.zero_grad()
            loss.backward()
            torch.nn.utils.clip_grad_norm_(model.parameters(), 1.0)
            opt.step()
            step += 1
        for g in opt.param_groups:
            g["lr"] *= 0.8
        with torch.no_grad():
            lv = model(nv)
            acc = float(((lv > 0).float() == yv_).float().mean())
            vl = float(lossf(lv, yv_))
        print(f"epoch {ep} step {step} train {loss.item():.4f} val {vl:.4f} acc {acc:.3f}",
              flush=True)
        if vl < best:  # keep the epoch with the best validation loss
            best = vl
            torch.save({"model": model.state_dict(), "mu": mu.tolist(), "sd": sd.tolist(),
                        "step": step, "val_loss": vl, "val_acc": acc}, f"{args.run}/csd.pt")


if __name__ == "__main__":
    main()
