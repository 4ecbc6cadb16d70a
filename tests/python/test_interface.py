"""The generated module and the library agree on the contract and checksums."""
import re

import conftest
from conftest import nolvo

module = nolvo.plugins_nolvo_ffi


def test_contract_version_is_30():
    assert module._UniffiLib.plugins_nolvo_ffi_contract_version() == 30


def test_checksums_match_the_generated_bindings():
    with open(module.__file__) as f:
        source = f.read()
    expected = dict(re.findall(r"lib\.(plugins_nolvo_ffi_checksum_\w+)\(\) != (\d+)", source))
    assert len(expected) == 4
    for name, value in expected.items():
        assert getattr(module._UniffiLib, name)() == int(value), name
