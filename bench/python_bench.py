#!/usr/bin/python3
"""The Python binding's speed: its per-call overhead over the C call, and
vantrel against OpenCV and Pillow at 1080p, single-threaded.

Run with a Python that imports vantrel (scripts/check-python.sh leaves one
in build/python/venv-wheel), pinned to one core:

    build/python/venv-wheel/bin/python bench/python_bench.py --cpu 3

Sides alternate within each round; the table gives the median per call over
the rounds (and the minimum) and each peer's time as a ratio to vantrel's.
Operations the loaded library refuses (not landed yet) are reported so.
"""

import argparse
import os
import statistics
import sys
import time

import numpy as np

import vantrel


def per_call(fn, calls):
    t0 = time.perf_counter()
    for _ in range(calls):
        fn()
    return (time.perf_counter() - t0) / calls


def race(sides, calls, rounds):
    """{name: [seconds per call, one a round]}, sides alternating each round."""
    times = {name: [] for name in sides}
    for name, fn in sides.items():
        fn()  # warm: engines, tables, caches
    for r in range(rounds):
        order = list(sides.items()) if r % 2 == 0 else list(sides.items())[::-1]
        for name, fn in order:
            times[name].append(per_call(fn, calls))
    return times


def landed(fn):
    try:
        fn()
        return True
    except vantrel.UnsupportedError:
        return False


def fmt_time(s):
    return f"{s * 1e6:8.2f} us" if s < 1e-3 else f"{s * 1e3:8.3f} ms"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cpu", type=int, default=None, help="pin to this core with taskset (re-runs itself)")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--quick", action="store_true", help="fewer calls (a smoke run)")
    args = parser.parse_args()
    if args.cpu is not None and os.environ.get("VANTREL_BENCH_PINNED") != "1":
        os.environ["VANTREL_BENCH_PINNED"] = "1"
        argv = [a for a in sys.argv[1:]]
        os.execvp("taskset", ["taskset", "-c", str(args.cpu), sys.executable, os.path.abspath(__file__), *argv])

    import cv2
    from PIL import Image

    cv2.setNumThreads(1)
    scale_calls = 3 if args.quick else 20
    tiny_calls = 2000 if args.quick else 100000
    rng = np.random.default_rng(1)
    rows = []  # (case, side, median, min, ratio)

    def report(case, times, base):
        b = statistics.median(times[base])
        for name, t in times.items():
            rows.append((case, name, statistics.median(t), min(t), statistics.median(t) / b))

    affinity = sorted(os.sched_getaffinity(0))
    print(f"cores: {affinity if len(affinity) < 8 else f'{len(affinity)} cores'}; cv2 {cv2.__version__} threads "
          f"{cv2.getNumThreads()}; Pillow {Image.__version__}; numpy {np.__version__}; rounds {args.rounds}")

    # Per-call overhead: the binding's call against the same C call timed in C.
    tiny = vantrel.Picture.from_buffer(rng.integers(0, 256, 16 * 16 * 3 // 2, dtype=np.uint8), "i420", 16, 16)
    overhead = []
    if landed(lambda: vantrel.convert(tiny, "rgba")):
        out = np.empty((16, 16, 4), np.uint8)
        py = race({"python": lambda: vantrel.convert(tiny, "rgba", out=out)}, tiny_calls, args.rounds)["python"]
        c = [vantrel._native._time_convert_in_c(tiny, out, "rgba", tiny_calls) for _ in range(args.rounds)]
        py_alloc = race({"python": lambda: vantrel.convert(tiny, "rgba")}, tiny_calls, args.rounds)["python"]
        overhead.append(("convert 16x16 i420->rgba, out=", statistics.median(py), statistics.median(c)))
        overhead.append(("convert 16x16 i420->rgba, new array", statistics.median(py_alloc), statistics.median(c)))
    else:
        overhead.append(("convert", None, None))
    small = vantrel.Picture.empty("i420", 8, 8)
    if landed(lambda: vantrel.scale(tiny, 8, 8)):
        py = race({"python": lambda: vantrel.scale(tiny, out=small)}, tiny_calls, args.rounds)["python"]
        c = [vantrel._native._time_scale_in_c(tiny, small, "exact", tiny_calls) for _ in range(args.rounds)]
        py_alloc = race({"python": lambda: vantrel.scale(tiny, 8, 8)}, tiny_calls, args.rounds)["python"]
        overhead.append(("scale 16x16->8x8 i420, out=", statistics.median(py), statistics.median(c)))
        overhead.append(("scale 16x16->8x8 i420, new picture", statistics.median(py_alloc), statistics.median(c)))
    else:
        overhead.append(("scale", None, None))

    print("\n## Per-call overhead (median of rounds)\n")
    print("| Call | Python | C alone | Overhead |")
    print("|---|---:|---:|---:|")
    for name, py, c in overhead:
        if py is None:
            print(f"| {name} | not landed | | |")
        else:
            print(f"| {name} | {fmt_time(py)} | {fmt_time(c)} | {fmt_time(py - c)} |")

    # 1080p.
    w, h = 1920, 1080
    i420 = rng.integers(16, 236, w * h * 3 // 2, dtype=np.uint8)
    pic = vantrel.Picture.from_buffer(i420, "i420", w, h, matrix="bt601")
    cv_i420 = i420.reshape(h * 3 // 2, w)
    y, u, v = pic.planes
    pil_planes = [Image.fromarray(np.ascontiguousarray(p)) for p in (y, u, v)]

    if landed(lambda: vantrel.scale(pic, 16, 16)):
        for (dw, dh), method, inter, label in [((1280, 720), "exact", cv2.INTER_LINEAR, "bilinear"),
                                               ((960, 540), "fast", cv2.INTER_AREA, "area"),
                                               ((960, 540), "exact", cv2.INTER_AREA, "area")]:
            out = vantrel.Picture.empty("i420", dw, dh)
            cw, ch = (dw + 1) // 2, (dh + 1) // 2
            cv_out = [np.empty((dh, dw), np.uint8), np.empty((ch, cw), np.uint8), np.empty((ch, cw), np.uint8)]
            pil_filter = Image.BILINEAR if label == "bilinear" else Image.BOX

            def cv_scale():
                cv2.resize(y, (dw, dh), dst=cv_out[0], interpolation=inter)
                cv2.resize(u, (cw, ch), dst=cv_out[1], interpolation=inter)
                cv2.resize(v, (cw, ch), dst=cv_out[2], interpolation=inter)

            def pil_scale():
                pil_planes[0].resize((dw, dh), pil_filter)
                pil_planes[1].resize((cw, ch), pil_filter)
                pil_planes[2].resize((cw, ch), pil_filter)

            times = race({f"vantrel {method}": lambda: vantrel.scale(pic, out=out, method=method),
                          f"cv2 {'INTER_LINEAR' if label == 'bilinear' else 'INTER_AREA'}": cv_scale,
                          f"Pillow {'BILINEAR' if label == 'bilinear' else 'BOX'}": pil_scale},
                         scale_calls, args.rounds)
            report(f"scale i420 1920x1080 -> {dw}x{dh} ({label})", times, f"vantrel {method}")
    else:
        rows.append(("scale 1080p", "vantrel_scale not landed", None, None, None))

    if landed(lambda: vantrel.convert(pic[0:16, 0:16], "rgba")):
        rgba = np.empty((h, w, 4), np.uint8)
        bgra = np.empty((h, w, 4), np.uint8)
        times = race({"vantrel i420->rgba": lambda: vantrel.convert(pic, "rgba", out=rgba),
                      "cv2 COLOR_YUV2RGBA_I420": lambda: cv2.cvtColor(cv_i420, cv2.COLOR_YUV2RGBA_I420, dst=rgba)},
                     scale_calls, args.rounds)
        report("convert i420 1920x1080 -> rgba", times, "vantrel i420->rgba")
        times = race({"vantrel i420->bgra": lambda: vantrel.convert(pic, "bgra", out=bgra),
                      "cv2 COLOR_YUV2BGRA_I420": lambda: cv2.cvtColor(cv_i420, cv2.COLOR_YUV2BGRA_I420, dst=bgra)},
                     scale_calls, args.rounds)
        report("convert i420 1920x1080 -> bgra", times, "vantrel i420->bgra")
        # Pillow converts 4:4:4 YCbCr (full range, JPEG's matrix) only.
        ycc = rng.integers(0, 256, (3, h, w), dtype=np.uint8)
        i444 = vantrel.Picture("i444", list(ycc), matrix="bt601", range="full")
        pil_ycc = Image.merge("YCbCr", [Image.fromarray(p) for p in ycc])
        rgb = np.empty((h, w, 3), np.uint8)
        times = race({"vantrel i444 full->rgb24": lambda: vantrel.convert(i444, "rgb24", out=rgb),
                      "Pillow YCbCr->RGB convert": lambda: pil_ycc.convert("RGB")}, scale_calls, args.rounds)
        report("convert i444 1920x1080 -> rgb24", times, "vantrel i444 full->rgb24")
    else:
        rows.append(("convert 1080p", "vantrel_convert not landed", None, None, None))

    # Where cv2 multi-threads: the same calls with its default thread count (not pinned runs only).
    if args.cpu is None and len(os.sched_getaffinity(0)) > 1:
        cv2.setNumThreads(-1)
        threads = cv2.getNumThreads()
        out = np.empty((720, 1280), np.uint8)
        rgba = np.empty((h, w, 4), np.uint8)
        t = race({f"cv2 INTER_LINEAR Y plane, {threads} threads": lambda: cv2.resize(y, (1280, 720), dst=out),
                  f"cv2 COLOR_YUV2RGBA_I420, {threads} threads":
                      lambda: cv2.cvtColor(cv_i420, cv2.COLOR_YUV2RGBA_I420, dst=rgba)}, scale_calls, args.rounds)
        for name, ts in t.items():
            rows.append(("cv2 multi-threaded", name, statistics.median(ts), min(ts), None))
        cv2.setNumThreads(1)

    print("\n## 1080p, single thread (median per call; ratio: time / vantrel's)\n")
    print("| Case | Side | Median | Min | Ratio |")
    print("|---|---|---:|---:|---:|")
    for case, side, med, mn, ratio in rows:
        if med is None:
            print(f"| {case} | {side} | | | |")
        else:
            print(f"| {case} | {side} | {fmt_time(med)} | {fmt_time(mn)} | {'' if ratio is None else f'{ratio:.2f}'} |")


if __name__ == "__main__":
    main()
