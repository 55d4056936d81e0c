"""Writing report.md: the tables and sections, and the charts they show."""
import os
import shutil
import statistics
import sys

from .collect import (OPERATIONS, PEERS_OF_KIND, baseline_rank, baselines_of, best_peer, case_label, collect,
                      fastest_variant, group_of_case, is_peer, memory_bound, natural, target_rows, variants_of)
from .plot import plot_operation, plot_targets, plot_threads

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


def fmt_ns(ns, unit):
    if unit == "frame":
        return "%.1f us" % (ns / 1000) if ns >= 1000 else "%.3g ns" % ns
    return "%.3g ns" % ns


def fmt_item(r):
    """Time per call, or per output sample where the run counts them."""
    c = r.counters.get("ns_per_sample")
    if c:
        return "%.3g ns/sample" % statistics.median(b["ns_per_sample"] for b in r.reps)
    return fmt_time(r.time)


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
