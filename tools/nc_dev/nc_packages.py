"""Noise-cancellation model packages for tests and benchmarks, written with the
package tool (tools/nolvo_package).

The networks are tiny where a test only needs a known behaviour:
- a GruMini noise network ("PNC_0.0.1") with zero weights gives the same band
  gain sigmoid(bias) on every hop, whatever its input;
- a GruLayerNorm classifier ("0.0.6" for CSD, "VAD_0.0.2" for the voice gate)
  with no dense step and zero weights gives the probability sigmoid(bias).
Benchmarks use GruMini networks of real sizes with small random weights.

Command line:
  python3 tools/nc_dev/nc_packages.py fixtures OUT_DIR   the unit-test packages
  python3 tools/nc_dev/nc_packages.py bench OUT_DIR      the benchmark packages
"""

import copy
import json
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import nolvo_package as nzp  # noqa: E402


def logit(p):
    return math.log(p / (1.0 - p))


def feature_count(band, compress_rate):
    return band * (compress_rate + 2) // 2 ** (compress_rate + 1)


# ---------------------------------------------------------------- networks

def gru_mini(state, inputs, outputs, gain=None, hidden=None, seed=None, scale=0.05, last_bias=None):
    """GruMini weights: tensors [S, S+F] and lists of four layers. With gain
    every weight is zero and the last bias makes the head output gain
    (last_bias, when given, is that bias itself, NaN included)."""
    hidden = state if hidden is None else hidden
    shapes = [(state, state + inputs), (hidden, state), (state, hidden), (outputs, state)]
    if gain is not None:
        weights = [np.zeros(s, np.float32) for s in shapes]
        biases = [np.zeros(s[0], np.float32) for s in shapes]
        biases[3][:] = logit(gain) if last_bias is None else last_bias
        gate_w = np.zeros((state, state + inputs), np.float32)
    else:
        rng = np.random.default_rng(seed)
        weights = [(rng.standard_normal(s) * scale).astype(np.float32) for s in shapes]
        biases = [(rng.standard_normal(s[0]) * scale).astype(np.float32) for s in shapes]
        gate_w = (rng.standard_normal((state, state + inputs)) * scale).astype(np.float32)
    return nzp.weights_bytes([
        ("Version", "PNC_0.0.1"),
        ("WeightGRU", nzp.tensor(gate_w)),
        ("BaesGRU", nzp.tensor(np.zeros(state, np.float32))),
        ("WeightLinear", nzp.tensor_list(weights)),
        ("BaesLinear", nzp.tensor_list(biases)),
    ])


def layer_norm_classifier(features, probability, version="0.0.6", state=2):
    """GruLayerNorm weights without dense steps: output = sigmoid(bias)."""
    rows = state + features
    return nzp.weights_bytes([
        ("Version", version),
        ("WeightLinear", nzp.matrix_list([np.zeros((state, state), np.float32)])),
        ("BaesLinear", nzp.vector_list([np.zeros(state, np.float32)])),
        ("WeightNonLinear", nzp.matrix_list([np.zeros((rows, 1), np.float32)])),
        ("BaesNonLinear", nzp.vector_list([np.full(1, logit(probability), np.float32)])),
        ("WeightGRU", nzp.matrix(np.zeros((rows, state), np.float32))),
        ("BaesGRU", nzp.vector(np.zeros(state, np.float32))),
        ("WeightGRU_reset", nzp.matrix(np.zeros((rows, state), np.float32))),
        ("BiasGRU_reset", nzp.vector(np.zeros(state, np.float32))),
    ])


# ----------------------------------------------------- frame-processor config

def front_end(rate, duration_ms, step, band_end, compress_rate, frame_count, band_start=1):
    bins = rate * duration_ms // 1000 // 2 + 1
    features = feature_count(band_end - band_start, compress_rate)
    return {
        "energyThresholdCut": {"enable": False, "cutRefEn": 0.0},
        "rescaleRange": {"rescale": True, "filterRangeStart": band_start, "filterRangeEnd": band_end,
                         "coefficientNumber": bins, "en": 100.0, "ampl": 2000.0},
        "normalizationParams": {"weight_MU": [float(i % 7) for i in range(features)],
                                "weight_SD": [1.0 + 0.25 * (i % 3) for i in range(features)]},
        "workingSampleRate": rate,
        "workingFrameDuration": float(duration_ms),
        "step": step,
        "compressRate": compress_rate,
        "lpsEps": 1000,
        "frameCount": frame_count,
    }


def fp_config(rate, step, band_end, compress_rate, duration_ms=30, frame_count=4, freeze=(700.0, 710.0)):
    cfg = {
        "volumeUp": {"apply": False, "perc": 0.0},
        "skipFrame": {"skip": False, "threshold": 0.0},
        "backgroundSpeakerFix": {"cutStartDB": 10.0, "cutEndDB": 5.0, "runFrameCount": 40, "runMinLen": 2,
                                 "utteranceLen": 2, "varWindMode": True},
        "clipFix": {"apply": False, "point": 0.0},
        "pnc": {"freezeLowEnThr": freeze[0], "freezeHighEnThr": freeze[1], "halfLifeInSec": -1.0},
        "smoothRmModify": False,
        "highFreqSmooth": False,
        "smoothCoef": 1.0,
        "enableRmThreshold": False,
        "rmThreshold": 0.5,
    }
    cfg.update(front_end(rate, duration_ms, step, band_end, compress_rate, frame_count))
    return cfg


def csd_config(rate=32000, step=480, duration_ms=30, rm_power=3):
    cfg = front_end(rate, duration_ms, step, step + 1, 4, 1)
    cfg["rmPower"] = rm_power
    return cfg


def vad_config(rate=16000, step=240, duration_ms=30):
    return front_end(rate, duration_ms, step, step + 1, 2, 1)


class Spec:
    """One package: its frame-processor document and its networks."""

    def __init__(self, fp, nc, csd=None, vad=None, main_extra=None):
        self.fp, self.nc, self.csd, self.vad = fp, nc, csd, vad
        self.main_extra = main_extra or {}

    def build(self):
        infer = {"inferConfigNc": ["nativeModelNc"]}
        files = [nzp.PackageFile("nativeModelNc", self.nc, "pnc.thw")]
        if self.csd is not None:
            infer["inferConfigCsd"] = ["nativeModelCsd"]
            files.append(nzp.PackageFile("nativeModelCsd", self.csd, "csd.thw"))
        if self.vad is not None:
            infer["inferConfigVad"] = ["nativeModelVad"]
            files.append(nzp.PackageFile("nativeModelVad", self.vad, "vad.thw"))
        config = nzp.standard_config(infer)
        for key, value in self.main_extra.items():
            if key == "inferConfigs":
                for entry in config["inferConfigs"]:
                    entry.update(value.get(entry["name"], {}))
            elif key == "dropInfer":
                config["inferConfigs"] = [e for e in config["inferConfigs"] if e["name"] not in value]
            else:
                config["frameProcessorConfig"][key] = value
        fp = self.fp if isinstance(self.fp, (bytes, str)) else json.dumps(self.fp)
        files.append(nzp.PackageFile("fpConfig", fp.encode() if isinstance(fp, str) else fp,
                                     "FrameProcessorCfg.json"))
        return nzp.build_package(config, files)


# ---------------------------------------------------------------- the sets

GAIN = 0.5
CSD_PROBABILITY = 0.8


def pro_fp(**kw):
    return fp_config(32000, 480, 481, 3, **kw)


def tel_fp(**kw):
    return fp_config(16000, 240, 241, 2, **kw)


def pro_net(gain=GAIN, inputs=600, outputs=150):
    return gru_mini(4, inputs, outputs, gain=gain)


def tel_net(gain=GAIN):
    return gru_mini(4, 480, 120, gain=gain)


def with_csd(fp, csd=None):
    fp = copy.deepcopy(fp)
    fp["csdEnabled"] = True
    fp["csdConfig"] = csd or csd_config()
    return fp


def with_vad(fp, vad=None):
    fp = copy.deepcopy(fp)
    fp["vadEnabled"] = True
    fp["vadConfig"] = vad or vad_config()
    return fp


def edited(fp, path, value):
    """A copy of fp with the value at a key path replaced (None deletes it)."""
    fp = copy.deepcopy(fp)
    node = fp
    for key in path[:-1]:
        node = node[key]
    if value is None:
        del node[path[-1]]
    else:
        node[path[-1]] = value
    return fp


def fixtures():
    csd = layer_norm_classifier(90, CSD_PROBABILITY)
    csd_low = layer_norm_classifier(90, 0.3)
    specs = {
        # The two geometries, with and without the freeze gate.
        "pro": Spec(with_csd(pro_fp()), pro_net(), csd=csd),
        "pro_nofreeze": Spec(with_csd(pro_fp(freeze=(0.0, 0.0))), pro_net(), csd=csd),
        "pro_csd_low": Spec(with_csd(pro_fp(freeze=(0.0, 0.0))), pro_net(), csd=csd_low),
        "pro_plain": Spec(pro_fp(freeze=(0.0, 0.0)), pro_net()),
        "tel": Spec(tel_fp(), tel_net()),
        "tel_nofreeze": Spec(tel_fp(freeze=(0.0, 0.0)), tel_net()),
        "tel_gain_09": Spec(tel_fp(freeze=(0.0, 0.0)), tel_net(0.9)),
        "tel_nan": Spec(tel_fp(freeze=(0.0, 0.0)), gru_mini(4, 480, 120, gain=GAIN, last_bias=float("nan"))),
        "tel_skip": Spec(edited(tel_fp(freeze=(0.0, 0.0)), ["skipFrame"], {"skip": True, "threshold": 1000.0}),
                         tel_net()),
        # Voice-activity gate at 16000 Hz over the 32000 Hz model.
        "pro_vad_pass": Spec(with_vad(pro_fp(freeze=(0.0, 0.0))), pro_net(),
                             vad=layer_norm_classifier(120, 0.7, "VAD_0.0.2")),
        "pro_vad_block": Spec(with_vad(pro_fp(freeze=(0.0, 0.0))), pro_net(),
                              vad=layer_norm_classifier(120, 0.3, "VAD_0.0.2")),
        # Geometries whose table delay is below the overlap-add bound or zero.
        "wide_32ms": Spec(fp_config(16000, 256, 257, 2, duration_ms=32, freeze=(0.0, 0.0)),
                          gru_mini(4, 128 * 4, 128, gain=GAIN)),
        "short_6ms": Spec(fp_config(16000, 48, 49, 2, duration_ms=6, freeze=(0.0, 0.0)),
                          gru_mini(4, 24 * 4, 24, gain=GAIN)),
        # The deep-filter switch.
        "deep": Spec(tel_fp(), tel_net(), main_extra={"isDeepFilterNet": True}),
        "deep_number": Spec(tel_fp(), tel_net(), main_extra={"isDeepFilterNet": 1}),
        # Loader conversions and failures.
        "conv": Spec(edited(edited(edited(tel_fp(), ["compressRate"], 2.0), ["volumeUp", "perc"], True),
                            ["backgroundSpeakerFix", "runFrameCount"], 40),
                     tel_net(), main_extra={"inferConfigs": {"inferConfigNc": {"threadCount": 2.0}}}),
        "bad_band_bool": Spec(edited(tel_fp(), ["rescaleRange", "filterRangeStart"], True), tel_net()),
        "bad_apply_number": Spec(edited(tel_fp(), ["volumeUp", "apply"], 1), tel_net()),
        "bad_csd_string": Spec(edited(tel_fp(), ["csdEnabled"], "yes"), tel_net()),
        "bad_missing_pnc": Spec(edited(tel_fp(), ["pnc"], None), tel_net()),
        "bad_missing_key": Spec(edited(tel_fp(), ["pnc", "freezeLowEnThr"], None), tel_net()),
        "bad_json": Spec(b'{"volumeUp": ', tel_net()),
        "bad_engine": Spec(tel_fp(), tel_net(), main_extra={"inferConfigs": {"inferConfigNc": {"engType": "NAT"}}}),
        "bad_int_range": Spec(edited(tel_fp(), ["step"], 1e12), tel_net()),
        "vad_no_infer": Spec(with_vad(pro_fp()), pro_net(), vad=layer_norm_classifier(120, 0.7, "VAD_0.0.2"),
                             main_extra={"dropInfer": ["inferConfigVad"]}),
        # Invariants refused when the processor is built.
        "inv_step": Spec(edited(pro_fp(), ["step"], 400), pro_net()),
        "inv_coef": Spec(edited(pro_fp(), ["rescaleRange", "coefficientNumber"], 480), pro_net()),
        "inv_band_multiple": Spec(edited(pro_fp(), ["rescaleRange", "filterRangeEnd"], 473), pro_net()),
        "inv_band_end": Spec(edited(edited(pro_fp(), ["rescaleRange", "filterRangeEnd"], 482),
                                    ["rescaleRange", "filterRangeStart"], 2), pro_net()),
        "inv_band_empty": Spec(edited(pro_fp(), ["rescaleRange", "filterRangeStart"], 481), pro_net()),
        "inv_mu": Spec(edited(pro_fp(), ["normalizationParams", "weight_MU"], [0.0] * 149), pro_net()),
        "inv_sd": Spec(edited(pro_fp(), ["normalizationParams", "weight_SD"], [1.0] * 151), pro_net()),
        "inv_frame_count": Spec(edited(pro_fp(), ["frameCount"], 0), pro_net()),
        "inv_compress": Spec(edited(pro_fp(), ["compressRate"], -1), pro_net()),
        "inv_duration": Spec(edited(pro_fp(), ["workingFrameDuration"], 0), pro_net()),
        "inv_rate": Spec(edited(pro_fp(), ["workingSampleRate"], -32000), pro_net()),
        "inv_net_input": Spec(pro_fp(), pro_net(inputs=480)),
        "inv_net_output": Spec(pro_fp(), pro_net(outputs=149)),
        "inv_net_version": Spec(pro_fp(), csd),
        "inv_csd_step": Spec(with_csd(pro_fp(), csd_config(step=240, duration_ms=15)), pro_net(), csd=csd),
        "inv_csd_window": Spec(with_csd(pro_fp(), csd_config(duration_ms=20)), pro_net(), csd=csd),
        "inv_csd_band": Spec(with_csd(pro_fp(), edited(csd_config(), ["normalizationParams", "weight_MU"],
                                                       [0.0] * 89)), pro_net(), csd=csd),
        "inv_csd_reshape": Spec(with_csd(pro_fp()), pro_net(), csd=gru_mini(4, 90, 1, gain=0.5)),
        "inv_vad_step": Spec(with_vad(pro_fp(), vad_config(step=200, duration_ms=25)), pro_net(),
                             vad=layer_norm_classifier(120, 0.7, "VAD_0.0.2")),
    }
    return {name: spec.build() for name, spec in specs.items()}


def bench_packages():
    """Voice isolation (32000 Hz, CSD on) and telephony (16000 Hz) packages with
    networks of the sizes we weigh against each other (state, head width): the
    largest the runtime is built for, and the range our trained networks use."""
    result = {}
    csd = layer_norm_classifier(90, CSD_PROBABILITY)
    for state, hidden in ((1175, 1175), (512, 320), (384, 256), (256, 192)):
        result[f"pro_s{state}"] = Spec(with_csd(pro_fp()), gru_mini(state, 600, 150, hidden=hidden, seed=state),
                                       csd=csd).build()
    for state, hidden in ((1175, 1175), (768, 480), (512, 320), (384, 256), (256, 192)):
        result[f"tel_s{state}"] = Spec(tel_fp(), gru_mini(state, 480, 120, hidden=hidden, seed=state + 1)).build()
    return result


def write_all(packages, out_dir):
    os.makedirs(out_dir, exist_ok=True)
    for name, data in packages.items():
        path = os.path.join(out_dir, name + ".zop")
        with open(path + ".tmp", "wb") as f:
            f.write(data)
        os.replace(path + ".tmp", path)


def main(argv):
    if len(argv) != 3 or argv[1] not in ("fixtures", "bench"):
        print(__doc__, file=sys.stderr)
        return 2
    write_all(fixtures() if argv[1] == "fixtures" else bench_packages(), argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
