"""Checks of the weight averaging of fine-tuned networks:
    /usr/bin/python3 -m pytest -q training/test_soup.py"""
import pytest
import torch

from nolvo_train.model import GruMini
from nolvo_train.soup import make_soup


def _run(tmp_path, name, seed, state=8, mu=(0.0, 1.0), mode="tel"):
    torch.manual_seed(seed)
    m = GruMini(6, state, 3, 5)
    d = tmp_path / name
    d.mkdir()
    torch.save({"model": m.state_dict(), "step": 400, "mu": list(mu), "sd": [1.0, 2.0],
                "args": {"mode": mode, "state": state, "hidden": 5}}, d / "ckpt.pt")
    return str(d), m


def test_soup_is_the_mean_network_and_names_its_sources(tmp_path):
    a, ma = _run(tmp_path, "a", 1)
    b, mb = _run(tmp_path, "b", 2)
    soup = make_soup([a, b + "/ckpt.pt"])
    for k, v in soup["model"].items():
        torch.testing.assert_close(v, (ma.state_dict()[k] + mb.state_dict()[k]) / 2)
    assert soup["mu"] == [0.0, 1.0] and soup["args"]["state"] == 8
    assert soup["soup"] == [{"source": "a/ckpt.pt", "step": 400}, {"source": "b/ckpt.pt", "step": 400}]
    # export and evaluate rebuild the network from it as from any run
    m = GruMini(6, 8, 3, 5)
    m.load_state_dict(soup["model"])


@pytest.mark.parametrize("other, message", [
    ({"state": 16}, "has state 16"),
    ({"mode": "vi"}, "has mode vi"),
    ({"mu": (0.5, 1.0)}, "normalises its features differently"),
])
def test_soup_refuses_networks_that_cannot_be_averaged(tmp_path, other, message):
    a, _ = _run(tmp_path, "a", 1)
    b, _ = _run(tmp_path, "b", 2, **other)
    with pytest.raises(SystemExit, match=message):
        make_soup([a, b])


def test_soup_needs_two_existing_sources(tmp_path):
    a, _ = _run(tmp_path, "a", 1)
    with pytest.raises(SystemExit, match="at least two"):
        make_soup([a])
    with pytest.raises(SystemExit, match="no checkpoint"):
        make_soup([a, str(tmp_path / "missing")])
