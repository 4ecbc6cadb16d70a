"""The native weight file format (".thw"): writer and strict reader.

A file is a sequence of records, no header:
  int32 key length n (0: an empty record, nothing follows), n key bytes,
  int32 type code, then the value by type code:
    0 float32            4 bytes
    1 int32              4 bytes
    2 string             int32 m, m bytes
    3 float vector       int32 m, m float32
    4 matrix             int32 rows, int32 cols, rows*cols float32 row by row
    5 list of vectors    int32 k, k times (int32 m, m float32)
    6 list of matrices   int32 k, k matrices as code 4
    7 tensor             int32 d, d uint64 dimensions, product float32 (row-major)
    8 list of tensors    int32 k, k tensors as code 7
All little-endian. The reader accepts exactly what the library's reader
accepts: a file ending inside a record, an unknown type code, a negative
length, a matrix with exactly one zero extent or a tensor without dimensions
(or a zero among several) is an error; a repeated key keeps the first value.
"""

import struct
from dataclasses import dataclass
from typing import Any, Dict, Iterable, List, Mapping, Sequence, Tuple, Union

import numpy as np

FLOAT, INT, STRING, VECTOR, MATRIX, VECTOR_LIST, MATRIX_LIST, TENSOR, TENSOR_LIST = range(9)
TYPE_NAMES = ("float", "int", "string", "vector", "matrix", "vector list", "matrix list",
              "tensor", "tensor list")
_INT32_MAX = 2**31 - 1


class WeightFormatError(ValueError):
    """Bytes the library's weight reader would refuse."""


@dataclass
class WeightValue:
    """One typed value: code is the type code above; data is a float, an int,
    a str (bytes when the stored bytes are not UTF-8), a float32 ndarray (1-D
    for vectors, 2-D for matrices, any rank for tensors) or a list of arrays."""
    code: int
    data: Any

    def describe(self) -> str:
        if self.code in (FLOAT, INT, STRING):
            return f"{TYPE_NAMES[self.code]} {self.data!r}"
        if self.code in (VECTOR, MATRIX, TENSOR):
            return f"{TYPE_NAMES[self.code]} {list(self.data.shape)}"
        return f"{TYPE_NAMES[self.code]} of {len(self.data)}: {[list(a.shape) for a in self.data][:8]}"


def f32(x: float) -> WeightValue:
    return WeightValue(FLOAT, float(x))


def i32(x: int) -> WeightValue:
    return WeightValue(INT, int(x))


def vector(values) -> WeightValue:
    return WeightValue(VECTOR, np.asarray(values, dtype=np.float32).reshape(-1))


def matrix(values) -> WeightValue:
    return WeightValue(MATRIX, _as_2d(values))


def vector_list(vectors) -> WeightValue:
    return WeightValue(VECTOR_LIST, [np.asarray(v, dtype=np.float32).reshape(-1) for v in vectors])


def matrix_list(matrices) -> WeightValue:
    return WeightValue(MATRIX_LIST, [_as_2d(m) for m in matrices])


def tensor(values, shape=None) -> WeightValue:
    array = np.asarray(values, dtype=np.float32)
    return WeightValue(TENSOR, array if shape is None else array.reshape(shape))


def tensor_list(tensors) -> WeightValue:
    return WeightValue(TENSOR_LIST, [np.asarray(t, dtype=np.float32) for t in tensors])


def _as_2d(values) -> np.ndarray:
    array = np.asarray(values, dtype=np.float32)
    if array.ndim != 2:
        raise ValueError(f"a matrix needs 2 dimensions, got {array.ndim}")
    return array


def as_weight_value(value) -> WeightValue:
    """Infers the type of a plain value: float -> 0, int -> 1, str/bytes -> 2,
    1-D array or list of numbers -> 3, 2-D array -> 4, list of 1-D -> 5,
    list of 2-D -> 6. Tensors (7, 8) must be made with tensor()/tensor_list()."""
    if isinstance(value, WeightValue):
        return value
    if isinstance(value, (bool, np.bool_)):
        raise TypeError("booleans have no weight type")
    if isinstance(value, (float, np.floating)):
        return f32(value)
    if isinstance(value, (int, np.integer)):
        return i32(value)
    if isinstance(value, (str, bytes)):
        return WeightValue(STRING, value)
    if isinstance(value, np.ndarray):
        if value.ndim == 1:
            return vector(value)
        if value.ndim == 2:
            return matrix(value)
        raise TypeError("arrays of rank other than 1 or 2 must be given as tensor()")
    if isinstance(value, (list, tuple)):
        if all(isinstance(v, (int, float, np.number)) and not isinstance(v, bool) for v in value):
            return vector(value)
        arrays = [np.asarray(v, dtype=np.float32) for v in value]
        if all(a.ndim == 1 for a in arrays):
            return vector_list(arrays)
        if all(a.ndim == 2 for a in arrays):
            return matrix_list(arrays)
    raise TypeError(f"cannot infer a weight type for {type(value).__name__}")


# ---------------------------------------------------------------- writing

def _i32(n: int) -> bytes:
    return struct.pack("<i", n)


def _floats(array: np.ndarray) -> bytes:
    return np.ascontiguousarray(array, dtype="<f4").tobytes()


def _encode_matrix(m: np.ndarray) -> bytes:
    return _i32(m.shape[0]) + _i32(m.shape[1]) + _floats(m)


def _encode_tensor(t: np.ndarray) -> bytes:
    return _i32(t.ndim) + b"".join(struct.pack("<Q", d) for d in t.shape) + _floats(t)


def encode_value(value: WeightValue) -> bytes:
    code, data = value.code, value.data
    if code == FLOAT:
        return struct.pack("<f", data)
    if code == INT:
        return _i32(data)
    if code == STRING:
        raw = data.encode("utf-8", "surrogateescape") if isinstance(data, str) else bytes(data)
        return _i32(len(raw)) + raw
    if code == VECTOR:
        return _i32(data.size) + _floats(data)
    if code == MATRIX:
        return _encode_matrix(data)
    if code == VECTOR_LIST:
        return _i32(len(data)) + b"".join(_i32(v.size) + _floats(v) for v in data)
    if code == MATRIX_LIST:
        return _i32(len(data)) + b"".join(_encode_matrix(m) for m in data)
    if code == TENSOR:
        return _encode_tensor(data)
    if code == TENSOR_LIST:
        return _i32(len(data)) + b"".join(_encode_tensor(t) for t in data)
    raise ValueError(f"unknown type code {code}")


def encode_record(key: Union[str, bytes], value) -> bytes:
    raw_key = key.encode("utf-8", "surrogateescape") if isinstance(key, str) else bytes(key)
    value = as_weight_value(value)
    return _i32(len(raw_key)) + raw_key + _i32(value.code) + encode_value(value)


def weights_bytes(records: Union[Mapping[str, Any], Iterable[Tuple[str, Any]]]) -> bytes:
    """Encodes records (a mapping, or (key, value) pairs, which may repeat a key)."""
    items = records.items() if isinstance(records, Mapping) else records
    return b"".join(encode_record(k, v) for k, v in items)


def write_weights(path_or_none, records) -> bytes:
    """Encodes records and writes them to path_or_none unless it is None;
    returns the bytes either way."""
    data = weights_bytes(records)
    if path_or_none is not None:
        with open(path_or_none, "wb") as f:
            f.write(data)
    return data


# ---------------------------------------------------------------- reading

class _Cursor:
    def __init__(self, data: bytes):
        self.data = memoryview(bytes(data))
        self.pos = 0
        self.record = 0

    def left(self) -> int:
        return len(self.data) - self.pos

    def take(self, n: int) -> memoryview:
        if n > self.left():
            raise WeightFormatError(f"Weight::read: file ends inside the record at offset {self.record}")
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def length(self) -> int:
        n = struct.unpack("<i", self.take(4))[0]
        if n < 0:
            raise WeightFormatError(f"Weight::read: negative length {n} in the record at offset {self.record}")
        return n

    def floats(self, count: int) -> np.ndarray:
        if count > self.left() // 4:
            self.take(self.left() + 1)  # reports the truncation
        return np.frombuffer(self.take(4 * count), dtype="<f4").astype(np.float32)


def _decode_text(raw: bytes):
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        return raw


def _read_matrix(c: _Cursor) -> np.ndarray:
    rows, cols = c.length(), c.length()
    if (rows == 0) != (cols == 0):
        raise WeightFormatError("Matrix::initParams: assert(r * c != 0 || (r == 0 && c == 0))")
    return c.floats(rows * cols).reshape(rows, cols)


def _read_tensor(c: _Cursor) -> np.ndarray:
    rank = c.length()
    if rank > c.left() // 8:
        c.take(c.left() + 1)
    dims = struct.unpack(f"<{rank}Q", c.take(8 * rank))
    if rank == 0:
        raise WeightFormatError("Tensor::validateShape: Tensor shape must be non empty.")
    if rank > 1 and 0 in dims:
        raise WeightFormatError("Tensor::validateShape: One of multidimensional tensor dimensions is zero.")
    count = 1
    for d in dims:
        count *= d
    if count > _INT32_MAX:
        raise WeightFormatError("Tensor::size: tensor shape is too large.")
    return c.floats(count).reshape(dims)


def _read_list(c: _Cursor, min_element_bytes: int, read_one) -> List[np.ndarray]:
    count = c.length()
    if count > c.left() // min_element_bytes:
        c.take(c.left() + 1)
    return [read_one(c) for _ in range(count)]


def _read_value(c: _Cursor, code: int):
    if code == FLOAT:
        return struct.unpack("<f", c.take(4))[0]
    if code == INT:
        return struct.unpack("<i", c.take(4))[0]
    if code == STRING:
        return _decode_text(bytes(c.take(c.length())))
    if code == VECTOR:
        return c.floats(c.length())
    if code == MATRIX:
        return _read_matrix(c)
    if code == VECTOR_LIST:
        return _read_list(c, 4, lambda cc: cc.floats(cc.length()))
    if code == MATRIX_LIST:
        return _read_list(c, 8, _read_matrix)
    if code == TENSOR:
        return _read_tensor(c)
    if code == TENSOR_LIST:
        return _read_list(c, 12, _read_tensor)
    raise AssertionError(code)


def read_weights(source) -> Dict[str, WeightValue]:
    """Parses weight-file bytes (or the file at a path) into {key: WeightValue}
    in file order, raising WeightFormatError for anything the library refuses."""
    if isinstance(source, (bytes, bytearray, memoryview)):
        data = bytes(source)
    else:
        with open(source, "rb") as f:
            data = f.read()
    c = _Cursor(data)
    result: Dict[str, WeightValue] = {}
    while c.left() > 0:
        c.record = c.pos
        key_raw = bytes(c.take(c.length()))
        if not key_raw:
            continue
        key = key_raw.decode("utf-8", "surrogateescape")
        code = struct.unpack("<i", c.take(4))[0]
        if not 0 <= code <= 8:
            raise WeightFormatError(f"Weight::read: unknown type code {code} in the record at offset {c.record}")
        value = WeightValue(code, _read_value(c, code))
        result.setdefault(key, value)
    return result
