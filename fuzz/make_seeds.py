#!/usr/bin/env python3
"""Writes the seed corpus of the export fuzz targets: the cases of the unit
tests, encoded as the inputs the harness (export_harness.h) reads them from.

FuzzedDataProvider takes integers from the end of the input, most
significant byte first, as few bytes as the requested range needs; the
encoder below does the reverse.  The order of the values follows the
harness's calls exactly: change one and change the other.

    fuzz/make_seeds.py            rewrites fuzz/corpus/export_*_fuzz/seed-*
"""
import os
import sys

S16, S32, F32 = 101, 102, 103
MONO_LEFT, MONO_RIGHT, STEREO = 0, 1, 2
RATES = [8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000]
MAX_BUFFER = 1 << 20


class Seed:
    def __init__(self, mixed=False):
        self.taken = []  # bytes in the order the provider takes them
        self.mixed = mixed  # the sequence target: a selector before each call

    def op(self, index):
        if self.mixed:
            self.u8(index)

    def in_range(self, lo, hi, value, bits=32):
        span, off = hi - lo, value - lo
        assert 0 <= off <= span, (lo, hi, value)
        n = 0
        while n * 8 < bits and (span >> (n * 8)) > 0:
            n += 1
        self.taken += [(off >> (8 * (n - 1 - i))) & 0xFF for i in range(n)]

    def u8(self, v):
        self.in_range(0, 255, v, 8)

    def u32(self, v):
        self.in_range(0, 2**32 - 1, v, 32)

    def data(self):
        return bytes(reversed(self.taken))

    # ---- the harness's choices -------------------------------------------

    def start(self):
        self.u8(0)  # no injected failure: compared with the scalar kernels

    def dimension(self, v):
        if 16 <= v <= 256 and v % 2 == 0:
            self.u8(7)
            self.in_range(0, 120, (v - 16) // 2)
        else:
            self.u8(1)
            self.in_range(0, 300, v)

    def video_frame(self, fmt, usual, w, h, source, size_delta=0, misalign=0, seed=1, fill=0):
        if fmt == usual:
            self.u8(0)
        elif fmt == 4:
            self.u8(200)
        elif fmt in (3, 7):
            self.u8(215)
        else:
            self.u8(230)
            self.in_range(0, 10, fmt)
        need = w * h * 4 if fmt == 7 else w * h * 3 // 2
        if need > MAX_BUFFER:
            self.u8(0)
            self.in_range(0, 4096, 0)
        elif size_delta == 0:
            self.u8(0)
        elif size_delta > 0:
            self.u8(150)
            self.in_range(1, 256, size_delta)
        else:
            self.u8(200)
            self.in_range(1, 64, -size_delta)
        self.u8(misalign)
        self.u32(seed)
        if source:
            self.u8(fill)

    def csr(self, bits=0):
        self.u8(bits)


def clip(s, ws, hs, wd, hd, left, top):
    s.op(0)
    s.dimension(ws)
    s.dimension(hs)
    s.video_frame(3, 3, ws, hs, True, seed=ws * hs)
    fits = wd <= ws and hd <= hs
    if fits:
        s.u8(0)
        s.in_range(0, (ws - 16) // 2, (wd - 16) // 2)
        s.in_range(0, (hs - 16) // 2, (hd - 16) // 2)
    else:
        s.u8(200)
        s.dimension(wd)
        s.dimension(hd)
    s.video_frame(3, 3, wd, hd, False)
    if fits and left <= ws - wd and top <= hs - hd:
        s.u8(150)  # no rounding of the corner
        s.in_range(0, ws - wd, left)
        s.in_range(0, hs - hd, top)
    else:
        s.u8(200)
        s.u32(left)
        s.u32(top)
    s.csr()


def resample(s, ws, hs, wd, hd, fill=0, dst_format=3):
    s.op(1)
    s.dimension(ws)
    s.dimension(hs)
    s.video_frame(3, 3, ws, hs, True, seed=ws + hs, fill=fill)
    s.u8(100)
    s.dimension(wd)
    s.dimension(hd)
    s.video_frame(dst_format, 3, wd, hd, False)
    s.csr()


def rgb(s, w, h, wd=None, hd=None, dst_format=7, fill=0):
    s.op(2)
    s.dimension(w)
    s.dimension(h)
    s.video_frame(3, 3, w, h, True, seed=w * 7 + h, fill=fill)
    if wd is None:
        s.u8(0)
        wd, hd = w, h
    else:
        s.u8(220)
        s.dimension(wd)
        s.dimension(hd)
    s.video_frame(dst_format, 7, wd, hd, False)
    s.csr()


def audio_frame(s, source, fmt, mode, rate, size, seed=5, fill=0):
    if source:
        s.u8(fmt - S16)
    else:
        s.u8(0 if fmt == S16 else 230 + (fmt - S16 + 1))
    s.u8(mode)
    s.u8(RATES.index(rate))
    if source:
        if size % 4 == 0 and 4 <= size <= 8192:
            s.u8(0)
            s.in_range(1, 2048, size // 4)
        elif size % 2 == 0 and 2 <= size <= 2400:
            s.u8(100)
            s.in_range(1, 1200, size // 2)
        else:
            s.u8(255)
            s.in_range(0, 65536, size)
    else:
        if size == 16 * 4096 + 64:
            s.u8(0)
        else:
            s.u8(150)
            s.in_range(0, 8192, size)
    s.u8(0)  # cache-line aligned, data present
    s.u32(seed)
    if source:
        s.u8(fill)


def pcm(s, calls, fmt, mode, rate, size, out_mode=MONO_LEFT, out_rate=None, out_size=16 * 4096 + 64, fill=0,
        out_fmt=S16):
    """A stream: the first call with these records, then calls - 1 more with
    fresh samples."""
    for i in range(calls):
        s.op(3)
        if i == 0:
            s.u8(200)
            audio_frame(s, True, fmt, mode, rate, size, seed=9, fill=fill)
            audio_frame(s, False, out_fmt, out_mode, out_rate or rate, out_size)
        else:
            s.u8(0)
            s.u8(0)
            s.u32(9 + i)
            s.u8(fill)
            s.u8(0)
            s.u32(1)
        s.csr()


CLIPS = [  # the crop tests' table
    (64, 48, 32, 16, 8, 4), (64, 48, 64, 16, 0, 8), (64, 48, 32, 16, 32, 0), (64, 48, 32, 16, 0, 32),
    (64, 48, 16, 16, 48, 32), (64, 48, 16, 48, 4, 0), (64, 48, 32, 16, 2, 0), (64, 48, 32, 16, 0, 3),
    (64, 48, 32, 16, 36, 0), (64, 48, 32, 16, 0, 34), (64, 48, 68, 16, 0, 0), (64, 48, 32, 50, 0, 0),
    (64, 48, 32, 16, 0xFFFFFFF0, 0), (64, 48, 32, 16, 0, 0xFFFFFFF0), (32, 32, 32, 32, 0, 0),
]
RESAMPLES = [  # equal sizes, fast path, general path, truncation cases
    (32, 32, 32, 32), (64, 48, 32, 24), (64, 48, 48, 36), (64, 48, 64, 32), (16, 16, 24, 24),
    (24, 16, 16, 16), (30, 24, 20, 16), (48, 36, 18, 16), (16, 16, 32, 32), (32, 16, 16, 16),
    (48, 16, 16, 16), (128, 96, 64, 48), (96, 64, 24, 16), (200, 100, 100, 52),
]
RGBS = [(16, 16), (20, 16), (24, 16), (64, 32), (18, 18), (256, 16)]


def seeds():
    out = {}

    def add(target, name, build):
        s = Seed()
        s.start()
        build(s)
        out.setdefault(target, []).append((name, s.data()))

    for c in CLIPS:
        add("export_clip_fuzz", "clip-%dx%d-%dx%d-at-%d-%d" % c, lambda s, c=c: clip(s, *c))
    add("export_clip_fuzz", "clip-sequence", lambda s: [clip(s, *c) for c in CLIPS[:8]])
    for c in RESAMPLES:
        add("export_resample_fuzz", "resample-%dx%d-to-%dx%d" % c, lambda s, c=c: resample(s, *c))
    add("export_resample_fuzz", "resample-flat-128", lambda s: resample(s, 24, 16, 16, 16, fill=1))
    add("export_resample_fuzz", "resample-into-rgb32-record", lambda s: resample(s, 16, 16, 24, 24, dst_format=7))
    add("export_resample_fuzz", "resample-scratch-growth",
        lambda s: [resample(s, *c) for c in [(16, 16, 24, 24), (64, 48, 96, 64), (32, 32, 48, 40), (64, 48, 32, 24)]])
    for w, h in RGBS:
        add("export_rgb_fuzz", "rgb-%dx%d" % (w, h), lambda s, w=w, h=h: rgb(s, w, h))
    add("export_rgb_fuzz", "rgb-extremes", lambda s: rgb(s, 32, 16, fill=2))
    add("export_rgb_fuzz", "rgb-other-size", lambda s: rgb(s, 16, 16, 32, 16))
    add("export_rgb_fuzz", "rgb-planar-destination", lambda s: rgb(s, 16, 16, 16, 16, dst_format=3))
    streams = [
        ("pcm-44100-to-48000-882", dict(calls=4, fmt=S16, mode=MONO_LEFT, rate=44100, size=1764, out_rate=48000)),
        ("pcm-48000-to-44100-960", dict(calls=4, fmt=S16, mode=MONO_LEFT, rate=48000, size=1920, out_rate=44100)),
        ("pcm-8000-to-48000-160", dict(calls=4, fmt=S16, mode=MONO_LEFT, rate=8000, size=320, out_rate=48000)),
        ("pcm-48000-to-8000-960", dict(calls=4, fmt=S16, mode=MONO_RIGHT, rate=48000, size=1920, out_rate=8000,
                                       out_mode=MONO_RIGHT)),
        ("pcm-equal-copy", dict(calls=2, fmt=S16, mode=STEREO, rate=44100, size=1764, out_mode=STEREO)),
        ("pcm-s32-stereo-to-left", dict(calls=2, fmt=S32, mode=STEREO, rate=48000, size=7680)),
        ("pcm-f32-mono-to-stereo", dict(calls=2, fmt=F32, mode=MONO_LEFT, rate=22050, size=4096, out_mode=STEREO,
                                        fill=3)),
        ("pcm-f32-any-bits", dict(calls=2, fmt=F32, mode=MONO_LEFT, rate=22050, size=4096)),
        ("pcm-full-scale-upsampling", dict(calls=3, fmt=S16, mode=MONO_LEFT, rate=44100, size=1764, out_rate=48000,
                                           fill=2)),
        ("pcm-output-one-byte-short", dict(calls=2, fmt=S16, mode=MONO_LEFT, rate=44100, size=1764, out_rate=48000,
                                           out_size=1939)),
        ("pcm-output-just-enough", dict(calls=2, fmt=S16, mode=MONO_LEFT, rate=44100, size=1764, out_rate=48000,
                                        out_size=1940)),
        ("pcm-output-f32", dict(calls=1, fmt=S16, mode=MONO_LEFT, rate=44100, size=1764, out_fmt=F32)),
        ("pcm-odd-bytes", dict(calls=2, fmt=S16, mode=MONO_LEFT, rate=16000, size=33, out_mode=STEREO)),
        ("pcm-stereo-rate-change", dict(calls=3, fmt=S16, mode=STEREO, rate=44100, size=3528, out_mode=STEREO,
                                        out_rate=48000)),
        ("pcm-fewer-samples-than-reach", dict(calls=3, fmt=S16, mode=MONO_LEFT, rate=44100, size=20,
                                              out_rate=48000)),
    ]
    for name, kw in streams:
        add("export_pcm_fuzz", name, lambda s, kw=kw: pcm(s, **kw))
    # Every export in turn on one context.
    mixed = []
    for c in CLIPS[:2]:
        mixed.append(lambda s, c=c: clip(s, *c))
    mixed.append(lambda s: resample(s, 16, 16, 24, 24))
    mixed.append(lambda s: pcm(s, calls=2, fmt=S16, mode=MONO_LEFT, rate=44100, size=1764, out_rate=48000))
    mixed.append(lambda s: rgb(s, 24, 16))
    mixed.append(lambda s: resample(s, 64, 48, 32, 24))
    s = Seed(mixed=True)
    s.start()
    for m in mixed:
        m(s)
    out["export_sequence_fuzz"] = [("sequence-every-export", s.data())]
    return out


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
    for target, items in seeds().items():
        d = os.path.join(root, target)
        os.makedirs(d, exist_ok=True)
        for f in os.listdir(d):
            if f.startswith("seed-"):
                os.remove(os.path.join(d, f))
        for name, data in items:
            with open(os.path.join(d, "seed-" + name), "wb") as fh:
                fh.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
