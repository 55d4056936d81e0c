#!/usr/bin/env python3
"""Builds and runs the project's benchmarks and writes, into one folder:

  report.md       the target comparison, a summary per operation against the
                  best peer of its kind, the quality figures of the converters
                  and a Markdown table per group (every implementation against
                  every baseline of its group: memcpy, scalar, peers)
  scale.png, rgb.png, resample.png
                  one chart per operation: each of our variants and the memory
                  bound against the best peer of its kind, one bar group a case
  targets.png     time of each Windows DLL (under Wine) over the native build's
                  for the same work through the exports
  threads.png     throughput against thread count (with --threads)
  bench.json, quality.json, targets.json, method.json
                  the raw results and the options they were run with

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
                       [--threads] [--only speed,quality,targets]
"""
import argparse
import glob
import json
import os
import re
import shutil
import statistics
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NATIVE = os.path.join(ROOT, "build", "native")
# Baselines: our scalar reference, memcpy of the same bytes, and the peer
# libraries, whose implementations may carry a suffix (libyuv_box,
# swscale_bilinear, soxr_low, ...).
PEER_PREFIXES = ("libyuv", "swscale", "libswscale", "samplerate", "libsamplerate", "speexdsp", "speex", "soxr")

# The peers each case is measured against: those doing comparable work.  The
# general scaler filters like a bilinear one; the fast path averages two
# samples, where libyuv's point sampling reads and writes the same bytes; the
# converter is set beside soxr's low-quality recipe.  The best is the fastest
# of the list in this run.
PEERS_OF_KIND = {
    "Scale/general": ("swscale_fast_bilinear", "libyuv_bilinear", "swscale_bilinear"),
    "Scale/fast": ("libyuv_none",),
    "Rgb": ("libyuv_avx2", "libyuv_ssse3", "libyuv_c"),
    "Resample": ("soxr_low",),
}
# The memory bound: reading the source and writing the destination once
# (bench/memory_bound.h), else the nearest copy the group has.
MEMORY_BOUNDS = ("memory_bound", "memcpy_in_out", "memcpy")
OPERATIONS = ("Scale", "Rgb", "Resample")
# Our variants, slowest first, for a stable order of bars.
VARIANT_ORDER = ("scalar", "sse2", "ssse3", "avx2", "avx512", "neon")
VARIANT_COLOURS = ("#a6cee3", "#6baed6", "#3182bd", "#08519c", "#2ca25f", "#756bb1")


def baseline_rank(impl):
    if impl == "scalar":
        return (0, impl)
    if impl == "memory_bound" or impl == "memcpy" or impl.startswith("memcpy_"):
        return (1, impl)
    for i, p in enumerate(PEER_PREFIXES):
        if impl == p or impl.startswith(p + "_") or impl.startswith(p + "-"):
            return (2 + i, impl)
    return None


def is_peer(impl):
    r = baseline_rank(impl)
    return r is not None and r[0] >= 2


def run(cmd, **kw):
    print("+ " + " ".join(cmd), file=sys.stderr)
    return subprocess.run(cmd, check=True, cwd=ROOT, **kw)


def pinned(cmd, cpu):
    return (["taskset", "-c", str(cpu)] + cmd) if cpu is not None else cmd


def windows_builds():
    """Build trees of a Windows preset: their cache names MinGW tools."""
    found = []
    for cache in sorted(glob.glob(os.path.join(ROOT, "build", "*", "CMakeCache.txt"))):
        with open(cache, errors="replace") as f:
            if re.search(r"^CMAKE_\w+:\w+=.*-w64-mingw32-", f.read(), re.M):
                found.append(os.path.dirname(cache))
    return found


def build(jobs, want_targets):
    run(["./scripts/setup-deps.sh"])
    run(["cmake", "--preset", "native"], stdout=subprocess.DEVNULL)
    run(["cmake", "--build", "--preset", "native", "-j", str(jobs), "--target", "vantrel_bench",
         "vantrel_bench_targets"])
    if want_targets:
        for tree in windows_builds():
            run(["cmake", "--build", tree, "-j", str(jobs), "--target", "vantrel_bench_targets"])


def seconds(b):
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b.get("time_unit", "ns")]
    return b["real_time"] * scale


def split_name(name, threads=1):
    """(group, impl, threads) of a run, or None when the name has no group."""
    parts = [p for p in name.split("/") if p != "real_time" and not p.startswith("threads:")
             and not p.startswith("min_time:") and not p.startswith("iterations:")
             and not p.startswith("repeats:")]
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


def fmt_ratio(x):
    return ("%.2f×" if x >= 0.1 else "%.2g×") % x


def fmt_rate(x, unit):
    for prefix, f in (("G", 1e9), ("M", 1e6), ("k", 1e3)):
        if x >= f:
            return "%.3g %s%s/s" % (x / f, prefix, unit)
    return "%.3g %s/s" % (x, unit)


def baselines_of(impls):
    return sorted((i for i in impls if baseline_rank(i)), key=baseline_rank)


def variants_of(impls):
    ours = [i for i in impls if baseline_rank(i) is None]
    return sorted(ours, key=lambda i: (VARIANT_ORDER.index(i) if i in VARIANT_ORDER else len(VARIANT_ORDER), i))


class Run:
    """The repetitions of one benchmark: median and minimum of their times."""

    def __init__(self, reps):
        self.reps = reps
        times = [seconds(b) for b in reps]
        self.time = statistics.median(times)
        self.min = min(times)
        for key in ("items_per_second", "bytes_per_second"):
            vals = [b[key] for b in reps if key in b]
            setattr(self, key, statistics.median(vals) if vals else None)
        self.counters = reps[-1]


def collect(data):
    """Groups of {impl: Run}, thread runs, runs without a group, skipped."""
    by_name, order = {}, []
    skipped, other = [], []
    for b in data["benchmarks"]:
        if b.get("run_type", "iteration") != "iteration":
            continue
        name = b.get("run_name", b["name"])
        if b.get("error_occurred"):
            if name not in [s[0] for s in skipped]:
                skipped.append((name, b.get("error_message", "")))
            continue
        if (name, b.get("threads", 1)) not in by_name:
            order.append((name, b.get("threads", 1)))
        by_name.setdefault((name, b.get("threads", 1)), []).append(b)
    groups, threads = {}, {}
    for name, n in order:
        r = Run(by_name[(name, n)])
        key = split_name(name, int(n))
        if key is None:
            other.append((name, r))
        elif key[1] == "threads":
            threads.setdefault(key[0], {})[key[2]] = r
        else:
            groups.setdefault(key[0], {})[key[1]] = r
    return groups, threads, other, skipped


def natural(name):
    """Sort key that puts 640x480 before 1280x720."""
    return [int(x) if x.isdigit() else x for x in re.split(r"(\d+)", name)]


def kind_of(group):
    area = group.split("/")[0]
    if area == "Scale":
        return "Scale/" + group.rsplit("-", 1)[-1]
    return area


def best_peer(group, impls):
    """(name, Run) of the fastest peer of the group's kind, else None."""
    kind = PEERS_OF_KIND.get(kind_of(group), ())
    cands = [(impls[p].time, p) for p in kind if p in impls]
    if not cands:
        cands = [(impls[p].time, p) for p in impls if is_peer(p)]
    if not cands:
        return None
    t, p = min(cands)
    return p, impls[p]


def memory_bound(impls):
    for m in MEMORY_BOUNDS:
        if m in impls:
            return m, impls[m]
    return None


def case_label(group):
    """A short two-line label: '1280x720 > 1920x1080' / 'general'."""
    area, _, case = group.partition("/")
    if area == "Scale":
        m = re.match(r"(\d+x\d+)-(\d+x\d+)-(\w+)", case)
        if m:
            return "%s>%s" % (m.group(1), m.group(2)), m.group(3)
    if area == "Resample":
        m = re.match(r"(\d+)to(\d+)_(\w+)", case)
        if m:
            return "%g>%gk" % (int(m.group(1)) / 1000, int(m.group(2)) / 1000), m.group(3)
    return case, ""


# ---------------------------------------------------------------- targets

class Server:
    """A --serve process of bench_targets; requests wait for their answer."""

    def __init__(self, name, cmd, env=None):
        self.name = name
        self.proc = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env,
                                     cwd=ROOT, universal_newlines=True, bufsize=1)

    def ask(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        answer = self.proc.stdout.readline()
        if not answer:
            raise RuntimeError("%s: the benchmark process ended" % self.name)
        return json.loads(answer)

    def close(self):
        try:
            self.proc.stdin.write("quit\n")
            self.proc.stdin.close()
        except OSError:
            pass
        self.proc.wait(timeout=60)


def wine_server(tree, exe, cpu):
    """Starts a Server for a Windows program under Wine, its prefix in tree."""
    env = dict(os.environ, WINEPREFIX=os.path.join(tree, "wineprefix"), WINEDEBUG="-all")
    os.makedirs(env["WINEPREFIX"], exist_ok=True)
    # The loader the tests use, which takes 32-bit and 64-bit programs alike.
    wine = "wine"
    # A wineserver that outlives each process (and goes 30 s after the
    # last), and a first start outside any timing.  Neither is pinned: the
    # services this start leaves running (winedevice and others) would
    # inherit the benchmark's core and take a little of it throughout.
    subprocess.run(["wineserver", "-p30"], env=env, check=False)
    subprocess.run([wine, "cmd", "/c", "exit"], env=env, check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return Server(os.path.basename(tree), pinned([wine, exe, "--serve"], cpu), env)


def run_targets(out, cpu, rounds, min_ms):
    """Alternates samples of the native program and of every Windows build's
    under Wine; returns {"targets": [...], "cases": [...], "samples": ...}."""
    native = os.path.join(NATIVE, "bin", "vantrel_bench_targets")
    if not os.path.exists(native):
        print("targets: %s is not built; no comparison" % native, file=sys.stderr)
        return None
    trees = [t for t in windows_builds() if os.path.exists(os.path.join(t, "bin", "vantrel_bench_targets.exe"))]
    if not trees or not shutil.which("wine"):
        print("targets: no Windows build with bench_targets.exe, or no Wine; no comparison", file=sys.stderr)
        return None
    servers = [Server("native", pinned([native, "--serve"], cpu))]
    try:
        for tree in trees:
            servers.append(wine_server(tree, os.path.join(tree, "bin", "vantrel_bench_targets.exe"), cpu))
        lists = [s.ask("list") for s in servers]
        names = [s.name for s in servers]
        cases = [c for c in lists[0]["cases"] if all(c in l["cases"] for l in lists)]
        samples = {n: {c: [] for c in cases} for n in names}
        info = {n: {} for n in names}
        # One sample of each outside the figures: set-up and first touches.
        for c in cases:
            for s in servers:
                info[s.name][c] = s.ask("run %s 1 %g" % (c, min_ms))
        for r in range(rounds):
            for c in cases:
                order = servers if r % 2 == 0 else servers[::-1]
                for s in order:
                    a = s.ask("run %s 1 %g" % (c, min_ms))
                    if "error" in a:
                        info[s.name][c] = a
                    else:
                        samples[s.name][c].extend(a["ns"])
    finally:
        for s in servers:
            s.close()
    result = {"targets": [{"name": n, "target": l.get("target", "")} for n, l in zip(names, lists)],
              "cases": cases, "samples": samples, "rounds": rounds, "min_ms": min_ms, "cpu": cpu,
              "info": info}
    with open(os.path.join(out, "targets.json"), "w") as f:
        json.dump(result, f, indent=1)
    return result


def target_rows(t):
    """Per case: unit, native median/min, and per Windows target its median,
    min, the ratios of medians and of minima to native, and the digest check."""
    rows = []
    names = [x["name"] for x in t["targets"]]
    for c in t["cases"]:
        base = t["samples"][names[0]][c]
        unit = t["info"][names[0]][c].get("unit", "")
        row = {"case": c, "unit": unit, "native": None, "dll": []}
        if base:
            row["native"] = (statistics.median(base), min(base))
        for n in names[1:]:
            s = t["samples"][n][c]
            d0, d1 = t["info"][names[0]][c].get("digest"), t["info"][n][c].get("digest")
            if s and base:
                med, mn = statistics.median(s), min(s)
                row["dll"].append((n, med, mn, med / row["native"][0], mn / row["native"][1], d0 == d1 and d0))
            else:
                row["dll"].append((n, None, None, None, None, t["info"][n][c].get("error")))
        rows.append(row)
    return rows


# The Google Benchmark group measuring the same work as a target case.
def group_of_case(case, groups):
    m = re.match(r"scale-(\d+x\d+)-(\d+x\d+)$", case)
    if m:
        for g in groups:
            if g.startswith("Scale/%s-%s-" % m.groups()):
                return g
    m = re.match(r"pcm-(\d+)-(\d+)-(mono|stereo)", case)
    if m:
        return "Resample/%sto%s_%s" % m.groups()
    m = re.match(r"rgb-(\d+x\d+)$", case)
    if m:
        return "Rgb/" + m.group(1)
    return None


def fmt_ns(ns, unit):
    if unit == "frame":
        return "%.1f us" % (ns / 1000) if ns >= 1000 else "%.3g ns" % ns
    return "%.3g ns" % ns


# ---------------------------------------------------------------- charts

def gnuplot(script):
    subprocess.run(["gnuplot"], input=script.encode(), check=True)


def quote(s):
    return s.replace("\\", "\\\\").replace('"', "'")


def plot_operation(out, area, rows):
    """rows: (label lines, reference name, [(bar name, ratio)]).  Bars rise
    from 1 (the best peer of the case's kind) to the speed ratio."""
    bars = []
    for _, _, rs in rows:
        for name, _ in rs:
            if name not in bars:
                bars.append(name)
    n = len(bars)
    dat = os.path.join(out, "%s.dat" % area.lower())
    lo, hi = 1.0, 1.0
    with open(dat, "w") as f:
        for bi, name in enumerate(bars):
            for ci, (_, _, rs) in enumerate(rows):
                d = dict(rs)
                if name in d and d[name] > 0:
                    r = d[name]
                    lo, hi = min(lo, r), max(hi, r)
                    x = ci * (n + 1) + bi
                    ly = r * 1.06 if r >= 1 else r / 1.06
                    f.write("%g %g %g %d\n" % (x, r, ly, 1 if r >= 1 else 0))
            f.write("\n\n")
    tics = ", ".join('"%s" %g' % ("\\n".join(quote(l) for l in lines), ci * (n + 1) + (n - 1) / 2.0)
                     for ci, (lines, _, _) in enumerate(rows))
    colours = []
    for name in bars:
        if name == "memory bound":
            colours.append("#bdbdbd")
        else:
            colours.append(VARIANT_COLOURS[min(len(colours), len(VARIANT_COLOURS) - 1)])
    plots = []
    for bi, name in enumerate(bars):
        plots.append("'%s' index %d using 1:2:($1-0.42):($1+0.42):($2<1?$2:1):($2<1?1:$2) "
                     "with boxxyerror fs solid 0.9 noborder lc rgb '%s' title '%s'" % (dat, bi, colours[bi], name))
        plots.append("'%s' index %d using 1:3:(sprintf('%%.2f', $2)):($4>0?0:0) with labels font ',8' "
                     "notitle" % (dat, bi))
    png = os.path.join(out, "%s.png" % area.lower())
    width = max(700, 110 + len(rows) * (n + 1) * 36)
    gnuplot("""set terminal pngcairo size %d,480 noenhanced font ',10'
set output '%s'
set title "%s: speed against the best peer of each case's kind (1 = as fast; log scale)"
set logscale y 2
set yrange [%g:%g]
set xrange [-1:%g]
set ylabel 'peer time / time'
set xtics (%s) scale 0 font ',9'
set ytics nomirror
set grid ytics
set key outside top center horizontal
set bmargin 5
set rmargin 10
set arrow from graph 0, first 1 to graph 1, first 1 nohead lw 1.5 lc rgb '#e6550d'
set label "best peer" at graph 1, first 1 offset 0.5,0 tc rgb '#e6550d' font ',9'

plot %s
""" % (width, png, area, lo / 1.35, hi * 1.35, len(rows) * (n + 1) - 1, tics, ", ".join(plots)))
    return os.path.basename(png)


def target_label(case):
    m = re.match(r"scale-(\d+x\d+)-(\d+x\d+)$", case)
    if m:
        return ["scale", m.group(1) + " >", m.group(2)]
    m = re.match(r"pcm-(\d+)-(\d+)-(\w+)-(\d+)$", case)
    if m:
        return ["PCM %g > %gk" % (int(m.group(1)) / 1000, int(m.group(2)) / 1000), m.group(3), "%s a call" % m.group(4)]
    m = re.match(r"rgb-(\d+x\d+)$", case)
    if m:
        return ["YUV to RGB", m.group(1)]
    return [case]


def plot_targets(out, rows, legends):
    names = []
    for r in rows:
        for d in r["dll"]:
            if d[0] not in names:
                names.append(d[0])
    n = len(names)
    dat = os.path.join(out, "targets.dat")
    hi = 1.2
    with open(dat, "w") as f:
        for ti, name in enumerate(names):
            for ci, r in enumerate(rows):
                for d in r["dll"]:
                    if d[0] == name and d[3]:
                        hi = max(hi, d[3])
                        f.write("%g %g\n" % (ci * (n + 1) + ti, d[3]))
            f.write("\n\n")
    tics = ", ".join('"%s" %g' % ("\\n".join(quote(l) for l in target_label(r["case"])), ci * (n + 1) + (n - 1) / 2.0)
                     for ci, r in enumerate(rows))
    colours = ("#3182bd", "#e6550d", "#31a354", "#756bb1")
    plots = []
    for ti, name in enumerate(names):
        plots.append("'%s' index %d using 1:2:(0.8) with boxes fs solid 0.85 noborder lc rgb '%s' title '%s'"
                     % (dat, ti, colours[ti % len(colours)], quote(legends.get(name, name))))
        plots.append("'%s' index %d using 1:($2+%g):(sprintf('%%.2f', $2)) with labels font ',8' notitle"
                     % (dat, ti, hi * 0.03))
    png = os.path.join(out, "targets.png")
    gnuplot("""set terminal pngcairo size %d,400 noenhanced font ',10'
set output '%s'
set title "The DLL under Wine against the native build, same cases through the exports\\n(time DLL / time native, medians of one alternating run; target 1.1 or below)"
set yrange [0:%g]
set xrange [-1:%g]
set ylabel 'DLL time / native time'
set xtics (%s) scale 0 font ',9'
set grid ytics
set key outside top center horizontal
set bmargin 4
set rmargin 8
set arrow from graph 0, first 1 to graph 1, first 1 nohead lw 1 lc rgb 'black'
set arrow from graph 0, first 1.1 to graph 1, first 1.1 nohead dt 2 lw 1.5 lc rgb '#e6550d'
set label "target" at graph 1, first 1.1 offset 0.5,0 tc rgb '#e6550d' font ',9'
set boxwidth 0.8
plot %s
""" % (max(900, 140 + len(rows) * (n + 1) * 50), png, hi * 1.15, len(rows) * (n + 1) - 1, tics,
       ", ".join(plots)))
    return os.path.basename(png)


def plot_threads(out, threads):
    png = os.path.join(out, "threads.png")
    plots = []
    for i, group in enumerate(sorted(threads)):
        g = threads[group]
        one = g.get(1)
        if not one or not one.items_per_second:
            continue
        dat = os.path.join(out, "threads-%d.dat" % i)
        with open(dat, "w") as f:
            for n in sorted(g):
                if g[n].items_per_second:
                    f.write("%d %g\n" % (n, g[n].items_per_second / one.items_per_second))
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


# ---------------------------------------------------------------- report

def table(head, rows):
    lines = ["| " + " | ".join(head) + " |", "|" + "|".join(["---"] * len(head)) + "|"]
    lines += ["| " + " | ".join(r) + " |" for r in rows]
    return lines + [""]


def targets_section(rows, groups):
    names = [d[0] for d in rows[0]["dll"]] if rows else []
    head = ["case", "native"]
    for n in names:
        head += [n, "%s / native (median)" % n, "(min)", "same bytes"]
    head.append("native vs best peer")
    body = []
    for r in rows:
        unit = r["unit"]
        cell = [r["case"] + (" (per output sample)" if unit == "output sample" else ""),
                fmt_ns(r["native"][0], unit) if r["native"] else "failed"]
        for n, med, mn, rm, rmin, same in r["dll"]:
            if med is None:
                cell += ["failed (%s)" % same, "", "", ""]
            else:
                cell += [fmt_ns(med, unit), "**%.2f**" % rm, "%.2f" % rmin, "yes" if same else "**NO**"]
                if not same:
                    print("targets: %s gives other bytes than native on %s" % (n, r["case"]), file=sys.stderr)
        g = group_of_case(r["case"], groups)
        peer = best_peer(g, groups[g]) if g in groups else None
        ours = fastest_variant(groups[g]) if g in groups else None
        cell.append("%.2f× %s" % (peer[1].time / ours[1].time, peer[0]) if peer and ours else "")
        body.append(cell)
    return table(head, body)


def fmt_item(r):
    """Time per call, or per output sample where the run counts them."""
    c = r.counters.get("ns_per_sample")
    if c:
        return "%.3g ns/sample" % statistics.median(b["ns_per_sample"] for b in r.reps)
    return fmt_time(r.time)


def fastest_variant(impls):
    vs = variants_of(impls)
    if not vs:
        return None
    v = min(vs, key=lambda i: impls[i].time)
    return v, impls[v]


def quality_section(qdata):
    groups, _, _, _ = collect(qdata)
    figures = (("dc_gain", "DC gain", "%.5f"), ("thdn_db", "THD+N 1 kHz (dB)", "%.1f"),
               ("edge_gain_db", "band-edge gain (dB)", "%.2f"), ("edge_hz", "at (Hz)", "%.0f"),
               ("alias_db", "aliasing (dB)", "%.1f"), ("alias_tone_hz", "of a tone at (Hz)", "%.0f"))
    present = [f for f in figures if any(f[0] in r.counters for g in groups.values() for r in g.values())]
    body = []
    for group in groups:  # in the program's order of pairs
        impls = groups[group]
        order = sorted(impls, key=lambda i: (is_peer(i), i))
        for impl in order:
            c = impls[impl].counters
            cells = []
            for k, _, fmt in present:
                cell = fmt % c[k] if k in c else ""
                if k == "alias_db" and c.get("alias_below"):
                    cell = "< " + cell  # the output rounded to silence
                cells.append(cell)
            body.append([group.split("/", 1)[1].replace("to", " > "), impl + ("" if is_peer(impl) else " (ours)")] +
                        cells)
    lines = ["## Quality of the converters (computed, not timed)", ""]
    lines.append("Two seconds of mono input per figure, in the pair's call size; the first quarter of "
                 "the output is left out. DC gain: output over input level of a constant. THD+N: "
                 "everything but the best-fitting 1 kHz tone, against that tone. Band-edge gain: a tone at "
                 "90% of the lower Nyquist frequency, against the gain at 1 kHz. Aliasing: on the way down "
                 "a tone halfway between the two Nyquist frequencies, on the way up the image of a tone at "
                 "3/8 of the input rate; the level of what comes out where it folds into the output band, "
                 "against the gain at 1 kHz. Our variants give the scalar reference's bytes, so its row "
                 "stands for all of them.")
    lines.append("")
    return lines + table(["pair", "implementation"] + [f[1] for f in present], body)


def write_report(out, data, qdata, tdata, args):
    groups, threads, other, skipped = collect(data) if data else ({}, {}, [], [])
    ctx = (data or qdata or {}).get("context", {})
    lines = ["# Benchmark report", ""]
    lines.append("Host: %s CPUs at %s MHz; %s." % (ctx.get("num_cpus", "?"), ctx.get("mhz_per_cpu", "?"),
                                                 ctx.get("date", "")))
    lines.append("")
    lines.append("Method: %s; Google Benchmark runs %d repetitions of %s s in random interleaving, "
                 "figures are medians of the repetitions. Ratios are speeds: baseline time / "
                 "implementation time for the same work (above 1: faster than the baseline). Single "
                 "thread unless stated. Figures from a shared machine are noisy; compare within one "
                 "run only." % ("pinned to core %s" % args.cpu if args.cpu is not None else "not pinned",
                                args.repetitions, args.min_time))
    lines.append("")
    charts = []
    have_plot = shutil.which("gnuplot") is not None

    trows = target_rows(tdata) if tdata else []
    if trows:
        lines.append("## Targets: the DLL under Wine beside the native build")
        lines.append("")
        lines.append("The same cases through the exports (bench/targets/bench_targets.cpp), one process "
                     "per target alive side by side, samples of at least %g ms alternating between them "
                     "over %d rounds, %s. DLL / native is a ratio of times (below 1: the DLL is faster); "
                     "\"same bytes\" compares digests of the outputs. The last column is the native "
                     "Google Benchmark run's fastest variant against the best peer of its kind."
                     % (tdata["min_ms"], tdata["rounds"],
                        "pinned to core %s" % tdata["cpu"] if tdata["cpu"] is not None else "not pinned"))
        lines.append("")
        lines += targets_section(trows, groups)
        if have_plot:
            legends = {x["name"]: "%s (build/%s)" % (x["target"], x["name"]) for x in tdata["targets"]}
            charts.append(plot_targets(out, trows, legends))
            lines.append("![targets](targets.png)")
            lines.append("")

    summary = []
    for area in OPERATIONS:
        rows, chart = [], []
        for group in sorted((g for g in groups if g.split("/")[0] == area), key=natural):
            impls = groups[group]
            peer, mem, ours = best_peer(group, impls), memory_bound(impls), fastest_variant(impls)
            if not ours:
                continue
            ref = peer or (("scalar", impls["scalar"]) if "scalar" in impls else None)
            if not ref:
                continue
            ours_all = (["scalar"] if "scalar" in impls and ref[0] != "scalar" else []) + variants_of(impls)
            bars = [(v, ref[1].time / impls[v].time) for v in ours_all]
            if mem:
                bars.append(("memory bound", ref[1].time / mem[1].time))
            label = list(case_label(group)) + ["vs " + ref[0]]
            chart.append(([l for l in label if l], ref[0], bars))
            rows.append([group.split("/", 1)[1], ours[0], fmt_item(ours[1]),
                         "%s %s" % (ref[0], fmt_item(ref[1])), "**%.2f×**" % (ref[1].time / ours[1].time),
                         fmt_ratio(mem[1].time / ours[1].time) if mem else ""])
        if not rows:
            continue
        summary.append("### %s" % area)
        summary.append("")
        summary += table(["case", "fastest variant", "time", "best peer of its kind", "peer time / time",
                          "memory bound time / time"], rows)
        if have_plot:
            png = plot_operation(out, area, chart)
            charts.append(png)
            summary.append("![%s](%s)" % (area, png))
            summary.append("")
    if summary:
        lines.append("## Each operation against the best peer of its kind")
        lines.append("")
        lines.append("Peers of a kind: %s. The memory bound reads every source byte once and writes "
                     "every destination byte once, rows in the order the operation writes them "
                     "(memory_bound); where a group lacks it, the copy of its output bytes." %
                     "; ".join("%s: %s" % (k, ", ".join(v)) for k, v in PEERS_OF_KIND.items()))
        lines.append("")
        lines += summary

    if qdata:
        lines += quality_section(qdata)

    if groups:
        lines.append("## Every group")
        lines.append("")
    for group in sorted(groups, key=natural):
        impls = groups[group]
        bases = baselines_of(impls)
        lines.append("### %s" % group)
        lines.append("")
        head = ["implementation", "time (median)", "min", "items/s", "bytes/s"] + ["vs %s" % x for x in bases]
        body = []
        order = sorted(impls, key=lambda i: (baseline_rank(i) is not None, baseline_rank(i) or (0, i)))
        for impl in order:
            r = impls[impl]
            row = [impl, fmt_time(r.time), fmt_time(r.min),
                   fmt_rate(r.items_per_second, "") if r.items_per_second else "",
                   fmt_rate(r.bytes_per_second, "B") if r.bytes_per_second else ""]
            for base in bases:
                row.append("—" if base == impl else fmt_ratio(impls[base].time / r.time))
            body.append(row)
        lines += table(head, body)

    if threads:
        lines.append("## Thread scaling (one context per thread, not pinned)")
        lines.append("")
        counts = sorted({n for g in threads.values() for n in g})
        body = []
        for group in sorted(threads):
            g = threads[group]
            one = g.get(1)
            row = [group[len("Threads/"):]]
            for n in counts:
                b = g.get(n)
                if b is None or not b.items_per_second:
                    row.append("")
                    continue
                cell = fmt_rate(b.items_per_second, "")
                if one and one.items_per_second:
                    cell += " (%.2f×)" % (b.items_per_second / one.items_per_second)
                row.append(cell)
            body.append(row)
        lines += table(["case"] + ["%d thr" % n for n in counts], body)
        lines.append("Items are pixels (video) or output samples (audio) per second over all "
                     "threads; in brackets the speed-up over one thread.")
        lines.append("")
        if have_plot and plot_threads(out, threads):
            lines.append("![threads](threads.png)")
            lines.append("")

    if other:
        lines.append("## Other runs (names without a group)")
        lines.append("")
        lines += table(["name", "time", "bytes/s"],
                       [[n, fmt_time(r.time), fmt_rate(r.bytes_per_second, "B") if r.bytes_per_second else ""]
                        for n, r in other])
    if skipped:
        lines.append("## Skipped")
        lines.append("")
        for name, msg in skipped:
            lines.append("- %s: %s" % (name, msg))
        lines.append("")
    with open(os.path.join(out, "report.md"), "w") as f:
        f.write("\n".join(lines))
    return lines


def run_gbench(binary, out, name, gfilter, cpu, extra):
    raw = os.path.join(out, name)
    run(pinned([binary, "--benchmark_filter=" + gfilter, "--benchmark_out=" + raw,
                "--benchmark_out_format=json"] + extra, cpu), stdout=subprocess.DEVNULL)
    with open(raw) as f:
        return json.load(f)


def speed_filter(binary, user_filter):
    """The speed runs: every area but Quality and Threads, or the user's."""
    if user_filter:
        return user_filter
    names = subprocess.run([binary, "--benchmark_list_tests=true"], check=True, stdout=subprocess.PIPE,
                           universal_newlines=True).stdout.split()
    areas = sorted({n.split("/")[0] for n in names} - {"Quality", "Threads"})
    return "^(%s)/" % "|".join(re.escape(a) for a in areas)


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
    with open(method, "w") as f:
        json.dump({"cpu": args.cpu, "repetitions": args.repetitions, "min_time": args.min_time}, f)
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
