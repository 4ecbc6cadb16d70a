"""Turns a built-in package back into training checkpoints, so that a fine-tune can start from
the shipped networks when their runs are gone (a fresh machine keeps no checkpoints).

    /usr/bin/python3 -m nolvo_train.from_package --package models/nolvo_quor_pro_v1.zop
        --mode vi --bias-shift -0.5 --run RUNS/vi18 [--csd-run RUNS/csd18] [--step 4800]

Writes RUN/ckpt.pt (the noise network with the export's output-bias shift taken back out, and
the normalisation of "FrameProcessorCfg.json") and, for a package with a CSD classifier,
CSD_RUN/csd.pt. Exporting them again with the same shift gives the same package bytes.
Training state (optimiser, step) is not in a package: --step only labels the checkpoint, and a
run started from it with --init begins with a fresh optimiser as any --init run does.
"""
import argparse
import json
import os
import sys

import numpy as np
import torch

from .csd import GruLayerNorm
from .model import GruMini
from .train import MODES

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(REPO, "tools"))
import nolvo_package as nzp  # noqa: E402


def package_files(data):
    """{name: bytes} of a package's files ("nativeModelNc", "nativeModelCsd", "fpConfig")."""
    pkg = nzp.read_package(data)
    return {e["name"]: pkg.files[e["fileUid"]] for e in pkg.files_map}


def _t(a):
    return torch.from_numpy(np.array(a, np.float32))


def grumini_state(weights, bias_shift):
    """GruMini state dict from native weight records; inverse of GruMini.native_weights."""
    wl = [np.asarray(t) for t in weights["WeightLinear"].data]
    bl = [np.asarray(t) for t in weights["BaesLinear"].data]
    if len(wl) != 4 or len(bl) != 4:
        raise ValueError("not a GruMini weight file: expected four linear layers")
    sd = {"gate.weight": _t(weights["WeightGRU"].data), "gate.bias": _t(weights["BaesGRU"].data)}
    for name, w, b in zip(("cand", "head1", "head2", "head3"), wl, bl):
        sd[f"{name}.weight"], sd[f"{name}.bias"] = _t(w), _t(b)
    sd["head3.bias"] = sd["head3.bias"] - np.float32(bias_shift)
    return sd


def csd_state(weights):
    """GruLayerNorm state dict from native weight records; inverse of native_records."""
    def m(v):
        return _t(np.asarray(v).T)
    lin, non = weights["WeightLinear"].data, weights["WeightNonLinear"].data
    sd = {"wg.weight": m(weights["WeightGRU"].data), "wg.bias": _t(weights["BaesGRU"].data),
          "wr.weight": m(weights["WeightGRU_reset"].data),
          "wr.bias": _t(weights["BiasGRU_reset"].data),
          "out.weight": m(non[-1]), "out.bias": _t(weights["BaesNonLinear"].data[-1])}
    for i in range(len(lin)):
        sd[f"lin.{i}.weight"], sd[f"lin.{i}.bias"] = m(lin[i]), _t(weights["BaesLinear"].data[i])
        sd[f"non.{i}.weight"] = m(non[i])
        sd[f"non.{i}.bias"] = _t(weights["BaesNonLinear"].data[i])
        for key, rec in (("gl", "GainLinearNorm"), ("bl", "BiasLinearNorm"),
                         ("gn", "GainNonLinearNorm"), ("bn", "BiasNonLinearNorm")):
            sd[f"{key}.{i}"] = _t(weights[rec].data[i])
    return sd


def import_noise_network(files, mode, bias_shift, step):
    """The checkpoint dictionary train.py writes, for the package's noise network."""
    w = nzp.read_weights(files["nativeModelNc"])
    sd = grumini_state(w, bias_shift)
    state, hidden = sd["head1.weight"].shape[1], sd["head1.weight"].shape[0]
    geo = MODES[mode]["geo"]
    model = GruMini(geo.features * geo.frame_count, state, geo.features, hidden)
    model.load_state_dict(sd)             # refuses a network of another mode's geometry
    norm = json.loads(files["fpConfig"])["normalizationParams"]
    args = {"mode": mode, "state": state, "hidden": hidden, "imported": True,
            "bias_shift": bias_shift}
    return {"model": model.state_dict(), "step": step, "mu": norm["weight_MU"],
            "sd": norm["weight_SD"], "args": args}


def import_csd(files, step):
    model = GruLayerNorm()
    model.load_state_dict(csd_state(nzp.read_weights(files["nativeModelCsd"])))
    norm = json.loads(files["fpConfig"])["csdConfig"]["normalizationParams"]
    return {"model": model.state_dict(), "mu": norm["weight_MU"], "sd": norm["weight_SD"],
            "step": step}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--package", required=True)
    ap.add_argument("--mode", choices=MODES, required=True)
    ap.add_argument("--bias-shift", type=float, default=0.0,
                    help="the shift the package was exported with (out/summary.json)")
    ap.add_argument("--run", required=True)
    ap.add_argument("--csd-run")
    ap.add_argument("--step", type=int, default=0)
    ap.add_argument("--csd-step", type=int, default=0)
    args = ap.parse_args()
    with open(args.package, "rb") as f:
        files = package_files(f.read())
    if args.csd_run and "nativeModelCsd" not in files:
        raise SystemExit("the package holds no CSD classifier")
    for run in (args.run, args.csd_run):
        if run and os.path.exists(run) and os.listdir(run):
            raise SystemExit(f"{run} exists and is not empty; not overwriting a run")
    os.makedirs(args.run, exist_ok=True)
    torch.save(import_noise_network(files, args.mode, args.bias_shift, args.step),
               f"{args.run}/ckpt.pt")
    if args.csd_run:
        os.makedirs(args.csd_run, exist_ok=True)
        torch.save(import_csd(files, args.csd_step), f"{args.csd_run}/csd.pt")
    print(f"wrote {args.run}/ckpt.pt" + (f" and {args.csd_run}/csd.pt" if args.csd_run else ""))


if __name__ == "__main__":
    main()
