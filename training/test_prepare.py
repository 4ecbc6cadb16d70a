"""Checks of the data preparation:
    /usr/bin/python3 -m pytest -q training/test_prepare.py"""
from nolvo_train.prepare import holds_voice, split_noise

ROOT = "/cache/root"
PATHS = [
    (f"{ROOT}/flightgear-data-base/usr/share/games/flightgear/Sounds/engine-prop.wav", False),
    (f"{ROOT}/flightgear-data-base/usr/share/games/flightgear/Sounds/mk-viii/pull-up.wav", True),
    (f"{ROOT}/tuxpaint-stamps-default/usr/share/tuxpaint/stamps/symbols/math/7_lt.ogg", True),
    (f"{ROOT}/tuxpaint-stamps-default/usr/share/tuxpaint/stamps/animals/birds/duck.ogg", False),
    (f"{ROOT}/supertuxkart-data/usr/share/games/supertuxkart/data/sfx/sara_airport_pa.ogg", True),
    (f"{ROOT}/supertuxkart-data/usr/share/games/supertuxkart/data/sfx/waterfall_loop_2.ogg", False),
]


def test_voices_are_recognised_by_path():
    assert [holds_voice(p) for p, _ in PATHS] == [v for _, v in PATHS]


def test_dropping_voices_moves_no_other_file_across_the_split():
    files = [(dict(path=f"{ROOT}/x/{i:03d}.ogg"), None) for i in range(40)]
    voiced = [(dict(path=f"{ROOT}/x/Sounds/tcas/{i:03d}.wav"), None) for i in (3, 7, 17, 22)]
    train0, val0 = split_noise(files)
    mixed = list(files)
    for k, v in zip((3, 7, 17, 22), voiced):
        mixed[k] = v  # the voiced files take the places of four others
    train, val = split_noise(mixed)
    names = lambda rs: {r[0]["path"] for r in rs}
    assert names(val) == names(val0) - {files[7][0]["path"], files[17][0]["path"]}
    assert names(train) == names(train0) - {files[3][0]["path"], files[22][0]["path"]}
