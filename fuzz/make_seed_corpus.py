#!/usr/bin/python3
"""Writes the fuzzers' seed corpus with the package tool:
fuzz/corpus/zop_blob_loader/ and fuzz/corpus/weight_reader/.
Run from anywhere: /usr/bin/python3 fuzz/make_seed_corpus.py
"""

import os
import struct
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import nolvo_package as nzp  # noqa: E402


def weight_seeds():
    return {
        "every_type": nzp.write_weights(None, {
            "Version": "PNC_0.0.1", "f": 0.5, "i": 3, "v": [1.0, 2.0],
            "m": np.ones((2, 2)), "vl": [np.ones(2), np.ones(1)], "ml": [np.ones((1, 2))],
            "t": nzp.tensor(np.ones((2, 1, 2))), "tl": nzp.tensor_list([np.ones(3), np.zeros((0,))]),
        }),
        "version_only": nzp.write_weights(None, {"Version": "0.0.6"}),
        "empty_records": struct.pack("<ii", 0, 0) + nzp.write_weights(None, {"k": [1.0]}),
        "repeated_key": nzp.weights_bytes([("k", 1), ("k", 2.0)]),
        "cut_tensor": nzp.write_weights(None, {"t": nzp.tensor(np.ones((2, 2)))})[:-3],
    }


def package_seeds(weights):
    config = nzp.standard_config({"inferConfigNc": ["nativeModelNc"]})
    fp = b'{"frameDurationMs": 10}'
    plain = [nzp.PackageFile("nativeModelNc", weights["version_only"], "pnc.thw"),
             nzp.PackageFile("fpConfig", fp, "FrameProcessorCfg.json", encrypted=False)]
    secret = [nzp.PackageFile("nativeModelNc", weights["every_type"], "pnc.thw", encrypted=True),
              nzp.PackageFile("fpConfig", fp, "FrameProcessorCfg.json")]
    return {
        "standard": nzp.build_package(config, plain),
        "encrypted": nzp.build_package(config, secret),
        "no_files": nzp.build_package(config),
        "repeated_uid": nzp.build_package(config, files_map=[
            {"fileUid": "u", "size": 1}, {"fileUid": "u", "size": 2.9}, {"fileUid": "v", "size": True}]) + b"abcd",
        "header_gap": nzp.build_package(config, plain, header_size=60),
    }


def write(folder, seeds):
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def main():
    weights = weight_seeds()
    write(os.path.join(HERE, "corpus", "weight_reader"), weights)
    write(os.path.join(HERE, "corpus", "zop_blob_loader"), package_seeds(weights))


if __name__ == "__main__":
    main()
