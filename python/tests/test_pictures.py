"""Pictures over numpy arrays: the binding gives the C library's bytes for
every format, method and layout of the arrays, and refuses bad input."""

import numpy as np
import pytest

import vantrel
from vantrel import legacy
from conftest import LANDED, needs, plane_shapes, random_picture, tight_size

YUV = ["i420", "yv12", "nv12", "nv21", "i422", "i444"]
RGB = ["rgba", "bgra", "argb", "abgr", "rgb24", "bgr24"]
SIZES = [(16, 16), (33, 17), (1, 1), (64, 6)]


def padded_planes(picture, pad=13, flip=False):
    """The same samples in planes with padded rows (and upside down in memory when flip)."""
    planes = []
    for plane in picture.planes:
        rows = plane.reshape(plane.shape[0], -1)
        big = np.full((rows.shape[0], rows.shape[1] + pad), 0xEE, np.uint8)
        big[:, :rows.shape[1]] = rows
        view = big[:, :rows.shape[1]]
        if flip:  # rows stored bottom-up: the view walks memory backwards
            big[:] = big[::-1].copy()
            view = big[::-1, :rows.shape[1]]
        planes.append(view.reshape(plane.shape))
    return planes


@needs("convert")
@pytest.mark.parametrize("fmt", YUV)
def test_convert_matches_c_for_every_matrix_range_and_layout(clib, fmt):
    for w, h in SIZES:
        for matrix in ("bt601", "bt709", "bt2020", "auto"):
            for rng in ("limited", "full"):
                pic, data = random_picture(fmt, w, h, seed=w * h, matrix=matrix, rng=rng)
                for dst in RGB:
                    got = vantrel.convert(pic, dst)
                    assert got.shape == (h, w, 3 if dst.endswith("24") else 4)
                    assert got.tobytes() == clib.convert(fmt, w, h, data, dst, matrix, rng), (w, h, matrix, rng, dst)


@needs("convert")
def test_convert_matrix_and_range_arguments_override_the_picture(clib):
    pic, data = random_picture("i420", 32, 18)
    assert vantrel.convert(pic, "rgb24", matrix="bt709", range="full").tobytes() == \
        clib.convert("i420", 32, 18, data, "rgb24", "bt709", "full")
    assert pic.matrix == "auto" and pic.range == "limited"


@needs("scale")
@pytest.mark.parametrize("fmt", YUV)
def test_scale_matches_c_for_every_method(clib, fmt):
    cases = [((64, 48), (32, 24)), ((64, 48), (48, 36)), ((33, 17), (70, 9)), ((16, 16), (16, 16)), ((7, 5), (1, 1))]
    for (w, h), (dw, dh) in cases:
        pic, data = random_picture(fmt, w, h, seed=w + dh)
        for method in ("exact", "fast", "auto"):
            got = vantrel.scale(pic, dw, dh, method)
            assert (got.format, got.width, got.height) == (fmt, dw, dh)
            assert got.tobytes() == clib.scale(fmt, w, h, data, dw, dh, method), (w, h, dw, dh, method)


@needs("repack")
@pytest.mark.parametrize("fmt", YUV)
def test_repack_matches_c(clib, fmt):
    pic, data = random_picture(fmt, 35, 21, seed=5)
    for dst in ("i420", "yv12", "nv12", "nv21"):
        assert vantrel.repack(pic, dst).tobytes() == clib.repack(fmt, 35, 21, data, dst)


def landed_ops(fmt):
    """The operations of the library loaded here that take fmt, each giving bytes."""
    ops = []
    if fmt == "rgba":
        if LANDED["rotate"]:
            ops.append(lambda p: vantrel.rotate(p, 90).tobytes())
        return ops
    if LANDED["convert"]:
        ops.append(lambda p: vantrel.convert(p, "bgra").tobytes())
    if LANDED["scale"]:
        ops.append(lambda p: vantrel.scale(p, 20, 31).tobytes())
        ops.append(lambda p: vantrel.scale(p, 17, 10, "fast").tobytes())
    if LANDED["repack"]:
        ops.append(lambda p: vantrel.repack(p, "nv21").tobytes())
    return ops


@pytest.mark.parametrize("fmt", YUV + ["rgba"])
def test_padded_bottom_up_and_column_stepped_planes_give_the_tight_bytes(fmt):
    ops = landed_ops(fmt)
    if not ops:
        pytest.skip("no operation on this format has landed in the library yet")
    if fmt == "rgba":
        pic = vantrel.Picture("rgba", np.random.default_rng(3).integers(0, 256, (21, 35, 4), dtype=np.uint8))
    else:
        pic, _ = random_picture(fmt, 35, 21, seed=9, matrix="bt709")
    padded = vantrel.Picture(fmt, padded_planes(pic), matrix=pic.matrix, range=pic.range)
    assert padded.planes[0].strides[0] == padded.planes[0].shape[1] * (4 if fmt == "rgba" else 1) + 13
    assert np.shares_memory(padded.planes[0], padded.planes[0].base)  # a view, no copy
    flipped = vantrel.Picture(fmt, padded_planes(pic, flip=True), matrix=pic.matrix, range=pic.range)
    assert flipped.planes[0].strides[0] < 0
    # Every second column of a wider array: rows not contiguous, copied once.
    stepped = vantrel.Picture(fmt, [np.repeat(p, 2, axis=1)[:, ::2] for p in pic.planes], matrix=pic.matrix,
                              range=pic.range)
    for op in ops:
        want = op(pic)
        assert op(padded) == want and op(flipped) == want and op(stepped) == want


@needs("convert")
def test_convert_into_out_views_top_down_bottom_up_and_padded():
    pic, _ = random_picture("nv12", 30, 20, seed=4)
    top_down = vantrel.convert(pic, "rgba")
    assert top_down.flags.c_contiguous
    out = np.zeros((20, 30, 4), np.uint8)
    assert vantrel.convert(pic, "rgba", out=out) is not None
    assert np.array_equal(out, top_down)
    bottom_up = np.zeros((20, 30, 4), np.uint8)
    vantrel.convert(pic, "rgba", out=bottom_up[::-1])
    assert np.array_equal(bottom_up, top_down[::-1])
    big = np.zeros((24, 40, 4), np.uint8)
    vantrel.convert(pic, "rgba", out=big[2:22, 5:35])
    assert np.array_equal(big[2:22, 5:35], top_down)
    assert not big[:2].any() and not big[22:].any() and not big[:, :5].any() and not big[:, 35:].any()
    flat = np.zeros((20, 30 * 4), np.uint8)  # (h, w * 4) is accepted too
    vantrel.convert(pic, "rgba", out=flat)
    assert flat.tobytes() == top_down.tobytes()


@needs("convert")
@pytest.mark.parametrize("w,h", [(16, 16), (34, 18), (320, 240)])
def test_bt601_limited_bottom_up_bgra_is_the_exports_conversion(w, h):
    frame = np.random.default_rng(w).integers(0, 256, legacy.frame_bytes(w, h), dtype=np.uint8)
    want = legacy.to_rgb(frame, w, h)  # B, G, R, G, bottom row first
    pic = vantrel.Picture.from_buffer(frame, "yv12", w, h, matrix="bt601", range="limited")  # Y, V, U
    got = np.empty((h, w, 4), np.uint8)
    vantrel.convert(pic, "bgra", out=got[::-1])
    assert np.array_equal(got[..., :3], want[..., :3]) and (got[..., 3] == 255).all()


@needs("scale")
@pytest.mark.parametrize("size,new", [((64, 48), (32, 24)), ((64, 48), (100, 30)), ((320, 240), (80, 60))])
def test_scale_auto_of_tight_yv12_is_the_exports_resample(size, new):
    (w, h), (dw, dh) = size, new
    frame = np.random.default_rng(w + dw).integers(0, 256, legacy.frame_bytes(w, h), dtype=np.uint8)
    want = legacy.resample(frame, w, h, dw, dh)
    pic = vantrel.Picture.from_buffer(frame, "yv12", w, h)
    assert vantrel.scale(pic, dw, dh, "auto").tobytes() == want.tobytes()


def test_picture_views_the_callers_arrays_and_buffers():
    y = np.zeros((6, 8), np.uint8)
    u, v = np.zeros((3, 4), np.uint8), np.zeros((3, 4), np.uint8)
    pic = vantrel.Picture("i420", [y, u, v])
    assert all(np.shares_memory(a, b) for a, b in zip(pic.planes, (y, u, v)))
    assert (pic.width, pic.height, pic.format, pic.size) == (8, 6, "i420", (8, 6))
    assert repr(pic) == "<vantrel.Picture i420 8x6 auto limited>"
    cv = np.arange(9 * 8, dtype=np.uint8).reshape(9, 8)  # OpenCV's I420 layout: (h * 3 // 2, w)
    tight = vantrel.Picture.from_buffer(cv, "i420", 8, 6)
    assert np.shares_memory(tight.planes[2], cv) and tight.tobytes() == cv.tobytes()
    assert tight.planes[1].tobytes() == cv.reshape(-1)[48:60].tobytes()
    nv = vantrel.Picture("nv12", [y, np.zeros((3, 4, 2), np.uint8)])  # pairs as a third axis
    assert nv.planes[1].shape == (3, 4, 2)
    rgb = vantrel.Picture("rgb24", np.zeros((5, 7, 3), np.uint8))
    assert repr(rgb) == "<vantrel.Picture rgb24 7x5>"
    empty = vantrel.Picture.empty("i422", 9, 4, matrix="bt709", range="full")
    assert empty.nbytes == tight_size("i422", 9, 4) == empty.buffer.size
    assert [p.shape for p in empty.planes] == plane_shapes("i422", 9, 4)
    assert (empty.matrix, empty.range) == ("bt709", "full")


def test_crop_by_slicing_is_a_view_of_the_window():
    pic, _ = random_picture("i420", 40, 30, seed=2)
    window = pic[4:20, 6:31]
    assert (window.width, window.height) == (25, 16)
    assert np.shares_memory(window.planes[0], pic.planes[0])
    assert np.array_equal(window.planes[0], pic.planes[0][4:20, 6:31])
    assert np.array_equal(window.planes[1], pic.planes[1][2:10, 3:16])  # ceil(25 / 2) chroma columns
    assert np.array_equal(pic.crop(6, 4, 25, 16).planes[2], window.planes[2])
    assert pic[:, :].tobytes() == pic.tobytes()
    nv = random_picture("nv21", 20, 10)[0][2:8, 4:10]
    assert nv.planes[1].shape == (3, 6)
    i422 = random_picture("i422", 20, 10)[0][3:8, 4:10]  # 4:2:2: any row
    assert i422.planes[1].shape == (5, 3)
    for bad in (lambda: pic[3:9, 4:10], lambda: pic[4:10, 5:9], lambda: pic[0:40:2, :], lambda: pic[0:0, :],
                lambda: pic.crop(30, 0, 12, 4), lambda: pic[1]):
        with pytest.raises((ValueError, TypeError)):
            bad()


def test_bad_input_raises_before_the_library_runs():
    y = np.zeros((16, 16), np.uint8)
    u = np.zeros((8, 8), np.uint8)
    cases = [
        (lambda: vantrel.Picture("i420", [y.astype(np.uint16), u, u]), ValueError, "dtype uint16"),
        (lambda: vantrel.Picture("i420", [y, np.zeros((8, 9), np.uint8), u]), ValueError, "shape (8, 9)"),
        (lambda: vantrel.Picture("i420", [y, u]), ValueError, "3 plane"),
        (lambda: vantrel.Picture("i421", [y, u, u]), ValueError, "unknown format"),
        (lambda: vantrel.Picture("i420", [y, u, u], matrix="bt123"), ValueError, "unknown matrix"),
        (lambda: vantrel.Picture("rgba", np.zeros((4, 4, 3), np.uint8)), ValueError, "shape"),
        (lambda: vantrel.Picture.from_buffer(b"\0" * 10, "i420", 4, 4), ValueError, "needs 24"),
        (lambda: vantrel.Picture.empty("i420", 0, 4), ValueError, "1 to 16384"),
        (lambda: vantrel.Picture.empty("i420", 16385, 4), ValueError, "1 to 16384"),
        (lambda: vantrel.scale(vantrel.Picture("i420", [y, u, u]), 8), ValueError, "width and height"),
        (lambda: vantrel.scale(vantrel.Picture("i420", [y, u, u]), 8, 8, "cubic"), ValueError, "method"),
        (lambda: vantrel.convert(vantrel.Picture("i420", [y, u, u]), "nv12"), ValueError, "not an RGB"),
        (lambda: vantrel.rotate(vantrel.Picture("i420", [y, u, u]), 45), ValueError, "transform"),
        (lambda: vantrel.Picture("i420", [y, u, object()]), ValueError, "dtype object"),
    ]
    for call, kind, text in cases:
        with pytest.raises(kind, match=None) as info:
            call()
        assert text in str(info.value), (str(info.value), text)


@needs("convert")
def test_outputs_that_cannot_be_written_are_refused():
    pic, _ = random_picture("i420", 16, 16)
    read_only = np.zeros((16, 16, 4), np.uint8)
    read_only.flags.writeable = False
    with pytest.raises(ValueError, match="read-only"):
        vantrel.convert(pic, "rgba", out=read_only)
    with pytest.raises(ValueError, match="contiguous"):
        vantrel.convert(pic, "rgba", out=np.zeros((16, 32, 4), np.uint8)[:, ::2])
    with pytest.raises(ValueError, match="shape"):
        vantrel.convert(pic, "rgba", out=np.zeros((16, 16, 3), np.uint8))
    with pytest.raises(ValueError, match="dtype"):
        vantrel.convert(pic, "rgba", out=np.zeros((16, 16, 4), np.int8))
    frozen = vantrel.Picture.from_buffer(bytes(384), "i420", 16, 16)  # bytes: read-only planes
    assert not frozen.writable
    with pytest.raises(ValueError, match="read-only"):
        vantrel.repack(pic, "i420", out=frozen)
    with pytest.raises(ValueError, match="expected nv12"):
        vantrel.repack(pic, "nv12", out=vantrel.Picture.empty("i420", 16, 16))


@needs("convert", "rotate")
def test_library_refusals_become_vantrel_errors_with_their_names():
    pic, data = random_picture("i420", 16, 16)
    # The output overlapping the source: the library's own check.
    with pytest.raises(vantrel.InvalidParamError) as info:
        vantrel.convert(pic[0:8, 0:8], "rgba", out=data[:256].reshape(8, 8, 4))
    assert info.value.name == "RESULT_INVALID_PARAM" and info.value.code == -10007
    assert isinstance(info.value, ValueError) and "vantrel_convert" in str(info.value)
    i422 = random_picture("i422", 16, 8)[0]
    with pytest.raises(vantrel.UnsupportedError) as info:
        vantrel.rotate(i422, 90, out=vantrel.Picture.empty("i422", 8, 16))
    assert info.value.name == "RESULT_UNSUPPORTED" and isinstance(info.value, vantrel.VantrelError)
    assert vantrel.rotate(i422, 90).format == "i420"
