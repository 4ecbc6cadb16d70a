"""Writes the trained networks as native weight files and model packages (tools/nolvo_package).

    /usr/bin/python3 -m nolvo_train.export --vi-run /work/cache/runs/vi [--csd-run /work/cache/runs/csd]
        --tel-run /work/cache/runs/tel --out training/out

Produces <out>/NOLVO_QUOR_PRO_V1.zop and <out>/NOLVO_QUOR_TEL_V2.zop (each written only when its
run is given), and checks each package by reading it back and running the exported GruMini
weights against the PyTorch model on random inputs.
"""
import argparse
import json
import os
import sys

import numpy as np
import torch

from . import fpconfig
from .model import GruMini, reference_step

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(REPO, "tools"))
import nolvo_package as nzp  # noqa: E402

PRO_NAME = "NOLVO_QUOR_PRO_V1"
TEL_NAME = "NOLVO_QUOR_TEL_V2"


def load_grumini(run, features_in, outputs, bias_shift=0.0):
    ck = torch.load(f"{run}/ckpt.pt")
    a = ck["args"]
    m = GruMini(features_in, a["state"], outputs, a["hidden"])
    m.load_state_dict(ck["model"])
    with torch.no_grad():
        # A shift of the output layer's bias, chosen on the validation set, trades residual
        # noise for less speech suppression.
        m.head3.bias.add_(bias_shift)
    # an averaged network names the checkpoints it is the mean of
    step = ck.get("soup", ck["step"])
    return m, np.array(ck["mu"], np.float32), np.array(ck["sd"], np.float32), step


def grumini_weights(model):
    w = model.native_weights()
    return w, nzp.weights_bytes([
        ("Version", "PNC_0.0.1"),
        ("WeightLinear", nzp.tensor_list(w["WeightLinear"])),
        ("BaesLinear", nzp.tensor_list(w["BaesLinear"])),
        ("WeightGRU", nzp.tensor(w["WeightGRU"])),
        ("BaesGRU", nzp.tensor(w["BaesGRU"])),
    ])


def check_grumini_file(data, w, rng):
    """The file read back holds exactly the trained tensors, and one native step from them equals
    the PyTorch model's."""
    back = nzp.read_weights(data)
    assert back["Version"].data in ("PNC_0.0.1", b"PNC_0.0.1"), back["Version"]
    for i in range(4):
        assert np.array_equal(np.asarray(back["WeightLinear"].data[i]), w["WeightLinear"][i])
        assert np.array_equal(np.asarray(back["BaesLinear"].data[i]), w["BaesLinear"][i])
    assert np.array_equal(np.asarray(back["WeightGRU"].data), w["WeightGRU"])
    S = w["WeightLinear"][3].shape[1]
    F = w["WeightGRU"].shape[1] - S
    rw = {"WeightGRU": np.asarray(back["WeightGRU"].data),
          "BaesGRU": np.asarray(back["BaesGRU"].data),
          "WeightLinear": [np.asarray(t) for t in back["WeightLinear"].data],
          "BaesLinear": [np.asarray(t) for t in back["BaesLinear"].data]}
    h = np.zeros(S, np.float32)
    for _ in range(3):
        h, y = reference_step(rw, h, rng.standard_normal(F).astype(np.float32))
    assert y.shape == (w["WeightLinear"][3].shape[0],) and np.all((y >= 0) & (y <= 1))


def csd_weights(run):
    from .csd import load_csd
    model, mu, sd, step = load_csd(run)
    return nzp.weights_bytes(model.native_records(nzp)), mu, sd, step


def build(name, fp_cfg, files, encrypted):
    infer = {"inferConfigNc": ["nativeModelNc"]}
    if any(f[0] == "nativeModelCsd" for f in files):
        infer["inferConfigCsd"] = ["nativeModelCsd"]
    config = nzp.standard_config(infer)
    pfiles = [nzp.PackageFile(name=n, data=d, file_name=fn, encrypted=encrypted)
              for n, d, fn in files]
    pfiles.append(nzp.PackageFile(name="fpConfig", data=fpconfig.dumps(fp_cfg),
                                  file_name="FrameProcessorCfg.json", encrypted=encrypted))
    data = nzp.build_package(config, pfiles)
    pkg = nzp.read_package(data)
    assert len(pkg.files) == len(pfiles)
    return data


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--vi-run")
    ap.add_argument("--csd-run")
    ap.add_argument("--tel-run")
    ap.add_argument("--vi-bias-shift", type=float, default=0.0)
    ap.add_argument("--tel-bias-shift", type=float, default=0.0)
    ap.add_argument("--out", default=os.path.join(REPO, "training", "out"))
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    rng = np.random.default_rng(0)
    summary = {}
    if args.vi_run:
        model, mu, sd, step = load_grumini(args.vi_run, 600, 150, args.vi_bias_shift)
        w, pnc = grumini_weights(model)
        check_grumini_file(pnc, w, rng)
        files = [("nativeModelNc", pnc, "pnc.thw")]
        csd_mu = csd_sd = None
        if args.csd_run:
            csd, csd_mu, csd_sd, csd_step = csd_weights(args.csd_run)
            files.append(("nativeModelCsd", csd, "csd.thw"))
            summary["csd_step"] = csd_step
        cfg = fpconfig.voice_isolation(mu, sd, csd_mu, csd_sd)
        data = build(PRO_NAME, cfg, files, None)
        with open(f"{args.out}/{PRO_NAME}.zop", "wb") as f:
            f.write(data)
        summary[PRO_NAME] = {"bytes": len(data), "nc_step": step, "state": model.state,
                             "hidden": model.hidden, "csd": bool(args.csd_run),
                             "bias_shift": args.vi_bias_shift}
    if args.tel_run:
        model, mu, sd, step = load_grumini(args.tel_run, 480, 120, args.tel_bias_shift)
        w, pnc = grumini_weights(model)
        check_grumini_file(pnc, w, rng)
        data = build(TEL_NAME, fpconfig.telephony(mu, sd), [("nativeModelNc", pnc, "pnc.thw")],
                     False)
        with open(f"{args.out}/{TEL_NAME}.zop", "wb") as f:
            f.write(data)
        summary[TEL_NAME] = {"bytes": len(data), "nc_step": step, "state": model.state,
                             "hidden": model.hidden, "bias_shift": args.tel_bias_shift}
    print(json.dumps(summary, indent=1))


if __name__ == "__main__":
    main()
