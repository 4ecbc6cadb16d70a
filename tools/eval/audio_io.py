"""Mono 16-bit PCM WAV files, read and written with the standard library only."""
import wave

import numpy as np


def read_wav(path):
    """Returns (int16 samples, rate). Refuses anything but mono 16-bit PCM."""
    with wave.open(str(path), "rb") as w:
        if w.getnchannels() != 1 or w.getsampwidth() != 2 or w.getcomptype() != "NONE":
            raise ValueError(f"{path}: only mono 16-bit PCM WAV is supported")
        rate = w.getframerate()
        data = w.readframes(w.getnframes())
    return np.frombuffer(data, dtype="<i2").astype(np.int16), rate


def write_wav(path, samples, rate):
    """Writes samples (any numeric array on the int16 scale, rounded and clipped) as mono PCM."""
    x = np.asarray(samples)
    if x.dtype != np.int16:
        x = np.clip(np.round(x), -32768, 32767).astype(np.int16)
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(int(rate))
        w.writeframes(x.astype("<i2").tobytes())
