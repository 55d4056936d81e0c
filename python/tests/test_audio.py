"""Resampler: the stream API's bytes, whatever the call sizes and array layouts."""

import numpy as np
import pytest

import vantrel
from vantrel import legacy
from conftest import needs

pytestmark = needs("audio")


def signal(n, channels, dtype, seed=0):
    t = np.arange(n)[:, None]
    x = 0.6 * np.sin(t * (0.01 + 0.013 * np.arange(channels))) + 0.05 * np.random.default_rng(seed).standard_normal((n, channels))
    if dtype == np.float32:
        return x.astype(np.float32)
    return (x * np.iinfo(dtype).max * 0.9).astype(dtype)


def run(r, x, sizes):
    parts, i = [], 0
    while i < len(x):
        n = sizes[len(parts) % len(sizes)]
        parts.append(r.process(x[i:i + n]))
        i += n
    parts.append(r.flush())
    return np.concatenate(parts)


@pytest.mark.parametrize("dtype", [np.int16, np.int32, np.float32])
@pytest.mark.parametrize("quality", ["compatible", "interpolated", "high"])
def test_output_is_the_c_streams_whatever_the_chunking(clib, dtype, quality):
    rates = [(44100, 48000, 2), (48000, 16000, 1), (8000, 44100, 3)]
    for in_rate, out_rate, channels in rates:
        x = signal(4410, channels, dtype)
        out_dtype = np.float32 if dtype == np.float32 else np.int16
        want = clib.resample(x, in_rate, out_rate, channels, quality, out_dtype, chunk=441)
        mono = channels == 1
        feed = x[:, 0] if mono else x
        for sizes in ([441], [1, 0, 7, 1000, 3], [len(x)]):
            if quality == "compatible" and sizes != [441]:
                continue  # the compatible converter is set up again when the call size changes
            r = vantrel.Resampler(in_rate, out_rate, channels, quality=quality)
            got = run(r, feed, sizes)
            assert got.dtype == out_dtype and got.ndim == (1 if mono else 2)
            assert np.array_equal(got.reshape(-1, channels), want), (in_rate, out_rate, sizes)
            if quality != "compatible":
                assert len(got) == round(len(x) * out_rate / in_rate)


def test_compatible_quality_gives_the_exports_bytes_in_equal_calls():
    x = signal(882 * 12, 1, np.int16)[:, 0]
    ctx = legacy.Context()
    exports = np.concatenate([ctx.pcm_resample(x[k * 882:(k + 1) * 882], 44100, 48000) for k in range(12)])
    r = vantrel.Resampler(44100, 48000, 1, quality="compatible")
    stream = np.concatenate([r.process(x[k * 882:(k + 1) * 882]) for k in range(12)])
    n = min(len(exports), len(stream))
    assert n > 10000 and np.array_equal(exports[:n], stream[:n])


def test_layouts_dtypes_properties_and_refusals():
    r = vantrel.Resampler(48000, 44100, 2, quality="interpolated")
    assert (r.in_rate, r.out_rate, r.channels, r.quality) == (48000, 44100, 2, "interpolated")
    assert isinstance(r.latency, int) and r.latency > 0
    x = signal(960, 2, np.float32)
    a = r.process(x)
    assert a.dtype == np.float32 and r.dtype == np.float32 and r.out_dtype == np.float32
    assert "48000 -> 44100 Hz, 2 channel(s), interpolated, float32 -> float32" in repr(r)
    # A strided (every second frame) input is taken as its values.
    r1, r2 = vantrel.Resampler(48000, 44100, 2), vantrel.Resampler(48000, 44100, 2)
    wide = signal(2000, 2, np.int16)
    assert np.array_equal(run(r1, wide[::2], [100]), run(r2, np.ascontiguousarray(wide[::2]), [100]))
    with pytest.raises(ValueError, match="dtype int16, this stream takes float32"):
        r.process(signal(10, 2, np.int16))
    with pytest.raises(ValueError, match=r"\(n, 2\)"):
        r.process(np.zeros((10, 3), np.float32))
    with pytest.raises(ValueError, match="1-D array is mono"):
        r.process(np.zeros(10, np.float32))
    with pytest.raises(ValueError, match="byte order"):
        vantrel.Resampler(48000, 44100, 1).process(np.zeros(10, ">i2"))
    with pytest.raises(ValueError, match="expected int16, int32 or float32"):
        vantrel.Resampler(48000, 44100, 1).process(np.zeros(10, np.float64))
    with pytest.raises(ValueError, match="quality"):
        vantrel.Resampler(48000, 44100, 1, quality="best")
    with pytest.raises(vantrel.VantrelError) as info:
        vantrel.Resampler(48000, 1000, 1)
    assert info.value.name in ("RESULT_INVALID_PARAM", "RESULT_UNSUPPORTED")
    s16 = vantrel.Resampler(44100, 48000, 1, dtype=np.int32, out_dtype=np.float32)
    assert s16.process(np.zeros(100, np.int32)).dtype == np.float32
    r.reset()
    assert len(r.process(x)) == len(a)
