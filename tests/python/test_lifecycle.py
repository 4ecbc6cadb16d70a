"""Threads, releases during builds, and the runtime's shutdown and restart."""
import gc
import threading

import numpy as np
import pytest

from conftest import new_filter, nolvo, process, ramp, speech_like, wait_until_processing


def test_many_filters_on_many_threads():
    failures = []

    def worker(seed):
        try:
            for rate, ms in ((16000, 10), (48000, 20), (44100, 15)):
                filt = new_filter(rate=rate, ms=ms)
                n = rate * ms // 1000
                frame = speech_like(n, rate, seed)
                for _ in range(30):
                    try:
                        out = process(filt, frame)
                    except nolvo.FilterError.Sdk:
                        continue
                    assert out.shape == frame.shape
                del filt
        except Exception as e:  # reported on the main thread
            failures.append(repr(e))

    threads = [threading.Thread(target=worker, args=(i,)) for i in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []


def test_filters_released_while_their_build_runs():
    for _ in range(20):
        new_filter(rate=48000, ms=32)  # dropped at once: the build runs on detached
    gc.collect()
    filt = new_filter()
    assert wait_until_processing(filt, 160) in (None, "Nolvo SDK error: Failed to create NC session")


def test_runtime_restarts_after_the_last_filter_goes():
    """Each filter's build finds a usable runtime: had the last release not shut
    it down, a fresh initialisation would be refused ("Internal error")."""
    outcomes = []
    for _ in range(3):
        filt = new_filter()
        outcomes.append(wait_until_processing(filt, 160))
        del filt
        gc.collect()
    assert all(o in (None, "Nolvo SDK error: Failed to create NC session") for o in outcomes), outcomes
    assert len(set(outcomes)) == 1
