"""Scores a folder of processed files against a validation set's clean references.

    /usr/bin/python3 tools/eval/score.py SET_DIR PROCESSED_DIR [--delay SAMPLES] [--json OUT]

SET_DIR is a set written by valset.py (manifest.json, clean/, noisy/); PROCESSED_DIR holds one
WAV per item under the same name, at the set's rate, the output of one system (it may be longer
than the input: a delayed tail is welcome). The system's delay is removed first: given with
--delay, or found by cross-correlation with the clean references over lags 0..--max-lag-ms (one
delay for the whole folder, from the mixtures at 10 dB SNR and above and the clean-speech items).

Per item kind:
- "mix": SI-SDR, ESTOI and wide-band PESQ against the clean reference;
- "clean" (speech without noise): ESTOI against the input, and the output's level change over
  the input's active blocks;
- "silence": the output's peak;
- "stationary" (noise alone): attenuation in dB over the whole file and after its first second.
"""
import argparse
import json
import math
import os
import sys
from multiprocessing import Pool

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import metrics  # noqa: E402
from audio_io import read_wav  # noqa: E402
from valset import load_manifest  # noqa: E402

SETTLE_S = 1.0


def _load(set_dir, proc_dir, name):
    clean, rate = read_wav(os.path.join(set_dir, "clean", name + ".wav"))
    noisy, _ = read_wav(os.path.join(set_dir, "noisy", name + ".wav"))
    path = os.path.join(proc_dir, name + ".wav")
    out, out_rate = read_wav(path)
    if out_rate != rate:
        raise ValueError(f"{path}: {out_rate} Hz, the set is at {rate} Hz")
    return clean.astype(np.float64), noisy.astype(np.float64), out.astype(np.float64), rate


def estimate_delay(set_dir, proc_dir, items, max_lag):
    pairs = []
    for it in items:
        if it["kind"] == "clean" or (it["kind"] == "mix" and it["snr"] >= 10):
            clean, _, out, _ = _load(set_dir, proc_dir, it["name"])
            pairs.append((out, clean))
    return metrics.find_delay(pairs, max_lag)


def score_item(job):
    set_dir, proc_dir, item, delay = job
    clean, noisy, out, rate = _load(set_dir, proc_dir, item["name"])
    est = metrics.align(out, delay, len(clean))
    row = dict(name=item["name"], kind=item["kind"])
    kind = item["kind"]
    if kind == "mix":
        row.update(snr=item["snr"], noise_kind=item.get("noise_kind"), speaker=item.get("speaker"),
                   si_sdr=metrics.si_sdr(est, clean),
                   estoi=metrics.estoi(clean, est, rate), pesq=metrics.pesq_wb(clean, est, rate))
    elif kind == "clean":
        act, _ = metrics.active_blocks(clean, rate)
        row.update(estoi=metrics.estoi(clean, est, rate),
                   level_change_db=metrics.active_level_dbfs(est, rate, act)
                   - metrics.active_level_dbfs(clean, rate, act))
    elif kind == "silence":
        row.update(peak=float(np.max(np.abs(est))) if len(est) else 0.0,
                   rms_dbfs=metrics.rms_dbfs(est))
    elif kind == "stationary":
        settle = int(SETTLE_S * rate)
        row.update(colour=item.get("colour"),
                   attenuation_db=metrics.rms_dbfs(noisy) - metrics.rms_dbfs(est),
                   settled_attenuation_db=metrics.rms_dbfs(noisy[settle:])
                   - metrics.rms_dbfs(est[settle:]))
    return row


def score_folder(set_dir, proc_dir, delay=None, max_lag_ms=100.0, pool=None):
    """Returns dict(delay, delay_peak, rows) for one processed folder."""
    info = load_manifest(set_dir)
    items = info["items"]
    peak = None
    if delay is None:
        delay, peak = estimate_delay(set_dir, proc_dir, items, int(max_lag_ms * info["rate"] / 1000))
    jobs = [(set_dir, proc_dir, it, delay) for it in items]
    rows = list(pool.imap(score_item, jobs, chunksize=2)) if pool else [score_item(j) for j in jobs]
    return dict(delay=delay, delay_ms=delay * 1000.0 / info["rate"], delay_peak=peak, rows=rows)


def _nanmean(values):
    v = [x for x in values if x is not None and not math.isnan(x)]
    return float(np.mean(v)) if v else float("nan")


def summary(rows):
    """Means of the mixtures' metrics, per SNR and over all ("all")."""
    mixes = [r for r in rows if r["kind"] == "mix"]
    out = {}
    for snr in ["all"] + sorted({r["snr"] for r in mixes}):
        sel = [r for r in mixes if snr == "all" or r["snr"] == snr]
        out[str(snr)] = dict(clips=len(sel), **{k: _nanmean([r[k] for r in sel])
                                                for k in ("si_sdr", "estoi", "pesq")})
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("set_dir")
    ap.add_argument("processed_dir")
    ap.add_argument("--delay", type=float, default=None, help="known delay in samples (may be fractional)")
    ap.add_argument("--max-lag-ms", type=float, default=100.0)
    ap.add_argument("--jobs", type=int, default=3)
    ap.add_argument("--json", default=None, help="write every row and the summary here")
    args = ap.parse_args()
    with Pool(args.jobs) as pool:
        res = score_folder(args.set_dir, args.processed_dir, args.delay, args.max_lag_ms, pool)
    res["summary"] = summary(res["rows"])
    print(f"delay: {res['delay']:.3f} samples ({res['delay_ms']:.2f} ms)")
    print("| SNR dB | clips | SI-SDR dB | ESTOI | PESQ |\n|---|---|---|---|---|")
    for snr, s in res["summary"].items():
        print(f"| {snr} | {s['clips']} | {s['si_sdr']:.2f} | {s['estoi']:.3f} | {s['pesq']:.2f} |")
    if args.json:
        with open(args.json, "w") as f:
            json.dump(res, f, indent=1)


if __name__ == "__main__":
    main()
