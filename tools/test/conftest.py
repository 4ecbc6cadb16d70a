import os
import sys

import pytest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))


def _program(variable):
    path = os.environ.get(variable)
    if not path:
        pytest.skip(f"{variable} is not set (ctest sets it to the library's reader program)")
    return path


@pytest.fixture
def zop_dump():
    return _program("NOLVO_ZOP_DUMP")


@pytest.fixture
def weight_dump():
    return _program("NOLVO_WEIGHT_DUMP")
