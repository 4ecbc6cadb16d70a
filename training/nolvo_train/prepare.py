"""Decodes the unpacked source packages into training arrays.

Every clip is decoded, mixed to mono, resampled to 32000 Hz and measured (usable bandwidth,
clipping, level). Speech and noise are written as one int16 array each per split
(train / val) with an index of clips, under <cache>/prepared/. The split is speaker-disjoint
for speech (whole speakers are held out) and file-disjoint for noise.

Run after training/fetch_data.sh:  /usr/bin/python3 -m nolvo_train.prepare [--cache DIR]
"""
import argparse
import glob
import json
import os
import subprocess
import sys
import zipfile
from multiprocessing import Pool

import numpy as np
import soundfile as sf
from scipy.signal import resample_poly, welch

RATE = 32000

# Speakers held out for validation (never trained on).
VAL_SPEAKERS = {"tuxpaint_el", "tuxpaint_lt", "hedgewars_Pirate", "hedgewars_British",
                "megaglest_persian"}


def _speech_sources(root):
    """Yields (path, speaker, source, use_in_32k_model)."""
    for lang, pkg in (("en", "en"), ("es", "es"), ("ru", "ru")):
        base = f"{root}/asterisk-core-sounds-{pkg}-g722/usr/share/asterisk/sounds"
        for p in sorted(glob.glob(f"{base}/**/*.g722", recursive=True)):
            if "/silence/" in p:
                continue
            spk = "asterisk_ru" if lang == "ru" else "asterisk_allison"
            yield p, spk, "asterisk-core-sounds-%s-g722" % pkg, True
    for p in sorted(glob.glob(f"{root}/festvox-ru/usr/share/festival/voices/russian/"
                              "msu_ru_nsh_clunits/wav/*.wav")):
        yield p, "festvox_nsh", "festvox-ru", True
    for p in sorted(glob.glob(f"{root}/tuxpaint-stamps-default/usr/share/tuxpaint/stamps/"
                              "**/*_desc*.ogg", recursive=True)):
        name = os.path.basename(p)
        lang = name.split("_desc")[-1].split(".")[0].lstrip("_") or "en"
        if lang == "es":
            continue  # the Spanish descriptions are all clipped
        yield p, "tuxpaint_" + lang, "tuxpaint-stamps-default", True
    for p in sorted(glob.glob(f"{root}/fillets-ng-data-cs/usr/share/games/fillets-ng/"
                              "sound/*/cs/*.ogg")):
        yield p, "fillets_cs", "fillets-ng-data-cs", False  # hiss: 16 kHz model only
    for p in sorted(glob.glob(f"{root}/hedgewars-data/usr/share/games/hedgewars/Data/"
                              "Sounds/voices/*/*")):
        pack = p.split("/voices/")[1].split("/")[0]
        yield p, "hedgewars_" + pack, "hedgewars-data", True
    base = f"{root}/megaglest-data/usr/share/games/megaglest/techs/megapack/factions"
    for p in sorted(glob.glob(f"{base}/*/units/*/sounds/*.wav")):
        name = os.path.basename(p)
        if "_ack" not in name and "_select" not in name:
            continue
        faction = p[len(base) + 1:].split("/")[0]
        yield p, "megaglest_" + faction, "megaglest-data", True
    for p in sorted(glob.glob(f"{root}/gcin-voice/usr/share/gcin-voice/**/*.ogg",
                              recursive=True)):
        yield p, "gcin", "gcin-voice", True


AUDIO_EXT = (".wav", ".ogg", ".flac", ".mp3", ".opus")


def _audio_under(pattern):
    out = []
    for p in sorted(glob.glob(pattern, recursive=True)):
        if p.lower().endswith(AUDIO_EXT) and os.path.isfile(p):
            out.append(p)
    return out


# Noise files that hold a human voice: spoken letters, numbers and names, voice callouts and
# announcements, laughs and exclamations. As noise they would teach the network to remove a
# talker, and as held-out noise they would score it for keeping one. Matched on the path.
VOICE_IN_NOISE = (
    "/stamps/symbols/alphabets/", "/stamps/symbols/math/", "/stamps/symbols/faces/",
    "/stamps/seasonal/hanukkah/dreydl-", "/stamps/military/final-roll-call",
    "/Sounds/mk-viii/", "/Sounds/tcas/",
    "/sfx/sara_airport_pa", "/sfx/ugh", "/sfx/wee", "/sfx/WilhelmScream",
    "/introcutscene2/nolok_speech",
)


def holds_voice(path):
    return any(v in path for v in VOICE_IN_NOISE)


def split_noise(results):
    """(train, val) of decoded noise files (meta, samples): every tenth file, in path order within
    a source, is held out. Voices are dropped after the split, so that every other file stays on
    the side it was on before they were recognised."""
    train, val = [], []
    for i, r in enumerate(results):
        if not holds_voice(r[0]["path"]):
            (val if i % 10 == 7 else train).append(r)
    return train, val


def _noise_sources(root):
    """Yields (path, kind, source)."""
    zdir = f"{root}/0ad-data-audio"
    for p in _audio_under(f"{zdir}/audio/ambient/**/*"):
        yield p, "ambient", "0ad-data"
    for p in _audio_under(f"{zdir}/audio/music/**/*"):
        yield p, "music", "0ad-data"
    rd = f"{root}/redeclipse-data/usr/share/games/redeclipse/data"
    for p in _audio_under(f"{rd}/sounds/ambience/**/*") + _audio_under(f"{rd}/sounds/ambient/**/*"):
        yield p, "ambient", "redeclipse-data"
    for p in _audio_under(f"{rd}/sounds/music/**/*") + _audio_under(f"{rd}/music/**/*"):
        yield p, "music", "redeclipse-data"
    stk = f"{root}/supertuxkart-data/usr/share/games/supertuxkart/data"
    for p in _audio_under(f"{stk}/tracks/**/*") + _audio_under(f"{stk}/sfx/**/*"):
        yield p, "sfx", "supertuxkart-data"
    for p in _audio_under(f"{stk}/music/**/*"):
        yield p, "music", "supertuxkart-data"
    for p in _audio_under(f"{root}/bucklespring-data/**/*"):
        yield p, "keyboard", "bucklespring-data"
    for p in _audio_under(f"{root}/tuxpaint-stamps-default/usr/share/tuxpaint/stamps/**/*"):
        if "_desc" not in os.path.basename(p):
            yield p, "sfx", "tuxpaint-stamps-default"
    for p in _audio_under(f"{root}/searchandrescue-data/usr/share/games/searchandrescue/sounds/**/*"):
        yield p, "sfx", "searchandrescue-data"
    for p in _audio_under(f"{root}/etw-data/usr/share/games/etw/crowd/**/*"):
        yield p, "crowd", "etw-data"
    for p in _audio_under(f"{root}/flightgear-data-base/usr/share/games/flightgear/Sounds/**/*"):
        yield p, "sfx", "flightgear-data-base"
    for p in _audio_under(f"{root}/warzone2100-music/usr/share/games/warzone2100/music/**/*"):
        yield p, "music", "warzone2100-music"
    for p in _audio_under(f"{root}/naev-data/usr/share/naev/dat/snd/music/**/*"):
        yield p, "music", "naev-data"


def decode(path):
    """Returns (mono float32 samples in [-1, 1], native rate) or (None, 0)."""
    try:
        if path.endswith(".g722"):
            raw = subprocess.run(["ffmpeg", "-v", "error", "-f", "g722", "-i", path,
                                  "-f", "s16le", "-ac", "1", "-ar", "16000", "-"],
                                 check=True, capture_output=True).stdout
            return np.frombuffer(raw, np.int16).astype(np.float32) / 32768.0, 16000
        x, rate = sf.read(path, dtype="float32", always_2d=True)
        return x.mean(axis=1), rate
    except Exception:
        try:
            raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "s16le", "-ac",
                                  "1", "-ar", str(RATE), "-"],
                                 check=True, capture_output=True).stdout
            return np.frombuffer(raw, np.int16).astype(np.float32) / 32768.0, RATE
        except Exception:
            return None, 0


def to_rate(x, rate, target=RATE):
    if rate == target:
        return x
    from math import gcd
    g = gcd(int(rate), target)
    return resample_poly(x, target // g, int(rate) // g).astype(np.float32)


def bandwidth_hz(x, rate):
    """Highest frequency whose smoothed level is within 50 dB of the speech band's level."""
    if len(x) < 2048:
        return rate / 2
    f, p = welch(x, fs=rate, nperseg=1024)
    db = 10 * np.log10(p + 1e-20)
    db = np.convolve(db, np.ones(5) / 5, mode="same")
    ref = np.percentile(db[(f >= 200) & (f <= 4000)], 90)
    above = np.nonzero(db > ref - 50)[0]
    return float(f[above[-1]]) if len(above) else rate / 2


def clipped(x):
    """True when the file holds runs of samples stuck at its peak near full scale."""
    peak = np.max(np.abs(x)) if len(x) else 0.0
    if peak < 0.95:
        return False
    at = np.abs(x) >= peak * 0.999
    runs = np.count_nonzero(at[1:] & at[:-1])
    return runs >= 3


def _process(item):
    path, meta = item
    x, rate = decode(path)
    if x is None or len(x) < rate * 0.2:
        return None
    bw = min(bandwidth_hz(x, rate), rate / 2)
    clip = clipped(x)
    y = to_rate(x, rate)
    peak = float(np.max(np.abs(y)))
    if peak < 1e-4:
        return None
    y16 = np.clip(np.round(y * 32767), -32768, 32767).astype(np.int16)
    return dict(meta, path=path, rate=int(rate), bandwidth=bw, clipped=bool(clip),
                seconds=len(y16) / RATE), y16


def _write(out_dir, name, results):
    total = sum(len(a) for _, a in results)
    arr = np.lib.format.open_memmap(f"{out_dir}/{name}.npy", mode="w+", dtype=np.int16,
                                    shape=(total,))
    index, pos = [], 0
    for meta, a in results:
        arr[pos:pos + len(a)] = a
        index.append(dict(meta, offset=pos, length=len(a)))
        pos += len(a)
    arr.flush()
    with open(f"{out_dir}/{name}.json", "w") as f:
        json.dump(index, f, indent=0)
    print(f"{name}: {len(index)} clips, {total / RATE / 3600:.2f} h", flush=True)


def _unzip_0ad(root):
    """0ad keeps its audio inside public.zip; take only the audio folder out once."""
    out = f"{root}/0ad-data-audio"
    if os.path.exists(out + "/.done"):
        return
    zips = glob.glob(f"{root}/0ad-data/**/public.zip", recursive=True)
    if not zips:
        print("0ad-data not unpacked yet; skipping it", file=sys.stderr)
        return
    with zipfile.ZipFile(zips[0]) as z:
        for n in z.namelist():
            if n.startswith(("audio/ambient/", "audio/music/")) and not n.endswith("/"):
                z.extract(n, out)
    open(out + "/.done", "w").close()


def _stale_part(out_dir):
    """What an earlier preparation left to redo: None (everything), "noise" or "nothing"."""
    if not os.path.exists(f"{out_dir}/speech_val.json"):
        return None
    for split in ("train", "val"):
        try:
            with open(f"{out_dir}/noise_{split}.json") as f:
                if any(holds_voice(c["path"]) for c in json.load(f)):
                    return "noise"
        except FileNotFoundError:
            return "noise"
    return "nothing"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cache", default=os.environ.get("NOLVO_DATA_CACHE", "/work/cache/nolvo-data"))
    ap.add_argument("--jobs", type=int, default=3)
    ap.add_argument("--only", choices=["speech", "noise"], default=None)
    ap.add_argument("--if-stale", action="store_true",
                    help="only what is missing, or noise indexed before voices were left out")
    args = ap.parse_args()
    root = f"{args.cache}/root"
    out_dir = f"{args.cache}/prepared"
    if args.if_stale:
        args.only = _stale_part(out_dir)
        if args.only == "nothing":
            return
    os.makedirs(out_dir, exist_ok=True)

    with Pool(args.jobs) as pool:
        if args.only in (None, "speech"):
            items = [(p, dict(speaker=s, source=src, use32=u))
                     for p, s, src, u in _speech_sources(root)]
            res = [r for r in pool.imap(_process, items, chunksize=8) if r is not None]
            kept = [r for r in res if not r[0]["clipped"]]
            print(f"speech: {len(res)} decoded, {len(res) - len(kept)} clipped and skipped")
            _write(out_dir, "speech_train", [r for r in kept if r[0]["speaker"] not in VAL_SPEAKERS])
            _write(out_dir, "speech_val", [r for r in kept if r[0]["speaker"] in VAL_SPEAKERS])
        if args.only in (None, "noise"):
            _unzip_0ad(root)
            items = [(p, dict(kind=k, source=src)) for p, k, src in _noise_sources(root)]
            res = [r for r in pool.imap(_process, items, chunksize=4) if r is not None]
            train, val = split_noise(res)
            print(f"noise: {len(res)} decoded, {len(res) - len(train) - len(val)} holding a voice left out")
            _write(out_dir, "noise_train", train)
            _write(out_dir, "noise_val", val)


if __name__ == "__main__":
    main()
