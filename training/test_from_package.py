"""A package read back into checkpoints exports to the same bytes:
    /usr/bin/python3 -m pytest -q training/test_from_package.py"""
import json

import numpy as np
import pytest
import torch

from nolvo_train import export, fpconfig
from nolvo_train.csd import GruLayerNorm
from nolvo_train.from_package import import_csd, import_noise_network, package_files
from nolvo_train.model import GruMini
from nolvo_train.train import MODES

nzp = export.nzp


def _package(mode, shift, with_csd):
    """A small package of the mode's geometry, as export.main writes it, and its parts."""
    torch.manual_seed(1)
    geo = MODES[mode]["geo"]
    net = GruMini(geo.features * geo.frame_count, 16, geo.features, 12)
    rng = np.random.default_rng(2)
    mu, sd = rng.normal(size=geo.features), rng.uniform(0.5, 2, geo.features)
    with torch.no_grad():
        net.head3.bias.add_(shift)
    _, pnc = export.grumini_weights(net)
    files = [("nativeModelNc", pnc, "pnc.thw")]
    csd = None
    if with_csd:
        csd = GruLayerNorm()
        with torch.no_grad():            # layer-norm gains and biases away from their defaults
            for p in list(csd.gl) + list(csd.bn):
                p.add_(torch.randn_like(p) * 0.1)
        files.append(("nativeModelCsd", nzp.weights_bytes(csd.native_records(nzp)), "csd.thw"))
        cfg = fpconfig.voice_isolation(mu, sd, np.zeros(90), np.ones(90))
    else:
        cfg = fpconfig.telephony(mu, sd)
    with torch.no_grad():
        net.head3.bias.sub_(shift)
    return export.build("TEST", cfg, files, None), net, csd, mu


@pytest.mark.parametrize("mode,shift,with_csd", [("vi", -0.5, True), ("tel", -0.375, False)])
def test_round_trip(mode, shift, with_csd):
    data, net, csd, mu = _package(mode, shift, with_csd)
    files = package_files(data)
    ck = import_noise_network(files, mode, shift, 7)
    for name, p in net.state_dict().items():      # the shift is taken back out
        assert torch.equal(ck["model"][name], p), name
    np.testing.assert_allclose(ck["mu"], mu, rtol=1e-6)
    assert (ck["args"]["state"], ck["args"]["hidden"], ck["step"]) == (16, 12, 7)
    back = GruMini(net.features, 16, net.outputs, 12)
    back.load_state_dict(ck["model"])
    with torch.no_grad():
        back.head3.bias.add_(shift)
    assert export.grumini_weights(back)[1] == files["nativeModelNc"]
    if with_csd:
        c = import_csd(files, 3)
        for name, p in csd.state_dict().items():
            assert torch.equal(c["model"][name], p), name
        assert c["mu"] == [0.0] * 90


def test_refuses_the_other_mode():
    data, *_ = _package("tel", 0.0, False)
    with pytest.raises(RuntimeError):            # 480 inputs where vi expects 600
        import_noise_network(package_files(data), "vi", 0.0, 0)
    with pytest.raises(KeyError):
        import_csd(package_files(data), 0)
    assert "csdConfig" not in json.loads(package_files(data)["fpConfig"])
