"""Package tool: writes and reads model packages and native weight files.

Import with the repository's tools/ folder on sys.path:

    import sys; sys.path.insert(0, "<repo>/tools")
    import nolvo_package as nzp

Weight files (".thw"):
    nzp.write_weights(path_or_None, records) -> bytes
        records: {key: value} or [(key, value), ...] (pairs may repeat a key).
        Plain values are typed by inference: float -> float32 (0), int -> int32
        (1), str/bytes -> string (2), 1-D array or list of numbers -> vector (3),
        2-D array -> matrix (4), list of 1-D -> vector list (5), list of 2-D ->
        matrix list (6). Be explicit with nzp.f32, i32, vector, matrix,
        vector_list, matrix_list, tensor (7) and tensor_list (8).
    nzp.read_weights(bytes_or_path) -> {key: WeightValue(code, data)}
        Strict: raises WeightFormatError wherever the library's reader refuses.

Packages:
    nzp.standard_config({"inferConfigNc": ["nativeModelNc"]}) -> config dict
    nzp.build_package(config, files, identifier=None) -> bytes
        files: PackageFile(name, data, file_name=None, encrypted=None,
        file_uid=None) or dicts {"name", "data", "fileName", "encrypted",
        "fileUid"}. The fileUid defaults to the SHA-1 hex digest of the file's
        plain bytes; configuration file entries naming a file get its
        "fileUid" and "fileName" filled in. The identifier defaults to the
        SHA-1 hex digest of the configuration JSON.
    nzp.read_package(bytes, read_files=True) -> Package(identifier,
        header_size, config, files_map, files={fileUid: plain bytes})
        Strict: raises PackageFormatError with the library's messages.

Ciphers (keys: nzp.settings_from_environment(), the library's defaults and
environment variables NOLVO_PACKAGE_AES_KEY, NOLVO_PACKAGE_AES_IV,
NOLVO_PACKAGE_TEA_KEY): aes_encrypt, aes_decrypt, tea_encrypt, tea_decrypt.

Command line: python3 tools/nolvo_package --help
"""

from .ciphers import CipherError, aes_decrypt, aes_encrypt, tea_decrypt, tea_encrypt
from .package import (HEADER_BYTES, Package, PackageFile, PackageFormatError, build_package,
                      read_package, standard_config)
from .settings import CryptoSettings, settings_from_environment
from .weights import (WeightFormatError, WeightValue, f32, i32, matrix, matrix_list, read_weights,
                      tensor, tensor_list, vector, vector_list, weights_bytes, write_weights)

__all__ = [
    "CipherError", "aes_decrypt", "aes_encrypt", "tea_decrypt", "tea_encrypt",
    "HEADER_BYTES", "Package", "PackageFile", "PackageFormatError", "build_package", "read_package",
    "standard_config", "CryptoSettings", "settings_from_environment",
    "WeightFormatError", "WeightValue", "f32", "i32", "matrix", "matrix_list", "read_weights",
    "tensor", "tensor_list", "vector", "vector_list", "weights_bytes", "write_weights",
]
