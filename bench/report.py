#!/usr/bin/python3
"""Builds and runs the project's benchmarks and writes, into one folder:

  report.md       the machine, date and core; the target comparison; a
                  summary per operation against the best peer of its kind;
                  the geometry grids (FastGrid/..., Grid/...) as tables of
                  ratios to the best peer per cell, warm and cold; the
                  quality figures of the converters; a Markdown table per
                  group (every implementation against every baseline of
                  its group: memcpy, scalar, peers); the extended API's
                  groups (Picture/, Transform/, ExtScale/, the stream_*
                  cases of Resample/) as tables of ratios to their peers
  scale.png, rgb.png, resample.png
                  one chart per operation: each of our variants against the
                  best peer of its kind (higher is faster), the variant this
                  processor runs outlined, times on the bars, the memory
                  ceiling where the case is memory-bound
  picture.png, extscale.png
                  the extended API's conversions against libyuv per row
                  order, and its scaler's methods against libyuv's faster
                  filter (its tables, with the transforms and the audio
                  streams against soxr, speexdsp and libsamplerate, are in
                  report.md with the check that strided or top-down costs
                  at most 5 % more than tight)
  grid-<kind>.png the ratio over the step, per source, warm and cold
  targets.png     time of each Windows DLL (under Wine) over the native build's
                  for the same work through the exports, every case, with
                  the goal
  threads.png     throughput against thread count (with --threads), with the
                  cores the process could use
  bench.json, quality.json, targets.json, method.json
                  the raw results and the options and machine they were run
                  with

How to read them: bench/README.md.

Method.  Speed runs are Google Benchmark repetitions in random interleaving,
so the implementations of a group alternate; every figure is the median of
the repetitions (the minimum is in bench.json).  The target comparison keeps
a native and a Windows process of bench/targets/bench_targets.cpp alive side
by side and alternates their samples, case by case, so both see the same
machine; it compares medians and reports minima too.  --cpu N pins every
timed process to core N (taskset).  The quality runs ("Quality/...") are
computed figures, not timed.

Benchmark names follow <Area>/<case>/<impl>: everything before the last '/'
is the group, the last part the implementation.  Thread-scaling cases are
named Threads/<case> and run at 1, 2, 4, ... threads.

The target comparison runs for every build tree under build/ that holds
bin/vantrel_bench_targets.exe (presets windows, windows64, ...) when Wine is
installed; build those presets first.

Usage: bench/report.py [OUTDIR] [--cpu N] [--repetitions N] [--min-time S]
                       [--rounds N] [--filter REGEX] [--jobs N] [--no-build]
                       [--threads] [--only speed,quality,targets] [--replot]
"""
import argparse
import json
import os

from reportlib.run import NATIVE, ROOT, build, machine, run_gbench, run_targets, speed_filter
from reportlib.write import write_report

# The parts, one module each under bench/reportlib/: run (build, pinning,
# Wine, the benchmark processes), collect (medians, groups, peers), plot
# (gnuplot) and write (report.md).


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("outdir", nargs="?", default=os.path.join(ROOT, "build", "bench-report"))
    ap.add_argument("--cpu", type=int, default=None, help="pin every timed process to this core")
    ap.add_argument("--repetitions", type=int, default=5, help="repetitions of each speed run (default 5)")
    ap.add_argument("--min-time", default="0.1", help="seconds per repetition (default 0.1)")
    ap.add_argument("--rounds", type=int, default=15, help="alternating rounds of the target comparison")
    ap.add_argument("--sample-ms", type=float, default=50, help="least duration of a target sample (ms)")
    ap.add_argument("--filter", default=None, help="regular expression of the speed runs")
    ap.add_argument("--jobs", type=int, default=2, help="build parallelism (default 2)")
    ap.add_argument("--no-build", action="store_true", help="use the programs as built")
    ap.add_argument("--threads", action="store_true", help="also the thread-scaling runs (unpinned)")
    ap.add_argument("--only", default="speed,quality,targets", help="parts to run (default all three)")
    ap.add_argument("--replot", action="store_true",
                    help="run nothing: write the report again from the raw files in OUTDIR")
    args = ap.parse_args()
    parts = set(args.only.split(","))
    out = os.path.abspath(args.outdir)
    os.makedirs(out, exist_ok=True)
    method = os.path.join(out, "method.json")
    if args.replot:
        if os.path.exists(method):
            with open(method) as f:
                vars(args).update(json.load(f))
        raw = []
        for name in ("bench.json", "quality.json", "targets.json"):
            path = os.path.join(out, name)
            raw.append(json.load(open(path)) if os.path.exists(path) else None)
        write_report(out, raw[0], raw[1], raw[2], args)
        print(os.path.join(out, "report.md"))
        return
    args.machine = machine(args.cpu)
    with open(method, "w") as f:
        json.dump({"cpu": args.cpu, "repetitions": args.repetitions, "min_time": args.min_time,
                   "machine": args.machine}, f, indent=1)
    if not args.no_build:
        build(args.jobs, "targets" in parts)
    binary = os.path.join(NATIVE, "bin", "vantrel_bench")
    data = qdata = tdata = None
    if "speed" in parts:
        data = run_gbench(binary, out, "bench.json", speed_filter(binary, args.filter), args.cpu,
                          ["--benchmark_min_time=" + args.min_time,
                           "--benchmark_repetitions=%d" % args.repetitions,
                           "--benchmark_enable_random_interleaving=true"])
    if "quality" in parts:
        qdata = run_gbench(binary, out, "quality.json", "^Quality/", args.cpu, [])
    if "targets" in parts:
        tdata = run_targets(out, args.cpu, args.rounds, args.sample_ms)
    if args.threads:
        tjson = run_gbench(binary, out, "threads.json", "^Threads/", None, ["--benchmark_min_time=0.2"])
        if data is None:
            data = {"benchmarks": [], "context": tjson.get("context", {})}
        data["benchmarks"] += tjson["benchmarks"]
    write_report(out, data, qdata, tdata, args)
    print(os.path.join(out, "report.md"))


if __name__ == "__main__":
    main()
