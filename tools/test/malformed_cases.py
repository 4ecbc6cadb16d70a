"""Broken packages and weight files, each with the message both readers give.

A package case's message is (prefix, rest): rest None means the remainder is
the JSON library's own text, which differs between Python and the library.
"""

import struct

import nolvo_package as nzp

HEADER = "ZopBlobLoader::readHeader: Invalid blob size"
CONFIG = "ZopBlobLoader::readConfigurationData: Failed to parse config data: "
FILES_MAP = "ZopBlobLoader::readFilesMapData: Failed to parse files map data: "
ENTRY = "ZopBlobLoader::readFiles: Failed to get file content: "
CONFIG_DOC = {"frameProcessorConfig": {"name": "fpConfig", "processorType": "nc", "files": []}}


def raw(config=b'{"a": 1}', files_map=b"[]", payload=b"", sizes=None):
    sizes = sizes or (52, len(config), len(files_map))
    return b"a" * 40 + struct.pack("<III", *sizes) + config + files_map + payload


def entry(uid="u", size=0, **extra):
    return {"fileUid": uid, "size": size, **extra}


def with_map(files_map, payload=b""):
    return nzp.build_package(CONFIG_DOC, files_map=files_map) + payload


PACKAGES = [
    ("empty", b"", HEADER, ""),
    ("51 bytes", b"0" * 51, HEADER, ""),
    ("sizes one past the end", raw(sizes=(52, 8, 3)), HEADER, ""),
    ("sizes that wrap in 32 bits", raw(sizes=(52, 0x80000000, 0x80000000)), HEADER, ""),
    ("empty configuration range", raw(config=b"", files_map=b""), CONFIG, None),
    ("object followed by more text", raw(config=b'{"a": 1} {}'), CONFIG, None),
    ("comment", raw(config=b"/* c */ {}"), CONFIG, None),
    ("NaN literal", raw(config=b"[NaN]"), CONFIG, None),
    ("number overflow", raw(config=b"[1e999]"), CONFIG, None),
    ("ill-formed UTF-8", raw(config=b'"\xc3\x28"'), CONFIG, None),
    ("nesting beyond the bound", raw(config=b"[" * 257 + b"]" * 257), CONFIG, "JSON nested deeper than 256 levels"),
    ("files map not JSON", raw(files_map=b"[,]"), FILES_MAP, None),
    ("files map an object", raw(files_map=b"{}"), "ZopBlobLoader::readFiles: Invalid fileMapData", ""),
    ("payload beyond the end", with_map([entry(size=3)], b"ab"), ENTRY, "ZopBlobLoader::readFiles: Invalid blob size"),
    ("payloads that fit alone but not together", with_map([entry("u", 3), entry("v", 3)], b"abcde"), ENTRY,
     "ZopBlobLoader::readFiles: Invalid blob size"),
    ("size a string", with_map([entry(size="3")]), ENTRY, None),
    ("negative size", with_map([entry(size=-1)]), ENTRY, "ZopBlobLoader::readFiles: file size out of range: -1"),
    ("size above 32 bits", with_map([entry(size=2**32 + 1)]), ENTRY,
     "ZopBlobLoader::readFiles: file size out of range: 4294967297"),
    ("entry without size", with_map([{"fileUid": "u"}]), ENTRY, None),
    ("entry without fileUid", with_map([{"size": 0}]), ENTRY, None),
    ("entry that is no object", with_map([5]), ENTRY, None),
    ("fileUid a number", with_map([entry(uid=7)]), ENTRY, None),
    ("encrypted a string", with_map([entry(encrypted="yes")]), ENTRY, None),
    ("encrypted payload of 15 bytes", with_map([entry(size=15, encrypted=True)], b"x" * 15), ENTRY,
     "CryptoAlgoOpenssl::decrypt: Failed to decrypt"),
    ("empty encrypted payload", with_map([entry(encrypted=True)]), ENTRY, "Invalid input argument"),
]


def _i32(n):
    return struct.pack("<i", n)


def _key(k, code):
    return _i32(len(k)) + k + _i32(code)


TRUNCATED = "Weight::read: file ends inside the record at offset"
UNKNOWN = "Weight::read: unknown type code"
NEGATIVE = "Weight::read: negative length"
NO_SHAPE = "Tensor::validateShape: Tensor shape must be non empty."
ZERO_DIM = "Tensor::validateShape: One of multidimensional tensor dimensions is zero."
ONE_ZERO = "Matrix::initParams: assert(r * c != 0 || (r == 0 && c == 0))"

WEIGHTS = [
    ("key length cut short", b"\x05\x00", TRUNCATED),
    ("key longer than the data", _i32(100) + b"abc", TRUNCATED),
    ("negative key length", _i32(-1), NEGATIVE),
    ("unknown type code", _key(b"k", 9) + struct.pack("<f", 1.0), UNKNOWN),
    ("string longer than the data", _key(b"k", 2) + _i32(9) + b"abc", TRUNCATED),
    ("vector count near 2^31", _key(b"k", 3) + _i32(0x7FFFFFFF), TRUNCATED),
    ("matrix with one zero extent", _key(b"k", 4) + _i32(0) + _i32(3), ONE_ZERO),
    ("huge matrix", _key(b"k", 4) + _i32(0x7FFFFFFF) * 2, TRUNCATED),
    ("negative list count", _key(b"k", 6) + _i32(-1), NEGATIVE),
    ("cut right after tensor type code", _key(b"k", 7), TRUNCATED),
    ("tensor without dimensions", _key(b"k", 7) + _i32(0), NO_SHAPE),
    ("tensor with a zero among dimensions", _key(b"k", 7) + _i32(2) + struct.pack("<QQ", 2, 0), ZERO_DIM),
    ("tensor too large to exist", _key(b"k", 7) + _i32(2) + struct.pack("<QQ", 2**40, 2**40),
     "Tensor::size: tensor shape is too large."),
    ("tensor list count near 2^31", _key(b"k", 8) + _i32(0x7FFFFFFF), TRUNCATED),
    ("trailing garbage", nzp.weights_bytes({"Version": "1"}) + b"\x01", TRUNCATED),
]
