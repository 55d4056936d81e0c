"""The charts, drawn by gnuplot: one per operation, the targets, thread scaling."""
import os
import re
import subprocess


# The colours of our variants' bars, slowest first (as collect.VARIANT_ORDER).
VARIANT_COLOURS = ("#a6cee3", "#6baed6", "#3182bd", "#08519c", "#2ca25f", "#756bb1")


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
