"""Averages the weights of networks that share their first training steps into one network.

    /usr/bin/python3 -m nolvo_train.soup --out RUNS/vi52 RUNS/vi40 RUNS/vi51/ckpt_200.pt

Each source is a run directory (its ckpt.pt) or a checkpoint file. Two runs that share their
first steps and then part (another schedule, another fine-tune) stay close enough in weight space
that their mean is a network of its own, often better on held-out noise than either. The mean is
only meaningful for networks of one size that read the same normalised features, so sources that
differ in size or in their normalisation vectors are refused. The result is a checkpoint that
export and evaluate read like any run's (no optimiser state: it is not resumed).
"""
import argparse
import os

import torch


def _load(src):
    path = os.path.join(src, "ckpt.pt") if os.path.isdir(src) else src
    if not os.path.isfile(path):
        raise SystemExit(f"soup: no checkpoint at {path}")
    return path, torch.load(path, map_location="cpu")


def _check_compatible(first, ck, path):
    for key in ("mode", "state", "hidden"):
        if ck["args"].get(key) != first["args"].get(key):
            raise SystemExit(f"soup: {path} has {key} {ck['args'].get(key)}, "
                             f"the first source {first['args'].get(key)}")
    if ck["mu"] != first["mu"] or ck["sd"] != first["sd"]:
        raise SystemExit(f"soup: {path} normalises its features differently from the first source")
    if set(ck["model"]) != set(first["model"]):
        raise SystemExit(f"soup: {path} holds other tensors than the first source")


def make_soup(sources):
    """The uniform mean of the sources' weights, as a checkpoint dictionary."""
    if len(sources) < 2:
        raise SystemExit("soup: give at least two sources")
    loaded = [_load(s) for s in sources]
    first = loaded[0][1]
    total = {k: v.double().clone() for k, v in first["model"].items()}
    for path, ck in loaded[1:]:
        _check_compatible(first, ck, path)
        for k in total:
            total[k] += ck["model"][k].double()
    model = {k: (v / len(loaded)).to(first["model"][k].dtype) for k, v in total.items()}
    return {"model": model, "step": first["step"], "mu": first["mu"], "sd": first["sd"],
            "args": first["args"],
            "soup": [{"source": _short(path), "step": ck["step"]} for path, ck in loaded]}


def _short(path):
    """RUN/FILE, the part of a checkpoint's path that names it on any machine."""
    return os.path.relpath(path, os.path.dirname(os.path.dirname(os.path.abspath(path))))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", required=True, help="run directory for the averaged network")
    ap.add_argument("sources", nargs="+")
    args = ap.parse_args()
    soup = make_soup(args.sources)
    os.makedirs(args.out, exist_ok=True)
    path = os.path.join(args.out, "ckpt.pt")
    torch.save(soup, path + ".tmp")
    os.replace(path + ".tmp", path)
    print(path, [s["step"] for s in soup["soup"]])


if __name__ == "__main__":
    main()
