#!/usr/bin/env python3
"""Builds and runs every benchmark of the project and writes, into one folder:

  report.md       a Markdown table per group: every implementation against
                  every baseline of its group (memcpy, scalar, peer libraries)
  ratios.png      speed of each implementation against its group's first
                  baseline (scalar, else memcpy, else a peer), log scale
  threads.png     throughput against thread count, one context per thread
  bench.json      the raw Google Benchmark output

Benchmark names follow <Area>/<case>/<impl>: everything before the last '/'
is the group, the last part the implementation.  Thread-scaling cases are
named Threads/<case> and run at 1, 2, 4, ... threads.

Usage: bench/report.py [OUTDIR] [--min-time SECONDS] [--filter REGEX] [--no-build]
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Baselines: our scalar reference, memcpy of the same bytes, and the peer
# libraries, whose implementations may carry a suffix (libyuv_box,
# swscale_bilinear, soxr_hq, ...).
PEER_PREFIXES = ("libyuv", "swscale", "libswscale", "samplerate", "libsamplerate", "speexdsp", "speex", "soxr")


def baseline_rank(impl):
    if impl == "scalar":
        return (0, impl)
    if impl == "memcpy" or impl.startswith("memcpy_"):
        return (1, impl)
    for i, p in enumerate(PEER_PREFIXES):
        if impl == p or impl.startswith(p + "_") or impl.startswith(p + "-"):
            return (2 + i, impl)
    return None


def run(cmd, **kw):
    print("+ " + " ".join(cmd), file=sys.stderr)
    subprocess.run(cmd, check=True, cwd=ROOT, **kw)


def build():
    run(["./scripts/setup-deps.sh"])
    run(["cmake", "--preset", "native"], stdout=subprocess.DEVNULL)
    run(["cmake", "--build", "--preset", "native", "--target", "vantrel_bench"])


def seconds(b):
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b.get("time_unit", "ns")]
    return b["real_time"] * scale


def split_name(b):
    """(group, impl, threads) of a run, or None when the name has no group."""
    name = b.get("run_name", b["name"])
    threads = int(b.get("threads", 1))
    parts = [p for p in name.split("/") if p != "real_time" and not p.startswith("threads:")
             and not p.startswith("min_time:") and not p.startswith("iterations:")]
    if parts and parts[0] == "Threads":
        return "/".join(parts), "threads", threads
    if len(parts) < 3:
        return None
    return "/".join(parts[:-1]), parts[-1], threads


def fmt_time(s):
    for unit, f in (("s", 1.0), ("ms", 1e-3), ("us", 1e-6)):
        if s >= f:
            return "%.3g %s" % (s / f, unit)
    return "%.3g ns" % (s / 1e-9)


def fmt_rate(x, unit):
    for prefix, f in (("G", 1e9), ("M", 1e6), ("k", 1e3)):
        if x >= f:
            return "%.3g %s%s/s" % (x / f, prefix, unit)
    return "%.3g %s/s" % (x, unit)


def baselines_of(impls):
    return sorted((i for i in impls if baseline_rank(i)), key=baseline_rank)


def write_report(out, data):
    runs = [b for b in data["benchmarks"] if b.get("run_type", "iteration") == "iteration"]
    groups, threads, skipped, other = {}, {}, [], []
    for b in runs:
        key = split_name(b)
        if b.get("error_occurred"):
            name = key[0] if key else b["name"]
            if (name, b.get("error_message", "")) not in skipped:
                skipped.append((name, b.get("error_message", "")))
            continue
        if key is None:
            other.append(b)
            continue
        group, impl, n = key
        if impl == "threads":
            threads.setdefault(group, {})[n] = b
        else:
            groups.setdefault(group, {})[impl] = b

    ctx = data.get("context", {})
    lines = ["# Benchmark report", ""]
    lines.append("Host: %s CPUs at %s MHz, %s build of the benchmark library; %s." % (
        ctx.get("num_cpus", "?"), ctx.get("mhz_per_cpu", "?"), ctx.get("library_build_type", "?"),
        ctx.get("date", "")))
    lines.append("")
    lines.append("Ratios are speeds: baseline time / implementation time for the same work "
                 "(above 1: faster than the baseline). Single thread unless stated. "
                 "Figures from a shared machine are noisy; compare within one run only.")
    lines.append("")

    chart_rows = []
    for group in sorted(groups):
        impls = groups[group]
        bases = baselines_of(impls)
        lines.append("## %s" % group)
        lines.append("")
        head = ["implementation", "time", "items/s", "bytes/s"] + ["vs %s" % x for x in bases]
        lines.append("| " + " | ".join(head) + " |")
        lines.append("|" + "|".join(["---"] * len(head)) + "|")
        order = sorted(impls, key=lambda i: (baseline_rank(i) is not None, baseline_rank(i) or (0, i)))
        for impl in order:
            b = impls[impl]
            t = seconds(b)
            row = [impl, fmt_time(t),
                   fmt_rate(b["items_per_second"], "") if "items_per_second" in b else "",
                   fmt_rate(b["bytes_per_second"], "B") if "bytes_per_second" in b else ""]
            for base in bases:
                row.append("—" if base == impl else "%.2f×" % (seconds(impls[base]) / t))
            lines.append("| " + " | ".join(row) + " |")
            if bases and bases[0] != impl:
                colour = 0x4477AA if baseline_rank(impl) is None else (0x999999 if impl.startswith("memcpy") else 0xEE7733)
                chart_rows.append(("%s %s/%s" % (group, impl, bases[0]), seconds(impls[bases[0]]) / t, colour))
        lines.append("")

    if threads:
        lines.append("## Thread scaling (one context per thread)")
        lines.append("")
        counts = sorted({n for g in threads.values() for n in g})
        head = ["case"] + ["%d thr" % n for n in counts]
        lines.append("| " + " | ".join(head) + " |")
        lines.append("|" + "|".join(["---"] * len(head)) + "|")
        for group in sorted(threads):
            g = threads[group]
            one = g.get(1)
            row = [group[len("Threads/"):]]
            for n in counts:
                b = g.get(n)
                if b is None or "items_per_second" not in b:
                    row.append("")
                    continue
                cell = fmt_rate(b["items_per_second"], "")
                if one and "items_per_second" in one:
                    cell += " (%.2f×)" % (b["items_per_second"] / one["items_per_second"])
                row.append(cell)
            lines.append("| " + " | ".join(row) + " |")
        lines.append("")
        lines.append("Items are pixels (video) or output samples (audio) per second over all "
                     "threads; in brackets the speed-up over one thread.")
        lines.append("")

    if other:
        lines.append("## Other runs (names without a group)")
        lines.append("")
        lines.append("| name | time | bytes/s |")
        lines.append("|---|---|---|")
        for b in other:
            lines.append("| %s | %s | %s |" % (b["name"], fmt_time(seconds(b)),
                                              fmt_rate(b["bytes_per_second"], "B") if "bytes_per_second" in b else ""))
        lines.append("")
    if skipped:
        lines.append("## Skipped")
        lines.append("")
        for name, msg in skipped:
            lines.append("- %s: %s" % (name, msg))
        lines.append("")

    charts = []
    if chart_rows and shutil.which("gnuplot"):
        charts.append(plot_ratios(out, chart_rows))
    if threads and shutil.which("gnuplot"):
        charts.append(plot_threads(out, threads))
    if charts:
        lines.insert(6, " ".join("![%s](%s)" % (c, c) for c in charts if c) + "\n")
    with open(os.path.join(out, "report.md"), "w") as f:
        f.write("\n".join(lines))
    return lines


def gnuplot(script):
    subprocess.run(["gnuplot"], input=script.encode(), check=True)


def plot_ratios(out, rows):
    dat = os.path.join(out, "ratios.dat")
    with open(dat, "w") as f:
        for label, ratio, colour in rows:
            f.write('"%s" %g %d\n' % (label.replace('"', "'"), ratio, colour))
    png = os.path.join(out, "ratios.png")
    height = max(300, 22 * len(rows) + 120)
    gnuplot("""set terminal pngcairo size 1100,%d noenhanced font ',9'
set output '%s'
set title "Speed against the first baseline of each group (log scale; 1 = as fast)\\nblue: ours, orange: peer libraries, grey: memcpy"
set style fill solid 0.8
set logscale x 2
set xlabel 'speed ratio'
set ytics nomirror
set grid xtics
set yrange [-0.5:%d-0.5]
set arrow from 1, graph 0 to 1, graph 1 nohead dt 2
plot '%s' using (1):0:($2 < 1 ? $2 : 1):($2 < 1 ? 1 : $2):($0-0.35):($0+0.35):3:yticlabels(1) \
     with boxxyerror notitle lc rgb variable
""" % (height, png, len(rows), dat))
    return "ratios.png"


def plot_threads(out, threads):
    png = os.path.join(out, "threads.png")
    plots = []
    for i, group in enumerate(sorted(threads)):
        g = threads[group]
        one = g.get(1)
        if not one or "items_per_second" not in one:
            continue
        dat = os.path.join(out, "threads-%d.dat" % i)
        with open(dat, "w") as f:
            for n in sorted(g):
                if "items_per_second" in g[n]:
                    f.write("%d %g\n" % (n, g[n]["items_per_second"] / one["items_per_second"]))
        plots.append("'%s' using 1:2 with linespoints lw 2 title '%s'" % (dat, group[len("Threads/"):]))
    if not plots:
        return None
    maxn = max(n for g in threads.values() for n in g)
    gnuplot("""set terminal pngcairo size 900,600 noenhanced font ',10'
set output '%s'
set title 'Throughput against thread count (one context per thread)'
set xlabel 'threads'
set ylabel 'speed-up over one thread'
set key left top
set grid
set xrange [1:%d]
set yrange [0:*]
plot x with lines dt 2 lc rgb 'gray' title 'linear', %s
""" % (png, maxn, ", ".join(plots)))
    return "threads.png"


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("outdir", nargs="?", default=os.path.join(ROOT, "build", "bench-report"))
    ap.add_argument("--min-time", default="0.2", help="seconds per benchmark (default 0.2)")
    ap.add_argument("--filter", default=".", help="regular expression of benchmarks to run")
    ap.add_argument("--no-build", action="store_true", help="use the benchmark binary as built")
    args = ap.parse_args()
    out = os.path.abspath(args.outdir)
    os.makedirs(out, exist_ok=True)
    if not args.no_build:
        build()
    binary = os.path.join(ROOT, "build", "native", "bin", "vantrel_bench")
    raw = os.path.join(out, "bench.json")
    run([binary, "--benchmark_filter=" + args.filter, "--benchmark_min_time=" + args.min_time,
         "--benchmark_out=" + raw, "--benchmark_out_format=json"], stdout=subprocess.DEVNULL)
    with open(raw) as f:
        data = json.load(f)
    write_report(out, data)
    print(os.path.join(out, "report.md"))


if __name__ == "__main__":
    main()
