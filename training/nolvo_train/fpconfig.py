"""The frame-processor configuration ("FrameProcessorCfg.json") of the two built-in packages.

Everything but the normalisation vectors is fixed by the built-in packages' settings; the
vectors come from the training run (per-band mean and deviation of the log features).
"""
import json


def _common(rate, step, compress, mu, sd, coefficients):
    return {
        "energyThresholdCut": {"enable": False, "cutRefEn": 0.0},
        "rescaleRange": {"rescale": True, "filterRangeStart": 1, "filterRangeEnd": coefficients,
                         "coefficientNumber": coefficients, "en": 100.0, "ampl": 2000.0},
        "normalizationParams": {"weight_MU": [float(v) for v in mu],
                                "weight_SD": [float(v) for v in sd]},
        "workingSampleRate": rate,
        "workingFrameDuration": 30.0,
        "step": step,
        "compressRate": compress,
        "lpsEps": 1000,
    }


def _main_keys():
    return {
        "volumeUp": {"apply": False, "perc": 0.0},
        "skipFrame": {"skip": False, "threshold": 0.0},
        "backgroundSpeakerFix": {"cutStartDB": 10.0, "cutEndDB": 5.0, "runFrameCount": 40,
                                 "runMinLen": 2, "utteranceLen": 2, "varWindMode": True},
        "clipFix": {"apply": False, "point": 0.0},
        "pnc": {"freezeLowEnThr": 700.0, "freezeHighEnThr": 710.0, "halfLifeInSec": -1.0},
        "smoothRmModify": False,
        "highFreqSmooth": False,
        "smoothCoef": 1.0,
        "enableRmThreshold": False,
        "rmThreshold": 0.5,
    }


def voice_isolation(mu, sd, csd_mu=None, csd_sd=None):
    assert len(mu) == len(sd) == 150
    cfg = _main_keys()
    cfg.update(_common(32000, 480, 3, mu, sd, 481))
    cfg["frameCount"] = 4
    if csd_mu is not None:
        assert len(csd_mu) == len(csd_sd) == 90
        csd = _main_keys()
        csd.update(_common(32000, 480, 4.0, csd_mu, csd_sd, 481))
        csd["frameCount"] = 1
        csd["rmPower"] = 3
        cfg["csdEnabled"] = True
        cfg["csdConfig"] = csd
    return cfg


def telephony(mu, sd):
    assert len(mu) == len(sd) == 120
    cfg = _main_keys()
    cfg.update(_common(16000, 240, 2, mu, sd, 241))
    cfg["frameCount"] = 4
    return cfg


def dumps(cfg):
    return json.dumps(cfg, indent=1).encode("utf-8")
