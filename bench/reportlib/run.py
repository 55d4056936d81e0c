"""Running the benchmarks: the build, pinning, the Google Benchmark runs and
the target comparison's processes (native, and each Windows build under Wine)."""
import datetime
import glob
import json
import os
import platform
import re
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
NATIVE = os.path.join(ROOT, "build", "native")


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
        # Every case of any build: one that a build lacks is reported so,
        # not left out.
        cases = []
        for l in lists:
            cases += [c for c in l["cases"] if c not in cases]
        samples = {n: {c: [] for c in cases} for n in names}
        info = {n: {} for n in names}
        # One sample of each outside the figures: set-up and first touches.
        for c in cases:
            for s, l in zip(servers, lists):
                info[s.name][c] = s.ask("run %s 1 %g" % (c, min_ms)) if c in l["cases"] else \
                    {"error": "not in this build"}
        for r in range(rounds):
            for c in cases:
                order = servers if r % 2 == 0 else servers[::-1]
                for s in order:
                    if "error" in info[s.name][c]:
                        continue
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


def cpu_model():
    """The processor's name as /proc/cpuinfo gives it (x86: model name;
    ARM: the implementer and part), else what Python knows."""
    fields = {}
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                key, _, value = line.partition(":")
                fields.setdefault(key.strip(), value.strip())
    except OSError:
        pass
    for key in ("model name", "Model", "Hardware", "cpu model"):
        if fields.get(key):
            return fields[key]
    if fields.get("CPU part"):
        return "ARM implementer %s part %s" % (fields.get("CPU implementer", "?"), fields["CPU part"])
    return platform.processor() or platform.machine()


def machine(cpu):
    """What the report's captions say about where and when it ran."""
    cores = sorted(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else []
    return {"cpu_model": cpu_model(), "cpus": os.cpu_count(), "cores_available": cores,
            "date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
            "load_average": [round(x, 2) for x in os.getloadavg()], "pinned": cpu,
            "kernel": platform.release()}
