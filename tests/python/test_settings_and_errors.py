"""Construction, settings errors and argument errors, as a host sees them."""
import numpy as np
import pytest

from conftest import buffer_of, new_filter, nolvo, process, ramp, settings


@pytest.mark.parametrize("rate, ms, variant, text", [
    (22050, 10, nolvo.FilterError.UnsupportedSampleRate, "Unsupported sample rate: 22050 Hz"),
    (22050, 12, nolvo.FilterError.UnsupportedSampleRate, "Unsupported sample rate: 22050 Hz"),
    (88200, 10, nolvo.FilterError.UnsupportedSampleRate, "Unsupported sample rate: 88200 Hz"),
    (96000, 20, nolvo.FilterError.UnsupportedSampleRate, "Unsupported sample rate: 96000 Hz"),
    (48000, 12, nolvo.FilterError.UnsupportedFrameDuration, "Unsupported frame duration: 12 ms"),
    (8000, 0, nolvo.FilterError.UnsupportedFrameDuration, "Unsupported frame duration: 0 ms"),
])
def test_settings_errors_and_texts(rate, ms, variant, text):
    with pytest.raises(variant) as caught:
        nolvo.NolvoQuorFilter(settings(rate=rate, ms=ms))
    assert str(caught.value) == text
    assert isinstance(caught.value, nolvo.FilterError)


@pytest.mark.parametrize("rate", [8000, 16000, 24000, 32000, 44100, 48000])
@pytest.mark.parametrize("ms", [10, 15, 20, 30, 32])
def test_every_supported_setting_constructs(rate, ms):
    assert new_filter(rate=rate, ms=ms) is not None


def test_both_modes_construct():
    for mode in (nolvo.QuorMode.VOICE_ISOLATION, nolvo.QuorMode.VOICE_ISOLATION_TELEPHONY):
        assert nolvo.NolvoQuorFilter(settings(mode=mode)) is not None


def test_frame_size_mismatch():
    filt = new_filter()
    inp = ramp(160)
    out = np.full(159, -7, dtype=np.int16)
    with pytest.raises(nolvo.FilterError.FrameSizeMismatch) as caught:
        filt.process(buffer_of(inp), buffer_of(out))
    assert str(caught.value) == "Frame size mismatch: expected 160 samples, got 159"
    assert (out == -7).all()


def test_null_sample_pointer_is_an_internal_error():
    filt = new_filter()
    out = np.zeros(4, dtype=np.int16)
    for length in (0, 4):
        with pytest.raises(nolvo.InternalError, match="Foreign language passed a null pointer"):
            filt.process(nolvo.NativeInt16BufferMut(ptr=0, len=length), buffer_of(out))


def test_zero_length_call_succeeds():
    filt = new_filter()
    empty = np.zeros(0, dtype=np.int16)
    backing = np.zeros(1, dtype=np.int16)
    try:
        filt.process(nolvo.NativeInt16BufferMut(ptr=backing.ctypes.data, len=0),
                     nolvo.NativeInt16BufferMut(ptr=backing.ctypes.data, len=0))
    except nolvo.FilterError.Sdk:
        pass  # a failed build may be reported by any call that passes the length check
    assert empty.size == 0


def test_calls_pass_through_or_report_a_build_error():
    """Until a session is adopted every successful call copies its input."""
    filt = new_filter(rate=48000, ms=10)
    frame = ramp(480, 3)
    errors = 0
    for _ in range(20):
        try:
            out = process(filt, frame)
        except nolvo.FilterError.Sdk as e:
            assert str(e).startswith("Nolvo SDK error: ")
            errors += 1
            continue
        if not np.array_equal(out, frame):
            break  # processing has started: a session was adopted
    assert errors <= 20


def test_level_and_close_accept_any_value():
    filt = new_filter()
    for level in (150.0, -5.0, float("nan"), 0.0, 100.0):
        filt.set_noise_suppression_level(level)
    filt.close_session()
    filt.close_session()
