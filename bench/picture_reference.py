#!/usr/bin/python3
"""How close vantrel_convert comes to the reference converters.

Pictures made by ffmpeg (testsrc2, smptehdbars, mandelbrot at 1280x720) and
one of random bytes, all as 4:4:4 so that the chroma filters of the
references (their upsampling) play no part and only the matrices differ,
converted by zimg (ffmpeg's zscale, dither none: rounded) and by libswscale
(accurate_rnd+full_chroma_int+bitexact) and by the library through ctypes,
for BT.709 and BT.2020 (and BT.601 for comparison) in limited and full
range.  Prints a Markdown table of the mean and largest level differences
over every colour sample.

  bench/picture_reference.py [path/to/libvantrel_ext.so]
"""
import ctypes
import os
import subprocess
import sys
import tempfile

import numpy as np

W, H = 1280, 720
LIB = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "build", "native", "lib",
                                                           "libvantrel_ext.so")

SOURCES = {
    "testsrc2": "testsrc2=size=%dx%d:rate=1" % (W, H),
    "smptehdbars": "smptehdbars=size=%dx%d:rate=1" % (W, H),
    "mandelbrot": "mandelbrot=size=%dx%d:rate=1" % (W, H),
}
# name: (library matrix code, zscale matrix, swscale matrix)
MATRICES = {
    "BT.709": (1, "709", "bt709"),
    "BT.2020": (9, "2020_ncl", "bt2020"),
    "BT.601": (6, "470bg", "bt601"),
}
RANGES = {"limited": (0, "limited", "tv"), "full": (1, "full", "pc")}


class Picture(ctypes.Structure):
    _fields_ = [("structSize", ctypes.c_uint32), ("format", ctypes.c_uint32), ("width", ctypes.c_uint32),
                ("height", ctypes.c_uint32), ("plane", ctypes.c_void_p * 4), ("stride", ctypes.c_ssize_t * 4),
                ("matrix", ctypes.c_uint32), ("range", ctypes.c_uint32)]


def ffmpeg(args, stdin=None):
    return subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-y"] + args, input=stdin, check=True,
                          stdout=subprocess.PIPE).stdout


def reference(yuv, how, matrix, rng):
    """G, B, R planes from a reference converter."""
    raw = ["-f", "rawvideo", "-pix_fmt", "yuv444p", "-s", "%dx%d" % (W, H), "-i", "-"]
    if how == "zimg":
        vf = ("zscale=matrixin=%s:rangein=%s:transferin=709:primariesin=709:transfer=709:primaries=709"
              ":range=full:matrix=gbr:dither=none,format=gbrp" % (MATRICES[matrix][1], RANGES[rng][1]))
    else:
        vf = ("scale=in_color_matrix=%s:in_range=%s:out_range=pc:flags=accurate_rnd+full_chroma_int+bitexact,"
              "format=gbrp" % (MATRICES[matrix][2], RANGES[rng][2]))
    out = ffmpeg(raw + ["-vf", vf, "-f", "rawvideo", "-"], stdin=yuv.tobytes())
    g, b, r = np.frombuffer(out, np.uint8).reshape(3, H, W)
    return np.stack([r, g, b], axis=-1)


def ours(lib, engine, yuv, matrix, rng):
    planes = [np.ascontiguousarray(yuv[i]) for i in range(3)]
    out = np.zeros((H, W, 3), np.uint8)
    src, dst = Picture(), Picture()
    lib.vantrel_picture_init(ctypes.byref(src), 6, W, H)  # I444
    lib.vantrel_picture_init(ctypes.byref(dst), 20, W, H)  # RGB24
    for i in range(3):
        src.plane[i] = planes[i].ctypes.data
        src.stride[i] = W
    dst.plane[0] = out.ctypes.data
    dst.stride[0] = 3 * W
    src.matrix, src.range = MATRICES[matrix][0], RANGES[rng][0]
    r = lib.vantrel_convert(engine, ctypes.byref(src), ctypes.byref(dst))
    assert r == 0, r
    return out


def main():
    lib = ctypes.CDLL(os.path.abspath(LIB))
    lib.vantrel_engine_new.restype = ctypes.c_void_p
    lib.vantrel_convert.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
    engine = lib.vantrel_engine_new()
    sources = {}
    for name, source in SOURCES.items():
        data = ffmpeg(["-f", "lavfi", "-i", source, "-frames:v", "1", "-pix_fmt", "yuv444p", "-f", "rawvideo", "-"])
        sources[name] = np.frombuffer(data, np.uint8).reshape(3, H, W)
    sources["random bytes"] = np.random.default_rng(1).integers(0, 256, (3, H, W), dtype=np.uint8)

    print("| matrix | range | source | vs zimg mean | vs zimg max | vs swscale mean | vs swscale max |")
    print("|---|---|---|---:|---:|---:|---:|")
    totals = {}
    for matrix in MATRICES:
        for rng in RANGES:
            for name, yuv in sources.items():
                mine = ours(lib, engine, yuv, matrix, rng).astype(np.int32)
                cells = []
                for how in ("zimg", "swscale"):
                    d = np.abs(mine - reference(yuv, how, matrix, rng).astype(np.int32))
                    cells += ["%.3f" % d.mean(), "%d" % d.max()]
                    t = totals.setdefault((matrix, rng, how), [0.0, 0, 0])
                    t[0] += d.sum()
                    t[1] = max(t[1], int(d.max()))
                    t[2] += d.size
                print("| %s | %s | %s | %s |" % (matrix, rng, name, " | ".join(cells)))
    print()
    print("| matrix | range | vs zimg mean | vs zimg max | vs swscale mean | vs swscale max |")
    print("|---|---|---:|---:|---:|---:|")
    for matrix in MATRICES:
        for rng in RANGES:
            z, s = totals[(matrix, rng, "zimg")], totals[(matrix, rng, "swscale")]
            print("| %s | %s | %.3f | %d | %.3f | %d |" % (matrix, rng, z[0] / z[2], z[1], s[0] / s[2], s[1]))
    lib.vantrel_engine_free(ctypes.c_void_p(engine))


if __name__ == "__main__":
    main()
