"""AES-128-CBC with PKCS#7 padding and TEA, in Python and numpy only.

Byte-for-byte the library's package ciphers (Nolvo::CryptoAlgoOpenssl and
Nolvo::CryptoAlgoTea). Deciphering runs on all blocks at once (several
megabytes per second); CBC enciphering chains block after block (under a
megabyte per second: about half a minute for a 28 MB model).
"""

import struct
from typing import List, Optional, Sequence

import numpy as np

from .settings import CryptoSettings, settings_from_environment


class CipherError(ValueError):
    """A buffer the cipher refuses; the text matches the library's."""


def _xtime(a: int) -> int:
    a <<= 1
    return (a ^ 0x11B) if a & 0x100 else a


def _gf_mul(a: int, b: int) -> int:
    result = 0
    while b:
        if b & 1:
            result ^= a
        a = _xtime(a)
        b >>= 1
    return result


def _make_sbox() -> List[int]:
    # Multiplicative inverse in GF(2^8) (through powers of the generator 3)
    # followed by the affine map of FIPS-197.
    exp, log = [0] * 255, [0] * 256
    x = 1
    for i in range(255):
        exp[i], log[x] = x, i
        x = _gf_mul(x, 3)
    sbox = []
    for a in range(256):
        inv = exp[(255 - log[a]) % 255] if a else 0
        s = inv
        for shift in range(1, 5):
            s ^= ((inv << shift) | (inv >> (8 - shift))) & 0xFF
        sbox.append(s ^ 0x63)
    return sbox


_SBOX = _make_sbox()
_INV_SBOX = [0] * 256
for _i, _s in enumerate(_SBOX):
    _INV_SBOX[_s] = _i
_RCON = [0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1B, 0x36]
_MUL = {m: [_gf_mul(a, m) for a in range(256)] for m in (2, 3, 9, 11, 13, 14)}


def _expand_key(key: bytes) -> List[List[int]]:
    """The 11 round keys, 16 bytes each (column-major, as the state)."""
    if len(key) != 16:
        raise ValueError("AES-128 needs a 16-byte key")
    words = [list(key[4 * i:4 * i + 4]) for i in range(4)]
    for i in range(4, 44):
        t = list(words[i - 1])
        if i % 4 == 0:
            t = t[1:] + t[:1]
            t = [_SBOX[b] for b in t]
            t[0] ^= _RCON[i // 4 - 1]
        words.append([a ^ b for a, b in zip(words[i - 4], t)])
    return [sum(words[4 * r:4 * r + 4], []) for r in range(11)]


def _rotr8(word: int) -> int:
    return ((word >> 8) | (word << 24)) & 0xFFFFFFFF


# Encryption tables: SubBytes, ShiftRows and MixColumns of one byte as a
# column word (first row in the top byte), rotated once per row.
_TE0 = [(_MUL[2][s] << 24) | (s << 16) | (s << 8) | _MUL[3][s] for s in _SBOX]
_TE1 = [_rotr8(w) for w in _TE0]
_TE2 = [_rotr8(w) for w in _TE1]
_TE3 = [_rotr8(w) for w in _TE2]


def _round_key_words(key: bytes) -> List[int]:
    return [int.from_bytes(bytes(rk[4 * c:4 * c + 4]), "big") for rk in _expand_key(key) for c in range(4)]


def _encrypt_block_words(s0: int, s1: int, s2: int, s3: int, rk: List[int]):
    s0 ^= rk[0]
    s1 ^= rk[1]
    s2 ^= rk[2]
    s3 ^= rk[3]
    te0, te1, te2, te3 = _TE0, _TE1, _TE2, _TE3
    for r in range(4, 40, 4):
        s0, s1, s2, s3 = (
            te0[s0 >> 24] ^ te1[(s1 >> 16) & 255] ^ te2[(s2 >> 8) & 255] ^ te3[s3 & 255] ^ rk[r],
            te0[s1 >> 24] ^ te1[(s2 >> 16) & 255] ^ te2[(s3 >> 8) & 255] ^ te3[s0 & 255] ^ rk[r + 1],
            te0[s2 >> 24] ^ te1[(s3 >> 16) & 255] ^ te2[(s0 >> 8) & 255] ^ te3[s1 & 255] ^ rk[r + 2],
            te0[s3 >> 24] ^ te1[(s0 >> 16) & 255] ^ te2[(s1 >> 8) & 255] ^ te3[s2 & 255] ^ rk[r + 3])
    sb = _SBOX

    def last(a, b, c, d, k):
        return ((sb[a >> 24] << 24) | (sb[(b >> 16) & 255] << 16) | (sb[(c >> 8) & 255] << 8) | sb[d & 255]) ^ k

    return (last(s0, s1, s2, s3, rk[40]), last(s1, s2, s3, s0, rk[41]),
            last(s2, s3, s0, s1, rk[42]), last(s3, s0, s1, s2, rk[43]))


def _decrypt_blocks(blocks: np.ndarray, key: bytes) -> np.ndarray:
    """The inverse cipher over every row of an (n, 16) uint8 array at once."""
    round_keys = np.array(_expand_key(key), dtype=np.uint8)
    inv_sbox = np.array(_INV_SBOX, dtype=np.uint8)
    m9, m11, m13, m14 = (np.array(_MUL[m], dtype=np.uint8) for m in (9, 11, 13, 14))
    # InvShiftRows: byte 4c+r comes from column (c - r) mod 4.
    unshift = np.array([4 * ((c - r) % 4) + r for c in range(4) for r in range(4)])
    s = blocks ^ round_keys[10]
    for rnd in range(9, -1, -1):
        s = inv_sbox[s[:, unshift]] ^ round_keys[rnd]
        if rnd:
            a = s.reshape(-1, 4, 4)
            a0, a1, a2, a3 = a[:, :, 0], a[:, :, 1], a[:, :, 2], a[:, :, 3]
            s = np.stack([m14[a0] ^ m11[a1] ^ m13[a2] ^ m9[a3], m9[a0] ^ m14[a1] ^ m11[a2] ^ m13[a3],
                          m13[a0] ^ m9[a1] ^ m14[a2] ^ m11[a3], m11[a0] ^ m13[a1] ^ m9[a2] ^ m14[a3]],
                         axis=2).reshape(-1, 16)
    return s


def aes_ecb_encrypt_block(key: bytes, block: bytes) -> bytes:
    """One raw AES-128 block (for checks against published test vectors)."""
    words = [int.from_bytes(block[4 * i:4 * i + 4], "big") for i in range(4)]
    return b"".join(w.to_bytes(4, "big") for w in _encrypt_block_words(*words, _round_key_words(key)))


def aes_encrypt(data: bytes, settings: Optional[CryptoSettings] = None) -> bytes:
    """AES-128-CBC with PKCS#7 padding: always 1 to 16 bytes longer."""
    if not data:
        raise CipherError("CryptoAlgoOpenssl::encrypt: Invalid input argument")
    settings = settings or settings_from_environment()
    rk = _round_key_words(settings.aes_key)
    pad = 16 - len(data) % 16
    padded = bytes(data) + bytes([pad]) * pad
    words = struct.unpack(f">{len(padded) // 4}I", padded)
    p0, p1, p2, p3 = struct.unpack(">4I", settings.aes_iv)
    out = []
    for i in range(0, len(words), 4):
        # CBC chains each block on the previous cipher block: one at a time.
        p0, p1, p2, p3 = _encrypt_block_words(words[i] ^ p0, words[i + 1] ^ p1, words[i + 2] ^ p2,
                                              words[i + 3] ^ p3, rk)
        out += (p0, p1, p2, p3)
    return struct.pack(f">{len(out)}I", *out)


def aes_decrypt(data: bytes, settings: Optional[CryptoSettings] = None) -> bytes:
    """Inverse of aes_encrypt; refuses what the library refuses, with its text."""
    if not data:
        raise CipherError("CryptoAlgoOpenssl::decrypt: Invalid input argument")
    if len(data) % 16:
        raise CipherError("CryptoAlgoOpenssl::decrypt: Failed to decrypt")
    settings = settings or settings_from_environment()
    cipher = np.frombuffer(bytes(data), dtype=np.uint8).reshape(-1, 16)
    previous = np.vstack([np.frombuffer(settings.aes_iv, dtype=np.uint8), cipher[:-1]])
    out = (_decrypt_blocks(cipher, settings.aes_key) ^ previous).tobytes()
    pad = out[-1]
    if not 1 <= pad <= 16 or out[-pad:] != bytes([pad]) * pad:
        raise CipherError("CryptoAlgoOpenssl::decrypt: Failed to decrypt")
    return out[:-pad]


_TEA_DELTA = 0x9E3779B9
_MASK32 = 0xFFFFFFFF


def _tea_blocks(data: bytes, key: Sequence[int], decipher: bool) -> bytes:
    if len(data) % 8:
        raise CipherError("buffer size should be even")
    k0, k1, k2, k3 = key
    out = bytearray()
    for offset in range(0, len(data), 8):
        v0 = int.from_bytes(data[offset:offset + 4], "little")
        v1 = int.from_bytes(data[offset + 4:offset + 8], "little")
        if decipher:
            total = (_TEA_DELTA * 32) & _MASK32
            for _ in range(32):
                v1 = (v1 - ((((v0 << 4) + k2) ^ (v0 + total) ^ ((v0 >> 5) + k3)) & _MASK32)) & _MASK32
                v0 = (v0 - ((((v1 << 4) + k0) ^ (v1 + total) ^ ((v1 >> 5) + k1)) & _MASK32)) & _MASK32
                total = (total - _TEA_DELTA) & _MASK32
        else:
            total = 0
            for _ in range(32):
                total = (total + _TEA_DELTA) & _MASK32
                v0 = (v0 + ((((v1 << 4) + k0) ^ (v1 + total) ^ ((v1 >> 5) + k1)) & _MASK32)) & _MASK32
                v1 = (v1 + ((((v0 << 4) + k2) ^ (v0 + total) ^ ((v0 >> 5) + k3)) & _MASK32)) & _MASK32
        out += v0.to_bytes(4, "little") + v1.to_bytes(4, "little")
    return bytes(out)


def tea_encrypt(data: bytes, settings: Optional[CryptoSettings] = None) -> bytes:
    """TEA over independent 8-byte blocks; the length must be a multiple of 8."""
    return _tea_blocks(data, (settings or settings_from_environment()).tea_key, decipher=False)


def tea_decrypt(data: bytes, settings: Optional[CryptoSettings] = None) -> bytes:
    return _tea_blocks(data, (settings or settings_from_environment()).tea_key, decipher=True)
