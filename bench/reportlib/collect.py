"""Collecting the raw results: repetitions into medians and minima, runs into
groups of implementations, baselines and peers, the target comparison's rows."""
import re
import statistics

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


def baselines_of(impls):
    return sorted((i for i in impls if baseline_rank(i)), key=baseline_rank)


def variants_of(impls):
    ours = [i for i in impls if baseline_rank(i) is None]
    return sorted(ours, key=lambda i: (VARIANT_ORDER.index(i) if i in VARIANT_ORDER else len(VARIANT_ORDER), i))


def fastest_variant(impls):
    vs = variants_of(impls)
    if not vs:
        return None
    v = min(vs, key=lambda i: impls[i].time)
    return v, impls[v]


class Run:
    """The repetitions of one benchmark: median and minimum of their times."""

    def __init__(self, reps):
        self.reps = reps
        times = [seconds(b) for b in reps]
        self.time = statistics.median(times)
        self.min = min(times + [seconds(b["min_of"]) for b in reps if b.get("min_of")])
        for key in ("items_per_second", "bytes_per_second"):
            vals = [b[key] for b in reps if key in b]
            setattr(self, key, statistics.median(vals) if vals else None)
        self.counters = reps[-1]


def collect(data):
    """Groups of {impl: Run}, thread runs, runs without a group, skipped."""
    by_name, order = {}, []
    skipped, other = [], []
    # A run made with --benchmark_report_aggregates_only has no repetitions,
    # only their statistics: its median stands for them, its minimum too.
    have_reps = {b.get("run_name", b["name"]) for b in data["benchmarks"]
                 if b.get("run_type", "iteration") == "iteration"}
    mins = {b["run_name"]: b for b in data["benchmarks"]
            if b.get("run_type") == "aggregate" and b.get("aggregate_name") == "min"}
    for b in data["benchmarks"]:
        if b.get("run_type", "iteration") != "iteration":
            if b.get("aggregate_name") != "median" or b.get("run_name") in have_reps:
                continue
            b = dict(b, run_type="iteration", min_of=mins.get(b["run_name"]))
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


def target_rows(t):
    """Per case: unit, native median/min, and per Windows target its median,
    min, the ratios of medians and of minima to native, and the digest check."""
    rows = []
    names = [x["name"] for x in t["targets"]]
    for c in t["cases"]:
        base = t["samples"][names[0]][c]
        unit = next((t["info"][n][c]["unit"] for n in names if t["info"][n][c].get("unit")), "")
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


def chosen_variant(impls):
    """The variant an engine made for this processor runs: the highest level
    of the ladder measured here (the benchmarks register the levels this
    processor can run, and an engine takes the highest)."""
    vs = [v for v in variants_of(impls) if v in VARIANT_ORDER]
    return vs[-1] if vs else None


# The kernel ladders bench_main.cpp records, in the order the report names
# them: the classic engines', then the extended API's stream and picture
# contexts'.
KERNEL_ENGINES = (("video", "Video"), ("audio", "Audio"), ("stream", "Audio stream"),
                  ("picture", "Picture context"), ("exact_scale", "Exact scaler"))


def kernel_levels(ctx):
    """{engine: {slot: level}} from the run's context (bench_main.cpp)."""
    known = {e for e, _ in KERNEL_ENGINES}
    levels = {}
    for key, value in ctx.items():
        engine, dot, slot = key.partition(".")
        if dot and engine in known and isinstance(value, str):
            levels.setdefault(engine, {})[slot] = value
    return levels


def describe_levels(slots):
    """'avx2 (decimateRow: scalar)': the engine's level, then the slots that
    fall back below it."""
    if not slots:
        return ""
    rank = {v: i for i, v in enumerate(VARIANT_ORDER)}
    top = max(slots.values(), key=lambda v: rank.get(v, -1))
    below = ["%s: %s" % (s, v) for s, v in sorted(slots.items()) if v != top]
    return top + (" (%s)" % ", ".join(below) if below else "")


# The geometry grids: FastGrid/<warm|cold>/<src>-<dst>/<impl> (the fast
# path) and Grid/<kind>/<src>-><dst>/<warm|cold>/<impl> (the general scaler,
# the conversion to RGB, ...).
GRID_AREAS = ("FastGrid", "Grid")


def grid_cell(group):
    """(grid name, geometry, warm|cold) of a grid group, else None."""
    parts = group.split("/")
    if parts[0] == "FastGrid" and len(parts) == 3 and parts[1] in ("warm", "cold"):
        return "fast", parts[2], parts[1]
    if parts[0] == "Grid" and len(parts) == 4 and parts[3] in ("warm", "cold"):
        return parts[1], parts[2], parts[3]
    return None


def grids(groups):
    """{grid name: {geometry: {warm|cold: impls}}}."""
    out = {}
    for group, impls in groups.items():
        cell = grid_cell(group)
        if cell:
            out.setdefault(cell[0], {}).setdefault(cell[1], {})[cell[2]] = impls
    return out


def geometry_sizes(geometry):
    """(ws, hs, wd, hd) of '1920x1080-1280x720' or '1920x1080->1280x720'."""
    m = re.match(r"(\d+)x(\d+)-?>?(\d+)x(\d+)$", geometry)
    return tuple(int(x) for x in m.groups()) if m else None


# The kind of peers each grid's cells are measured against (general_up and
# general_down are general).
GRID_KINDS = {"fast": "Scale/fast", "general": "Scale/general", "rgb": "Rgb"}


def fastest_peer(impls, grid=None):
    """The fastest peer of the grid's kind in a cell, else of any kind."""
    grid = (grid or "").lower()
    kind = next((PEERS_OF_KIND[k] for g, k in GRID_KINDS.items() if grid == g or grid.startswith(g + "_")), ())
    cands = [(impls[p].time, p) for p in kind if p in impls]
    if not cands:
        cands = [(impls[p].time, p) for p in impls if is_peer(p)]
    if not cands:
        return None
    t, p = min(cands)
    return p, impls[p]
