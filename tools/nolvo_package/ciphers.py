"""AES-128-CBC with PKCS#7 padding and TEA, in pure Python.

Byte-for-byte the library's package ciphers (Nolvo::CryptoAlgoOpenssl and
Nolvo::CryptoAlgoTea). Pure Python keeps the tool free of dependencies; it
enciphers about a megabyte per few seconds, ample for packages and tests.
"""

from typing import List, Optional, Sequence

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


def _encrypt_block(state: List[int], round_keys: List[List[int]]) -> List[int]:
    s = [a ^ b for a, b in zip(state, round_keys[0])]
    m2, m3 = _MUL[2], _MUL[3]
    for rnd in range(1, 11):
        s = [_SBOX[b] for b in s]
        # ShiftRows on the column-major state (byte index = 4 * column + row).
        s = [s[(4 * (c + r)) % 16 + r] for c in range(4) for r in range(4)]
        if rnd != 10:
            mixed = []
            for c in range(4):
                a0, a1, a2, a3 = s[4 * c:4 * c + 4]
                mixed += [m2[a0] ^ m3[a1] ^ a2 ^ a3, a0 ^ m2[a1] ^ m3[a2] ^ a3,
                          a0 ^ a1 ^ m2[a2] ^ m3[a3], m3[a0] ^ a1 ^ a2 ^ m2[a3]]
            s = mixed
        s = [a ^ b for a, b in zip(s, round_keys[rnd])]
    return s


def _decrypt_block(state: List[int], round_keys: List[List[int]]) -> List[int]:
    s = [a ^ b for a, b in zip(state, round_keys[10])]
    m9, m11, m13, m14 = _MUL[9], _MUL[11], _MUL[13], _MUL[14]
    for rnd in range(9, -1, -1):
        s = [s[(4 * (c - r)) % 16 + r] for c in range(4) for r in range(4)]
        s = [_INV_SBOX[b] for b in s]
        s = [a ^ b for a, b in zip(s, round_keys[rnd])]
        if rnd != 0:
            mixed = []
            for c in range(4):
                a0, a1, a2, a3 = s[4 * c:4 * c + 4]
                mixed += [m14[a0] ^ m11[a1] ^ m13[a2] ^ m9[a3], m9[a0] ^ m14[a1] ^ m11[a2] ^ m13[a3],
                          m13[a0] ^ m9[a1] ^ m14[a2] ^ m11[a3], m11[a0] ^ m13[a1] ^ m9[a2] ^ m14[a3]]
            s = mixed
    return s


def aes_ecb_encrypt_block(key: bytes, block: bytes) -> bytes:
    """One raw AES-128 block (for checks against published test vectors)."""
    return bytes(_encrypt_block(list(block), _expand_key(key)))


def aes_encrypt(data: bytes, settings: Optional[CryptoSettings] = None) -> bytes:
    """AES-128-CBC with PKCS#7 padding: always 1 to 16 bytes longer."""
    if not data:
        raise CipherError("CryptoAlgoOpenssl::encrypt: Invalid input argument")
    settings = settings or settings_from_environment()
    round_keys = _expand_key(settings.aes_key)
    pad = 16 - len(data) % 16
    padded = bytes(data) + bytes([pad]) * pad
    previous = list(settings.aes_iv)
    out = bytearray()
    for offset in range(0, len(padded), 16):
        block = [a ^ b for a, b in zip(padded[offset:offset + 16], previous)]
        previous = _encrypt_block(block, round_keys)
        out += bytes(previous)
    return bytes(out)


def aes_decrypt(data: bytes, settings: Optional[CryptoSettings] = None) -> bytes:
    """Inverse of aes_encrypt; refuses what the library refuses, with its text."""
    if not data:
        raise CipherError("CryptoAlgoOpenssl::decrypt: Invalid input argument")
    if len(data) % 16:
        raise CipherError("CryptoAlgoOpenssl::decrypt: Failed to decrypt")
    settings = settings or settings_from_environment()
    round_keys = _expand_key(settings.aes_key)
    previous = bytes(settings.aes_iv)
    out = bytearray()
    for offset in range(0, len(data), 16):
        block = data[offset:offset + 16]
        plain = _decrypt_block(list(block), round_keys)
        out += bytes(a ^ b for a, b in zip(plain, previous))
        previous = block
    pad = out[-1]
    if not 1 <= pad <= 16 or out[-pad:] != bytes([pad]) * pad:
        raise CipherError("CryptoAlgoOpenssl::decrypt: Failed to decrypt")
    return bytes(out[:-pad])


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
