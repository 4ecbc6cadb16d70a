import struct

import numpy as np
import pytest

import malformed_cases
import nolvo_package as nzp


def every_type():
    return {
        "Version": "PNC_0.0.1",
        "f": 1.5,
        "i": -7,
        "v": np.array([1, 2, 3], dtype=np.float32),
        "m": np.arange(6, dtype=np.float32).reshape(2, 3),
        "vl": [np.array([9.0]), np.array([])],
        "ml": [np.ones((1, 1)), np.zeros((0, 0))],
        "t": nzp.tensor(np.arange(4), shape=(2, 1, 2)),
        "tl": nzp.tensor_list([np.zeros((0,)), np.array([7, 8, 9])]),
    }


def test_round_trip_keeps_types_and_values():
    data = nzp.write_weights(None, every_type())
    back = nzp.read_weights(data)
    assert sorted(v.code for v in back.values()) == list(range(9))
    assert back["Version"].data == "PNC_0.0.1"
    assert back["f"].data == 1.5 and back["i"].data == -7
    np.testing.assert_array_equal(back["m"].data, np.arange(6).reshape(2, 3))
    assert back["t"].data.shape == (2, 1, 2)
    assert [a.shape for a in back["tl"].data] == [(0,), (3,)]
    assert [a.shape for a in back["ml"].data] == [(1, 1), (0, 0)]


def test_version_record_has_the_documented_bytes(tmp_path):
    path = tmp_path / "v.thw"
    data = nzp.write_weights(path, {"Version": "0.0.6"})
    assert data == b"\x07\x00\x00\x00Version\x02\x00\x00\x00\x05\x00\x00\x000.0.6"
    assert path.read_bytes() == data
    assert nzp.read_weights(path)["Version"].data == "0.0.6"


def test_repeated_key_keeps_the_first_and_empty_records_are_skipped():
    data = nzp.weights_bytes([("k", [1.0]), ("k", [2.0, 3.0])]) + struct.pack("<i", 0) + \
        nzp.weights_bytes({"z": "ok"})
    back = nzp.read_weights(data)
    np.testing.assert_array_equal(back["k"].data, [1.0])
    assert back["z"].data == "ok"
    assert nzp.read_weights(b"") == {}


def test_inference_refuses_what_has_no_type():
    with pytest.raises(TypeError):
        nzp.weights_bytes({"b": True})
    with pytest.raises(TypeError):
        nzp.weights_bytes({"t": np.zeros((2, 2, 2))})


@pytest.mark.parametrize("what, data, message", malformed_cases.WEIGHTS, ids=[c[0] for c in malformed_cases.WEIGHTS])
def test_refuses_what_the_library_refuses(what, data, message):
    with pytest.raises(nzp.WeightFormatError) as error:
        nzp.read_weights(data)
    assert str(error.value).startswith(message)
