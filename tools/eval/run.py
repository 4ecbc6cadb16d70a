"""Builds the validation sets, runs our library and the two Debian-packaged suppressors over them,
scores everything and writes the tables.

    /usr/bin/python3 tools/eval/run.py --lib build/release/python --out out/eval [--quick]

Needs tools/eval/setup (WebRTC audio processing 0.3 and speexdsp development packages, scipy,
pesq, pystoi) and a build of the library with its generated Python package (the folder holding
plugins_nolvo_ffi). The held-out data come from training's prepared cache (see valset.py).
Writes <out>/<config>/set (inputs and references), <out>/<config>/<system> (outputs),
<out>/results.json (every score) and <out>/report.md (the tables, also printed).
--quick scores 4 speech/noise pairs of 5 s per stream instead of 24 of 8 s: a few minutes.
"""
import argparse
import datetime
import hashlib
import json
import os
import subprocess
import sys
import time
from multiprocessing import Pool

# Workers are the parallelism: one BLAS thread each (our library also limits itself to one
# unless told otherwise). Set before numpy loads its BLAS.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
os.environ.setdefault("OMP_NUM_THREADS", "1")

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

import report  # noqa: E402
import systems  # noqa: E402
import valset  # noqa: E402
from score import score_folder  # noqa: E402

DEFAULT_DATA = os.path.join(os.environ.get("NOLVO_DATA_CACHE", "/work/cache/nolvo-data"), "prepared")


def _args():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--lib", default=os.path.join(ROOT, "build", "release", "python"),
                    help="folder holding the generated package plugins_nolvo_ffi")
    ap.add_argument("--out", default=os.path.join(ROOT, "out", "eval"))
    ap.add_argument("--data", default=DEFAULT_DATA, help="prepared training data (its *_val split)")
    ap.add_argument("--quick", action="store_true", help="4 pairs of 5 s per stream")
    ap.add_argument("--pairs", type=int, default=None, help="speech/noise pairs per stream")
    ap.add_argument("--seconds", type=float, default=None, help="length of each file")
    ap.add_argument("--seed", type=int, default=20240611)
    ap.add_argument("--configs", default=",".join(valset.CONFIGS),
                    help="stream configurations, of " + ", ".join(valset.ALL_CONFIGS)
                         + " (default: the acceptance ones, " + ", ".join(valset.CONFIGS) + ")")
    ap.add_argument("--systems", default="nolvo,webrtc,speex")
    ap.add_argument("--level", type=float, default=100.0, help="our suppression level")
    ap.add_argument("--lead-frames", type=int, default=None,
                    help="more 10 ms frames of digital silence our filter gets before every file "
                         "(default: pair i gets i mod 3, so the pairs start at every point of a hop)")
    ap.add_argument("--webrtc-level", type=int, default=3, help="0..3, 3 = very high")
    ap.add_argument("--speex-attenuation-db", type=int, default=40,
                    help="speexdsp's maximum noise attenuation")
    ap.add_argument("--harness-dir", default=os.path.join(ROOT, "build", "eval", "harnesses"))
    ap.add_argument("--jobs", type=int, default=3)
    args = ap.parse_args()
    args.pairs = args.pairs or (4 if args.quick else 24)
    args.seconds = args.seconds or (5.0 if args.quick else 8.0)
    return args


def _check_tools():
    missing = []
    for mod in ("scipy", "pesq", "pystoi"):
        try:
            __import__(mod)
        except ImportError:
            missing.append(mod)
    if missing:
        sys.exit(f"missing Python modules {', '.join(missing)}: run bash tools/eval/setup")


def _library_identity(lib_dir):
    """What was evaluated: the shared library's digest and date, and the newest models commit."""
    so = os.path.join(lib_dir, "plugins_nolvo_ffi", "libplugins_nolvo_ffi.so")
    if not os.path.exists(so):
        sys.exit(f"{so} not found: build the library first (bash scripts/build release) or pass --lib")
    with open(so, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()[:16]
    built = datetime.datetime.fromtimestamp(os.path.getmtime(so), datetime.timezone.utc)
    return dict(library=so, sha256=digest, built=built.strftime("%Y-%m-%d %H:%M UTC"),
                packages=_embedded_packages(so))


def _git(*args, text=True):
    res = subprocess.run(["git", "-C", ROOT] + list(args), capture_output=True, text=text)
    return res.stdout if res.returncode == 0 else None


def _embedded_packages(so):
    """Which model packages the library embeds: for each models/*.zop, whether the committed
    version (with its last commit) or the working-tree file is inside the shared library."""
    with open(so, "rb") as f:
        image = f.read()
    found = {}
    models = os.path.join(ROOT, "models")
    for name in sorted(os.listdir(models)) if os.path.isdir(models) else []:
        if not name.endswith(".zop"):
            continue
        rel = f"models/{name}"
        committed = _git("show", f"HEAD:{rel}", text=False)
        commit = (_git("log", "-1", "--format=%h %s", "--", rel) or "").strip()
        with open(os.path.join(models, name), "rb") as f:
            work = f.read()
        if committed and committed in image:
            found[name] = f"committed version ({commit})"
        elif work in image:
            found[name] = "working-tree file, not committed" + (
                "" if committed == work else f" (differs from {commit})")
        else:
            found[name] = "neither the committed nor the working-tree file"
    return found


def lead_frames(items, fixed=None):
    """More frames of silence before each item, by name. Our networks' results depend on where in
    their 15 ms hop a file starts (README), and a host's stream can start at any point, so by
    default the speech/noise pairs take the three points of a hop that 10 ms frames reach in turn
    (pair i: i mod 3 frames; its mixtures and its clean file alike); the silence and
    stationary-noise files keep the first. A fixed count starts every file at one point."""
    if fixed is not None:
        return {it["name"]: fixed for it in items}
    return {it["name"]: it["pair"] % 3 if "pair" in it else 0 for it in items}


def _system_options(args, cfg, items, harnesses):
    return {
        "nolvo": dict(lib=os.path.abspath(args.lib), mode=cfg["mode"], rate=cfg["rate"], level=args.level,
                      leads=lead_frames(items, args.lead_frames)),
        "webrtc": dict(exe=harnesses.get("webrtc"), args=[args.webrtc_level]),
        "speex": dict(exe=harnesses.get("speex"), args=[args.speex_attenuation_db]),
    }


def main():
    args = _args()
    _check_tools()
    wanted = [s for s in args.systems.split(",") if s]
    configs = [c for c in args.configs.split(",") if c]
    for c in configs:
        if c not in valset.ALL_CONFIGS:
            sys.exit(f"unknown configuration {c}: one of {', '.join(valset.ALL_CONFIGS)}")
    identity = _library_identity(args.lib) if "nolvo" in wanted else {}
    harnesses = systems.build_harnesses(args.harness_dir) if set(wanted) & {"webrtc", "speex"} else {}
    data = valset.HeldOut(args.data)
    os.makedirs(args.out, exist_ok=True)

    started = time.monotonic()
    all_results, errors = {}, {}
    with Pool(args.jobs) as pool:
        for config in configs:
            cfg = valset.ALL_CONFIGS[config]
            set_dir = os.path.join(args.out, config, "set")
            info = valset.build(data, config, set_dir, args.pairs, args.seconds, args.seed,
                                clean_count=min(args.pairs, 4 if args.quick else 12))
            names = [it["name"] for it in info["items"]]
            opts = _system_options(args, cfg, info["items"], harnesses)
            results = {"noisy": score_folder(set_dir, os.path.join(set_dir, "noisy"), delay=0, pool=pool)}
            for system in wanted:
                t0 = time.monotonic()
                out_dir = os.path.join(args.out, config, system)
                errs = systems.run_system(pool, system, opts[system], set_dir, names, out_dir)
                if errs:
                    errors[f"{config}/{system}"] = errs[:5]
                    print(f"{config}: {system} failed on {len(errs)} files, first: {errs[0]}")
                    continue
                t1 = time.monotonic()
                results[system] = score_folder(set_dir, out_dir, pool=pool)
                print(f"{config}: {system} ran in {t1 - t0:.0f} s, scored in {time.monotonic() - t1:.0f} s, "
                      f"delay {results[system]['delay']:.2f} samples ({results[system]['delay_ms']:.2f} ms)",
                      flush=True)
            all_results[config] = results

    text = _report(args, identity, all_results, errors, time.monotonic() - started)
    with open(os.path.join(args.out, "report.md"), "w") as f:
        f.write(text)
    with open(os.path.join(args.out, "results.json"), "w") as f:
        json.dump(dict(identity=identity, args=vars(args), errors=errors, results=all_results), f, indent=1)
    print(text)


def _report(args, identity, all_results, errors, seconds):
    titles = {c: valset.ALL_CONFIGS[c]["title"] for c in all_results}
    lines = ["# Noise-suppression evaluation", ""]
    if args.lead_frames is None:
        lead = ", pair i behind i mod 3 more frames of silence (every point of the networks' hop)"
    else:
        lead = f", {10 * args.lead_frames} ms more silence before each file"
    if identity:
        lines += [f"- library: `{os.path.relpath(identity['library'], ROOT)}` sha256 {identity['sha256']}, "
                  f"built {identity['built']}"]
        lines += [f"- embedded `{n}`: {where}" for n, where in identity["packages"].items()]
    lines += [
        f"- set: {'quick' if args.quick else 'full'}, {args.pairs} speech/noise pairs x SNR "
        f"{', '.join(str(s) for s in valset.SNRS_DB)} dB, {args.seconds:g} s each, seed {args.seed}, "
        f"held-out speakers and noise files of `{args.data}`",
        f"- systems: ours at level {args.level:g} in 10 ms frames{lead}; WebRTC NS level {args.webrtc_level} "
        f"(3 = very high); speexdsp denoise, max attenuation {args.speex_attenuation_db} dB; "
        "each file from a fresh state",
        "- metrics: SI-SDR and ESTOI at the stream rate, PESQ wide-band at 16 kHz; each system's delay "
        f"removed (found by cross-correlation); evaluation time {seconds / 60:.1f} min",
        "",
    ]
    # The criteria are those of the acceptance streams; the other streams only report figures.
    accepted = {c: report.acceptance(r) for c, r in all_results.items() if c in valset.CONFIGS}
    if accepted:
        lines += ["## Acceptance (ours)", "", report.acceptance_table(accepted, titles), ""]
    for config, results in all_results.items():
        delays = ", ".join(f"{report.SYSTEM_TITLES.get(s, s)} {r['delay_ms']:.2f} ms"
                           for s, r in results.items() if s != "noisy")
        lines += [f"## {titles[config]}", "", f"Delays removed: {delays}.", "",
                  report.config_table(results), "", "By noise kind, all SNRs:", "",
                  report.by_group_table(results, "noise_kind", "noise"), "",
                  "By held-out speaker, all SNRs:", "",
                  report.by_group_table(results, "speaker", "speaker"), "",
                  "Checks:", "", report.checks_table(results), ""]
    if errors:
        lines += ["## Failures", ""] + [f"- {k}: {v[0]}" for k, v in errors.items()] + [""]
    return "\n".join(lines)


if __name__ == "__main__":
    main()
