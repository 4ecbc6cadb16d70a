"""The library reads what the tool writes, and refuses what it refuses."""

import json
import subprocess

import pytest

import malformed_cases
import nolvo_package as nzp
from test_package import sample_package


def library_read(program, tmp_path, data, *args):
    path = tmp_path / "package.zop"
    path.write_bytes(data)
    out = subprocess.run([program, str(path), *args], check=True, capture_output=True, text=True).stdout
    return json.loads(out)


@pytest.mark.parametrize("encrypted", [None, False, True])
def test_library_reads_tool_packages(zop_dump, tmp_path, encrypted):
    data, weights, fp_config = sample_package(encrypted)
    expected = nzp.read_package(data)
    got = library_read(zop_dump, tmp_path, data, *expected.files)
    assert got["ok"], got
    assert got["identifier"] == expected.identifier.decode()
    assert got["config"] == expected.config
    assert got["processorType"] == 0
    assert {uid: bytes(content) for uid, content in got["files"].items()} == expected.files


def test_environment_keys_reach_both_sides(zop_dump, tmp_path, monkeypatch):
    monkeypatch.setenv("NOLVO_PACKAGE_AES_KEY", "000102030405060708090a0b0c0d0e0f")
    data, weights, _ = sample_package(encrypted=True)
    uid = nzp.read_package(data).files_map[0]["fileUid"]
    assert bytes(library_read(zop_dump, tmp_path, data, uid)["files"][uid]) == weights
    monkeypatch.delenv("NOLVO_PACKAGE_AES_KEY")
    refused = library_read(zop_dump, tmp_path, data, uid)
    assert not refused["ok"] or bytes(refused["files"][uid]) != weights


@pytest.mark.parametrize("what, data, prefix, rest", malformed_cases.PACKAGES,
                         ids=[c[0] for c in malformed_cases.PACKAGES])
def test_library_refuses_with_the_same_message(zop_dump, tmp_path, what, data, prefix, rest):
    got = library_read(zop_dump, tmp_path, data)
    assert got["ok"] is False and got["exception"] == "RhuFileReadFailureException"
    assert got["message"].startswith(prefix)
    if rest is not None:
        assert got["message"] == prefix + rest
    else:
        assert got["message"][len(prefix):].startswith("[json.exception.")


def test_without_files_the_files_map_is_not_checked(zop_dump, tmp_path):
    got = library_read(zop_dump, tmp_path, malformed_cases.raw(files_map=b"{}"), "--no-files")
    assert got["ok"] and got["config"] == {"a": 1}
