"""The model package container: writer and strict reader.

Layout (u32 little-endian integers, offsets from the first byte):
  0   40 bytes  identifier (by default the SHA-1 hex digest of the configuration JSON)
  40  headerSize (52), 44 configSize, 48 filesMapSize
  headerSize: configuration JSON, files map JSON (an array of entries
  {"name", "fileName", "fileUid", "size"[, "encrypted"]}), then the payloads
  back to back in files-map order.

The reader applies the library's checks in the library's order and raises
PackageFormatError with the library's message up to the JSON error text,
whose wording differs between the two JSON libraries.
"""

import hashlib
import json
import math
import struct
from dataclasses import dataclass, field
from typing import Any, Dict, Iterable, List, Optional, Union

from .ciphers import CipherError, aes_decrypt, aes_encrypt
from .settings import CryptoSettings

HEADER_BYTES = 52
MAX_JSON_DEPTH = 256


class PackageFormatError(ValueError):
    """Bytes the library's package reader would refuse."""


@dataclass
class PackageFile:
    """One packaged file. file_uid defaults to the SHA-1 hex digest of data
    (the plain bytes, also for an enciphered file), so different contents never
    share an identifier: the library's weight cache keeps the first bytes it
    loads under an identifier for the whole process. encrypted None writes no
    "encrypted" key; True enciphers the payload with AES-128-CBC."""
    name: str
    data: bytes
    file_name: Optional[str] = None
    encrypted: Optional[bool] = None
    file_uid: Optional[str] = None

    def uid(self) -> str:
        return self.file_uid or hashlib.sha1(self.data).hexdigest()


@dataclass
class Package:
    identifier: bytes
    header_size: int
    config: Any
    files_map: Any
    files: Dict[str, bytes] = field(default_factory=dict)


def standard_config(infer_files: Dict[str, List[str]], processor_type: str = "nc",
                    fp_file: str = "fpConfig", fp_file_name: str = "FrameProcessorCfg.json",
                    eng_type: str = "NATIVE", device: str = "CPU") -> Dict[str, Any]:
    """A configuration in the carried packages' shape; build_package fills each
    entry's "fileUid" (and "fileName" when missing) from the file of that name.
    infer_files maps an inference configuration name to its file entry names."""
    return {
        "frameProcessorConfig": {"name": fp_file, "processorType": processor_type,
                                 "files": [{"name": fp_file, "fileName": fp_file_name}]},
        "inferConfigs": [{"name": name, "engType": eng_type, "deviceToRun": device,
                          "files": [{"name": f} for f in files]}
                         for name, files in infer_files.items()],
    }


def _as_file(f: Union[PackageFile, Dict[str, Any]]) -> PackageFile:
    if isinstance(f, PackageFile):
        return f
    return PackageFile(name=f["name"], data=bytes(f["data"]), file_name=f.get("fileName"),
                       encrypted=f.get("encrypted"), file_uid=f.get("fileUid"))


def _fill_entries(config: Any, by_name: Dict[str, PackageFile]) -> None:
    """Completes file entries of a configuration dict that name a packaged file."""
    sections = []
    if isinstance(config, dict):
        fp = config.get("frameProcessorConfig")
        if isinstance(fp, dict):
            sections.append(fp.get("files"))
        for infer in config.get("inferConfigs") or []:
            if isinstance(infer, dict):
                sections.append(infer.get("files"))
    for entries in sections:
        for entry in entries or []:
            if isinstance(entry, dict) and entry.get("name") in by_name:
                f = by_name[entry["name"]]
                entry.setdefault("fileName", f.file_name or f.name)
                entry.setdefault("fileUid", f.uid())


def _json_bytes(value: Any) -> bytes:
    # One line with a blank after each comma and colon, as the carried packages.
    return json.dumps(value, ensure_ascii=False).encode("utf-8")


def build_package(config: Union[Dict[str, Any], str, bytes],
                  files: Iterable[Union[PackageFile, Dict[str, Any]]] = (),
                  identifier: Union[str, bytes, None] = None,
                  header_size: int = HEADER_BYTES,
                  settings: Optional[CryptoSettings] = None,
                  files_map: Union[List[Any], str, bytes, None] = None) -> bytes:
    """Builds package bytes. config is a dict (file entries are completed from
    files by "name") or raw JSON text written as given. files_map overrides the
    generated files map (raw text allowed) for malformed-input tests; the
    payloads are still the files' bytes in order."""
    file_list = [_as_file(f) for f in files]
    payloads, entries = [], []
    for f in file_list:
        payload = aes_encrypt(f.data, settings) if f.encrypted else f.data
        entry = {"name": f.name, "fileName": f.file_name or f.name, "fileUid": f.uid(), "size": len(payload)}
        if f.encrypted is not None:
            entry["encrypted"] = bool(f.encrypted)
        entries.append(entry)
        payloads.append(payload)
    if isinstance(config, (str, bytes)):
        config_bytes = config.encode("utf-8") if isinstance(config, str) else config
    else:
        config = json.loads(json.dumps(config))  # never change the caller's dict
        _fill_entries(config, {f.name: f for f in file_list})
        config_bytes = _json_bytes(config)
    if files_map is None:
        files_map_bytes = _json_bytes(entries)
    elif isinstance(files_map, (str, bytes)):
        files_map_bytes = files_map.encode("utf-8") if isinstance(files_map, str) else files_map
    else:
        files_map_bytes = _json_bytes(files_map)
    if identifier is None:
        identifier = hashlib.sha1(config_bytes).hexdigest()
    ident = identifier.encode("ascii") if isinstance(identifier, str) else bytes(identifier)
    if len(ident) != 40:
        raise ValueError("the package identifier must be 40 bytes")
    if header_size < HEADER_BYTES:
        raise ValueError("the header is at least 52 bytes")
    header = ident + struct.pack("<III", header_size, len(config_bytes), len(files_map_bytes))
    header += bytes(header_size - HEADER_BYTES)
    return header + config_bytes + files_map_bytes + b"".join(payloads)


def _no_constant(name: str):
    raise ValueError(f"invalid literal {name}")


def _finite_float(text: str) -> float:
    value = float(text)
    if math.isinf(value):
        raise ValueError(f"number overflow parsing '{text}'")
    return value


def parse_json(raw: bytes) -> Any:
    """Strict parse of one JSON value, as the library does it: UTF-8 only,
    no NaN/Infinity, no comments, nesting bounded by MAX_JSON_DEPTH."""
    text = raw.decode("utf-8")
    if text.startswith("\ufeff"):
        text = text[1:]
    try:
        value = json.loads(text, parse_constant=_no_constant, parse_float=_finite_float)
    except RecursionError:
        raise ValueError(f"JSON nested deeper than {MAX_JSON_DEPTH} levels") from None
    stack = [(value, 1)]
    while stack:
        node, depth = stack.pop()
        children = node.values() if isinstance(node, dict) else node if isinstance(node, list) else None
        if children is None:
            continue
        if depth > MAX_JSON_DEPTH:
            raise ValueError(f"JSON nested deeper than {MAX_JSON_DEPTH} levels")
        stack.extend((child, depth + 1) for child in children)
    return value


def _payload_length(size: Any) -> int:
    if isinstance(size, bool):
        return int(size)
    if isinstance(size, int):
        if 0 <= size <= 0xFFFFFFFF:
            return size
    elif isinstance(size, float):
        if not math.isnan(size) and 0 <= math.trunc(size) <= 0xFFFFFFFF:
            return math.trunc(size)
    else:
        raise ValueError(f"type must be number, but is {_json_type(size)}")
    raise ValueError(f"ZopBlobLoader::readFiles: file size out of range: {json.dumps(size)}")


def _json_type(value: Any) -> str:
    if value is None:
        return "null"
    if isinstance(value, bool):
        return "boolean"
    if isinstance(value, str):
        return "string"
    if isinstance(value, list):
        return "array"
    if isinstance(value, dict):
        return "object"
    return "number"


def _member(entry: Any, key: str) -> Any:
    if not isinstance(entry, dict):
        raise ValueError(f"cannot use operator[] with a string argument with {_json_type(entry)}")
    if key not in entry:
        raise ValueError(f"key '{key}' not found")
    return entry[key]


def read_package(data: bytes, read_files: bool = True,
                 settings: Optional[CryptoSettings] = None) -> Package:
    """Parses package bytes as the library does (ZopBlobLoader), deciphering
    files marked "encrypted"; a repeated fileUid keeps its first payload."""
    data = bytes(data)
    if len(data) < HEADER_BYTES:
        raise PackageFormatError("ZopBlobLoader::readHeader: Invalid blob size")
    header_size, config_size, files_map_size = struct.unpack_from("<III", data, 40)
    if header_size + config_size + files_map_size > len(data):
        raise PackageFormatError("ZopBlobLoader::readHeader: Invalid blob size")
    pos = header_size
    try:
        config = parse_json(data[pos:pos + config_size])
    except ValueError as e:
        raise PackageFormatError(f"ZopBlobLoader::readConfigurationData: Failed to parse config data: {e}") from None
    pos += config_size
    try:
        files_map = parse_json(data[pos:pos + files_map_size])
    except ValueError as e:
        raise PackageFormatError(f"ZopBlobLoader::readFilesMapData: Failed to parse files map data: {e}") from None
    pos += files_map_size
    package = Package(data[:40], header_size, config, files_map)
    if not read_files:
        return package
    if not isinstance(files_map, list):
        raise PackageFormatError("ZopBlobLoader::readFiles: Invalid fileMapData")
    for entry in files_map:
        try:
            length = _payload_length(_member(entry, "size"))
            if length > len(data) - pos:
                raise ValueError("ZopBlobLoader::readFiles: Invalid blob size")
            payload = data[pos:pos + length]
            encrypted = entry.get("encrypted", False)
            if not isinstance(encrypted, bool):
                raise ValueError(f"type must be boolean, but is {_json_type(encrypted)}")
            if encrypted:
                if not payload:
                    raise ValueError("Invalid input argument")
                payload = aes_decrypt(payload, settings)
            uid = _member(entry, "fileUid")
            if not isinstance(uid, str):
                raise ValueError(f"type must be string, but is {_json_type(uid)}")
        except (ValueError, CipherError) as e:
            raise PackageFormatError(f"ZopBlobLoader::readFiles: Failed to get file content: {e}") from None
        package.files.setdefault(uid, payload)
        pos += length
    return package
