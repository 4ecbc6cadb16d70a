"""Synthetic training voices from flite, for variety beside the recorded talkers.

Sentences come from the licence texts every Debian system carries (/usr/share/common-licenses),
so nothing is downloaded; each of flite's voices reads its own random share of them. The result
sits beside the recorded speech as `speech_synth.{npy,json}` (32 kHz int16, the same index fields
as `prepare.py` writes), training talkers only; `Corpus` draws from it with `--synth-share`,
which the data rules cap at 15 % of the speech.

    /usr/bin/python3 -m nolvo_train.synth [--out PREPARED] [--minutes-per-voice 15]
"""
import argparse
import os
import re
import subprocess
import tempfile

import numpy as np

from .prepare import RATE, _process, _write

VOICES = ["awb", "rms", "slt", "kal16"]   # four talkers; "kal" is kal16's 8 kHz twin
TEXT_DIR = "/usr/share/common-licenses"


def sentences(text, min_words=4, max_words=28):
    """Plain sentences of a readable length: licence headings, URLs and all-capital lines out."""
    text = re.sub(r"\s+", " ", text)
    out = []
    for s in re.split(r"(?<=[.!?;:])\s+", text):
        s = s.strip()
        words = s.split()
        if not (min_words <= len(words) <= max_words):
            continue
        if re.search(r"https?://|www\.|[<>{}\[\]@#|_=]", s) or s.upper() == s:
            continue
        if sum(c.isalpha() for c in s) < 0.7 * len(s):
            continue
        out.append(s)
    return out


def corpus_sentences(text_dir=TEXT_DIR):
    seen, out = set(), []
    for name in sorted(os.listdir(text_dir)):
        path = os.path.join(text_dir, name)
        if not os.path.isfile(path) or os.path.islink(path):
            continue
        with open(path, encoding="utf-8", errors="ignore") as f:
            for s in sentences(f.read()):
                if s not in seen:
                    seen.add(s)
                    out.append(s)
    return out


def speak(voice, text, tmpdir):
    """One utterance as a WAV path, or None when flite fails. The text goes through a file, never
    the command line, and the voice is one of ours."""
    assert voice in VOICES
    txt, wav = os.path.join(tmpdir, "in.txt"), os.path.join(tmpdir, f"{voice}.wav")
    with open(txt, "w") as f:
        f.write(text)
    if os.path.exists(wav):
        os.remove(wav)  # a failed run must not hand back the previous utterance
    r = subprocess.run(["flite", "-voice", voice, "-f", txt, "-o", wav], capture_output=True)
    return wav if r.returncode == 0 and os.path.isfile(wav) and os.path.getsize(wav) > 44 else None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", default=os.environ.get("NOLVO_DATA_CACHE", "/work/cache/nolvo-data")
                    + "/prepared")
    ap.add_argument("--minutes-per-voice", type=float, default=15.0)
    ap.add_argument("--seed", type=int, default=2027)
    args = ap.parse_args()
    rng = np.random.default_rng(args.seed)
    text = corpus_sentences()
    results = []
    with tempfile.TemporaryDirectory() as tmp:
        for voice in VOICES:
            total = 0
            for i in rng.permutation(len(text)):
                wav = speak(voice, text[i], tmp)
                r = _process((wav, dict(speaker=f"flite_{voice}", source="flite", use32=True))) \
                    if wav else None
                if r is None:
                    continue
                meta, y = r
                meta["path"] = f"flite:{voice}:{i}"
                results.append((meta, y))
                total += len(y)
                if total >= args.minutes_per_voice * 60 * RATE:
                    break
    _write(args.out, "speech_synth", results)


if __name__ == "__main__":
    main()
