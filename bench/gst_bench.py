#!/usr/bin/python3
"""Whole-pipeline speed of the vantrel GStreamer elements beside GStreamer's
own on the same pipelines: videoscale (bilinear, its default), videoconvert
and audioresample (its default quality).  Not run in CI.

Each pipeline runs pinned to one core (taskset), the sides alternating,
--repeat times; the table gives the median frames (or seconds of sound)
per second of wall time, the source's own rate (source ! fakesink) beside
them, each element's ratio to its peer, and the same for the element alone
(the pipeline's time less the source's).  The source is a black
videotestsrc (cheap, and no scaler or converter here depends on the
pixels) or audiotestsrc's sine.

  bench/gst_bench.py --plugin-dir build/native/gstreamer-1.0 [--core 2] [--repeat 5]
"""
import argparse
import os
import statistics
import subprocess
import tempfile
import time

FRAMES = 300
AUDIO_SECONDS = 600


def video_src(w, h):
    return (f"videotestsrc pattern=black num-buffers={FRAMES} ! "
            f"video/x-raw,format=I420,width={w},height={h},framerate=30/1")


AUDIO_SRC = (f"audiotestsrc wave=sine samplesperbuffer=4096 num-buffers={AUDIO_SECONDS * 44100 // 4096} ! "
             "audio/x-raw,format=S16LE,rate=44100,channels=2")

CASES = [
    ("scale 1080p -> 720p I420", video_src(1920, 1080), "video/x-raw,width=1280,height=720", FRAMES,
     [("vantrelscale method=exact", "vantrelscale method=exact"),
      ("vantrelscale method=fast", "vantrelscale method=fast"),
      ("vantrelscale method=auto", "vantrelscale method=auto")],
     ("videoscale (bilinear)", "videoscale method=bilinear")),
    ("scale 720p -> 1080p I420", video_src(1280, 720), "video/x-raw,width=1920,height=1080", FRAMES,
     [("vantrelscale method=exact", "vantrelscale method=exact")],
     ("videoscale (bilinear)", "videoscale method=bilinear")),
    ("convert I420 -> BGRx 1080p", video_src(1920, 1080), "video/x-raw,format=BGRx", FRAMES,
     [("vantrelconvert", "vantrelconvert")],
     ("videoconvert", "videoconvert")),
    ("resample 44.1 kHz -> 48 kHz stereo S16", AUDIO_SRC, "audio/x-raw,rate=48000", AUDIO_SECONDS,
     [("vantrelaudioresample quality=high", "vantrelaudioresample quality=high"),
      ("vantrelaudioresample quality=interpolated", "vantrelaudioresample quality=interpolated")],
     ("audioresample (default quality 4)", "audioresample")),
]


def run(pipeline, core):
    cmd = ["taskset", "-c", str(core), "gst-launch-1.0", "-q"] + pipeline.split()
    start = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--plugin-dir", required=True)
    ap.add_argument("--core", type=int, default=2)
    ap.add_argument("--repeat", type=int, default=5)
    args = ap.parse_args()
    os.environ["GST_PLUGIN_PATH"] = os.path.abspath(args.plugin_dir)
    with tempfile.TemporaryDirectory() as tmp:
        os.environ["GST_REGISTRY"] = os.path.join(tmp, "registry.bin")
        run("fakesrc num-buffers=1 ! fakesink", args.core)  # the registry, once
        print(f"| pipeline | element | pipeline units/s (median of {args.repeat}) | ratio to peer | "
              "element alone, units/s | ratio to peer |")
        print("|---|---|---|---|---|---|")
        for name, src, caps, units, ours, peer in CASES:
            sides = [("source alone", f"{src} ! fakesink sync=false")]
            for label, element in ours + [peer]:
                sides.append((label, f"{src} ! {element} ! {caps} ! fakesink sync=false"))
            times = {label: [] for label, _ in sides}
            for _ in range(args.repeat):
                for label, pipeline in sides:  # alternating sides
                    times[label].append(run(pipeline, args.core))
            median = {label: statistics.median(t) for label, t in times.items()}
            rate = {label: units / t for label, t in median.items()}
            # The element's own time: the pipeline's less the source's.
            net = {label: units / max(t - median["source alone"], 1e-9) for label, t in median.items()}
            for label, _ in sides:
                if label == "source alone":
                    print(f"| {name} | {label} | {rate[label]:.1f} | | | |", flush=True)
                    continue
                mine = label != peer[0]
                ratio = f"{rate[label] / rate[peer[0]]:.2f}x" if mine else ""
                net_ratio = f"{net[label] / net[peer[0]]:.2f}x" if mine else ""
                print(f"| {name} | {label} | {rate[label]:.1f} | {ratio} | {net[label]:.1f} | {net_ratio} |",
                      flush=True)


if __name__ == "__main__":
    main()
