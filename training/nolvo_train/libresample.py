"""The library's stream resampler, called from the training side.

The library brings every stream that is not at its network's rate to that rate with libresample's
high-quality filter opened on one fixed factor, and the network only ever sees a low-rate stream
through that filter. The mixtures for such streams go through the same converter (Debian's
libresample1, through ctypes) instead of an imitation of it: the telephone network scored half a
dB better on 8 kHz streams brought up by a sharper resampler than on the library's own, so the
exact edge, images and all, is what it must learn.

libresample compensates its own filter delay, so the output lines up with the input; it holds back
the last half filter width until more input comes, so the input is padded with zeros to flush it.
"""
import ctypes

import numpy as np

# Input samples of zeros appended to flush the converter (its filter spans well under this many
# input samples at any factor the library uses).
_FLUSH = 512
_LIB = None


def _lib():
    global _LIB
    if _LIB is None:
        lib = ctypes.CDLL("libresample.so.1")
        lib.resample_open.restype = ctypes.c_void_p
        lib.resample_open.argtypes = [ctypes.c_int, ctypes.c_double, ctypes.c_double]
        lib.resample_process.restype = ctypes.c_int
        lib.resample_process.argtypes = [
            ctypes.c_void_p, ctypes.c_double, ctypes.POINTER(ctypes.c_float), ctypes.c_int,
            ctypes.c_int, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_float), ctypes.c_int]
        lib.resample_close.restype = None
        lib.resample_close.argtypes = [ctypes.c_void_p]
        _LIB = lib
    return _LIB


def resample(x, factor):
    """x resampled by factor (output rate / input rate) as one stream through the library's
    converter: float32, round(len(x) * factor) samples, aligned with x."""
    lib = _lib()
    n_out = int(round(len(x) * factor))
    inp = np.concatenate([np.asarray(x, np.float32), np.zeros(_FLUSH, np.float32)])
    out = np.zeros(n_out + int(_FLUSH * factor) + 16, np.float32)
    fptr = ctypes.POINTER(ctypes.c_float)
    handle = lib.resample_open(1, factor, factor)
    if not handle:
        raise RuntimeError("resample_open failed")
    try:
        used, produced, consumed = 0, 0, ctypes.c_int(0)
        while used < len(inp) and produced < len(out):
            n = lib.resample_process(handle, factor, inp[used:].ctypes.data_as(fptr), len(inp) - used,
                                     0, ctypes.byref(consumed), out[produced:].ctypes.data_as(fptr),
                                     len(out) - produced)
            if n < 0:
                raise RuntimeError("resample_process failed")
            if n == 0 and consumed.value == 0:
                break
            used += consumed.value
            produced += n
    finally:
        lib.resample_close(handle)
    y = out[:min(produced, n_out)]
    return np.pad(y, (0, n_out - len(y))) if len(y) < n_out else y
