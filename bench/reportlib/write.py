"""Writing report.md: the tables and sections, and the charts they show."""
import os
import re
import shutil
import statistics
import sys

from .collect import (GRID_AREAS, KERNEL_ENGINES, OPERATIONS, PEERS_OF_KIND, baseline_rank, baselines_of, best_peer,
                      case_label, chosen_variant, collect, describe_levels, fastest_peer, fastest_variant,
                      geometry_sizes, grids, group_of_case, is_peer, kernel_levels, memory_bound, natural, target_rows,
                      variants_of)
from .extended import ext_scale_section, picture_section, stream_quality_section, stream_section, transform_section
from .plot import plot_grid, plot_operation, plot_targets, plot_threads

def fmt_time(s):
    for unit, f in (("s", 1.0), ("ms", 1e-3), ("us", 1e-6)):
        if s >= f * 0.9995:  # what would print as 1e+03 of the unit below
            return "%.3g %s" % (s / f, unit)
    return "%.3g ns" % (s / 1e-9)


def fmt_ratio(x):
    return ("%.2f×" if x >= 0.1 else "%.2g×") % x


def fmt_rate(x, unit):
    for prefix, f in (("G", 1e9), ("M", 1e6), ("k", 1e3)):
        if x >= f * 0.9995:
            return "%.3g %s%s/s" % (x / f, prefix, unit)
    return "%.3g %s/s" % (x, unit)


def fmt_ns(ns, unit):
    if unit == "frame":
        return "%.1f us" % (ns / 1000) if ns >= 1000 else "%.3g ns" % ns
    return "%.3g ns" % ns


def fmt_item(r):
    """Time per call, or per output sample where the run counts them."""
    c = r.counters.get("ns_per_sample")
    if c:
        ns = statistics.median(b["ns_per_sample"] for b in r.reps)
        return "%.3g us/sample" % (ns / 1000) if ns >= 999.5 else "%.3g ns/sample" % ns
    return fmt_time(r.time)


def table(head, rows):
    lines = ["| " + " | ".join(head) + " |", "|" + "|".join(["---"] * len(head)) + "|"]
    lines += ["| " + " | ".join(r) + " |" for r in rows]
    return lines + [""]


# What the aliasing figure measures (bench/bench_audio.cpp, runQuality).
ALIAS_DEFINITION = (
    "the level of a tone the converter's stop band must remove, where it comes out in the output band, "
    "against the gain at 1 kHz. The tone sits at the band edge's mirror across the lower Nyquist "
    "frequency, 110% of it. On the way down it is an input tone above the output's Nyquist frequency "
    "that folds back onto the band edge (48000 to 8000: 4400 Hz in, heard at 8000 - 4400 = 3600 Hz); "
    "where the input cannot carry that tone (48000 to 44100) it is the tone halfway between the two "
    "Nyquist frequencies (23025 Hz, heard at 21075 Hz). On the way up it is the image of a tone at the "
    "band edge (8000 to 48000: 3600 Hz in, its image at 4400 Hz).")

# The DLL under Wine may take at most this many times native's time.
TARGET_GOAL = 1.1


def targets_section(rows, groups):
    names = [d[0] for d in rows[0]["dll"]] if rows else []
    head = ["case", "native"]
    for n in names:
        head += [n, "%s / native (median)" % n, "(min)", "goal ≤ %.2f" % TARGET_GOAL, "same bytes"]
    head.append("native vs best peer")
    body = []
    for r in rows:
        unit = r["unit"]
        cell = [r["case"] + (" (per output sample)" if unit == "output sample" else ""),
                fmt_ns(r["native"][0], unit) if r["native"] else "failed"]
        for n, med, mn, rm, rmin, same in r["dll"]:
            if med is None:
                cell += ["failed (%s)" % same, "", "", "**misses**", ""]
            else:
                cell += [fmt_ns(med, unit), "**%.2f**" % rm, "%.2f" % rmin,
                         "meets" if rm <= TARGET_GOAL else "**misses**", "yes" if same else "**NO**"]
                if not same:
                    print("targets: %s gives other bytes than native on %s" % (n, r["case"]), file=sys.stderr)
        g = group_of_case(r["case"], groups)
        peer = best_peer(g, groups[g]) if g in groups else None
        ours = fastest_variant(groups[g]) if g in groups else None
        cell.append("%.2f× %s" % (peer[1].time / ours[1].time, peer[0]) if peer and ours else "")
        body.append(cell)
    return table(head, body)


def quality_section(qdata):
    groups, _, _, _ = collect(qdata)
    figures = (("dc_gain", "DC gain", "%.5f"), ("thdn_db", "THD+N 1 kHz (dB)", "%.1f"),
               ("edge_gain_db", "band-edge gain (dB)", "%.2f"), ("edge_hz", "at (Hz)", "%.0f"),
               ("alias_db", "aliasing (dB, lower is better)", "%.1f"), ("alias_tone_hz", "of a tone at (Hz)", "%.0f"),
               ("alias_at_hz", "heard at (Hz)", "%.0f"))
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
                 "the band edge, 90% of the lower Nyquist frequency, against the gain at 1 kHz.")
    lines.append("")
    lines.append("Aliasing: " + ALIAS_DEFINITION + " Our variants give the scalar reference's bytes, so its "
                 "row stands for all of them; \"<\" marks an output that rounds to silence.")
    lines.append("")
    return lines + table(["pair", "implementation"] + [f[1] for f in present], body)


# A memory ceiling is drawn (and the case called memory-bound) where the
# variant this processor runs takes at most this many times as long as
# reading its input and writing its output once.
MEMORY_BOUND_WITHIN = 2.0

# What one call of each operation's speed runs does to the caches.
WARM_NOTE = {
    "Scale": "warm: one frame scaled again and again, so what fits in the caches stays there",
    "Rgb": "warm: one frame converted again and again, so what fits in the caches stays there",
    "Resample": "warm: 32 calls' worth of one stream fed round and round",
}
# The kernel slots (bench_main.cpp's context) each operation calls.
AREA_SLOTS = {"Scale": ("Horizontal", "Vertical", "decimate"), "Rgb": ("Rgb",), "Resample": ("",)}
OPERATION_NAME = {"Scale": "YUV 4:2:0 scaling", "Rgb": "YUV 4:2:0 to RGB32", "Resample": "PCM rate conversion"}


def machine_of(args, ctx):
    """The run's machine description: method.json's (written when the run
    started), else what the benchmark context holds."""
    m = dict(getattr(args, "machine", None) or {})
    m.setdefault("cpu_model", "%s CPUs at %s MHz" % (ctx.get("num_cpus", "?"), ctx.get("mhz_per_cpu", "?")))
    m.setdefault("date", ctx.get("date", "date unknown"))
    m.setdefault("pinned", args.cpu)
    return m


def pin_text(cpu):
    return "pinned to core %s" % cpu if cpu is not None else "not pinned"


def caption(m, warm, extra=None):
    line = "%s, %s, %s" % (m["cpu_model"], m["date"], pin_text(m.get("pinned")))
    lines = [line + ("; " + warm if warm else "")]
    if extra:
        lines.append(extra)
    return lines


def time_in(ns, unit):
    return fmt_ns(ns, unit) + ("/sample" if unit == "output sample" else "")


def quality_note(qgroups, peer):
    """One sentence setting our converter's aliasing beside the peer's, per
    pair: speed alone does not compare converters of unequal quality."""
    parts = []
    for group, impls in qgroups.items():
        ours, theirs = impls.get("scalar"), impls.get(peer)
        if not ours or not theirs or "alias_db" not in ours.counters or "alias_db" not in theirs.counters:
            continue
        fig = lambda c: ("< " if c.get("alias_below") else "") + "%.1f dB" % c["alias_db"]
        parts.append("%s: %s against %s" % (group.split("/", 1)[1].replace("to", " > "), fig(ours.counters),
                                            fig(theirs.counters)))
    if not parts:
        return ""
    return ("Speed is not the whole comparison: aliasing, ours against %s's (lower is better), %s; see the "
            "quality table." % (peer, "; ".join(parts)))


def operation_section(out, area, groups, levels, m, args, have_plot, qgroups=None):
    """The table and chart of one operation: every variant against the
    best peer of each case's kind."""
    rows, chart = [], []
    for group in sorted((g for g in groups if g.split("/")[0] == area), key=natural):
        # The audio streams have their own section: here the engine's variants.
        impls = {i: r for i, r in groups[group].items() if not i.startswith("stream_")}
        peer, mem, ours = best_peer(group, impls), memory_bound(impls), fastest_variant(impls)
        chosen = chosen_variant(impls)
        if not ours:
            continue
        ref = peer or (("scalar", impls["scalar"]) if "scalar" in impls else None)
        if not ref:
            continue
        run = (chosen, impls[chosen]) if chosen else ours
        ours_all = (["scalar"] if "scalar" in impls and ref[0] != "scalar" else []) + variants_of(impls)
        bars = [(v, ref[1].time / impls[v].time, fmt_item(impls[v]).replace("/sample", "")) for v in ours_all
                if v != ref[0]]
        # Converters are bound by their arithmetic, not by memory: no ceiling.
        bound = mem is not None and area != "Resample" and run[1].time <= MEMORY_BOUND_WITHIN * mem[1].time
        # A bound that something measured beats (plain stores are not always
        # the fastest way to write) is no ceiling: the table gives it.
        fastest = min(r.time for i, r in impls.items() if baseline_rank(i) is None or is_peer(i))
        beaten = mem is not None and fastest < mem[1].time
        label = list(case_label(group)) + ["vs %s %s" % (ref[0], fmt_item(ref[1]))]
        chart.append({"label": [l for l in label if l], "bars": bars, "chosen": run[0],
                      "ceiling": ref[1].time / mem[1].time if bound and not beaten else None})
        mem_cell = ""
        if mem and area != "Resample":
            mem_cell = "%s; ours takes %.2f× it%s" % (fmt_time(mem[1].time), run[1].time / mem[1].time,
                                                      " (memory-bound)" if bound else "")
            if beaten:
                mem_cell += "; beaten, so not drawn"
        rows.append([group.split("/", 1)[1], run[0], fmt_item(run[1]),
                     ours[0] if ours[0] != run[0] else "same",
                     "%s %s" % (ref[0], fmt_item(ref[1])), "**%.2f×**" % (ref[1].time / run[1].time), mem_cell])
    if not rows:
        return [], None
    engine = "audio" if area == "Resample" else "video"
    slots = levels.get(engine, {})
    mine = {k: v for k, v in slots.items() if any(p in k for p in AREA_SLOTS.get(area, ("",)))}
    runs = describe_levels(mine or slots)
    lines = ["### %s (%s)" % (area, OPERATION_NAME.get(area, area)), ""]
    lines.append("%s. This processor's %s engine runs %s." % (WARM_NOTE.get(area, "").capitalize(), engine,
                                                           runs or "(levels not recorded)"))
    lines.append("")
    if area == "Resample" and qgroups:
        peers = PEERS_OF_KIND.get("Resample", ())
        note = quality_note(qgroups, peers[0]) if peers else ""
        if note:
            lines.append(note)
            lines.append("")
    head = ["case", "variant run here", "its time", "fastest variant", "best peer of its kind",
            "peer time / our time (higher is faster)"]
    if area != "Resample":
        head.append("memory bound (read input, write output once)")
    else:
        rows = [r[:-1] for r in rows]
    lines += table(head, rows)
    png = None
    if have_plot:
        if area == "Resample":
            note = ("Bars: each variant's speed over the best peer and its time per output sample. No memory "
                    "ceiling: a converter is bound by its arithmetic.")
        else:
            note = ("Bars: each variant's speed over the best peer and its time per frame. Memory ceiling "
                    "(dashed: input read, output written once) only where memory-bound (the variant run "
                    "here within %g× of it) and nothing measured beats it." % MEMORY_BOUND_WITHIN)
        png = plot_operation(out, area, chart,
                             caption(m, WARM_NOTE.get(area), "this processor runs %s (outlined); "
                                     "medians of %d repetitions" % (runs or "?", args.repetitions)), note)
        lines.append("![%s](%s)" % (area, png))
        lines.append("")
    return lines, png


def grid_ours(impls):
    """The implementation of ours a grid cell runs here: "vantrel" (an
    engine with this processor's flags) where the cell has it, else the
    highest level measured, else our fastest."""
    if "vantrel" in impls:
        return "vantrel"
    return chosen_variant(impls) or (fastest_variant(impls) or (None,))[0]


def grid_axis(cells):
    """How a grid's cells line up on a chart: (x label, x of sizes, series
    key of sizes, series title).  Series follow whichever side varies less
    (upscales share destinations, reductions sources); a grid that keeps
    sizes (RGB) is drawn over the picture's size."""
    sizes = [geometry_sizes(g) for g in cells]
    sizes = [z for z in sizes if z and z[2] and z[3]]
    if not sizes:
        return None
    if all(z[0] == z[2] and z[1] == z[3] for z in sizes):
        return ("picture size (placed by its pixel count, log scale)", lambda z: z[0] * z[1] / 1e6,
                lambda z: "all sizes", lambda k: k)
    up = all(z[2] >= z[0] for z in sizes)
    x = (lambda z: z[2] / z[0]) if up else (lambda z: z[0] / z[2])
    label = ("enlargement: destination width / source width (log scale)" if up else
             "step: source width / destination width (log scale)")
    if len({z[2:] for z in sizes}) < len({z[:2] for z in sizes}):
        return label, x, lambda z: "%dx%d" % z[2:], lambda k: "to " + k
    return label, x, lambda z: "%dx%d" % z[:2], lambda k: "from " + k


def grid_table(name, cells):
    """One grid: per geometry, warm and cold, our implementation run here
    against the fastest peer of the cell's kind.  Returns the lines and the
    chart's (x label, [(series, warm|cold, [(x, ratio, geometry)])])."""
    temps = [t for t in ("warm", "cold") if any(t in c for c in cells.values())]
    axis = grid_axis(cells)
    head = ["source > destination", "step" if not axis or axis[0].startswith("step") else "scale"]
    for t in temps:
        head += ["%s: ours" % t, "best peer of its kind", "peer / ours"]
    body, ratios, series = [], {t: [] for t in temps}, {}
    for geometry in sorted(cells, key=natural):
        sizes = geometry_sizes(geometry)
        step = ""
        if sizes and sizes[2] and sizes[3]:
            sx, sy = sizes[0] / sizes[2], sizes[1] / sizes[3]
            if head[1] == "scale":
                sx, sy = 1 / sx, 1 / sy
            step = "%.3g" % sx + (" × %.3g" % sy if abs(sx - sy) > 0.005 * sx else "")
        row = [geometry.replace("->", " > ").replace("-", " > "), step]
        for t in temps:
            impls = cells[geometry].get(t)
            ours = grid_ours(impls) if impls else None
            peer = fastest_peer(impls, name) if impls else None
            if not ours:
                row += ["", "%s %s" % (peer[0], fmt_time(peer[1].time)) if peer else "", ""]
                continue
            r = impls[ours]
            row.append("%s (%s)" % (fmt_time(r.time), ours))
            if peer:
                ratio = peer[1].time / r.time
                ratios[t].append((ratio, geometry))
                if axis and sizes and sizes[2] and sizes[3]:
                    series.setdefault((axis[2](sizes), t), []).append((axis[1](sizes), ratio, geometry))
                row += ["%s %s" % (peer[0], fmt_time(peer[1].time)),
                        ("**%.2f×**" if ratio < 1 else "%.2f×") % ratio]
            else:
                row += ["", ""]
        body.append(row)
    lines = ["### Grid: %s" % name, ""]
    for t in temps:
        rs = ratios[t]
        if not rs:
            continue
        gmean = statistics.geometric_mean([r for r, _ in rs])
        worst = min(rs)
        slower = sum(1 for r, _ in rs if r < 1)
        lines.append("- %s: %d cells, ours faster than the best peer in %d, slower in %d (in bold); geometric "
                     "mean %.2f×; least %.2f× at %s." % (t, len(rs), len(rs) - slower, slower, gmean, worst[0],
                                                         worst[1]))
    lines.append("")
    ordered = sorted(series, key=lambda k: (natural(k[0]), k[1] != "warm"))
    chart = (axis[0], [(axis[3](k), t, series[(k, t)]) for k, t in ordered]) if axis else None
    return lines + table(head, body), chart


def write_report(out, data, qdata, tdata, args):
    groups, threads, other, skipped = collect(data) if data else ({}, {}, [], [])
    ctx = (data or qdata or {}).get("context", {})
    levels = kernel_levels(ctx)
    m = machine_of(args, ctx)
    lines = ["# Benchmark report", ""]
    # Every ladder the run recorded, the extended API's contexts included.
    run_here = " ".join("%s kernels run here: %s." % (name, describe_levels(levels[engine]))
                        for engine, name in KERNEL_ENGINES if levels.get(engine))
    lines.append("Machine: %s (%s logical CPUs, %d available to the run); %s; %s; load average at the start %s. "
                 "%s" %
                 (m["cpu_model"], m.get("cpus", ctx.get("num_cpus", "?")), len(m.get("cores_available", [])),
                  m["date"], pin_text(m.get("pinned")),
                  " ".join("%g" % x for x in m.get("load_average", ctx.get("load_avg", []))) or "?",
                  run_here or "Kernel levels not recorded."))
    lines.append("")
    lines.append("Method: Google Benchmark runs %d repetitions of %s s in random interleaving; figures are "
                 "medians of the repetitions. Ratios are speeds: the baseline's time over ours for the same "
                 "work, so **higher is faster** and above 1 means faster than the baseline (the target "
                 "comparison alone is a ratio of times, lower is faster). Single thread unless stated. "
                 "Figures from a shared machine are noisy; compare within one run only. How to read each part: "
                 "bench/README.md." % (args.repetitions, args.min_time))
    lines.append("")
    charts = []
    have_plot = shutil.which("gnuplot") is not None

    trows = target_rows(tdata) if tdata else []
    if trows:
        tm = dict(m, pinned=tdata["cpu"])
        lines.append("## Targets: the DLL under Wine beside the native build")
        lines.append("")
        lines.append("The same cases through the exports (bench/targets/bench_targets.cpp), one process "
                     "per target alive side by side, samples of at least %g ms alternating between them "
                     "over %d rounds, %s. DLL / native is a ratio of times (**lower is faster**; the goal is "
                     "%.2f or below); \"same bytes\" compares digests of the outputs. The last column is the "
                     "native Google Benchmark run's fastest variant against the best peer of its kind."
                     % (tdata["min_ms"], tdata["rounds"], pin_text(tdata["cpu"]), TARGET_GOAL))
        lines.append("")
        lines += targets_section(trows, groups)
        if have_plot:
            legends = {x["name"]: "%s (build/%s)" % (x["target"], x["name"]) for x in tdata["targets"]}
            charts.append(plot_targets(out, trows, legends,
                                       caption(tm, "warm: one context and buffers per case, kept for "
                                               "every sample", "bars: median time ratio, labelled with the "
                                               "DLL's median time; native's under each case"),
                                       TARGET_GOAL, time_in))
            lines.append("![targets](targets.png)")
            lines.append("")

    summary = []
    qgroups = collect(qdata)[0] if qdata else {}
    for area in OPERATIONS:
        part, png = operation_section(out, area, groups, levels, m, args, have_plot, qgroups)
        summary += part
        if png:
            charts.append(png)
    if summary:
        lines.append("## Each operation against the best peer of its kind")
        lines.append("")
        lines.append("Peers of a kind: %s. The memory bound reads every source byte once and writes "
                     "every destination byte once, rows in the order the operation writes them "
                     "(memory_bound); where a group lacks it, the copy of its output bytes. It is a "
                     "ceiling, drawn only where a case is memory-bound." %
                     "; ".join("%s: %s" % (k, ", ".join(v)) for k, v in PEERS_OF_KIND.items()))
        lines.append("")
        lines += summary

    ext = picture_section(out, groups, levels, m, args, have_plot, fmt_time, caption)[0]
    ext += transform_section(groups, fmt_time)
    ext += ext_scale_section(out, groups, levels, m, args, have_plot, fmt_time, caption)[0]
    ext += stream_section(groups, levels, fmt_item)
    if ext:
        lines.append("## The extended API against its peers")
        lines.append("")
        lines.append("Tables of ratios: the peer's time over ours for the same work (**higher is faster**, below 1 "
                     "in bold), our and the peer's median times beside them; minima are in bench.json and in "
                     "the group tables at the end.")
        lines.append("")
        lines += ext

    grid = grids(groups)
    if grid:
        lines.append("## Geometry grids")
        lines.append("")
        lines.append("Per cell (one geometry, warm or cold) the variant this processor runs against the fastest "
                     "peer of the grid's kind measured in that cell (fast: %s; general: %s; rgb: %s; any peer "
                     "where none of those ran); peer / ours is a ratio of speeds (**higher is faster**, "
                     "below 1 in bold). Warm runs one frame again and again; cold cycles through frames that "
                     "take more memory than the last-level cache, so every call reads its source from memory. "
                     "Every implementation's figures are in bench.json." %
                     tuple(", ".join(PEERS_OF_KIND[k]) for k in ("Scale/fast", "Scale/general", "Rgb")))
        lines.append("")
        for name in sorted(grid, key=lambda k: (k != "fast", k)):
            part, chart = grid_table(name, grid[name])
            lines += part
            png = plot_grid(out, re.sub(r"\W", "_", name), chart,
                            caption(m, "warm (solid): one frame again and again; cold (dashed): frames "
                                    "beyond the last-level cache")) if have_plot and chart else None
            if png:
                charts.append(png)
                lines.append("![grid %s](%s)" % (name, png))
                lines.append("")

    if qdata:
        lines += quality_section(qdata)
        lines += stream_quality_section(qgroups)

    plain = [g for g in groups if g.split("/")[0] not in GRID_AREAS]
    if plain:
        lines.append("## Every group")
        lines.append("")
    for group in sorted(plain, key=natural):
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
        cores = len(m.get("cores_available", [])) or None
        lines.append("## Thread scaling (one context per thread, not pinned)")
        lines.append("")
        lines.append("The process could use %s of the machine's %s logical CPUs (its affinity mask); past "
                     "that many threads only share them. Other processes on a shared machine take their "
                     "part too." % (cores or "?", m.get("cpus", ctx.get("num_cpus", "?"))))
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
                     "threads; in brackets the speed-up over one thread (higher is better).")
        lines.append("")
        tm = dict(m, pinned=None)
        if have_plot and plot_threads(out, threads,
                                      caption(tm, "each thread one frame or stream again and again",
                                              "the process could use %s cores (affinity mask); load average "
                                              "%s at the start" % (cores or "?", " ".join(
                                                  "%g" % x for x in m.get("load_average", [])) or "?")),
                                      cores):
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
