"""vantrel.legacy: the seven exports as they are, with their result codes as exceptions."""

import threading

import numpy as np
import pytest

import vantrel
from vantrel import legacy


def frame(w, h, seed=0):
    return np.random.default_rng(seed).integers(0, 256, legacy.frame_bytes(w, h), dtype=np.uint8)


def planes(f, w, h):
    y = f[:w * h].reshape(h, w)
    v = f[w * h:w * h * 5 // 4].reshape(h // 2, w // 2)
    u = f[w * h * 5 // 4:].reshape(h // 2, w // 2)
    return y, v, u


def test_clip_is_the_window_and_refusals_name_their_code():
    assert legacy.version() == 0x01000002
    f = frame(64, 48)
    out = legacy.clip(f, 64, 48, 8, 6, 32, 16)
    for whole, part, (dy, dx) in zip(planes(f, 64, 48), planes(out, 32, 16), [(6, 8), (3, 4), (3, 4)]):
        assert np.array_equal(part, whole[dy:dy + part.shape[0], dx:dx + part.shape[1]])
    with pytest.raises(vantrel.UnsupportedError) as info:
        legacy.clip(f, 64, 48, 2, 6, 32, 16)  # left not a multiple of 4
    assert info.value.name == "RESULT_UNSUPPORTED" and "Vantrel_YUVClip" in str(info.value)
    with pytest.raises(vantrel.InvalidParamError):
        legacy.clip(f, 64, 48, 0, 0, 15, 16)  # odd width
    with pytest.raises(ValueError, match="read-only"):
        legacy.clip(f, 64, 48, 0, 0, 32, 16, out=np.frombuffer(bytes(768), np.uint8))


def test_resample_and_rgb_on_flat_frames():
    f = np.full(legacy.frame_bytes(32, 32), 128, np.uint8)
    f[:32 * 32] = 235
    small = legacy.resample(f, 32, 32, 16, 16)
    assert (small[:256] == 235).all() and (small[256:] == 128).all()
    rgb = legacy.to_rgb(f, 32, 32)
    assert rgb.shape == (32, 32, 4) and (rgb == 253).all()  # studio white: 253 in every byte
    with pytest.raises(vantrel.UnsupportedError):
        legacy.resample(frame(1920, 1080), 1920, 1080, 480, 270)  # fast path: sides not multiples of 4


def test_pcm_resample_and_its_one_call_latency():
    x = (np.arange(882) * 37 % 20000 - 10000).astype(np.int16)
    ctx = legacy.Context()
    stereo = ctx.pcm_resample(x, 44100, 44100, "mono_left", "stereo")
    assert np.array_equal(stereo.reshape(-1, 2), np.stack([x, x], 1))
    first = ctx.pcm_resample(x, 44100, 48000)
    assert first.size == 0  # RESULT_NEED_MORE_INPUT: output comes with the next call
    assert ctx.pcm_resample(x, 44100, 48000).size == 960
    with pytest.raises(vantrel.InvalidParamError):
        ctx.pcm_resample(x, 44100, 96000)
    with pytest.raises(ValueError, match="dtype"):
        ctx.pcm_resample(x.astype(np.float64), 44100, 48000)


def test_each_thread_has_its_own_context():
    f = frame(64, 48, seed=3)
    want = legacy.resample(f, 64, 48, 100, 70).tobytes()
    results = []
    threads = [threading.Thread(target=lambda: results.append(legacy.resample(f, 64, 48, 100, 70).tobytes()))
               for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == [want] * 4
