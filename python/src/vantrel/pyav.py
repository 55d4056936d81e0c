"""PyAV frames to and from vantrel without a copy of your own.

``to_picture(video_frame)`` is a view of the frame's planes (their padded
strides kept); ``new_video_frame`` makes a frame and a picture over its
planes, so that :func:`vantrel.scale`, :func:`vantrel.repack` or
:func:`vantrel.convert` write straight into it (``scale_to_frame`` and
``convert_to_frame`` do both).  Audio: ``to_samples(audio_frame)`` is a view
of a packed frame's samples, an (n, channels) array (planar frames are
interleaved, which is a copy); ``to_audio_frame`` makes a packed frame from
an array.
"""

from __future__ import annotations

from typing import Optional, Tuple, Union

import av
import numpy as np

from . import _native
from ._native import Picture

# PyAV's pixel formats, each with its vantrel format and range.
_VIDEO = {
    "yuv420p": ("i420", "limited"), "yuvj420p": ("i420", "full"),
    "nv12": ("nv12", "limited"), "nv21": ("nv21", "limited"),
    "yuv422p": ("i422", "limited"), "yuvj422p": ("i422", "full"),
    "yuv444p": ("i444", "limited"), "yuvj444p": ("i444", "full"),
    "rgba": ("rgba", None), "bgra": ("bgra", None), "argb": ("argb", None), "abgr": ("abgr", None),
    "rgb24": ("rgb24", None), "bgr24": ("bgr24", None),
}
_AV_FORMAT = {"i420": "yuv420p", "nv12": "nv12", "nv21": "nv21", "i422": "yuv422p", "i444": "yuv444p",
              "rgba": "rgba", "bgra": "bgra", "argb": "argb", "abgr": "abgr", "rgb24": "rgb24", "bgr24": "bgr24"}
_BYTES = {"rgba": 4, "bgra": 4, "argb": 4, "abgr": 4, "rgb24": 3, "bgr24": 3}


def _plane_view(plane, row_bytes: int, rgb_bytes: int = 0) -> np.ndarray:
    flat = np.frombuffer(plane, np.uint8)
    rows = plane.height
    view = flat[: rows * plane.line_size].reshape(rows, plane.line_size)[:, :row_bytes]
    if rgb_bytes:
        view = view.reshape(rows, row_bytes // rgb_bytes, rgb_bytes)
    return view


def to_picture(frame: "av.VideoFrame", matrix=None, range=None) -> Picture:
    """A view of a VideoFrame's planes as a Picture (no copy; it keeps the frame alive).

    yuvj formats are full range; matrix defaults to "auto" (BT.709 from 1280
    columns or above 576 rows, else BT.601): PyAV 10 does not say the
    stream's matrix, so give it when it is known."""
    name = frame.format.name
    try:
        fmt, own_range = _VIDEO[name]
    except KeyError:
        raise ValueError(f"pixel format {name} is not one vantrel reads ({', '.join(_VIDEO)}); "
                         f"frame.reformat(format='yuv420p') converts it") from None
    w, h = frame.width, frame.height
    rgb = _BYTES.get(fmt, 0)
    planes = []
    for i, plane in enumerate(frame.planes):
        if rgb:
            row_bytes = w * rgb
        elif i == 0 or fmt == "i444":
            row_bytes = w
        elif fmt in ("nv12", "nv21"):
            row_bytes = 2 * ((w + 1) // 2)
        else:
            row_bytes = (w + 1) // 2
        planes.append(_plane_view(plane, row_bytes, rgb))
    return Picture(fmt, planes, matrix=matrix, range=range if range is not None else own_range)


def new_video_frame(format: str, width: int, height: int) -> Tuple["av.VideoFrame", Picture]:
    """A new VideoFrame and a Picture over its planes, for ``out=``."""
    try:
        av_format = _AV_FORMAT[format]
    except KeyError:
        raise ValueError(f"no PyAV frame format for {format!r}") from None
    frame = av.VideoFrame(width, height, av_format)
    return frame, to_picture(frame)


def scale_to_frame(picture: Picture, width: int, height: int, method: str = "exact") -> "av.VideoFrame":
    """vantrel.scale written straight into a new VideoFrame."""
    frame, out = new_video_frame(picture.format, width, height)
    _native.scale(picture, width, height, method, out=out)
    return frame


def convert_to_frame(picture: Picture, format: str = "rgba", matrix=None, range=None) -> "av.VideoFrame":
    """vantrel.convert written straight into a new VideoFrame (rgba, bgra, rgb24, ...)."""
    frame, out = new_video_frame(format, picture.width, picture.height)
    _native.convert(picture, format, matrix=matrix, range=range, out=out.planes[0])
    return frame


_AUDIO_DTYPES = {"s16": np.int16, "s32": np.int32, "flt": np.float32,
                 "s16p": np.int16, "s32p": np.int32, "fltp": np.float32}
_AUDIO_FORMATS = {np.dtype(np.int16): "s16", np.dtype(np.int32): "s32", np.dtype(np.float32): "flt"}


def to_samples(frame: "av.AudioFrame") -> np.ndarray:
    """An AudioFrame's samples as an (n, channels) array for vantrel.Resampler.

    Packed frames (s16, s32, flt) give a view of the frame; planar ones (s16p,
    fltp, ...) are interleaved into a new array."""
    name = frame.format.name
    try:
        dtype = _AUDIO_DTYPES[name]
    except KeyError:
        raise ValueError(f"sample format {name} is not one vantrel reads ({', '.join(_AUDIO_DTYPES)})") from None
    channels = len(frame.layout.channels)
    n = frame.samples
    if frame.format.is_planar:
        return np.stack([np.frombuffer(p, dtype)[:n] for p in frame.planes[:channels]], axis=1)
    return np.frombuffer(frame.planes[0], dtype)[: n * channels].reshape(n, channels)


def to_audio_frame(samples: np.ndarray, rate: int, layout: Optional[str] = None) -> "av.AudioFrame":
    """A packed AudioFrame (s16, s32 or flt) holding the (n, channels) or 1-D samples."""
    a = np.asarray(samples)
    if a.ndim == 1:
        a = a.reshape(-1, 1)
    try:
        fmt = _AUDIO_FORMATS[a.dtype]
    except KeyError:
        raise ValueError(f"samples: dtype {a.dtype}, expected int16, int32 or float32") from None
    channels = a.shape[1]
    layout = layout or {1: "mono", 2: "stereo"}.get(channels)
    if layout is None:
        raise ValueError(f"give the layout for {channels} channels")
    frame = av.AudioFrame.from_ndarray(np.ascontiguousarray(a).reshape(1, -1), format=fmt, layout=layout)
    frame.sample_rate = rate
    return frame
