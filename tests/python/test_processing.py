"""Processing through real sessions. These need a runtime that can build
sessions (the noise-cancellation processor and packages it accepts); in a
build without them they are skipped with the reason."""
import numpy as np
import pytest

from conftest import new_filter, nolvo, process, ramp, speech_like, wait_until_processing

pytestmark = pytest.mark.usefixtures("need_sessions")

RATE, MS, N = 16000, 10, 160


def ready_filter(**kw):
    kw.setdefault("rate", RATE)
    kw.setdefault("ms", MS)
    filt = new_filter(**kw)
    assert wait_until_processing(filt, kw["rate"] * kw["ms"] // 1000) is None
    return filt


def run(filt, signal, chunk):
    out = np.zeros_like(signal)
    for start in range(0, signal.size - chunk + 1, chunk):
        out[start:start + chunk] = process(filt, np.ascontiguousarray(signal[start:start + chunk]))
    return out


def test_adoption_then_processed_audio():
    filt = ready_filter()
    signal = speech_like(N * 100, RATE)
    out = run(filt, signal, N)
    assert not np.array_equal(out, signal)
    assert np.abs(out.astype(np.int32)).max() <= 32768


def test_half_frame_calls_lag_by_half_a_frame():
    a, b = ready_filter(), ready_filter()
    signal = speech_like(N * 40, RATE, seed=3)
    whole = run(a, signal, N)
    half = run(b, signal, N // 2)
    # The first half-frame call wrote silence; afterwards the same stream, half a frame later.
    assert (half[:N // 2] == 0).all()
    np.testing.assert_array_equal(half[N // 2 + N:], whole[N:-N // 2])


def test_frame_and_a_half_calls():
    a, b = ready_filter(), ready_filter()
    chunk = N * 3 // 2
    signal = speech_like(chunk * 20, RATE, seed=4)
    whole = run(a, signal, N)
    out = run(b, signal, chunk)
    assert (out[:chunk] == 0).all()
    np.testing.assert_array_equal(out[chunk:], whole[:-chunk])


@pytest.mark.parametrize("set_level, same_as", [(150.0, 100.0), (-5.0, 0.0), (float("nan"), 100.0)])
def test_level_is_capped_and_clamped(set_level, same_as):
    a, b = ready_filter(), ready_filter()
    a.set_noise_suppression_level(set_level)
    b.set_noise_suppression_level(same_as)
    signal = speech_like(N * 50, RATE, seed=5)
    np.testing.assert_array_equal(run(a, signal, N), run(b, signal, N))


def test_nan_level_in_settings_reaches_the_runtime():
    filt = ready_filter(level=float("nan"))
    run(filt, speech_like(N * 20, RATE, seed=6), N)


def test_close_session_and_rebuild():
    filt = ready_filter()
    signal = speech_like(N * 20, RATE, seed=7)
    run(filt, signal, N)
    filt.close_session()
    frame = ramp(N, 11)
    assert np.array_equal(process(filt, frame), frame)  # passes through while the new build runs
    assert wait_until_processing(filt, N) is None
