"""Fixtures: the C library through ctypes (the reference the binding is held to),
probes for the extended operations that have landed, and small media files."""

import ctypes
import os
import shutil
import subprocess
from pathlib import Path

import numpy as np
import pytest

import vantrel

PACKAGE_DIR = Path(vantrel.__file__).parent
FORMAT_CODES = {"i420": 1, "yv12": 2, "nv12": 3, "nv21": 4, "i422": 5, "i444": 6,
                "bgra": 16, "rgba": 17, "argb": 18, "abgr": 19, "rgb24": 20, "bgr24": 21}
MATRIX_CODES = {"bt709": 1, "auto": 2, "bt601": 6, "bt2020": 9}
RANGE_CODES = {"limited": 0, "full": 1}
METHOD_CODES = {"exact": 0, "fast": 1, "auto": 2}
QUALITY_CODES = {"compatible": 0, "interpolated": 1, "high": 2}
AUDIO_CODES = {np.dtype(np.int16): 101, np.dtype(np.int32): 102, np.dtype(np.float32): 103}


class CPicture(ctypes.Structure):
    _fields_ = [("structSize", ctypes.c_uint32), ("format", ctypes.c_uint32), ("width", ctypes.c_uint32),
                ("height", ctypes.c_uint32), ("plane", ctypes.c_void_p * 4), ("stride", ctypes.c_ssize_t * 4),
                ("matrix", ctypes.c_uint32), ("range", ctypes.c_uint32)]


class CAudioConfig(ctypes.Structure):
    _fields_ = [(n, ctypes.c_uint32) for n in
                ("structSize", "inputRate", "outputRate", "channels", "inputFormat", "outputFormat", "quality")]


def plane_shapes(fmt, w, h):
    """(rows, bytes a row) of each plane, as the header lays them out."""
    cw, ch = (w + 1) // 2, (h + 1) // 2
    return {
        "i420": [(h, w), (ch, cw), (ch, cw)], "yv12": [(h, w), (ch, cw), (ch, cw)],
        "nv12": [(h, w), (ch, 2 * cw)], "nv21": [(h, w), (ch, 2 * cw)],
        "i422": [(h, w), (h, cw), (h, cw)], "i444": [(h, w)] * 3,
    }.get(fmt) or [(h, w * (3 if fmt.endswith("24") else 4))]


def tight_size(fmt, w, h):
    return sum(r * b for r, b in plane_shapes(fmt, w, h))


class CLibrary:
    """The extended library called straight through its C interface, tight buffers only."""

    def __init__(self):
        self.lib = ctypes.CDLL(str(sorted(PACKAGE_DIR.glob("libvantrel_ext.so*"))[0]))  # the copy beside the extension
        self.lib.vantrel_engine_new.restype = ctypes.c_void_p
        self.lib.vantrel_engine_free.argtypes = [ctypes.c_void_p]
        for name in ("vantrel_scale", "vantrel_convert", "vantrel_repack", "vantrel_rotate"):
            getattr(self.lib, name).restype = ctypes.c_int32
        self.lib.vantrel_audio_stream_new.argtypes = [ctypes.POINTER(CAudioConfig), ctypes.POINTER(ctypes.c_void_p)]
        self.lib.vantrel_audio_stream_free.argtypes = [ctypes.c_void_p]
        self.lib.vantrel_audio_stream_max_output.argtypes = [ctypes.c_void_p, ctypes.c_uint32,
                                                              ctypes.POINTER(ctypes.c_uint32)]
        self.lib.vantrel_audio_stream_process.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint32,
                                                           ctypes.c_void_p, ctypes.c_uint32,
                                                           ctypes.POINTER(ctypes.c_uint32)]
        self.lib.vantrel_audio_stream_flush.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint32,
                                                         ctypes.POINTER(ctypes.c_uint32)]
        self.engine = self.lib.vantrel_engine_new()

    def picture(self, fmt, w, h, buf, matrix="auto", rng="limited"):
        p = CPicture()
        p.structSize, p.format, p.width, p.height = ctypes.sizeof(CPicture), FORMAT_CODES[fmt], w, h
        p.matrix, p.range = MATRIX_CODES[matrix], RANGE_CODES[rng]
        base = ctypes.addressof(buf)
        for i, (rows, row_bytes) in enumerate(plane_shapes(fmt, w, h)):
            p.plane[i], p.stride[i] = base, row_bytes
            base += rows * row_bytes
        return p

    def _run(self, name, src_fmt, w, h, data, dst_fmt, dw, dh, *extra, matrix="auto", rng="limited"):
        src_buf = ctypes.create_string_buffer(bytes(data), len(data))
        dst_buf = ctypes.create_string_buffer(tight_size(dst_fmt, dw, dh))
        s = self.picture(src_fmt, w, h, src_buf, matrix, rng)
        d = self.picture(dst_fmt, dw, dh, dst_buf, matrix, rng)
        r = getattr(self.lib, name)(ctypes.c_void_p(self.engine), ctypes.byref(s), ctypes.byref(d), *extra)
        assert r == 0, f"{name}: {r}"
        return dst_buf.raw

    def convert(self, fmt, w, h, data, dst_fmt, matrix="auto", rng="limited"):
        return self._run("vantrel_convert", fmt, w, h, data, dst_fmt, w, h, matrix=matrix, rng=rng)

    def scale(self, fmt, w, h, data, dw, dh, method):
        return self._run("vantrel_scale", fmt, w, h, data, fmt, dw, dh, ctypes.c_uint32(METHOD_CODES[method]))

    def repack(self, fmt, w, h, data, dst_fmt):
        return self._run("vantrel_repack", fmt, w, h, data, dst_fmt, w, h)

    def resample(self, samples, in_rate, out_rate, channels, quality, out_dtype, chunk):
        cfg = CAudioConfig(ctypes.sizeof(CAudioConfig), in_rate, out_rate, channels, AUDIO_CODES[samples.dtype],
                           AUDIO_CODES[np.dtype(out_dtype)], QUALITY_CODES[quality])
        stream = ctypes.c_void_p()
        assert self.lib.vantrel_audio_stream_new(ctypes.byref(cfg), ctypes.byref(stream)) == 0
        try:
            out = []
            frames = samples.reshape(len(samples), channels)
            for start in range(0, len(frames), chunk):
                part = np.ascontiguousarray(frames[start:start + chunk])
                bound, got = ctypes.c_uint32(), ctypes.c_uint32()
                self.lib.vantrel_audio_stream_max_output(stream, len(part), ctypes.byref(bound))
                dst = np.empty((bound.value, channels), out_dtype)
                assert self.lib.vantrel_audio_stream_process(stream, part.ctypes.data, len(part), dst.ctypes.data,
                                                             bound.value, ctypes.byref(got)) == 0
                out.append(dst[:got.value])
            bound, got = ctypes.c_uint32(), ctypes.c_uint32()
            self.lib.vantrel_audio_stream_max_output(stream, 0, ctypes.byref(bound))
            dst = np.empty((bound.value, channels), out_dtype)
            assert self.lib.vantrel_audio_stream_flush(stream, dst.ctypes.data, bound.value, ctypes.byref(got)) == 0
            out.append(dst[:got.value])
            return np.concatenate(out)
        finally:
            self.lib.vantrel_audio_stream_free(stream)


@pytest.fixture(scope="session")
def clib():
    lib = CLibrary()
    yield lib
    lib.lib.vantrel_engine_free(ctypes.c_void_p(lib.engine))


def random_picture(fmt, w, h, seed=1, matrix="auto", rng="limited"):
    """A tight picture of random samples, and its bytes."""
    data = np.random.default_rng(seed).integers(0, 256, tight_size(fmt, w, h), dtype=np.uint8)
    return vantrel.Picture.from_buffer(data, fmt, w, h, matrix=matrix, range=rng), data


# Which extended operations the library loaded here implements: a valid call
# refused with RESULT_UNSUPPORTED means the operation has not landed yet.
def _landed(call):
    try:
        call()
        return True
    except vantrel.UnsupportedError:
        return False


_p16 = random_picture("i420", 16, 16)[0]
LANDED = {
    "convert": _landed(lambda: vantrel.convert(_p16, "rgba")),
    "scale": _landed(lambda: vantrel.scale(_p16, 8, 8)),
    "repack": _landed(lambda: vantrel.repack(_p16, "nv12")),
    "rotate": _landed(lambda: vantrel.rotate(_p16, 90)),
    "audio": _landed(lambda: vantrel.Resampler(44100, 48000, 1)),
}


def needs(*ops):
    missing = [op for op in ops if not LANDED[op]]
    return pytest.mark.skipif(bool(missing), reason=f"not landed in the library yet: {', '.join(missing)}")


def pytest_report_header(config):
    return "vantrel extended operations landed: " + ", ".join(f"{k}={'yes' if v else 'no'}" for k, v in LANDED.items())


# Digests that tests print at the end of the run (the determinism promise).
DIGESTS = []


def pytest_terminal_summary(terminalreporter):
    if DIGESTS:
        terminalreporter.section("vantrel digests (SHA-256)")
        for line in DIGESTS:
            terminalreporter.write_line(line)


@pytest.fixture(scope="session")
def media(tmp_path_factory):
    """Small clips made by ffmpeg: video (H.264 4:2:0, FFV1 4:2:2, MPEG-4), audio (WAV)."""
    ffmpeg = shutil.which("ffmpeg")
    if not ffmpeg:
        pytest.fail("ffmpeg is needed (scripts/setup-deps.sh installs it)")
    folder = tmp_path_factory.mktemp("media")
    made = {}

    def make(name, *args):
        path = folder / name
        subprocess.run([ffmpeg, "-v", "error", "-nostdin", "-y", *args, str(path)], check=True, timeout=60)
        made[name] = path

    make("h264.mp4", "-f", "lavfi", "-i", "testsrc2=size=96x64:rate=10:duration=1", "-c:v", "libx264",
         "-pix_fmt", "yuv420p", "-threads", "1", "-g", "5")
    make("ffv1-422.mkv", "-f", "lavfi", "-i", "testsrc=size=80x48:rate=10:duration=0.6", "-c:v", "ffv1",
         "-pix_fmt", "yuv422p")
    make("mpeg4.avi", "-f", "lavfi", "-i", "smptebars=size=64x48:rate=10:duration=0.8", "-c:v", "mpeg4",
         "-pix_fmt", "yuv420p")
    make("tone.wav", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=0.5", "-ac", "2",
         "-c:a", "pcm_s16le")
    return made
