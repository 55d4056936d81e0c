"""Exact, repeatable media preprocessing over numpy arrays.

Pictures (:class:`Picture`) are views of numpy arrays (or any buffer) in one
of the YUV layouts i420, yv12, nv12, nv21, i422, i444 or the packed RGB ones;
:func:`scale`, :func:`convert`, :func:`repack` and :func:`rotate` run the C
library on them with the GIL released, each thread on an engine of its own.
:class:`Resampler` converts audio streams of any call size.  Every result is
the same bytes on every processor, thread and machine.

Result codes become exceptions: :class:`VantrelError` (with ``code`` and
``name``) and its subclasses; bad shapes and dtypes raise ``ValueError``.
``vantrel.legacy`` wraps the seven ``Vantrel_*`` exports, ``vantrel.pyav``
converts PyAV frames, ``vantrel.image`` makes Pillow images and
``vantrel.batch`` runs jobs over many files on Dask.
"""

from ._errors import (
    BufferTooSmallError,
    InvalidParamError,
    NeedMoreInputError,
    NoMemoryError,
    UnsupportedError,
    VantrelError,
    result_name,
)
from ._native import Picture, Resampler, convert, ext_version, repack, rotate, scale

__version__ = "1.0.0"

FORMATS = ("i420", "yv12", "nv12", "nv21", "i422", "i444")
RGB_FORMATS = ("rgba", "bgra", "argb", "abgr", "rgb24", "bgr24")
METHODS = ("exact", "fast", "auto")
MATRICES = ("bt601", "bt709", "bt2020", "auto")
RANGES = ("limited", "full")
QUALITIES = ("compatible", "interpolated", "high")

__all__ = [
    "Picture", "Resampler", "scale", "convert", "repack", "rotate", "ext_version", "result_name",
    "VantrelError", "UnsupportedError", "InvalidParamError", "BufferTooSmallError", "NoMemoryError",
    "NeedMoreInputError", "FORMATS", "RGB_FORMATS", "METHODS", "MATRICES", "RANGES", "QUALITIES",
]
