"""Validation figures of a trained noise network on held-out speakers and noise files.

    /usr/bin/python3 -m nolvo_train.evaluate --mode vi --run /work/cache/runs/vi [--clips 40]

Each clip is cleaned exactly as the native cleaner does with the shipped settings (front end,
network with frozen hops held, band mask spread and squared, inverse transform, overlap-add), and
compared with its clean reference: SI-SDR, ESTOI and wide-band PESQ (at 16 kHz; narrow-band
PESQ at 8 kHz for clips from 8000 Hz streams is not separated). PESQ and ESTOI come from the PyPI
packages "pesq" and "pystoi", installed for /usr/bin/python3 by training/setup.
Optionally --wav-dir writes a few noisy/cleaned/clean examples.
"""
import argparse
import json
import math
import os

import numpy as np
import torch
from scipy.signal import butter, resample_poly, sosfiltfilt

from . import frontend as fe
from .mix import Corpus, make_clip
from .model import GruMini
from .train import MODES


def si_sdr(est, ref):
    ref = ref - ref.mean()
    est = est - est.mean()
    a = np.dot(est, ref) / (np.dot(ref, ref) + 1e-9)
    t = a * ref
    return 10 * np.log10((np.sum(t ** 2) + 1e-9) / (np.sum((est - t) ** 2) + 1e-9))


def load_model(run, mode):
    ck = torch.load(f"{run}/ckpt.pt")
    a = ck["args"]
    geo = MODES[mode]["geo"]
    m = GruMini(geo.features * geo.frame_count, a["state"], geo.features, a["hidden"])
    m.load_state_dict(ck["model"])
    m.eval()
    return m, np.array(ck["mu"], np.float32), np.array(ck["sd"], np.float32), ck["step"]


def clean_stream(model, mu, sd, noisy, geo):
    a = fe.analyse(noisy, geo)
    x = (a["stacked"] - np.tile(mu, geo.frame_count)) / np.tile(sd, geo.frame_count)
    with torch.no_grad():
        g, _ = model(torch.from_numpy(x[None].astype(np.float32)),
                     torch.from_numpy(a["frozen"][None]))
    g = g[0].numpy()
    spec = fe.apply_band_mask(a["spec"], g, a["frozen"], geo)
    return fe.synthesise(spec, geo, len(noisy))


def scores(est, ref, rate):
    from pesq import pesq
    from pystoi import stoi
    out = {"si_sdr": si_sdr(est, ref)}
    out["estoi"] = stoi(ref, est, rate, extended=True)
    g = math.gcd(rate, 16000)
    r16 = resample_poly(ref, 16000 // g, rate // g) / 32768
    e16 = resample_poly(est, 16000 // g, rate // g) / 32768
    try:
        out["pesq_wb"] = pesq(16000, r16, e16, "wb")
    except Exception:
        out["pesq_wb"] = float("nan")
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mode", choices=MODES, required=True)
    ap.add_argument("--run", required=True)
    ap.add_argument("--data", default="/work/cache/nolvo-data/prepared")
    ap.add_argument("--clips", type=int, default=40)
    ap.add_argument("--seconds", type=float, default=6.0)
    ap.add_argument("--seed", type=int, default=777)
    ap.add_argument("--wav-dir", default=None)
    ap.add_argument("--bias-shifts", default="0",
                    help="comma-separated shifts of the output layer's bias to compare")
    args = ap.parse_args()
    torch.set_num_threads(2)
    mode = MODES[args.mode]
    geo = mode["geo"]
    model, mu, sd, step = load_model(args.run, args.mode)
    corpus = Corpus(args.data, "val", mode["speech"])
    rng = np.random.default_rng(args.seed)
    clips = []
    for i in range(args.clips):
        noisy, _, cutoff, clean = make_clip(corpus, rng, geo, args.seconds, mode["telephony"],
                                            want_ref=True)
        if np.sqrt(np.mean(clean ** 2)) < 1.0:
            continue  # noise-only clip: no reference to score against
        clips.append((noisy, clean, cutoff))
    base_bias = model.head3.bias.detach().clone()
    results = []
    for shift in [float(v) for v in args.bias_shifts.split(",")]:
        with torch.no_grad():
            model.head3.bias.copy_(base_bias + shift)
        rows = []
        for i, (noisy, clean, cutoff) in enumerate(clips):
            est = clean_stream(model, mu, sd, noisy, geo)
            n_, c_, e_ = noisy, clean, est
            if cutoff < 0.45 * geo.rate:
                # Score only the band the clean speech (or the stream) has.
                sos = butter(8, cutoff, "lowpass", fs=geo.rate, output="sos")
                n_, c_, e_ = (sosfiltfilt(sos, v).astype(np.float32) for v in (noisy, clean, est))
            rows.append((scores(n_, c_, geo.rate), scores(e_, c_, geo.rate)))
            if args.wav_dir and i < 6 and shift == 0:
                import soundfile as sf
                os.makedirs(args.wav_dir, exist_ok=True)
                for name, x in (("noisy", noisy), ("cleaned", est), ("clean", clean)):
                    sf.write(f"{args.wav_dir}/{i:02d}_{name}.wav",
                             np.clip(x, -32768, 32767).astype(np.int16), geo.rate)
        res = {"mode": args.mode, "step": step, "clips": len(rows), "bias_shift": shift}
        for k in rows[0][0].keys():
            res[f"noisy_{k}"] = float(np.nanmean([r[0][k] for r in rows]))
            res[f"cleaned_{k}"] = float(np.nanmean([r[1][k] for r in rows]))
        print(json.dumps(res), flush=True)
        results.append(res)
    with open(f"{args.run}/eval_step{step}.json", "w") as f:
        json.dump(results, f, indent=1)


if __name__ == "__main__":
    main()
