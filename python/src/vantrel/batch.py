"""Preprocessing jobs over many video files, on Dask distributed or in one process.

Each file is one task: it is decoded with PyAV, every frame scaled and
converted to RGB by vantrel, and the frames written to the output folder as
``<stem>.npy`` (an (n, h, w, c) uint8 array) or ``<stem>/<index>.png``.
Each task answers with the file's name, its frame count and a SHA-256
digest of what it wrote; a file that fails is reported with its name and
the error, and the others go on.  The bytes depend on the decoder and on
vantrel only, never on the worker (see docs/python.md), so a cluster run
gives the digests of a run in one process.

    python -m vantrel.batch --size 320x180 --out results/ clips/*.mp4
    python -m vantrel.batch --scheduler tcp://host:8786 --size 320x180 --out /shared/results /shared/clips/*.mp4
"""

from __future__ import annotations

import argparse
import hashlib
import json
import os
import sys
import tempfile
import time
from dataclasses import asdict, dataclass, field
from pathlib import Path
from typing import Dict, Iterable, List, Optional, Sequence

import numpy as np


@dataclass(frozen=True)
class Job:
    """What is done to every frame: scale to width x height (None: keep the
    size), convert to format."""

    width: Optional[int] = None
    height: Optional[int] = None
    method: str = "exact"
    format: str = "rgb24"
    matrix: Optional[str] = None  # None: the picture's own ("auto" from PyAV)
    range: Optional[str] = None   # None: the picture's own (full for yuvj formats)
    output: str = "npy"           # "npy" or "png"
    max_frames: Optional[int] = None

    def __post_init__(self):
        if self.output not in ("npy", "png"):
            raise ValueError(f"output must be 'npy' or 'png', not {self.output!r}")
        if (self.width is None) != (self.height is None):
            raise ValueError("give both width and height, or neither")
        if self.output == "png" and self.format not in ("rgb24", "rgba"):
            raise ValueError("png output takes format rgb24 or rgba")


@dataclass
class FileResult:
    name: str
    output: Optional[str] = None
    frames: int = 0
    sha256: Optional[str] = None
    error: Optional[str] = None
    worker: Optional[str] = None  # the Dask worker that ran it


def _worker_address() -> Optional[str]:
    try:
        from distributed import get_worker

        return get_worker().address
    except (ImportError, ValueError):
        return None


@dataclass
class BatchResult:
    done: List[FileResult] = field(default_factory=list)
    failed: List[FileResult] = field(default_factory=list)

    @property
    def digests(self) -> Dict[str, str]:
        """{file name: digest} of the files done."""
        return {r.name: r.sha256 for r in sorted(self.done, key=lambda r: r.name)}


def _output_stem(path: str) -> str:
    return Path(path).stem or "clip"


def _frames(path: str, job: Job):
    import av

    from . import convert, pyav, scale

    with av.open(path) as container:
        if not container.streams.video:
            raise ValueError("no video stream")
        stream = container.streams.video[0]
        for index, frame in enumerate(container.decode(stream)):
            if job.max_frames is not None and index >= job.max_frames:
                break
            if frame.format.name not in pyav._VIDEO:
                frame = frame.reformat(format="yuv420p")
            picture = pyav.to_picture(frame)
            if picture.format in pyav._BYTES:  # an RGB source: no scaling of packed pictures
                raise ValueError(f"pixel format {frame.format.name}: a YUV source is needed")
            small = picture if job.width is None else scale(picture, job.width, job.height, job.method)
            yield convert(small, job.format, matrix=job.matrix, range=job.range)


def _write_atomic(target: Path, write) -> None:
    fd, tmp = tempfile.mkstemp(dir=target.parent, prefix=f".{target.name}.", suffix=".part")
    try:
        with os.fdopen(fd, "wb") as f:
            write(f)
        os.replace(tmp, target)
    except BaseException:
        os.unlink(tmp)
        raise


def process_file(path: str, out_dir: str, job: Job) -> FileResult:
    """One file: decode, scale, convert, write.  Never raises: an error comes back in the result."""
    name = os.path.basename(path)
    try:
        out = Path(out_dir)
        stem = _output_stem(path)
        digest = hashlib.sha256()
        if job.output == "npy":
            frames = list(_frames(path, job))
            if not frames:
                raise ValueError("no frames decoded")
            batch = np.stack(frames)
            target = out / f"{stem}.npy"

            def write(f):
                np.save(f, batch, allow_pickle=False)

            _write_atomic(target, write)
            digest.update(target.read_bytes())
            count = len(frames)
        else:
            from PIL import Image

            target = out / stem
            target.mkdir(exist_ok=True)
            count = 0
            for count, rgb in enumerate(_frames(path, job), 1):
                image = Image.fromarray(rgb, "RGB" if rgb.shape[2] == 3 else "RGBA")
                # A PNG's bytes depend on the zlib it was written with; the digest is of the pixels.
                _write_atomic(target / f"{count - 1:06d}.png", lambda f: image.save(f, "PNG", compress_level=6))
                digest.update(rgb.tobytes())
            if count == 0:
                raise ValueError("no frames decoded")
        return FileResult(name=name, output=str(target), frames=count, sha256=digest.hexdigest(),
                          worker=_worker_address())
    except Exception as error:  # reported with the file's name; the batch goes on
        return FileResult(name=name, error=f"{type(error).__name__}: {error}", worker=_worker_address())


class _Progress:
    def __init__(self, total: int, stream, enabled: bool):
        self.total, self.stream, self.enabled = total, stream, enabled
        self.done = self.failed = 0
        self.start = time.monotonic()

    def update(self, result: FileResult) -> None:
        self.done += 1
        self.failed += result.error is not None
        if not self.enabled:
            return
        width = 30
        filled = width * self.done // max(self.total, 1)
        bar = "#" * filled + "." * (width - filled)
        failed = f", {self.failed} failed" if self.failed else ""
        self.stream.write(f"\r[{bar}] {self.done}/{self.total} files{failed}, {time.monotonic() - self.start:.1f} s")
        if self.done == self.total:
            self.stream.write("\n")
        self.stream.flush()


def run(inputs: Sequence[str], out_dir: str, job: Job, *, client=None, scheduler: Optional[str] = None,
        progress: bool = True, timeout: Optional[float] = None, stream=None) -> BatchResult:
    """Runs job over every input file: on a Dask ``client`` (or a Client of the
    ``scheduler`` address), else in this process.  Writes ``manifest.json``
    (names, frame counts, digests, errors) into out_dir and returns the same.

    Two inputs of the same stem would write the same output: refused before
    anything runs."""
    inputs = [os.fspath(p) for p in inputs]
    stems = {}
    for p in inputs:
        other = stems.setdefault(_output_stem(p), p)
        if other != p:
            raise ValueError(f"{other} and {p} would write the same output {_output_stem(p)!r}")
    out = Path(out_dir)
    out.mkdir(parents=True, exist_ok=True)
    bar = _Progress(len(inputs), stream or sys.stderr, progress)
    results: List[FileResult] = []
    own_client = None
    if client is None and scheduler is not None:
        from distributed import Client

        client = own_client = Client(scheduler, timeout=timeout or 30)
    try:
        if client is None:
            for p in inputs:
                r = process_file(p, str(out), job)
                results.append(r)
                bar.update(r)
        else:
            import asyncio

            from distributed import wait

            futures = {client.submit(process_file, p, str(out), job, key=f"vantrel-{i}-{os.path.basename(p)}",
                                     pure=False): p for i, p in enumerate(inputs)}
            pending = set(futures)
            deadline = None if timeout is None else time.monotonic() + timeout
            while pending:
                remaining = None if deadline is None else max(deadline - time.monotonic(), 0.0)
                try:
                    done, pending = wait(pending, timeout=remaining, return_when="FIRST_COMPLETED")
                except (TimeoutError, asyncio.TimeoutError):
                    for future in pending:  # reported by name, the others kept
                        future.cancel()
                        r = FileResult(name=os.path.basename(futures[future]), error=f"timed out after {timeout} s")
                        results.append(r)
                        bar.update(r)
                    break
                for future in done:
                    try:
                        r = future.result()
                    except Exception as error:  # the worker itself failed (lost, killed)
                        r = FileResult(name=os.path.basename(futures[future]), error=f"{type(error).__name__}: {error}")
                    results.append(r)
                    bar.update(r)
    finally:
        if own_client is not None:
            own_client.close()
    result = BatchResult(done=sorted([r for r in results if r.error is None], key=lambda r: r.name),
                         failed=sorted([r for r in results if r.error is not None], key=lambda r: r.name))
    manifest = {"job": asdict(job), "files": [asdict(r) for r in result.done + result.failed]}
    _write_atomic(out / "manifest.json", lambda f: f.write(json.dumps(manifest, indent=2, sort_keys=True).encode()))
    return result


def _size(text: str):
    try:
        w, h = text.lower().split("x")
        return int(w), int(h)
    except ValueError:
        raise argparse.ArgumentTypeError(f"expected WIDTHxHEIGHT, not {text!r}") from None


def main(argv: Optional[Iterable[str]] = None) -> int:
    parser = argparse.ArgumentParser(prog="python -m vantrel.batch", description=__doc__.split("\n\n")[0])
    parser.add_argument("inputs", nargs="+", help="video files")
    parser.add_argument("--out", required=True, help="output folder")
    parser.add_argument("--size", type=_size, default=(None, None), help="WIDTHxHEIGHT (default: keep the size)")
    parser.add_argument("--method", default="exact", choices=["exact", "fast", "auto"])
    parser.add_argument("--format", default="rgb24", help="rgb24, rgba, bgra, ...")
    parser.add_argument("--matrix", default=None, choices=["bt601", "bt709", "bt2020", "auto"])
    parser.add_argument("--range", default=None, choices=["limited", "full"])
    parser.add_argument("--output", default="npy", choices=["npy", "png"])
    parser.add_argument("--max-frames", type=int, default=None)
    parser.add_argument("--scheduler", default=None, help="Dask scheduler address (default: run in this process)")
    parser.add_argument("--timeout", type=float, default=None, help="seconds for the whole run")
    parser.add_argument("--quiet", action="store_true", help="no progress bar")
    args = parser.parse_args(argv)
    job = Job(args.size[0], args.size[1], args.method, args.format, args.matrix, args.range, args.output,
              args.max_frames)
    result = run(args.inputs, args.out, job, scheduler=args.scheduler, progress=not args.quiet, timeout=args.timeout)
    for r in result.done:
        print(f"{r.sha256}  {r.name}  ({r.frames} frames)")
    for r in result.failed:
        print(f"FAILED  {r.name}: {r.error}", file=sys.stderr)
    return 1 if result.failed else 0


if __name__ == "__main__":
    sys.exit(main())
