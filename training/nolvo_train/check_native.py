"""Compares the training front end and network with the library's own processor (tools/nc_dev).

    /usr/bin/python3 -m nolvo_train.check_native --mode vi --run /work/cache/runs/vi \
        --nc-dev build/training/tools/nc_dev/nc_dev

Exports the run's checkpoint to a package, makes a noisy clip (with a quiet stretch that freezes
the gate), runs nc_dev at the working rate with 30 ms frames and compares: freeze flags, every
evaluated hop's normalised network input, every hop's band gains, and the cleaned audio.
"""
import argparse
import csv
import os
import subprocess
import tempfile

import numpy as np
import soundfile as sf
import torch

from . import export, fpconfig
from . import frontend as fe
from .evaluate import clean_stream, load_model
from .mix import Corpus, make_clip
from .train import MODES


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mode", choices=MODES, required=True)
    ap.add_argument("--run", required=True)
    ap.add_argument("--nc-dev", required=True)
    ap.add_argument("--data", default="/work/cache/nolvo-data/prepared")
    args = ap.parse_args()
    mode = MODES[args.mode]
    geo = mode["geo"]
    model, mu, sd, step = load_model(args.run, args.mode)
    tmp = tempfile.mkdtemp(prefix="nolvo-check-")
    _, pnc = export.grumini_weights(model)
    cfg = (fpconfig.voice_isolation(mu, sd) if args.mode == "vi" else fpconfig.telephony(mu, sd))
    pkg = export.build("check", cfg, [("nativeModelNc", pnc, "pnc.thw")], None)
    with open(f"{tmp}/pkg.zop", "wb") as f:
        f.write(pkg)

    rng = np.random.default_rng(5)
    noisy, _, _ = make_clip(Corpus(args.data, "val", mode["speech"]), rng, geo, 6.0,
                            mode["telephony"])
    q = slice(2 * geo.rate, int(2.5 * geo.rate))
    noisy[q] = np.round(noisy[q] * 0.002)
    sf.write(f"{tmp}/noisy.wav", noisy.astype(np.int16), geo.rate, subtype="PCM_16")
    subprocess.run([args.nc_dev, "--package", f"{tmp}/pkg.zop", "--input", f"{tmp}/noisy.wav",
                    "--output", f"{tmp}/cleaned.wav", "--rate", str(geo.rate), "--frame-ms", "30",
                    "--dump-dir", f"{tmp}/dump"], check=True)

    a = fe.analyse(noisy, geo)
    kinds = [r["kind"] for r in csv.DictReader(open(f"{tmp}/dump/hops.csv"))]
    n = min(len(kinds), len(a["frozen"]))
    frozen_native = np.array([k == "frozen" for k in kinds[:n]])
    print(f"hops {n}, frozen {frozen_native.sum()}; freeze flags equal: "
          f"{np.array_equal(frozen_native, a['frozen'][:n])}")
    ni = np.load(f"{tmp}/dump/net_input.npy")
    no = np.load(f"{tmp}/dump/net_output.npy")
    xin = (a["stacked"] - np.tile(mu, geo.frame_count)) / np.tile(sd, geo.frame_count)
    live = np.nonzero(~a["frozen"][:n])[0]
    print(f"network input: max |diff| {np.abs(xin[live][:len(ni)] - ni).max():.2e} "
          f"(values ~{np.abs(ni).mean():.2f})")
    with torch.no_grad():
        g, _ = model(torch.from_numpy(xin[None].astype(np.float32)),
                     torch.from_numpy(a["frozen"][None]))
    g = g[0].numpy()
    g[a["frozen"]] = 0
    print(f"band gains: max |diff| {np.abs(g[:len(no)] - no).max():.2e}")
    y, _ = sf.read(f"{tmp}/cleaned.wav", dtype="float32")
    y = y * 32768
    mine = clean_stream(model, mu, sd, noisy, geo)
    delay = geo.step  # 30 ms frames
    m = min(len(y) - delay, len(mine))
    e = y[delay:delay + m] - mine[:m]
    print(f"cleaned audio: rms diff {np.sqrt(np.mean(e ** 2)):.3f} "
          f"(signal rms {np.sqrt(np.mean(mine ** 2)):.1f}; output is truncated to 16 bits)")
    print(f"files in {tmp}")


if __name__ == "__main__":
    main()
