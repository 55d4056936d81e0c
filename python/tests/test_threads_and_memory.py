"""Threads give the bytes of one thread (each has an engine of its own, the
GIL is released in the calls); many calls leave no memory behind."""

import gc
import sys
import time
import threading
import tracemalloc
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

import vantrel
import vantrel.legacy
from conftest import LANDED, needs, random_picture


def work(seed):
    """The bytes of every landed operation on inputs made from seed."""
    pic, _ = random_picture("nv12", 96, 64, seed=seed, matrix="bt709")
    out = []
    for _ in range(20):
        small = vantrel.scale(pic, 50, 30) if LANDED["scale"] else pic
        if LANDED["repack"]:
            small = vantrel.repack(small, "i420")
        if LANDED["convert"]:
            out.append(vantrel.convert(small, "rgb24").tobytes())
        else:
            out.append(small.tobytes())
    if LANDED["audio"]:
        r = vantrel.Resampler(44100, 16000, 2)
        x = (np.sin(np.arange(8000 * 2) * (0.001 * seed + 0.01)) * 20000).astype(np.int16).reshape(-1, 2)
        out.append(np.concatenate([r.process(x[i:i + 333]) for i in range(0, len(x), 333)] + [r.flush()]).tobytes())
    return out


NONE_LANDED = not any(LANDED[op] for op in ("scale", "repack", "convert", "audio"))


@pytest.mark.skipif(NONE_LANDED, reason="no operation has landed in the library yet")
def test_threads_give_the_single_threaded_bytes():
    seeds = list(range(8))
    alone = [work(s) for s in seeds]
    with ThreadPoolExecutor(4) as pool:
        together = list(pool.map(work, seeds * 2))
    assert together == alone * 2


@needs("convert")
def test_calls_release_the_gil():
    # With a switch interval longer than the test, another thread gets the GIL
    # only when this one lets it go: inside the library calls.
    pic, _ = random_picture("i444", 2048, 1024, seed=1)
    ticks, started, done = [0], threading.Event(), threading.Event()

    def count():
        started.set()
        while not done.is_set():
            ticks[0] += 1
            time.sleep(0)  # lets the GIL go, and waits for it again

    old = sys.getswitchinterval()
    sys.setswitchinterval(1000)
    try:
        t = threading.Thread(target=count)
        t.start()
        started.wait()
        before = ticks[0]
        for _ in range(50):  # until the other thread has had a turn (the first call, as a rule)
            vantrel.convert(pic, "rgba")
            if ticks[0] != before:
                break
        during = ticks[0] - before
        done.set()
        t.join()
    finally:
        sys.setswitchinterval(old)
    assert during > 0


legacy_frame = np.zeros(64 * 48 * 3 // 2, np.uint8)


def rss_kib():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * 4


@pytest.mark.skipif(NONE_LANDED, reason="no operation has landed in the library yet")
def test_many_calls_leak_nothing():
    pic, _ = random_picture("i420", 64, 48, seed=2)
    x = np.zeros((1000, 2), np.float32)
    frozen = np.zeros((48, 64, 4), np.uint8)
    frozen.flags.writeable = False
    small = vantrel.Picture.empty("i420", 32, 24)

    def calls(n):
        for _ in range(n):
            pic[2:10, 4:20].tobytes()
            if LANDED["convert"]:
                vantrel.convert(pic, "rgba")
                try:
                    vantrel.convert(pic, "rgba", out=frozen)
                except ValueError:
                    pass
            if LANDED["repack"]:
                vantrel.repack(pic, "nv12")
            if LANDED["scale"]:
                vantrel.scale(pic, 32, 24)
                vantrel.scale(pic, out=small)
            if LANDED["audio"]:
                r = vantrel.Resampler(48000, 44100, 2)
                r.process(x)
                r.flush()
            try:
                vantrel.Picture("i420", [pic.planes[0], pic.planes[0], pic.planes[0]])
            except ValueError:
                pass
        threading.Thread(target=lambda: vantrel.legacy.to_rgb(legacy_frame, 64, 48)).start()  # a thread's context

    calls(200)
    gc.collect()
    tracemalloc.start()
    rss = rss_kib()
    snapshot = tracemalloc.take_snapshot()
    calls(3000)
    gc.collect()
    grown = sum(s.size_diff for s in tracemalloc.take_snapshot().compare_to(snapshot, "filename"))
    tracemalloc.stop()
    assert grown < 64 * 1024, grown
    assert rss_kib() - rss < 8 * 1024  # the C side: engines, streams, contexts
