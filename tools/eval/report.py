"""Markdown tables of the evaluation: one per stream configuration (rows per SNR and system), the
checks on clean speech, silence and stationary noise, and the acceptance figures."""
import math

from score import summary

SYSTEM_TITLES = {
    "noisy": "unprocessed",
    "nolvo": "Nolvo Quor (ours)",
    "webrtc": "WebRTC NS 0.3",
    "speex": "speexdsp preprocess",
}
METRICS = (("si_sdr", "SI-SDR dB", "{:.2f}"), ("estoi", "ESTOI", "{:.3f}"), ("pesq", "PESQ", "{:.2f}"))
MIN_SI_SDR_GAIN_DB = 6.0
MIN_CLEAN_ESTOI = 0.95
MAX_CLEAN_LEVEL_CHANGE_DB = 1.0
MIN_STATIONARY_ATTENUATION_DB = 15.0


def _fmt(fmt, v, signed=False):
    if v is None or (isinstance(v, float) and math.isnan(v)):
        return "n/a"
    return (fmt.replace("{:", "{:+") if signed else fmt).format(v)


def config_table(results):
    """results: {system: score result}; the noisy one is the baseline for the differences."""
    sums = {s: summary(r["rows"]) for s, r in results.items()}
    base = sums["noisy"]
    head = "| SNR dB | system | clips | " + " | ".join(
        f"{t} | Δ {t}" for _, t, _ in METRICS) + " |"
    lines = [head, "|" + "---|" * (3 + 2 * len(METRICS))]
    for snr in base:
        for system, s in sums.items():
            row = s.get(snr)
            if row is None:
                continue
            cells = []
            for key, _, fmt in METRICS:
                cells.append(_fmt(fmt, row[key]))
                cells.append("" if system == "noisy" else _fmt(fmt, row[key] - base[snr][key], True))
            lines.append(f"| {snr} | {SYSTEM_TITLES.get(system, system)} | {row['clips']} | "
                         + " | ".join(cells) + " |")
    return "\n".join(lines)


def by_group_table(results, key, title):
    """Mean differences to the unprocessed input over all SNRs, one row per value of key."""
    base = {r["name"]: r for r in results["noisy"]["rows"] if r["kind"] == "mix"}
    groups = sorted({r.get(key) for r in base.values()}, key=str)
    systems = [s for s in results if s != "noisy"]
    lines = [f"| {title} | clips | " + " | ".join(
        f"{SYSTEM_TITLES.get(s, s)}: Δ SI-SDR / Δ ESTOI / Δ PESQ" for s in systems) + " |",
        "|---|---|" + "---|" * len(systems)]
    for g in groups:
        names = [n for n, r in base.items() if r.get(key) == g]
        cells = []
        for s in systems:
            rows = {r["name"]: r for r in results[s]["rows"]}
            d = [[rows[n][m] - base[n][m] for n in names if n in rows] for m, _, _ in METRICS]
            cells.append(" / ".join(_fmt(fmt, sum(v) / len(v) if v else float("nan"), True)
                                    for v, (_, _, fmt) in zip(d, METRICS)))
        lines.append(f"| {g} | {len(names)} | " + " | ".join(cells) + " |")
    return "\n".join(lines)


def checks(rows):
    clean = [r for r in rows if r["kind"] == "clean"]
    silence = [r for r in rows if r["kind"] == "silence"]
    stationary = {r["colour"]: r for r in rows if r["kind"] == "stationary"}
    return dict(
        clean_estoi_mean=sum(r["estoi"] for r in clean) / len(clean) if clean else float("nan"),
        clean_estoi_min=min((r["estoi"] for r in clean), default=float("nan")),
        clean_level_max_abs_db=max((abs(r["level_change_db"]) for r in clean), default=float("nan")),
        clean_level_mean_db=sum(r["level_change_db"] for r in clean) / len(clean) if clean else float("nan"),
        silence_peak=max((r["peak"] for r in silence), default=float("nan")),
        stationary={c: (r["attenuation_db"], r["settled_attenuation_db"]) for c, r in stationary.items()},
    )


def checks_table(results):
    lines = ["| system | clean ESTOI mean (min) | clean level change dB mean (max abs) | "
             "silence out peak | stationary -30 dBFS: attenuation dB whole (after 1 s) |",
             "|---|---|---|---|---|"]
    for system, r in results.items():
        if system == "noisy":
            continue
        c = checks(r["rows"])
        stat = ", ".join(f"{k} {a:.1f} ({b:.1f})" for k, (a, b) in c["stationary"].items())
        lines.append(f"| {SYSTEM_TITLES.get(system, system)} | {c['clean_estoi_mean']:.3f} "
                     f"({c['clean_estoi_min']:.3f}) | {c['clean_level_mean_db']:+.2f} "
                     f"({c['clean_level_max_abs_db']:.2f}) | {c['silence_peak']:.0f} | {stat} |")
    return "\n".join(lines)


def acceptance(results, ours="nolvo", others=("webrtc", "speex")):
    """The acceptance figures of one configuration for our system: a dict of name -> (pass, text)."""
    if ours not in results:
        return {}
    s = {k: summary(r["rows"])["all"] for k, r in results.items()}
    base, mine = s["noisy"], s[ours]
    out = {}
    gain = mine["si_sdr"] - base["si_sdr"]
    out["SI-SDR gain >= 6 dB"] = (gain >= MIN_SI_SDR_GAIN_DB, f"{gain:+.2f} dB")
    for key, title, fmt in METRICS[1:]:
        d = mine[key] - base[key]
        out[f"{title} improved"] = (d > 0, _fmt(fmt, d, True))
    for other in others:
        if other not in s:
            continue
        worse = [t for k, t, _ in METRICS if not mine[k] > s[other][k]]
        out[f"better than {SYSTEM_TITLES[other]} on every metric"] = (
            not worse, "yes" if not worse else "not on " + ", ".join(worse))
    c = checks(results[ours]["rows"])
    out["clean speech ESTOI >= 0.95"] = (c["clean_estoi_min"] >= MIN_CLEAN_ESTOI,
                                        f"min {c['clean_estoi_min']:.3f}")
    out["clean speech level within 1 dB"] = (c["clean_level_max_abs_db"] <= MAX_CLEAN_LEVEL_CHANGE_DB,
                                            f"max {c['clean_level_max_abs_db']:.2f} dB")
    out["digital silence stays silent"] = (c["silence_peak"] == 0, f"peak {c['silence_peak']:.0f}")
    worst = min((b for _, b in c["stationary"].values()), default=float("nan"))
    out["stationary noise >= 15 dB quieter"] = (worst >= MIN_STATIONARY_ATTENUATION_DB,
                                               f"min {worst:.1f} dB after 1 s")
    return out


def acceptance_table(per_config, titles):
    """Criteria as rows, stream configurations as columns."""
    names = []
    for acc in per_config.values():
        names += [n for n in acc if n not in names]
    lines = ["| criterion | " + " | ".join(titles[c] for c in per_config) + " |",
             "|---|" + "---|" * len(per_config)]
    for n in names:
        cells = [("PASS " if acc[n][0] else "FAIL ") + acc[n][1] if n in acc else "n/a"
                 for acc in per_config.values()]
        lines.append(f"| {n} | " + " | ".join(cells) + " |")
    return "\n".join(lines)
