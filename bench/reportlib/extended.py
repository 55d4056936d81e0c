"""The extended API's sections of report.md: the picture conversions
(Picture/), rotations and repacks (Transform/), the scaler's methods
(ExtScale/), the audio streams' cases of Resample/ and their quality."""
import re

from .collect import VARIANT_ORDER, describe_levels, natural
from .plot import plot_operation

# A layout other than the tight one may cost at most this much more.
LAYOUT_WITHIN = 1.05

# The picture conversions' sides: each of ours and the libyuv run of the
# same row order (libyuv has no padded case: the strided one is set beside
# its tight bottom-up run, the order the check takes as the base).
PICTURE_SIDES = (("vantrel_bottom_up", "libyuv_bottom_up", "bottom-up"),
                 ("vantrel_top_down", "libyuv_top_down", "top-down"),
                 ("vantrel_strided", "libyuv_bottom_up", "strided"))
# libyuv's scale filters beside our methods: bilinear filters like the
# exact method's tent on the way up, box averages like it on the way down.
EXT_SCALE_PEERS = ("libyuv_bilinear", "libyuv_box")
EXT_SCALE_METHODS = ("fast", "auto")
# The peers each stream quality is set beside: the cheap recipes for the
# exports' short filter, the best ones for the high quality.
STREAM_QUALITIES = ("stream_compatible", "stream_interpolated", "stream_high")
STREAM_PEERS = {
    "stream_compatible": ("soxr_quick", "soxr_low", "speexdsp_q0", "libsamplerate_fastest"),
    "stream_interpolated": ("soxr_quick", "soxr_low", "speexdsp_q0", "libsamplerate_fastest"),
    "stream_high": ("soxr_high", "speexdsp_q10", "libsamplerate_best"),
}


def ratio_cell(peer, ours, bold_below=True):
    r = peer.time / ours.time
    return ("**%.2f×**" if bold_below and r < 1 else "%.2f×") % r


def layout_cell(base, runs):
    """'top-down +1.2 %, strided -0.4 %: meets': each layout's extra cost
    over the tight base (medians), and whether all are within the bound."""
    parts, worst = [], 0.0
    for name, r in runs:
        extra = r.time / base.time - 1
        worst = max(worst, extra)
        # Two decimals near the bound, so that "+5.0 %" never reads as misses.
        near = abs(extra - (LAYOUT_WITHIN - 1)) < 0.001
        parts.append(("%s %+.2f %%" if near else "%s %+.1f %%") % (name, 100 * extra))
    verdict = "meets" if worst <= LAYOUT_WITHIN - 1 else "**misses**"
    return "%s: %s" % (", ".join(parts), verdict), worst <= LAYOUT_WITHIN - 1


def picture_label(case):
    m = re.match(r"(\w+?To\w+?)_(\w+)$", case)
    return [m.group(1), m.group(2)] if m else [case]


def picture_section(out, groups, levels, m, args, have_plot, fmt_time, caption):
    names = sorted((g for g in groups if g.startswith("Picture/")), key=natural)
    if not names:
        return [], None
    runs = describe_levels(levels.get("picture", {})) or "(levels not recorded)"
    lines = ["### Picture (vantrel_convert, 1920x1080, against libyuv)", ""]
    lines.append("Warm: one picture converted again and again. Every run of ours is an engine made for this "
                 "processor: its picture kernels run %s. libyuv takes every path it has. Each of our row "
                 "orders is set beside libyuv's run of the same order; libyuv has no padded case, so the strided "
                 "one (rows padded by 128 bytes, top-down) is set beside its tight bottom-up run. The last "
                 "column is the check that top-down and strided cost at most %d %% more than tight bottom-up "
                 "(medians)." % (runs, round(100 * (LAYOUT_WITHIN - 1))))
    lines.append("")
    head = ["case"]
    for _, _, side in PICTURE_SIDES:
        head += ["%s: ours" % side, "libyuv" if side != "strided" else "libyuv (bottom-up)", "libyuv / ours"]
    head.append("top-down, strided vs bottom-up (≤ +%d %%)" % round(100 * (LAYOUT_WITHIN - 1)))
    body, chart, misses = [], [], []
    for g in names:
        impls = groups[g]
        case = g.split("/", 1)[1]
        row, bars = [case], []
        for ours, peer, side in PICTURE_SIDES:
            o, p = impls.get(ours), impls.get(peer)
            row += [fmt_time(o.time) if o else "", fmt_time(p.time) if p else "", ratio_cell(p, o) if o and p else ""]
            if o and p:
                bars.append((side, p.time / o.time, fmt_time(o.time)))
        base = impls.get("vantrel_bottom_up")
        others = [(s, impls[o]) for o, _, s in PICTURE_SIDES[1:] if o in impls]
        if base and others:
            cell, ok = layout_cell(base, others)
            if not ok:
                misses.append(case)
        else:
            cell = ""
        row.append(cell)
        body.append(row)
        bu, td = impls.get("libyuv_bottom_up"), impls.get("libyuv_top_down")
        if bars:
            chart.append({"label": picture_label(case) + (["libyuv %s / %s" % (fmt_time(bu.time), fmt_time(td.time))]
                                                          if bu and td else []),
                          "bars": bars, "chosen": [b[0] for b in bars], "ceiling": None})
    from .write import table
    lines += table(head, body)
    lines.append("Layout check: %s." % ("every case meets it" if not misses else
                                        "misses in %s" % ", ".join(misses)))
    lines.append("")
    png = None
    if have_plot and chart:
        png = plot_operation(out, "Picture", chart,
                             caption(m, "warm: one picture converted again and again",
                                     "every bar runs this processor's picture kernels, %s (all outlined); "
                                     "medians of %d repetitions" % (runs, args.repetitions)),
                             "Bars: our speed over libyuv's for the same conversion and row order (strided: "
                             "over libyuv's tight bottom-up), our time per frame on the bar; under each case "
                             "libyuv's bottom-up / top-down times. No memory ceiling: a conversion is bound by "
                             "its arithmetic here.",
                             title="Picture conversions, 1920x1080: speed against libyuv (log scale)",
                             legend="outlined: runs here (every bar)", ylabel="libyuv time / our time",
                             peer_label="libyuv")
        lines += ["![Picture](%s)" % png, ""]
    return lines, png


def transform_section(groups, fmt_time):
    names = sorted((g for g in groups if g.startswith("Transform/")), key=natural)
    if not names:
        return []
    from .write import table
    lines = ["### Transform (vantrel_rotate, vantrel_repack, 1920x1080, against libyuv)", ""]
    lines.append("Warm: one tight top-down picture again and again, an engine made for this processor. libyuv's "
                 "function for the same job (I420Rotate, I420Mirror, NV12ToI420, I444ToI420, ARGBRotate; its "
                 "I444 mean is its own filter); NV12 and 24-bit pixels turned have no peer.")
    lines.append("")
    body = []
    for g in names:
        impls = groups[g]
        o, p = impls.get("vantrel"), impls.get("libyuv")
        body.append([g.split("/", 1)[1], fmt_time(o.time) if o else "", fmt_time(p.time) if p else "no peer",
                     ratio_cell(p, o) if o and p else ""])
    return lines + table(["case", "ours", "libyuv", "libyuv / ours (higher is faster)"], body)


def ext_scale_section(out, groups, levels, m, args, have_plot, fmt_time, caption):
    names = sorted((g for g in groups if g.startswith("ExtScale/")), key=natural)
    if not names:
        return [], None
    from .write import table
    runs = describe_levels(levels.get("exact_scale", {})) or "(levels not recorded)"
    lines = ["### ExtScale (vantrel_scale's methods against libyuv)", ""]
    lines.append("Warm: one picture scaled again and again. exact_<level>: the exact method limited to a kernel "
                 "level, tight top-down planes (this processor's exact scaler runs %s); fast and auto: an engine "
                 "made for this processor; libyuv's bilinear and box filters on the same planes. Ratios are "
                 "libyuv's time over ours (higher is faster), against bilinear / box. The last column is the "
                 "check that a padded (strided) or bottom-up source costs the exact method at most %d %% more "
                 "than its tight top-down run at the same level." % (runs, round(100 * (LAYOUT_WITHIN - 1))))
    lines.append("")
    head = ["geometry", "format", "exact run here", "its time", "vs bilinear / box"]
    for meth in EXT_SCALE_METHODS:
        head += ["%s" % meth, "vs bilinear / box"]
    head += ["libyuv bilinear", "libyuv box",
             "strided, bottom-up vs tight (≤ +%d %%)" % round(100 * (LAYOUT_WITHIN - 1))]
    body, chart, misses = [], [], []
    for g in names:
        impls = groups[g]
        _, geometry, fmt = g.split("/")
        exact = sorted((v for v in impls if v.startswith("exact_") and v[len("exact_"):] in VARIANT_ORDER),
                       key=lambda v: VARIANT_ORDER.index(v[len("exact_"):]))
        # The highest level measured: the one an engine made here takes.
        chosen = exact[-1] if exact else None
        peers = [impls.get(p) for p in EXT_SCALE_PEERS]

        def vs(r):
            return " / ".join(ratio_cell(p, r) if p else "—" for p in peers)

        row = [geometry.replace("-", " > "), fmt]
        if chosen:
            row += [chosen[len("exact_"):], fmt_time(impls[chosen].time), vs(impls[chosen])]
        else:
            row += ["", "", ""]
        for meth in EXT_SCALE_METHODS:
            row += [fmt_time(impls[meth].time), vs(impls[meth])] if meth in impls else ["", ""]
        row += [fmt_time(p.time) if p else "" for p in peers]
        others = [(s.replace("_", "-"), impls["exact_" + s]) for s in ("strided", "bottom_up") if "exact_" + s in impls]
        if chosen and others:
            cell, ok = layout_cell(impls[chosen], others)
            if not ok:
                misses.append("%s %s" % (geometry.replace("-", " > "), fmt))
        else:
            cell = ""
        row.append(cell)
        body.append(row)
        # The chart's reference: the faster of libyuv's filters.
        cands = [(impls[p].time, p) for p in EXT_SCALE_PEERS if p in impls]
        if not cands:
            continue
        t, ref = min(cands)
        bars = [(v, t / impls[v].time, fmt_time(impls[v].time)) for v in exact + list(EXT_SCALE_METHODS)
                if v in impls]
        ws, hs, wd, hd = re.match(r"(\d+)x(\d+)-(\d+)x(\d+)", geometry).groups()
        chart.append({"format": fmt, "label": ["%sx%s >" % (ws, hs), "%sx%s" % (wd, hd),
                                               "vs %s %s" % (ref[len("libyuv_"):], fmt_time(t))],
                      "bars": bars, "chosen": chosen, "ceiling": None})
    lines += table(head, body)
    lines.append("Layout check: %s." % ("every case meets it" if not misses else "misses in %s" % "; ".join(misses)))
    lines.append("")
    png = None
    if have_plot and chart:
        formats = []
        for r in chart:
            if r["format"] not in formats:
                formats.append(r["format"])
        panels = [(f.upper(), [r for r in chart if r["format"] == f]) for f in formats]
        png = plot_operation(out, "ExtScale", chart,
                             caption(m, "warm: one picture scaled again and again",
                                     "this processor's exact scaler runs %s (outlined); fast and auto: engines "
                                     "made for this processor; medians of %d repetitions" % (runs, args.repetitions)),
                             "Bars: each method's speed over the faster of libyuv's bilinear and box filters "
                             "(named under the case), our time per frame on the bar. No memory ceiling: the "
                             "scaler is bound by its arithmetic here.",
                             title="Extended scale: speed against libyuv's faster filter (log scale)",
                             panels=panels, ylabel="libyuv time / our time", peer_label="libyuv")
        lines += ["![ExtScale](%s)" % png, ""]
    return lines, png


def stream_section(groups, levels, fmt_item):
    names = sorted((g for g in groups if g.startswith("Resample/") and
                    any(q in groups[g] for q in STREAM_QUALITIES)), key=natural)
    if not names:
        return []
    from .write import table
    runs = describe_levels(levels.get("stream", {})) or "(levels not recorded)"
    lines = ["### Audio streams (vantrel_audio_stream's qualities against the peers)", ""]
    lines.append("Warm: 32 calls' worth of one stream fed round and round, in the pair's call size; times per "
                 "output sample. Each quality is a stream made for this processor (its stream kernels run %s); "
                 "stream_high_<level> in the group tables below is the high quality limited to a level. The "
                 "compatible and interpolated qualities are set beside the peers' cheap recipes, the high "
                 "quality beside their best ones; peer / ours is a ratio of speeds (**higher is faster**, below "
                 "1 in bold). Speed alone does not compare converters of unequal quality: see the stream quality "
                 "table." % runs)
    lines.append("")
    for q in STREAM_QUALITIES:
        peers = [p for p in STREAM_PEERS[q] if any(p in groups[g] for g in names)]
        head = ["pair", q] + ["%s (peer / ours)" % p for p in peers]
        body = []
        for g in names:
            impls = groups[g]
            if q not in impls:
                continue
            ours = impls[q]
            row = [g.split("/", 1)[1].replace("to", " > ").replace("_", " "), fmt_item(ours)]
            for p in peers:
                row.append("%s (%s)" % (fmt_item(impls[p]), ratio_cell(impls[p], ours)) if p in impls else "")
            body.append(row)
        if body:
            lines += table(head, body)
    return lines


def stream_quality_section(qgroups):
    """The computed quality figures of each stream quality, pair by pair."""
    figures = (("dc_gain", "DC gain", "%.5f"), ("thdn_db", "THD+N 1 kHz (dB)", "%.1f"),
               ("edge_gain_db", "band-edge gain (dB)", "%.2f"), ("alias_db", "aliasing (dB, lower is better)",
                                                                 "%.1f"))
    body = []
    for q in STREAM_QUALITIES:
        for g in qgroups:
            r = qgroups[g].get(q)
            if not r:
                continue
            c = r.counters
            cells = []
            for k, _, fmt in figures:
                cell = fmt % c[k] if k in c else ""
                if k == "alias_db" and c.get("alias_below"):
                    cell = "< " + cell
                cells.append(cell)
            # Beside it the aliasing of the peers its speed is set against.
            peers = []
            for p in STREAM_PEERS[q]:
                pc = qgroups[g][p].counters if p in qgroups[g] else {}
                if "alias_db" in pc:
                    peers.append("%s %s%.1f" % (p, "< " if pc.get("alias_below") else "", pc["alias_db"]))
            body.append([q, g.split("/", 1)[1].replace("to", " > ")] + cells + [", ".join(peers)])
    if not body:
        return []
    from .write import table
    lines = ["## Quality of the audio streams (computed, not timed)", ""]
    lines.append("The figures of the converters' quality table, per stream quality and pair, with the aliasing "
                 "of the peers each quality's speed is set against (their other figures are in that table).")
    lines.append("")
    return lines + table(["quality", "pair"] + [f[1] for f in figures] + ["the peers' aliasing (dB)"], body)
