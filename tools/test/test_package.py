import hashlib
import json
import subprocess
import sys

import pytest

import malformed_cases
import nolvo_package as nzp

TOOL = [sys.executable, "nolvo_package"]


def sample_package(encrypted=None):
    weights = nzp.write_weights(None, {"Version": "PNC_0.0.1", "w": [1.0, 2.0]})
    fp_config = b'{"frameDurationMs": 10}'
    config = nzp.standard_config({"inferConfigNc": ["nativeModelNc"]})
    files = [nzp.PackageFile("nativeModelNc", weights, "pnc.thw", encrypted=encrypted),
             nzp.PackageFile("fpConfig", fp_config, "FrameProcessorCfg.json")]
    return nzp.build_package(config, files), weights, fp_config


def test_layout_identifier_and_file_uids():
    data, weights, fp_config = sample_package()
    config_size, map_size = int.from_bytes(data[44:48], "little"), int.from_bytes(data[48:52], "little")
    assert int.from_bytes(data[40:44], "little") == 52
    config_bytes = data[52:52 + config_size]
    assert data[:40] == hashlib.sha1(config_bytes).hexdigest().encode()
    assert b'", "' in config_bytes and b'": ' in config_bytes, "one line, a blank after each comma and colon"
    assert len(data) == 52 + config_size + map_size + len(weights) + len(fp_config), "ends with the last payload"
    package = nzp.read_package(data)
    uid = hashlib.sha1(weights).hexdigest()
    entry = package.config["inferConfigs"][0]["files"][0]
    assert entry == {"name": "nativeModelNc", "fileName": "pnc.thw", "fileUid": uid}
    assert package.files == {uid: weights, hashlib.sha1(fp_config).hexdigest(): fp_config}
    assert "encrypted" not in package.files_map[0]


def test_encrypted_files_are_deciphered_and_named_by_their_plain_bytes():
    data, weights, _ = sample_package(encrypted=True)
    package = nzp.read_package(data)
    assert package.files_map[0]["encrypted"] is True
    assert package.files_map[0]["size"] == (len(weights) // 16 + 1) * 16
    assert package.files[hashlib.sha1(weights).hexdigest()] == weights


def test_without_read_files_only_the_documents_are_read():
    package = nzp.read_package(malformed_cases.raw(files_map=b"{}"), read_files=False)
    assert package.config == {"a": 1} and package.files == {}


def test_repeated_file_uid_keeps_the_first_payload():
    data = malformed_cases.with_map([malformed_cases.entry("u", 2), malformed_cases.entry("u", 3),
                                     malformed_cases.entry("v", 1)], b"abcdef")
    assert nzp.read_package(data).files == {"u": b"ab", "v": b"f"}


@pytest.mark.parametrize("what, data, prefix, rest", malformed_cases.PACKAGES,
                         ids=[c[0] for c in malformed_cases.PACKAGES])
def test_refuses_what_the_library_refuses(what, data, prefix, rest):
    with pytest.raises(nzp.PackageFormatError) as error:
        nzp.read_package(data)
    message = str(error.value)
    assert message.startswith(prefix)
    if rest is not None:
        assert message == prefix + rest


def test_command_line_build_inspect_extract(tmp_path):
    model = tmp_path / "pnc.thw"
    model.write_bytes(nzp.write_weights(None, {"Version": "PNC_0.0.1"}))
    fp = tmp_path / "FrameProcessorCfg.json"
    fp.write_text("{}")
    config = tmp_path / "config.json"
    config.write_text(json.dumps(nzp.standard_config({"inferConfigNc": ["nativeModelNc"]})))
    out = tmp_path / "model.zop"
    subprocess.run(TOOL + ["build", "-c", str(config), "-f", f"nativeModelNc={model}", "-f", f"fpConfig={fp}",
                           "--encrypt", "fpConfig", "-o", str(out)], check=True)
    report = json.loads(subprocess.run(TOOL + ["inspect", str(out), "--json"], check=True, capture_output=True,
                                       text=True).stdout)
    assert [f["name"] for f in report["files"]] == ["nativeModelNc", "fpConfig"]
    assert report["files"][0]["weights"] == ["Version: string 'PNC_0.0.1'"]
    assert report["files"][1]["encrypted"] is True and report["files"][1]["plainBytes"] == 2
    listed = subprocess.run(TOOL + ["extract", str(out), str(tmp_path / "x")], check=True, capture_output=True,
                            text=True).stdout.split()
    assert sorted(open(p, "rb").read() for p in listed) == sorted([b"{}", model.read_bytes()])
    broken = tmp_path / "broken.zop"
    broken.write_bytes(b"short")
    result = subprocess.run(TOOL + ["inspect", str(broken)], capture_output=True, text=True)
    assert result.returncode == 1 and "ZopBlobLoader::readHeader: Invalid blob size" in result.stderr


def test_extract_never_follows_a_hostile_file_uid(tmp_path):
    package = tmp_path / "p.zop"
    package.write_bytes(malformed_cases.with_map([malformed_cases.entry("../escape", 1)], b"x"))
    result = subprocess.run(TOOL + ["extract", str(package), str(tmp_path / "out")], capture_output=True, text=True)
    assert result.returncode == 0 and "skipping" in result.stderr
    assert not (tmp_path / "escape").exists()
