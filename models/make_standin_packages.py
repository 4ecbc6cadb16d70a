#!/usr/bin/python3
"""Writes the two stand-in model packages the library embeds, one per mode:

    models/nolvo_quor_pro_v1.zop   general voice isolation: 32000 Hz working rate,
                                   noise network 600 features -> 150 band gains,
                                   CSD side classifier on
    models/nolvo_quor_tel_v2.zop   telephone band: 16000 Hz, 480 features -> 120

They have the shape of the real packages (configuration, frame-processor
configuration, native weight files) but carry small untrained networks with
fixed-seed random weights, so sessions build and process; they do not remove
noise the way trained networks would. Replace the files with trained packages
of the same format to ship real models.

    /usr/bin/python3 models/make_standin_packages.py
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools", "nc_dev"))
import nc_packages as ncp  # noqa: E402  (package tool helpers for noise-cancellation packages)

STATE = 64  # network state size; the trained networks use about 1200


def packages():
    csd = ncp.layer_norm_classifier(90, ncp.CSD_PROBABILITY)
    pro = ncp.Spec(ncp.with_csd(ncp.pro_fp()), ncp.gru_mini(STATE, 600, 150, seed=101), csd=csd).build()
    tel = ncp.Spec(ncp.tel_fp(), ncp.gru_mini(STATE, 480, 120, seed=102)).build()
    return {"nolvo_quor_pro_v1": pro, "nolvo_quor_tel_v2": tel}


def main():
    ncp.write_all(packages(), HERE)
    for name in sorted(packages()):
        print(os.path.join(HERE, name + ".zop"))


if __name__ == "__main__":
    main()
