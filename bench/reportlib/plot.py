"""The charts, drawn by gnuplot: one per operation, the targets, thread scaling.

Every chart says which way is better on its axis and carries the run's
caption (machine, date, core, warm or cold) under its title."""
import os
import re
import subprocess
import textwrap


# The colours of our variants' bars, slowest first (as collect.VARIANT_ORDER).
VARIANT_COLOURS = ("#a6cee3", "#6baed6", "#3182bd", "#08519c", "#2ca25f", "#756bb1")
CEILING_COLOUR = "#636363"
MISS_COLOUR = "#cb181d"


def gnuplot(script):
    subprocess.run(["gnuplot"], input=script.encode(), check=True)


def quote(s):
    """For a double-quoted gnuplot string."""
    return s.replace("\\", "\\\\").replace('"', "'")


def squote(s):
    """For a single-quoted gnuplot string."""
    return s.replace("'", "''")


def title_lines(title, caption, width=None):
    """The title and caption lines, wrapped to a chart's width in pixels."""
    lines = [title]
    for l in caption:
        lines += textwrap.wrap(l, int(width / 7.8)) if width else [l]
    return "\\n".join(quote(l) for l in lines)


def log_ytics(lo, hi):
    """Ticks of a log-scale ratio axis: powers of two, and the steps between
    them where the range is short enough that powers alone would be few."""
    powers = [k for k in range(-10, 11) if lo <= 2.0 ** k <= hi]
    if len(powers) > 9:
        powers = [k for k in powers if k % 2 == 0]
    tics = [2.0 ** k for k in powers]
    if hi / lo < 8:
        tics += [t for t in (0.375, 0.75, 1.25, 1.5, 3, 6) if lo <= t <= hi]
    if len(tics) < 3:
        return "set ytics nomirror"
    # Fractions below 1 as 1/n: short enough for the margin.
    names = ["1/%d×" % round(1 / t) if t < 1 and abs(1 / t - round(1 / t)) < 1e-9 else "%g×" % t
             for t in sorted(tics)]
    return "set ytics (%s) nomirror" % ", ".join('"%s" %g' % (n, t) for n, t in zip(names, sorted(tics)))


def plot_operation(out, area, rows, caption, note, title=None, legend="outlined: runs here", panels=None,
                   ylabel="peer time / our time", peer_label="best peer"):
    """rows: dicts with 'label' (lines under the group), 'bars' [(name,
    ratio, time text)], 'chosen' (the bar name this processor runs, a list
    of them, or None) and 'ceiling' (the memory ceiling's ratio, drawn only
    when not None).  Ratios are the best peer's time over ours: bars rise from 1 (as
    fast as the peer) when ours is faster and hang below it when slower.
    panels: [(heading, rows)] drawn one above the other on a shared ratio
    axis, for more cases than one row of bars can show legibly."""
    panels = panels or [(None, rows)]
    bars = []
    for _, prows in panels:
        for r in prows:
            for name, _, _ in r["bars"]:
                if name not in bars:
                    bars.append(name)
    n = len(bars)
    colours = []
    for name in bars:
        colours.append(VARIANT_COLOURS[min(len(colours), len(VARIANT_COLOURS) - 1)])
    lo, hi = 1.0, 1.0
    drawn = []
    for pi, (heading, prows) in enumerate(panels):
        stem = area.lower() + ("-%d" % pi if len(panels) > 1 else "")
        dat = os.path.join(out, "%s.dat" % stem)
        lab = os.path.join(out, "%s-labels.dat" % stem)
        chosen = []
        with open(dat, "w") as f, open(lab, "w") as g:
            for bi, name in enumerate(bars):
                for ci, r in enumerate(prows):
                    for bname, ratio, text in r["bars"]:
                        if bname != name or not ratio or ratio <= 0:
                            continue
                        lo, hi = min(lo, ratio), max(hi, ratio)
                        x = ci * (n + 1) + bi
                        f.write("%g %g\n" % (x, ratio))
                        # Ratio and time above a rising bar, below a hanging one.
                        g.write('%g %g "%s" "%s" %d\n' % (x, ratio, ("%.2f×" if ratio >= 0.1 else "%.2g×") % ratio,
                                                           text, 1 if ratio >= 1 else 0))
                        ch = r.get("chosen")
                        if name == ch or (isinstance(ch, list) and name in ch):
                            chosen.append((x, ratio))
                # An empty block keeps the index of every bar name.
                f.write("\n\n")
        ceilings = []
        for ci, r in enumerate(prows):
            c = r.get("ceiling")
            if c:
                hi = max(hi, c)
                ceilings.append((ci * (n + 1) - 0.5, ci * (n + 1) + n - 0.5, c))
        ticks = ", ".join('"%s" %g' % ("\\n".join(quote(l) for l in r["label"]), ci * (n + 1) + (n - 1) / 2.0)
                          for ci, r in enumerate(prows))
        last = pi == len(panels) - 1
        plots = []
        for bi, name in enumerate(bars):
            plots.append("'%s' index %d using 1:2:($1-0.42):($1+0.42):($2<1?$2:1):($2<1?1:$2) "
                         "with boxxyerror fs solid 0.9 noborder lc rgb '%s' %s"
                         % (dat, bi, colours[bi], "title '%s'" % squote(name) if last else "notitle"))
        extra = []
        if chosen:
            cdat = os.path.join(out, "%s-chosen.dat" % stem)
            with open(cdat, "w") as f:
                for x, r in chosen:
                    f.write("%g %g\n" % (x, r))
            plots.append("'%s' using 1:2:($1-0.42):($1+0.42):($2<1?$2:1):($2<1?1:$2) with boxxyerror "
                         "lc rgb 'black' lw 2.5 fs empty %s"
                         % (cdat, "title '%s'" % squote(legend) if last else "notitle"))
        for x0, x1, c in ceilings:
            extra.append("set arrow from %g, first %g to %g, first %g nohead dt 2 lw 2 lc rgb '%s'"
                         % (x0, c, x1, c, CEILING_COLOUR))
            extra.append("set label \"%.2f×\" at %g, first %g left offset 0.3,0 tc rgb '%s' font ',8'"
                         % (c, x1, c, CEILING_COLOUR))
        if ceilings:
            plots.append("NaN with lines dt 2 lw 2 lc rgb '%s' title 'memory ceiling'" % CEILING_COLOUR)
        for up, off_r, off_t in ((1, 1.7, 0.8), (0, -0.8, -1.7)):
            plots.append("'%s' using 1:($5==%d?$2:NaN):3 with labels offset 0,%g font ',8' notitle"
                         % (lab, up, off_r))
            plots.append("'%s' using 1:($5==%d?$2:NaN):4 with labels offset 0,%g font ',7' tc rgb '#525252' notitle"
                         % (lab, up, off_t))
        drawn.append((heading, prows, ticks, extra, plots))
    png = os.path.join(out, "%s.png" % area.lower())
    width = max(900, 130 + max(len(p[1]) for p in drawn) * (n + 1) * 48)
    title = title_lines(title or "%s: speed against the best peer of each case's kind (log scale)" % area,
                        list(caption) + [note], width)
    # One panel 660 pixels high as ever; more share a taller picture, the
    # title above the first and the key below the last.
    top, panel_h, bottom = 110, 380, 70
    # Room above the highest bar for its two labels: a panel is shorter.
    head = 1.8 if len(drawn) == 1 else 3.0
    height = 660 if len(drawn) == 1 else top + len(drawn) * panel_h + bottom
    script = ["""set terminal pngcairo size %d,%d noenhanced font ',10'
set encoding utf8
set output '%s'
set logscale y 2
set yrange [%g:%g]
%s
set ylabel "%s\\n(higher is faster; 1 = as fast as the peer)"
set format y '%%g×'
set grid ytics
set lmargin 12
set rmargin 10
set arrow 1 from graph 0, first 1 to graph 1, first 1 nohead lw 1.5 lc rgb '#e6550d'
set label 1 "%s" at graph 1, first 1 offset 0.5,0 tc rgb '%s' font ',9'""" % (
        width, height, png, lo / 1.8, hi * head, log_ytics(lo / 1.8, hi * head), quote(ylabel), quote(peer_label),
        "#e6550d")]
    if len(drawn) == 1:
        heading, prows, ticks, extra, plots = drawn[0]
        script.append("""set title "%s" font ',10'
set xrange [-1:%g]
set xtics (%s) scale 0 font ',9'
set key outside bottom center horizontal font ',9'
set bmargin 7
%s
plot %s""" % (title, len(prows) * (n + 1) - 1, ticks, "\n".join(extra), ", ".join(plots)))
    else:
        script.append('set multiplot title "%s" font \',10\'' % title)
        for pi, (heading, prows, ticks, extra, plots) in enumerate(drawn):
            last = pi == len(drawn) - 1
            y0 = 0 if last else (bottom + (len(drawn) - 1 - pi) * panel_h) / height
            size = (panel_h + (bottom if last else 0)) / height
            script.append("""set origin 0,%g
set size 1,%g
set title "%s" font ',10'
set xrange [-1:%g]
set xtics (%s) scale 0 font ',9'
%s
set bmargin %d
%s
plot %s
unset arrow
unset label
set arrow 1 from graph 0, first 1 to graph 1, first 1 nohead lw 1.5 lc rgb '#e6550d'
set label 1 "%s" at graph 1, first 1 offset 0.5,0 tc rgb '#e6550d' font ',9'""" % (
                y0, size, quote(heading or ""),
                len(prows) * (n + 1) - 1, ticks,
                "set key outside bottom center horizontal font ',9'" if last else "unset key",
                7 if last else 4, "\n".join(extra), ", ".join(plots), quote(peer_label)))
        script.append("unset multiplot")
    gnuplot("\n".join(script) + "\n")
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


def plot_targets(out, rows, legends, caption, goal, time_text):
    """Every case, each Windows target's bar the ratio of its median time to
    native's; a case a target failed or lacks is marked where its bar would
    be.  The goal is drawn; a bar above it is labelled in red."""
    names = []
    for r in rows:
        for d in r["dll"]:
            if d[0] not in names:
                names.append(d[0])
    n = max(1, len(names))
    dat = os.path.join(out, "targets.dat")
    lab = os.path.join(out, "targets-labels.dat")
    hi = goal * 1.1
    with open(dat, "w") as f, open(lab, "w") as g:
        for ti, name in enumerate(names):
            for ci, r in enumerate(rows):
                x = ci * (n + 1) + ti
                d = [d for d in r["dll"] if d[0] == name]
                if d and d[0][3]:
                    ratio = d[0][3]
                    hi = max(hi, ratio)
                    f.write("%g %g\n" % (x, ratio))
                    text = time_text(d[0][1], r["unit"]).replace("/sample", "")
                    g.write('%g %g "%.2f" "%s" %d\n' % (x, ratio, ratio, text, 1 if ratio > goal else 0))
                else:
                    g.write('%g %g "failed" "" 2\n' % (x, goal / 2))
            f.write("\n\n")
    ticks = ", ".join('"%s" %g' % ("\\n".join(quote(l) for l in target_label(r["case"]) +
                                              ["native " + (time_text(r["native"][0], r["unit"])
                                                            if r["native"] else "failed")]),
                                   ci * (n + 1) + (n - 1) / 2.0)
                      for ci, r in enumerate(rows))
    colours = ("#3182bd", "#31a354", "#756bb1", "#e6550d")
    plots = []
    for ti, name in enumerate(names):
        plots.append("'%s' index %d using 1:2:(0.8) with boxes fs solid 0.85 noborder lc rgb '%s' title '%s'"
                     % (dat, ti, colours[ti % len(colours)], squote(legends.get(name, name))))
    for flag, colour in ((0, "black"), (1, MISS_COLOUR)):
        plots.append("'%s' using 1:($5==%d?$2:NaN):3 with labels offset 0,1.6 font ',9' tc rgb '%s' notitle"
                     % (lab, flag, colour))
        plots.append("'%s' using 1:($5==%d?$2:NaN):4 with labels offset 0,0.7 font ',7' tc rgb '#525252' notitle"
                     % (lab, flag))
    plots.append("'%s' using 1:($5==2?$2:NaN):3 with labels font ',9' tc rgb '%s' notitle" % (lab, MISS_COLOUR))
    plots.append("NaN with lines dt 2 lw 2 lc rgb '%s' title 'goal: the DLL at most %.2f× native (red: misses it)'"
                 % (MISS_COLOUR, goal))
    png = os.path.join(out, "targets.png")
    width = max(900, 160 + len(rows) * (n + 1) * 60)
    title = title_lines("The DLL under Wine against the native build, every case through the exports "
                        "(medians of one alternating run)", caption, width)
    gnuplot("""set terminal pngcairo size %d,520 noenhanced font ',10'
set encoding utf8
set output '%s'
set title "%s" font ',10'
set yrange [0:%g]
set xrange [-1:%g]
set ylabel "DLL time / native time\\n(lower is faster)"
set xtics (%s) scale 0 font ',9'
set grid ytics
set key outside bottom center horizontal font ',9'
set bmargin 8
set rmargin 8
set arrow from graph 0, first 1 to graph 1, first 1 nohead lw 1 lc rgb 'black'
set arrow from graph 0, first %g to graph 1, first %g nohead dt 2 lw 2 lc rgb '%s'
set label "goal" at graph 1, first %g offset 0.5,0 tc rgb '%s' font ',9'
set boxwidth 0.8
plot %s
""" % (width, png, title, hi * 1.2, len(rows) * (n + 1) - 1, ticks,
       goal, goal, MISS_COLOUR, goal, MISS_COLOUR, ", ".join(plots)))
    return os.path.basename(png)


def plot_threads(out, threads, caption, cores):
    """Speed-up over one thread against the thread count; the cores this
    process could use are drawn, since past them threads only share."""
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
        plots.append("'%s' using 1:2 with linespoints lw 2 title '%s'" % (dat, squote(group[len("Threads/"):])))
    if not plots:
        return None
    maxn = max(n for g in threads.values() for n in g)
    extra = ""
    if cores:
        maxn = max(maxn, cores)
        extra = ("set arrow from %d, graph 0 to %d, graph 1 nohead dt 3 lw 1.5 lc rgb '%s'\n"
                 "set label \"%d cores available to the process\" at %d, graph 0.95 right offset -0.5,0 "
                 "tc rgb '%s' font ',9'\n" % (cores, cores, MISS_COLOUR, cores, cores, MISS_COLOUR))
    title = title_lines("Throughput against thread count (one context per thread, not pinned)", caption, 900)
    gnuplot("""set terminal pngcairo size 900,620 noenhanced font ',10'
set encoding utf8
set output '%s'
set title "%s" font ',10'
set xlabel 'threads'
set ylabel "speed-up over one thread   (higher is better; dashed: linear)"
set key left top
set grid
set xrange [1:%d]
set yrange [0:*]
%s
plot x with lines dt 2 lc rgb 'gray' title 'linear', %s
""" % (png, title, maxn, extra, ", ".join(plots)))
    return "threads.png"


def plot_grid(out, name, chart, caption):
    """chart: (x label, [(series, warm|cold, [(x, ratio, geometry)])]).
    One line per series and cache state; ratios are the best peer's time
    over ours."""
    xlabel, series = chart
    if not series:
        return None
    plots = []
    lo, hi = 1.0, 1.0
    xs = []
    keys = []
    for key, _, _ in series:
        if key not in keys:
            keys.append(key)
    colours = ("#3182bd", "#e6550d", "#31a354", "#756bb1", "#636363")
    for i, (key, temp, points) in enumerate(series):
        dat = os.path.join(out, "grid-%s-%d.dat" % (name, i))
        with open(dat, "w") as f:
            for x, ratio, _ in sorted(points):
                lo, hi = min(lo, ratio), max(hi, ratio)
                xs.append(x)
                f.write("%g %g\n" % (x, ratio))
        colour = colours[keys.index(key) % len(colours)]
        plots.append("'%s' using 1:2 with linespoints lw 2 pt %d dt %d lc rgb '%s' title '%s, %s'"
                     % (dat, 7 if temp == "warm" else 6, 1 if temp == "warm" else 2, colour, squote(key), temp))
    tics = [t for t in (0.125, 0.25, 0.5, 1, 1.25, 1.5, 2, 3, 4, 6, 8, 16, 32)
            if min(xs) / 1.1 <= t <= max(xs) * 1.1]
    xtics = "set xtics (%s)" % ", ".join("%g" % t for t in tics) if len(tics) >= 3 else "set xtics"
    if xlabel.startswith("picture"):
        # Sizes kept (RGB): each picture's own name at its place.
        named = sorted({(x, g.split("-")[0]) for _, _, points in series for x, _, g in points})
        xtics = "set xtics (%s) rotate by -30 font ',9'" % ", ".join('"%s" %g' % (n, x) for x, n in named)
    xr = "set xrange [%g:%g]" % (min(xs) / 1.15, max(xs) * 1.15)
    png = os.path.join(out, "grid-%s.png" % name)
    title = title_lines("Grid %s: speed against the best peer of each cell" % name, caption, 900)
    gnuplot("""set terminal pngcairo size 1000,600 noenhanced font ',10'
set encoding utf8
set output '%s'
set title "%s" font ',10'
set logscale y 2
set logscale x 2
%s
%s
set format y '%%g×'
set yrange [%g:%g]
set xlabel '%s'
set ylabel "peer time / our time\\n(higher is faster; 1 = as fast as the peer)"
set grid
set key outside right top vertical font ',9'
set arrow from graph 0, first 1 to graph 1, first 1 nohead lw 1.5 lc rgb '#e6550d'
plot %s
""" % (png, title, xtics, xr, lo / 1.4, hi * 1.4, squote(xlabel), ", ".join(plots)))
    return os.path.basename(png)
