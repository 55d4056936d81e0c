"""Pillow images from vantrel's RGB output."""

from __future__ import annotations

from typing import Union

import numpy as np
from PIL import Image

from ._native import Picture, convert

_MODES = {3: "RGB", 4: "RGBA"}


def to_pil(picture_or_rgb: Union[Picture, np.ndarray], matrix=None, range=None) -> "Image.Image":
    """A Pillow image: of an (h, w, 3) RGB or (h, w, 4) RGBA array (as
    vantrel.convert gives for rgb24 and rgba), or of a YUV Picture converted
    to RGB.  A tight array is shared (Pillow copies when the image is changed)."""
    if isinstance(picture_or_rgb, Picture):
        rgb = convert(picture_or_rgb, "rgb24", matrix=matrix, range=range)
    else:
        rgb = np.asarray(picture_or_rgb)
    if rgb.dtype != np.uint8 or rgb.ndim != 3 or rgb.shape[2] not in _MODES:
        raise ValueError(f"expected an (h, w, 3) or (h, w, 4) uint8 array, not {rgb.shape} {rgb.dtype}")
    # A tight array is shared with the image, not copied.
    return Image.fromarray(np.ascontiguousarray(rgb), _MODES[rgb.shape[2]])


def from_pil(image: "Image.Image") -> Picture:
    """An RGB or RGBA Pillow image as a packed Picture (a copy into numpy)."""
    mode = image.mode
    if mode not in ("RGB", "RGBA"):
        image = image.convert("RGBA")
        mode = "RGBA"
    a = np.asarray(image)
    return Picture("rgb24" if mode == "RGB" else "rgba", a)
