"""The library's weight reader reads what the tool writes, and refuses what it refuses."""

import json
import subprocess

import numpy as np
import pytest

import malformed_cases
import nolvo_package as nzp
from test_weights import every_type


def library_read(program, tmp_path, data, *keys):
    path = tmp_path / "w.thw"
    path.write_bytes(data)
    return json.loads(subprocess.run([program, str(path), *keys], check=True, capture_output=True, text=True).stdout)


def as_array(value):
    if isinstance(value, dict):
        return np.asarray(value["data"], dtype=np.float32).reshape(value["shape"])
    return np.asarray(value, dtype=np.float32)


def test_library_reads_every_type_the_tool_writes(weight_dump, tmp_path):
    records = every_type()
    expected = nzp.read_weights(nzp.write_weights(None, records))
    got = library_read(weight_dump, tmp_path, nzp.write_weights(None, records),
                       *(f"{k}:{v.code}" for k, v in expected.items()))
    assert got["ok"], got
    assert got["count"] == len(records) and got["version"] == "PNC_0.0.1"
    values = got["values"]
    assert bytes(values["Version"]).decode() == "PNC_0.0.1"
    assert values["f"] == 1.5 and values["i"] == -7
    for key in ("v", "m", "t"):
        np.testing.assert_array_equal(as_array(values[key]), expected[key].data, err_msg=key)
    for key in ("vl", "ml", "tl"):
        assert len(values[key]) == len(expected[key].data)
        for got_item, want in zip(values[key], expected[key].data):
            np.testing.assert_array_equal(as_array(got_item).reshape(want.shape), want, err_msg=key)


def test_random_float_bits_survive(weight_dump, tmp_path):
    values = np.random.default_rng(5).standard_normal(257).astype(np.float32)
    got = library_read(weight_dump, tmp_path, nzp.write_weights(None, {"x": values}), "x:3")
    np.testing.assert_array_equal(np.asarray(got["values"]["x"], dtype=np.float32), values)


@pytest.mark.parametrize("what, data, message", malformed_cases.WEIGHTS, ids=[c[0] for c in malformed_cases.WEIGHTS])
def test_library_refuses_with_the_same_message(weight_dump, tmp_path, what, data, message):
    got = library_read(weight_dump, tmp_path, data)
    assert got["ok"] is False
    assert message in got["message"]
