"""The seven exports of vantrel.h (``Vantrel_*``), as they are.

Frames are tight buffers in the exports' layout: planar 4:2:0 with **V
before U** (Y w*h, V, U), RGB as w*h*4 bytes of B, G, R, G with the bottom
row first.  The bytes are those of the exports exactly; use the main
``vantrel`` API for other layouts.  Each :class:`Context` is one
``Vantrel_New`` handle (its audio converter keeps a stream's state); the
module functions use one context per thread.
"""

from __future__ import annotations

import threading
from typing import Optional

import numpy as np

from ._native import _LegacyContext, legacy_version

VIDEO_FORMAT_YUV420 = 3
VIDEO_FORMAT_YUV420_ALT = 4
VIDEO_FORMAT_RGB32 = 7
AUDIO_FORMAT_S16 = 101
AUDIO_FORMAT_S32 = 102
AUDIO_FORMAT_F32 = 103
CHANNEL_MODES = {"mono_left": 0, "mono_right": 1, "stereo": 2}
_AUDIO_FORMATS = {np.dtype(np.int16): AUDIO_FORMAT_S16, np.dtype(np.int32): AUDIO_FORMAT_S32,
                  np.dtype(np.float32): AUDIO_FORMAT_F32}


def version() -> int:
    """``Vantrel_GetVersion()``: 0x01000002."""
    return legacy_version()


def frame_bytes(width: int, height: int) -> int:
    """Bytes of a 4:2:0 frame in the exports' layout."""
    return width * height * 3 // 2


def _out(out, nbytes, shape=None):
    if out is None:
        out = np.empty(nbytes, np.uint8)
        return out if shape is None else out.reshape(shape)
    return out


def _mode(mode) -> int:
    if isinstance(mode, int):
        return mode
    try:
        return CHANNEL_MODES[mode]
    except KeyError:
        raise ValueError(f"unknown channel mode {mode!r} ({', '.join(CHANNEL_MODES)})") from None


class Context:
    """One ``Vantrel_New`` context.  Calls on it are serialised."""

    def __init__(self) -> None:
        self._ctx = _LegacyContext()

    def __repr__(self) -> str:
        return f"<vantrel.legacy.Context at {id(self):#x}>"

    def clip(self, frame, width: int, height: int, left: int, top: int, out_width: int, out_height: int,
             out: Optional[np.ndarray] = None) -> np.ndarray:
        """``Vantrel_YUVClip``: the out_width x out_height window at (left, top)."""
        dst = _out(out, frame_bytes(out_width, out_height))
        self._ctx.clip(frame, width, height, left, top, dst, out_width, out_height, VIDEO_FORMAT_YUV420)
        return dst

    def resample(self, frame, width: int, height: int, out_width: int, out_height: int,
                 out: Optional[np.ndarray] = None) -> np.ndarray:
        """``Vantrel_YUVResample``: the frame scaled to out_width x out_height."""
        dst = _out(out, frame_bytes(out_width, out_height))
        self._ctx.resample(frame, width, height, dst, out_width, out_height, VIDEO_FORMAT_YUV420)
        return dst

    def to_rgb(self, frame, width: int, height: int, out: Optional[np.ndarray] = None) -> np.ndarray:
        """``Vantrel_YUVToRGB``: an (h, w, 4) array of B, G, R, G bytes, bottom row first (as in memory)."""
        dst = _out(out, width * height * 4, (height, width, 4))
        self._ctx.to_rgb(frame, width, height, dst, VIDEO_FORMAT_YUV420)
        return dst

    def pcm_resample(self, samples, in_rate: int, out_rate: int, in_mode="mono_left", out_mode=None) -> np.ndarray:
        """``Vantrel_PCMResample``: int16 samples (interleaved for stereo).

        samples: int16, int32 or float32; stereo interleaved (1-D or (n, 2)).
        An empty array answers RESULT_NEED_MORE_INPUT (the converter's first
        call after a set-up)."""
        a = np.ascontiguousarray(samples)
        try:
            fmt = _AUDIO_FORMATS[a.dtype]
        except KeyError:
            raise ValueError(f"samples: dtype {a.dtype}, expected int16, int32 or float32") from None
        if a.ndim == 2 and a.shape[1] == 2:
            in_mode = "stereo"
        elif a.ndim != 1:
            raise ValueError("samples must be 1-D or (n, 2)")
        mode_in = _mode(in_mode)
        mode_out = mode_in if out_mode is None else _mode(out_mode)
        channels_in = 2 if mode_in == 2 else 1
        channels_out = 2 if mode_out == 2 else 1
        frames = a.size // channels_in
        per_channel = int(frames * out_rate / in_rate) + 10 + frames // 4096 + 1
        dst = np.empty(per_channel * channels_out, np.int16)
        result, size = self._ctx.pcm(a, fmt, mode_in, in_rate, dst, mode_out, out_rate)
        return dst[: size // 2]


_local = threading.local()


def _context() -> Context:
    ctx = getattr(_local, "context", None)
    if ctx is None:
        ctx = _local.context = Context()
    return ctx


def clip(frame, width, height, left, top, out_width, out_height, out=None):
    """``Vantrel_YUVClip`` on this thread's context."""
    return _context().clip(frame, width, height, left, top, out_width, out_height, out)


def resample(frame, width, height, out_width, out_height, out=None):
    """``Vantrel_YUVResample`` on this thread's context."""
    return _context().resample(frame, width, height, out_width, out_height, out)


def to_rgb(frame, width, height, out=None):
    """``Vantrel_YUVToRGB`` on this thread's context."""
    return _context().to_rgb(frame, width, height, out)
