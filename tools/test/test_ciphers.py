import pytest

import nolvo_package as nzp
from nolvo_package.ciphers import aes_ecb_encrypt_block

NIST_KEY = bytes.fromhex("2b7e151628aed2a6abf7158809cf4f3c")
NIST_IV = bytes.fromhex("000102030405060708090a0b0c0d0e0f")


def test_aes_matches_published_vectors():
    # FIPS-197 appendix C.1 and SP 800-38A F.2.1 (first block of CBC-AES128).
    assert aes_ecb_encrypt_block(bytes(range(16)), bytes.fromhex("00112233445566778899aabbccddeeff")).hex() == \
        "69c4e0d86a7b0430d8cdb78070b4c55a"
    settings = nzp.CryptoSettings(aes_key=NIST_KEY, aes_iv=NIST_IV)
    cipher = nzp.aes_encrypt(bytes.fromhex("6bc1bee22e409f96e93d7e117393172a"), settings)
    assert cipher[:16].hex() == "7649abac8119b246cee98e9b12e9197d"


@pytest.mark.parametrize("length", [1, 15, 16, 17, 31, 32, 100])
def test_aes_round_trip_and_padding_growth(length):
    data = bytes((i * 7 + 3) % 256 for i in range(length))
    cipher = nzp.aes_encrypt(data)
    assert len(cipher) == (length // 16 + 1) * 16
    assert nzp.aes_decrypt(cipher) == data


@pytest.mark.parametrize("what, data, message", [
    ("empty", b"", "CryptoAlgoOpenssl::decrypt: Invalid input argument"),
    ("15 bytes", b"x" * 15, "CryptoAlgoOpenssl::decrypt: Failed to decrypt"),
    ("17 bytes", b"x" * 17, "CryptoAlgoOpenssl::decrypt: Failed to decrypt"),
    ("padding byte 0", nzp.aes_encrypt(bytes(16))[:16], "CryptoAlgoOpenssl::decrypt: Failed to decrypt"),
])
def test_aes_refusals(what, data, message):
    with pytest.raises(nzp.CipherError, match=f"^{message}$"):
        nzp.aes_decrypt(data)
    with pytest.raises(nzp.CipherError, match="^CryptoAlgoOpenssl::encrypt: Invalid input argument$"):
        nzp.aes_encrypt(b"")


def test_tea_published_vector_round_trip_and_refusal():
    zero = nzp.CryptoSettings(tea_key=(0, 0, 0, 0))
    block = nzp.tea_encrypt(bytes(8), zero)
    assert (int.from_bytes(block[:4], "little"), int.from_bytes(block[4:], "little")) == (0x41EA3A0A, 0x94BAA940)
    data = bytes(range(16))
    assert nzp.tea_decrypt(nzp.tea_encrypt(data)) == data
    twin = nzp.tea_encrypt(b"\x5a" * 16)
    assert twin[:8] == twin[8:]
    assert nzp.tea_encrypt(b"") == b""
    with pytest.raises(nzp.CipherError, match="^buffer size should be even$"):
        nzp.tea_encrypt(bytes(12))


def test_settings_follow_the_environment_and_hide_keys():
    env = {"NOLVO_PACKAGE_AES_KEY": NIST_KEY.hex(), "NOLVO_PACKAGE_TEA_KEY": "00000001000000020000000300000004"}
    settings = nzp.settings_from_environment(env)
    assert settings.aes_key == NIST_KEY
    assert settings.aes_iv == nzp.CryptoSettings().aes_iv
    assert settings.tea_key == (1, 2, 3, 4)
    assert NIST_KEY.hex() not in repr(settings)
    with pytest.raises(ValueError, match="^CryptoSettings: NOLVO_PACKAGE_AES_IV must be 32 hexadecimal digits$"):
        nzp.settings_from_environment({"NOLVO_PACKAGE_AES_IV": "zz" * 16})
