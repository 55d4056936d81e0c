#!/usr/bin/python3
"""Decodes a video with PyAV, scales and converts every frame with vantrel,
and writes PNGs or one numpy .npy batch.

    /usr/bin/python3 python/examples/decode_scale.py clip.mp4 --size 320x180 --out frames/
    /usr/bin/python3 python/examples/decode_scale.py clip.mp4 --size 224x224 --npy batch.npy
"""

import argparse
import hashlib
import sys
from pathlib import Path

import av
import numpy as np

import vantrel
from vantrel import pyav
from vantrel.image import to_pil


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("input")
    parser.add_argument("--size", default=None, help="WIDTHxHEIGHT (default: keep the size)")
    parser.add_argument("--method", default="exact", choices=vantrel.METHODS)
    parser.add_argument("--matrix", default=None, choices=vantrel.MATRICES, help="default: the picture's (auto)")
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--out", help="folder for frame-NNNNNN.png")
    group.add_argument("--npy", help="one (n, h, w, 3) uint8 .npy file")
    parser.add_argument("--max-frames", type=int, default=None)
    args = parser.parse_args(argv)
    size = tuple(int(v) for v in args.size.lower().split("x")) if args.size else None

    frames = []
    count = 0
    digest = hashlib.sha256()
    if args.out:
        Path(args.out).mkdir(parents=True, exist_ok=True)
    with av.open(args.input) as container:
        stream = container.streams.video[0]
        stream.thread_type = "AUTO"  # decoding threads do not change the decoded bytes
        source = f"{stream.codec_context.name} {stream.width}x{stream.height} {stream.format.name}"
        for index, frame in enumerate(container.decode(stream)):
            if args.max_frames is not None and index >= args.max_frames:
                break
            if frame.format.name not in ("yuv420p", "yuvj420p", "nv12", "nv21", "yuv422p", "yuvj422p",
                                         "yuv444p", "yuvj444p"):
                frame = frame.reformat(format="yuv420p")
            picture = pyav.to_picture(frame, matrix=args.matrix)  # a view of the decoder's planes
            small = vantrel.scale(picture, *size, args.method) if size else picture
            rgb = vantrel.convert(small, "rgb24")  # top-down (h, w, 3)
            digest.update(rgb.tobytes())
            if args.out:
                to_pil(rgb).save(Path(args.out) / f"frame-{index:06d}.png")
            else:
                frames.append(rgb)
            count += 1
    if args.npy:
        batch = np.stack(frames)
        np.save(args.npy, batch, allow_pickle=False)
        print(f"{args.npy}: {batch.shape} {batch.dtype}")
    print(f"{count} frames of {source} -> {rgb.shape[1]}x{rgb.shape[0]} rgb24, "
          f"sha256 of the pixels {digest.hexdigest()}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
