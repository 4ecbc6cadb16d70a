#!/usr/bin/env python3
"""Reference fixtures for the native GRU networks.

Writes, for every case below, a native weight file "<case>.thw" (through the
package tool in tools/nolvo_package) and "<case>.ref", the expected result of
a few hops computed here with numpy in float64, straight from the networks'
formulas:

GruMini (weights [out, in], y = W x + b):
    u  = sigmoid(WeightGRU [h | f] + BaesGRU)
    r  = (1 - u) * h
    c  = tanh(WL0 [r | f] + BL0)
    h' = u * c + r
    y  = sigmoid(WL3 relu(WL2 relu(WL1 c + BL1) + BL2) + BL3)

GruLayerNorm (matrices [in, out], y = x W + b), L = len(WeightNonLinear):
    z = [h | x]; u = sigmoid(z Wg + bg); r = sigmoid(z Wr + br)
    in = [h * r | x]
    for i < L - 1:
        n = LN(in WNL[i] + BNL[i]), l = LN(in WL[i] + BL[i])
        in = relu(n) + l
        at i = 0: h' = u * h + (1 - u) * in; in = h'
    y = sigmoid(in WNL[L-1] + BNL[L-1])
    LN(v) = (v - mean) / (sqrt(mean((v - mean)^2)) + 1e-6) * gain + bias

The ".ref" format is plain text, one item per line:
    version <string>
    sizes <state> <features> <outputs>
    hops <n>
    then per hop: "input" <features floats>, "output" <outputs floats>,
    "state" <state floats> (the state after the hop).

Usage: gru_reference.py --tools <repo>/tools --out <folder>
Deterministic: every case has its own fixed seed, so the files only change
when this script does.
"""

import argparse
import os
import sys

import numpy as np


def sigmoid(v):
    return 1.0 / (1.0 + np.exp(-v))


def relu(v):
    return np.maximum(v, 0.0)


def layer_norm(v, gain, bias):
    centred = v - v.mean()
    rms = np.sqrt(np.mean(centred * centred)) + 1e-6
    return centred / rms * gain + bias


def f32(a):
    return np.asarray(a, dtype=np.float32)


def rand(rng, *shape, scale=1.0):
    return f32(rng.standard_normal(shape) * scale)


# ------------------------------------------------------------------ GruMini

def gru_mini_weights(rng, state, features, hidden, outputs, bias_2d=False):
    inp = state + features

    def layer(rows, cols):
        w = rand(rng, rows, cols, scale=1.5 / np.sqrt(cols))
        b = rand(rng, rows, scale=0.5)
        return w, (b.reshape(rows, 1) if bias_2d else b)

    wg, bg = layer(state, inp)
    shapes = [(state, inp), (hidden, state), (state, hidden), (outputs, state)]
    linear = [layer(r, c) for r, c in shapes]
    return {"WeightGRU": wg, "BaesGRU": bg,
            "WeightLinear": [w for w, _ in linear], "BaesLinear": [b for _, b in linear]}


def gru_mini_step(w, h, f):
    d = {k: (np.asarray(v, np.float64) if not isinstance(v, list) else [np.asarray(x, np.float64) for x in v])
         for k, v in w.items()}
    wl = d["WeightLinear"]
    bl = [b.reshape(-1) for b in d["BaesLinear"]]
    u = sigmoid(d["WeightGRU"] @ np.concatenate([h, f]) + d["BaesGRU"].reshape(-1))
    r = (1.0 - u) * h
    c = np.tanh(wl[0] @ np.concatenate([r, f]) + bl[0])
    h_new = u * c + r
    y = sigmoid(wl[3] @ relu(wl[2] @ relu(wl[1] @ c + bl[1]) + bl[2]) + bl[3])
    return h_new, y


def gru_mini_records(w, version, extras):
    import nolvo_package as nzp
    records = [("Version", version),
               ("WeightLinear", nzp.tensor_list(w["WeightLinear"])),
               ("BaesLinear", nzp.tensor_list(w["BaesLinear"])),
               ("WeightGRU", nzp.tensor(w["WeightGRU"])),
               ("BaesGRU", nzp.tensor(w["BaesGRU"]))]
    return records + extras


# ------------------------------------------------------------- GruLayerNorm

def layer_norm_weights(rng, state, features, widths, outputs, big_update_bias=False):
    """widths: output widths of the dense steps (widths[0] must be state)."""
    inp = state + features

    def mat(rows, cols):
        return rand(rng, rows, cols, scale=1.5 / np.sqrt(rows))

    w = {"WeightGRU": mat(inp, state), "BaesGRU": rand(rng, state, scale=0.5),
         "WeightGRU_reset": mat(inp, state), "BiasGRU_reset": rand(rng, state, scale=0.5)}
    if big_update_bias:
        w["BaesGRU"] = f32(np.full(state, 60.0))
    rows = inp
    for key in ("WeightLinear", "BaesLinear", "WeightNonLinear", "BaesNonLinear", "GainLinearNorm",
                "BiasLinearNorm", "GainNonLinearNorm", "BiasNonLinearNorm"):
        w[key] = []
    for cols in widths:
        w["WeightLinear"].append(mat(rows, cols))
        w["BaesLinear"].append(rand(rng, cols, scale=0.5))
        w["WeightNonLinear"].append(mat(rows, cols))
        w["BaesNonLinear"].append(rand(rng, cols, scale=0.5))
        for key in ("GainLinearNorm", "GainNonLinearNorm"):
            w[key].append(f32(1.0 + rng.standard_normal(cols) * 0.3))
        for key in ("BiasLinearNorm", "BiasNonLinearNorm"):
            w[key].append(rand(rng, cols, scale=0.3))
        rows = cols
    w["WeightNonLinear"].append(mat(rows, outputs))
    w["BaesNonLinear"].append(rand(rng, outputs, scale=0.5))
    return w


def layer_norm_step(w, h, x):
    d = {k: (np.asarray(v, np.float64) if not isinstance(v, list) else [np.asarray(a, np.float64) for a in v])
         for k, v in w.items()}
    z = np.concatenate([h, x])
    u = sigmoid(z @ d["WeightGRU"] + d["BaesGRU"])
    r = sigmoid(z @ d["WeightGRU_reset"] + d["BiasGRU_reset"])
    inp = np.concatenate([h * r, x])
    steps = len(d["WeightNonLinear"]) - 1
    for i in range(steps):
        n = layer_norm(inp @ d["WeightNonLinear"][i] + d["BaesNonLinear"][i],
                       d["GainNonLinearNorm"][i], d["BiasNonLinearNorm"][i])
        lin = layer_norm(inp @ d["WeightLinear"][i] + d["BaesLinear"][i],
                         d["GainLinearNorm"][i], d["BiasLinearNorm"][i])
        inp = relu(n) + lin
        if i == 0:
            h = u * h + (1.0 - u) * inp
            inp = h
    y = sigmoid(inp @ d["WeightNonLinear"][steps] + d["BaesNonLinear"][steps])
    return h, y


def layer_norm_records(w, version):
    import nolvo_package as nzp
    return [("Version", version),
            ("WeightLinear", nzp.matrix_list(w["WeightLinear"])),
            ("BaesLinear", nzp.vector_list(w["BaesLinear"])),
            ("WeightGRU", nzp.matrix(w["WeightGRU"])),
            ("BaesGRU", nzp.vector(w["BaesGRU"])),
            ("WeightNonLinear", nzp.matrix_list(w["WeightNonLinear"])),
            ("BaesNonLinear", nzp.vector_list(w["BaesNonLinear"])),
            ("WeightGRU_reset", nzp.matrix(w["WeightGRU_reset"])),
            ("BiasGRU_reset", nzp.vector(w["BiasGRU_reset"])),
            ("BiasLinearNorm", nzp.vector_list(w["BiasLinearNorm"])),
            ("BiasNonLinearNorm", nzp.vector_list(w["BiasNonLinearNorm"])),
            ("GainLinearNorm", nzp.vector_list(w["GainLinearNorm"])),
            ("GainNonLinearNorm", nzp.vector_list(w["GainNonLinearNorm"]))]


# ------------------------------------------------------------------ output

def hops_of(step, w, state, features, hops, rng, repeat_first=False):
    """Runs the reference over random frames (the same frame throughout when
    repeat_first), returns [(input, output, state_after)]."""
    h = np.zeros(state)
    frame = rand(rng, features, scale=1.5)
    result = []
    for _ in range(hops):
        x = frame if repeat_first else rand(rng, features, scale=1.5)
        h, y = step(w, h, np.asarray(x, np.float64))
        result.append((x, y, h))
    return result


def write_reference(path, version, sizes, hops):
    def line(tag, values):
        return tag + " " + " ".join("%.9g" % v for v in values) + "\n"
    with open(path, "w") as f:
        f.write("version %s\n" % version)
        f.write("sizes %d %d %d\n" % sizes)
        f.write("hops %d\n" % len(hops))
        for x, y, h in hops:
            f.write(line("input", x))
            f.write(line("output", y))
            f.write(line("state", h))


def write_case(out, name, records, version, sizes, hops):
    import nolvo_package as nzp
    nzp.write_weights(os.path.join(out, name + ".thw"), records)
    write_reference(os.path.join(out, name + ".ref"), version, sizes, hops)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tools", required=True, help="the repository's tools/ folder")
    parser.add_argument("--out", required=True, help="folder for the fixtures")
    args = parser.parse_args()
    sys.path.insert(0, args.tools)
    import nolvo_package as nzp
    os.makedirs(args.out, exist_ok=True)

    # GruMini, hidden width equal to the state, one-dimensional biases.
    rng = np.random.default_rng(1001)
    w = gru_mini_weights(rng, state=7, features=5, hidden=7, outputs=4)
    write_case(args.out, "gru_mini", gru_mini_records(w, "PNC_0.0.1", []), "PNC_0.0.1", (7, 5, 4),
               hops_of(gru_mini_step, w, 7, 5, 6, rng))

    # GruMini with a hidden width other than the state, [rows, 1] biases and
    # the extra values the general-voice model carries, which it must ignore.
    rng = np.random.default_rng(1002)
    w = gru_mini_weights(rng, state=6, features=3, hidden=9, outputs=2, bias_2d=True)
    extras = [("WeightNonLinear", nzp.matrix_list([rand(rng, 4, 3)])),
              ("WeightGRU_reset", nzp.matrix(rand(rng, 9, 6))),
              ("BiasGRU_reset", nzp.vector(rand(rng, 6)))]
    write_case(args.out, "gru_mini_wide_head", gru_mini_records(w, "PNC_0.0.1", extras), "PNC_0.0.1",
               (6, 3, 2), hops_of(gru_mini_step, w, 6, 3, 5, rng))

    # GruLayerNorm with three dense steps of different widths.
    rng = np.random.default_rng(2001)
    w = layer_norm_weights(rng, state=6, features=4, widths=[6, 5, 7], outputs=2)
    write_case(args.out, "gru_layer_norm", layer_norm_records(w, "0.0.6"), "0.0.6", (6, 4, 2),
               hops_of(layer_norm_step, w, 6, 4, 6, rng))

    # The CSD classifier's shape: S 120, F 90, three dense steps of 120, one
    # output, under the voice-activity version string.
    rng = np.random.default_rng(2002)
    w = layer_norm_weights(rng, state=120, features=90, widths=[120, 120, 120], outputs=1)
    write_case(args.out, "gru_layer_norm_csd", layer_norm_records(w, "VAD_0.0.2"), "VAD_0.0.2", (120, 90, 1),
               hops_of(layer_norm_step, w, 120, 90, 4, rng))

    # No dense step (one output layer, no "WeightLinear"): the state never
    # moves and the output layer reads [h * r | x].
    rng = np.random.default_rng(2003)
    w = layer_norm_weights(rng, state=5, features=3, widths=[], outputs=3)
    write_case(args.out, "gru_layer_norm_no_dense", layer_norm_records(w, "0.0.6"), "0.0.6", (5, 3, 3),
               hops_of(layer_norm_step, w, 5, 3, 3, rng))

    # Update gate pinned at 1: the state is kept frame after frame (zero).
    rng = np.random.default_rng(2004)
    w = layer_norm_weights(rng, state=4, features=3, widths=[4, 3], outputs=1, big_update_bias=True)
    write_case(args.out, "gru_layer_norm_frozen", layer_norm_records(w, "0.0.6"), "0.0.6", (4, 3, 1),
               hops_of(layer_norm_step, w, 4, 3, 4, rng, repeat_first=True))


if __name__ == "__main__":
    main()
