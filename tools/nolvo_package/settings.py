"""Key material shared with the library's package ciphers.

The built-in values equal the library's defaults; each may be overridden with
the same environment variables the library reads:

  NOLVO_PACKAGE_AES_KEY  32 hex digits: the 16 AES-128 key bytes in order
  NOLVO_PACKAGE_AES_IV   32 hex digits: the 16 CBC initialisation-vector bytes
  NOLVO_PACKAGE_TEA_KEY  32 hex digits: TEA words k0..k3, 8 digits each,
                         most significant digit first

Key material is never printed; errors name the variable only.
"""

import os
from dataclasses import dataclass
from typing import Mapping, Optional, Tuple

AES_KEY_VARIABLE = "NOLVO_PACKAGE_AES_KEY"
AES_IV_VARIABLE = "NOLVO_PACKAGE_AES_IV"
TEA_KEY_VARIABLE = "NOLVO_PACKAGE_TEA_KEY"

_DEFAULT_AES_KEY = bytes.fromhex("1a3e8c6b44024a09845a39dd949c9972")
_DEFAULT_AES_IV = bytes.fromhex("332859f4b0813f5e92591731a950c5b0")
_DEFAULT_TEA_KEY = (0xF9704A54, 0x603A6128, 0x90237E0C, 0x07A2DCD0)


@dataclass(frozen=True)
class CryptoSettings:
    aes_key: bytes = _DEFAULT_AES_KEY
    aes_iv: bytes = _DEFAULT_AES_IV
    tea_key: Tuple[int, int, int, int] = _DEFAULT_TEA_KEY

    def __repr__(self) -> str:  # keep key material out of tracebacks and logs
        return "CryptoSettings(<hidden>)"


def _parse_hex16(text: str, variable: str) -> bytes:
    if len(text) != 32 or any(c not in "0123456789abcdefABCDEF" for c in text):
        raise ValueError(f"CryptoSettings: {variable} must be 32 hexadecimal digits")
    return bytes.fromhex(text)


def settings_from_environment(environ: Optional[Mapping[str, str]] = None) -> CryptoSettings:
    """The built-in settings with every variable that is set applied."""
    env = os.environ if environ is None else environ
    key, iv, tea = _DEFAULT_AES_KEY, _DEFAULT_AES_IV, _DEFAULT_TEA_KEY
    if AES_KEY_VARIABLE in env:
        key = _parse_hex16(env[AES_KEY_VARIABLE], AES_KEY_VARIABLE)
    if AES_IV_VARIABLE in env:
        iv = _parse_hex16(env[AES_IV_VARIABLE], AES_IV_VARIABLE)
    if TEA_KEY_VARIABLE in env:
        raw = _parse_hex16(env[TEA_KEY_VARIABLE], TEA_KEY_VARIABLE)
        tea = tuple(int.from_bytes(raw[4 * w:4 * w + 4], "big") for w in range(4))
    return CryptoSettings(key, iv, tea)
