#!/usr/bin/python3
"""Times the parcelmix command (with --jobs 1, its default, --jobs 2, --jobs 8,
--jobs <cores> and --link hard) against the floor of whole-file copies
(bench/floor_copier.cc), xargs with cp, rsync -a, cp -r, cp -al, the plain
Python 2.7 script and the Python 2.7 module, and measures the command's peak
memory.

    python3 bench/run_bench.py [--runs N]
                               [--scenarios small,many-groups,large,huge,memory]
                               [--contenders PATTERN,...] [--jobs-list N,...]
                               [--floor-threads N,...]
                               [--cache warm|cold] [--build DIR] [--no-build]
                               [--baseline BINARY] [--keep-data]

See bench/README.md. Datasets are written under bench/data/, results under
bench/results/<time stamp>/ (summary.md, machine.json, one JSON of every run's
times per speed scenario, in hyperfine's layout, memory.json).
"""

import argparse
import datetime
import fnmatch
import glob
import json
import os
import platform
import re
import resource
import shlex
import shutil
import statistics
import subprocess
import sys
import time

import plan_contenders

BENCH = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(BENCH)
# The job as a plain script: the behaviour tests' oracle, and a contender here.
ORACLE = os.path.join(ROOT, "tests", "oracle")
GROUPS = 10

# name -> (make_dataset preset, GROUPS, what it measures)
SPEED_SCENARIOS = {
    "small": ("small", GROUPS, "20,000 samples, ~8 KB images, ~1 KB annotations: per-file cost"),
    "large": ("large", GROUPS, "10,000 samples, ~100 KB images, ~1 KB annotations: copy throughput"),
    "huge": ("huge", GROUPS, "500 samples, ~5 MB images: the data copy itself"),
    "many-groups": ("small", 2000, "the small dataset into 2,000 groups: per-folder cost"),
}
# The command's contenders: label -> options.
COMMAND_VARIANTS = [
    ("jobs 1", ["--jobs", "1"]),
    ("default", []),
    ("jobs 2", ["--jobs", "2"]),
    ("jobs 8", ["--jobs", "8"]),
    ("link hard", ["--link", "hard"]),
]
# Ratios the copy engine aims at: (scenario or None for all, contender,
# reference, at most); the reference "floor" is the scenario's fastest floor
# variant.
TARGETS = [
    ("small", "default", "cp -r", 0.4),
    ("huge", "default", "cp -r", 0.35),
    ("large", "default", "cp -r", 1.0),
    ("many-groups", "default", "cp -r", 1.0),
    (None, "default", "floor", 1.3),
    (None, "default", "xargs cp", 1.0),
    (None, "default", "rsync -a", 1.0),
    (None, "jobs 1", "today", 1.15),
    (None, "link hard", "cp -al", 1.0),
]
MEMORY_SCENARIO = ("tiny", "200,000 samples of 1-byte files: peak memory of the command")
MEMORY_TARGET_KB = 32 * 1024


def log(message):
    print(message, file=sys.stderr, flush=True)


def run(argv, **kwargs):
    log("+ " + " ".join(shlex.quote(a) for a in argv))
    return subprocess.run(argv, check=True, **kwargs)


def find_python(version):
    """The interpreter for version X.Y as the build finds it: pyenv's, else
    pythonX.Y on PATH, else $PYTHONXY."""
    name = "python" + version
    pyenv = shutil.which("pyenv")
    if pyenv:
        try:
            versions = subprocess.run([pyenv, "versions", "--bare"], capture_output=True,
                                      text=True, check=True).stdout.split()
        except (OSError, subprocess.CalledProcessError):
            versions = []
        for installed in sorted(v for v in versions if re.match(r"^%s(\.\d+)?$" % re.escape(version), v)):
            try:
                prefix = subprocess.run([pyenv, "prefix", installed], capture_output=True,
                                        text=True, check=True).stdout.strip()
            except (OSError, subprocess.CalledProcessError):
                continue
            candidate = os.path.join(prefix, "bin", name)
            if os.access(candidate, os.X_OK):
                return candidate
    on_path = shutil.which(name)
    if on_path:
        return on_path
    variable = "PYTHON" + version.replace(".", "")
    env = os.environ.get(variable)
    if env and os.access(env, os.X_OK):
        return env
    sys.exit("run_bench: no Python %s (pyenv %s, %s on PATH, or %s)" % (version, version, name, variable))


def build(build_dir):
    """Configures and builds parcelmix (and the module when its target exists).
    Returns a note on the module build."""
    configure = ["cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                 "-DPARCELMIX_BUILD_TESTS=OFF"]
    note = ""
    try:
        run(configure + ["-DPARCELMIX_BUILD_MODULE=ON"], stdout=subprocess.DEVNULL)
    except subprocess.CalledProcessError:
        note = "configuring with the module failed; built without it"
        log("run_bench: " + note)
        run(configure + ["-DPARCELMIX_BUILD_MODULE=OFF"], stdout=subprocess.DEVNULL)
    run(["cmake", "--build", build_dir, "-j2", "--target", "parcelmix"],
        stdout=subprocess.DEVNULL)
    targets = subprocess.run(["cmake", "--build", build_dir, "--target", "help"],
                             capture_output=True, text=True).stdout
    if re.search(r"\bparcelmix_module\b", targets):
        try:
            run(["cmake", "--build", build_dir, "-j2", "--target", "parcelmix_module"],
                stdout=subprocess.DEVNULL)
        except subprocess.CalledProcessError:
            note = "target parcelmix_module failed to build"
            log("run_bench: " + note)
    elif not note:
        note = "no parcelmix_module target"
    return note


def make_dataset(preset, folder, samples=None):
    argv = [sys.executable, os.path.join(BENCH, "make_dataset.py"), "--preset", preset]
    if samples is not None:
        argv += ["--samples", str(samples)]
    run(argv + [folder])


def count_files(folder):
    return sum(len(files) for _, _, files in os.walk(folder))


def reset_out(out, cache):
    """The state every timed run starts from (also done by hyperfine's --prepare)."""
    shutil.rmtree(out, ignore_errors=True)
    os.mkdir(out)
    os.sync()
    if cache == "cold":
        with open("/proc/sys/vm/drop_caches", "w") as f:
            f.write("3\n")


def prepare_command(out, cache):
    script = "rm -rf %s && mkdir %s && sync" % (shlex.quote(out), shlex.quote(out))
    if cache == "cold":
        script += " && echo 3 > /proc/sys/vm/drop_caches"
    return "sh -c " + shlex.quote(script)


def command_variants(jobs_list):
    """COMMAND_VARIANTS and a "jobs N" for the cores and for each of
    jobs_list, each label once."""
    variants = list(COMMAND_VARIANTS)
    for jobs in jobs_list + [os.cpu_count()]:
        label = "jobs %d" % jobs
        if label not in [v[0] for v in variants]:
            variants.append((label, ["--jobs", str(jobs)]))
    return variants


def seeded_argv(binary, options, dataset, out, groups):
    return [binary] + options + ["--seed", "1", dataset, out, str(groups)]


def commands(binary, python27, module_dir, dataset, out, groups, variants, baseline=None):
    q = shlex.quote
    inputs = "%s %s" % (q(os.path.join(dataset, "JPEGImages")), q(os.path.join(dataset, "Annotations")))
    result = [(label, " ".join(q(a) for a in seeded_argv(binary, options, dataset, out, groups)))
              for label, options in variants]
    if baseline:
        # The command as it was, for the --jobs 1 comparison.
        result.append(("today", "%s --seed 1 %s %s %d" % (q(baseline), q(dataset), q(out), groups)))
    result += [
        ("cp -r", "cp -r %s %s/" % (inputs, q(out))),
        ("cp -al", "cp -al %s %s/" % (inputs, q(out))),
        ("script", "%s %s %s %s %d" % (q(python27), q(os.path.join(ORACLE, "plain_split.py")),
                                       q(dataset), q(out), groups)),
    ]
    if shutil.which("rsync"):
        # The same bytes as cp -r, through rsync's own temporary names.
        result.append(("rsync -a", "rsync -a %s %s/" % (inputs, q(out))))
    if module_dir:
        result.append(("module", "env PYTHONPATH=%s %s -c %s %s %s %d" % (
            q(module_dir), q(python27), q("import parcelmix"), q(dataset), q(out), groups)))
    return result


def check_output(name, command, out, samples, cache, split=None):
    """One untimed run that must produce every sample's two files, and, given
    the split (relative path -> size), exactly those files."""
    reset_out(out, cache)
    subprocess.run(shlex.split(command), check=True, stdout=subprocess.DEVNULL)
    found = count_files(out)
    if found != 2 * samples:
        sys.exit("run_bench: %s wrote %d files, expected %d" % (name, found, 2 * samples))
    if split is not None and plan_contenders.tree_of(out) != split:
        sys.exit("run_bench: %s did not write the split the command's plan holds" % name)


def timed_run(argv):
    """One run with stdout to /dev/null: (wall, user, system) seconds."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(argv, stdout=subprocess.DEVNULL, check=True)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, after.ru_utime - before.ru_utime, after.ru_stime - before.ru_stime


def statistics_of(label, command, walls, users, systems, order):
    return {"command": label, "command_line": command, "times": walls, "user": users,
            "system": systems, "order": order, "median": statistics.median(walls),
            "mean": statistics.mean(walls),
            "stddev": statistics.stdev(walls) if len(walls) > 1 else 0.0,
            "min": min(walls), "max": max(walls)}


def interleaved(cmds, out, args):
    """Round after round, each contender once, the order rotated every round;
    one untimed warm-up run of each first. Slow drifts of the machine then
    fall on all contenders alike instead of on whichever ran during them."""
    parsed = [(label, shlex.split(command)) for label, command in cmds]
    for label, argv in parsed:
        reset_out(out, args.cache)
        subprocess.run(argv, stdout=subprocess.DEVNULL, check=True)
    runs = {label: [] for label, _ in cmds}
    loads = []
    for round_number in range(args.runs):
        shift = round_number % len(parsed)
        for position, (label, argv) in enumerate(parsed[shift:] + parsed[:shift]):
            reset_out(out, args.cache)
            runs[label].append(timed_run(argv) + (position,))
        loads.append(os.getloadavg())
        log("round %d/%d (load %.1f): %s" % (round_number + 1, args.runs, loads[-1][0], ", ".join(
            "%s %.3f s" % (label, runs[label][-1][0]) for label, _ in cmds)))
    return {"method": "interleaved", "load_average_after_each_round": loads, "results": [
        statistics_of(label, command, *[list(column) for column in zip(*runs[label])])
        for label, command in cmds]}


def with_hyperfine(cmds, out, args, export):
    """hyperfine: each contender's runs in one block, one warm-up run first."""
    argv = ["hyperfine", "-N", "--style", "basic", "--warmup", "1", "--runs", str(args.runs),
            "--prepare", prepare_command(out, args.cache),
            "--cleanup", "rm -rf %s" % shlex.quote(out),
            "--export-json", export]
    for label, command in cmds:
        argv += ["--command-name", label, command]
    run(argv)
    with open(export) as f:
        data = json.load(f)
    data["method"] = "hyperfine"
    return data


def wanted(label, patterns):
    return any(fnmatch.fnmatchcase(label, p) for p in patterns)


def speed_scenario(name, args, binary, floor, python27, module_dir, results, keep_dataset):
    preset, groups, _ = SPEED_SCENARIOS[name]
    # Named by preset: scenarios that differ only in GROUPS share the dataset.
    dataset = os.path.join(args.data, preset)
    out = os.path.join(args.data, name + "-out")
    make_dataset(preset, dataset, args.samples)
    samples = len(os.listdir(os.path.join(dataset, "Annotations")))
    variants = command_variants(args.jobs_list)
    cmds = commands(binary, python27, module_dir, dataset, out, groups, variants, args.baseline)

    # The contenders that follow the plan of the command's --seed 1 run.
    plan_folder = os.path.join(args.data, name + "-plan")
    os.makedirs(plan_folder, exist_ok=True)
    plan_path = os.path.join(plan_folder, "plan.txt")
    plan = plan_contenders.write_plan(
        seeded_argv(binary, ["--dry-run"], dataset, out, groups), plan_path)
    xargs_script = plan_contenders.write_xargs_script(plan, dataset, out, plan_folder)
    floor_threads = list(dict.fromkeys([os.cpu_count()] + args.floor_threads))
    followers = plan_contenders.contenders(floor, plan_path, xargs_script, dataset, out,
                                           floor_threads)
    cmds += followers
    cmds = [(label, command) for label, command in cmds if wanted(label, args.contenders)]
    split = plan_contenders.expected_tree(plan, dataset)
    same_split = {label for label, _ in variants + followers}
    for label, command in cmds:
        check_output(label, command, out, samples, args.cache,
                     split if label in same_split else None)
    export = os.path.join(results, "%s.json" % name)
    if args.method == "hyperfine":
        data = with_hyperfine(cmds, out, args, export)
    else:
        data = interleaved(cmds, out, args)
    data["samples"] = samples
    with open(export, "w") as f:
        json.dump(data, f, indent=1)
    shutil.rmtree(out, ignore_errors=True)
    shutil.rmtree(plan_folder)
    if not keep_dataset:
        shutil.rmtree(dataset)
    by_label = {r["command"]: r for r in data["results"]}
    return {"samples": samples, "groups": groups,
            "medians": {k: r["median"] for k, r in by_label.items()}, "runs": by_label}


def max_rss(argv, out, cache):
    """Runs argv under /usr/bin/time -v from an empty out; returns (max RSS kB, wall s)."""
    reset_out(out, cache)
    if os.access("/usr/bin/time", os.X_OK):
        proc = subprocess.run(["/usr/bin/time", "-v"] + argv, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True, check=True)
        rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", proc.stderr).group(1))
        wall = re.search(r"Elapsed \(wall clock\) time.*: (?:(\d+):)?(\d+):([\d.]+)", proc.stderr)
        hours, minutes, seconds = wall.groups()
        return rss, int(hours or 0) * 3600 + int(minutes) * 60 + float(seconds)
    # getrusage of the waited-for child, in kB on Linux.
    start = datetime.datetime.now()
    pid = os.fork()
    if pid == 0:
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, 1)
        os.execvp(argv[0], argv)
    _, status, usage = os.wait4(pid, 0)
    if status != 0:
        sys.exit("run_bench: %s failed" % argv[0])
    return usage.ru_maxrss, (datetime.datetime.now() - start).total_seconds()


def memory_scenario(args, binary, python27, module_dir):
    preset, _ = MEMORY_SCENARIO
    dataset = os.path.join(args.data, "memory")
    out = os.path.join(args.data, "memory-out")
    make_dataset(preset, dataset, args.samples)
    samples = len(os.listdir(os.path.join(dataset, "Annotations")))
    result = {"samples": samples, "runs": {}}
    plan = [("command, " + label, [binary] + options + ["--seed", "1", dataset, out, str(GROUPS)],
             args.memory_runs) for label, options in COMMAND_VARIANTS if label != "link hard"]
    if not args.memory_command_only:
        plan.append(("script", [python27, os.path.join(ORACLE, "plain_split.py"), dataset, out,
                                str(GROUPS)], 1))
        if module_dir:
            plan.append(("module", ["env", "PYTHONPATH=" + module_dir, python27, "-c",
                                    "import parcelmix", dataset, out, str(GROUPS)], 1))
    for label, argv, repeats in plan:
        runs = []
        for _ in range(repeats):
            rss, wall = max_rss(argv, out, args.cache)
            found = count_files(out)
            if found != 2 * samples:
                sys.exit("run_bench: %s wrote %d files, expected %d" % (label, found, 2 * samples))
            runs.append({"max_rss_kb": rss, "wall_s": wall})
            log("%s: max RSS %d kB, %.2f s" % (label, rss, wall))
        result["runs"][label] = runs
    shutil.rmtree(out, ignore_errors=True)
    if not args.keep_data:
        shutil.rmtree(dataset)
    return result


def machine_facts(data_dir, python27):
    df = subprocess.run(["df", "-T", data_dir], capture_output=True, text=True).stdout
    fs_type = df.splitlines()[1].split()[1] if len(df.splitlines()) > 1 else "?"
    cpu = "?"
    try:
        with open("/proc/cpuinfo") as f:
            cpu = next(l.split(":", 1)[1].strip() for l in f if l.startswith("model name"))
    except (OSError, StopIteration):
        pass
    with open("/proc/meminfo") as f:
        mem_kb = int(f.readline().split()[1])
    version = lambda argv: subprocess.run(argv, capture_output=True, text=True).stdout \
        .splitlines()[0] if shutil.which(argv[0]) or os.path.exists(argv[0]) else "?"
    return {
        "nproc": os.cpu_count(),
        # Other work on the machine shares its cores with the timed runs.
        "load_average_at_start": os.getloadavg(),
        "cpu": cpu,
        "memory_gb": round(mem_kb / 1024 / 1024, 1),
        "kernel": platform.release(),
        "data_folder": data_dir,
        "data_fs_type": fs_type,
        "df_T": df.strip(),
        "cp": version(["cp", "--version"]),
        "rsync": version(["rsync", "--version"]),
        "gxx": version(["g++", "--version"]),
        "hyperfine": version(["hyperfine", "--version"]),
        "python27": python27,
        "drop_caches_writable": os.access("/proc/sys/vm/drop_caches", os.W_OK),
        "cpu_max": read_text("/sys/fs/cgroup/cpu.max"),
        "git_head": git(["rev-parse", "HEAD"]),
        # Uncommitted changes the build included (the sources move under us).
        "git_dirty": git(["status", "--porcelain", "--", "src", "CMakeLists.txt", "cmake"]),
    }


def read_text(path):
    try:
        with open(path) as f:
            return f.read().strip()
    except OSError:
        return None


def git(argv):
    try:
        return subprocess.run(["git", "-C", ROOT] + argv, capture_output=True, text=True,
                              check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return None


def disk_needed(scenarios):
    # IN and OUT side by side, every file at least one 4 KB block.
    per_sample = {"small": 2 * (12 + 4), "large": 2 * (124 + 4), "huge": 2 * (5130 + 4),
                  "tiny": 2 * 8}
    total_kb = 0
    for name in scenarios:
        preset = "tiny" if name == "memory" else SPEED_SCENARIOS[name][0]
        samples = {"small": 20000, "large": 10000, "huge": 500, "tiny": 200000}[preset]
        total_kb = max(total_kb, samples * per_sample[preset])  # one scenario at a time
    return total_kb * 1024


def fastest_floor(medians):
    floors = [label for label in medians if label.startswith("floor ")]
    return min(floors, key=medians.get) if floors else None


def ratio_table(speed):
    """Each contender's median as a multiple of the faster floor variant's and
    of cp -r's, scenario by scenario."""
    labels = []
    for r in speed.values():
        labels += [label for label in r["medians"] if label not in labels]
    floors = {name: fastest_floor(r["medians"]) for name, r in speed.items()}
    lines = ["| contender | " + " | ".join("%s: × floor, × cp -r" % name for name in speed) + " |",
             "|---" * (len(speed) + 1) + "|"]
    for label in labels:
        cells = []
        for name, r in speed.items():
            m = r["medians"]
            if label not in m:
                cells.append("n/a")
                continue
            to_floor = "%.2f" % (m[label] / m[floors[name]]) if floors[name] else "n/a"
            to_cp = "%.2f" % (m[label] / m["cp -r"]) if "cp -r" in m else "n/a"
            cells.append("%s, %s" % (to_floor, to_cp))
        lines.append("| %s | %s |" % (label, " | ".join(cells)))
    lines += ["", "floor: the faster floor variant of each scenario (%s)." % ", ".join(
        "%s: %s" % (name, floors[name] or "none") for name in speed), ""]
    return lines


def summary(machine, speed, memory, args, note):
    lines = ["# parcelmix benchmark", "",
             "%s; nproc %s; %s; data on %s (%s); page cache %s; %d timed runs each "
             "(+1 warm-up), %s; medians." % (
                 datetime.datetime.now().strftime("%Y-%m-%d %H:%M"), machine["nproc"],
                 machine["cpu"], machine["data_folder"], machine["data_fs_type"], args.cache,
                 args.runs, "rounds with rotating order" if args.method == "interleaved"
                 else "hyperfine, one block per contender"), ""]
    if "load_average_at_end" in machine:
        lines += ["Load average (1, 5, 15 min) at the start %s, at the end %s." % (
            "/".join("%.1f" % v for v in machine["load_average_at_start"]),
            "/".join("%.1f" % v for v in machine["load_average_at_end"])), ""]
    if note:
        lines += ["Module: %s." % note, ""]
    if speed:
        labels = []
        for r in speed.values():
            labels += [label for label in r["medians"] if label not in labels]
        lines += ["| scenario | " + " | ".join(labels) + " |", "|---" * (len(labels) + 1) + "|"]
        for name, r in speed.items():
            lines.append("| %s (%d, %d groups) | %s |" % (name, r["samples"], r["groups"], " | ".join(
                "%.3f s" % r["medians"][label] if label in r["medians"] else "n/a"
                for label in labels)))
        lines += [""] + ratio_table(speed)
        lines += ["| scenario | ratio | median of the runs | target | met |", "|---|---|---|---|---|"]
        for name, r in speed.items():
            m = r["medians"]
            for scenario, contender, reference, most in TARGETS:
                if reference == "floor":
                    reference = fastest_floor(m)
                if scenario not in (None, name) or contender not in m or reference not in m:
                    continue
                value = m[contender] / m[reference]
                lines.append("| %s | %s / %s | %.2f | <= %.2f | %s |" % (
                    name, contender, reference, value, most, "yes" if value <= most else "NO"))
        lines.append("")
        lines += ["| scenario | contender | median | mean ± sd | min … max | user | system |",
                  "|---|---|---|---|---|---|---|"]
        for name, r in speed.items():
            for label, run_data in r["runs"].items():
                user, system = run_data["user"], run_data["system"]
                if isinstance(user, list):
                    user, system = statistics.median(user), statistics.median(system)
                lines.append("| %s | %s | %.3f s | %.3f ± %.3f s | %.3f … %.3f s | %.3f s | "
                             "%.3f s |" % (name, label, run_data["median"], run_data["mean"],
                                            run_data["stddev"], run_data["min"],
                                            run_data["max"], user, system))
        lines.append("")
        if args.method == "interleaved":
            for name, r in speed.items():
                runs = r["runs"]
                if "default" in runs and "cp -r" in runs:
                    paired = sorted(a / b for a, b in zip(runs["default"]["times"],
                                                          runs["cp -r"]["times"]))
                    lines.append("%s: default/cp -r of the same round: median %.2f, range "
                                 "%.2f … %.2f." % (name, statistics.median(paired),
                                                   paired[0], paired[-1]))
            lines.append("")
    if memory:
        lines += ["| peak memory, %d samples | max RSS (median of runs) | runs | wall "
                  "| target |" % memory["samples"], "|---|---|---|---|---|"]
        for label, runs in memory["runs"].items():
            rss = statistics.median(r["max_rss_kb"] for r in runs)
            wall = statistics.median(r["wall_s"] for r in runs)
            target = ("< 32 MB: %s" % ("met" if rss < MEMORY_TARGET_KB else "MISSED")
                      if label.startswith("command") else "-")
            lines.append("| %s | %.1f MB (%d kB) | %d | %.2f s | %s |" % (
                label, rss / 1024, rss, len(runs), wall, target))
        lines.append("")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=10,
                        help="timed runs per contender (default 10)")
    parser.add_argument("--method", choices=("interleaved", "hyperfine"), default="interleaved",
                        help="interleaved (default): rounds of one run of each contender, "
                             "order rotated; hyperfine: each contender's runs in one block")
    parser.add_argument("--scenarios", default="small,many-groups,large,huge,memory",
                        help="comma-separated, of small, many-groups, large, huge, memory "
                             "(default: all)")
    parser.add_argument("--contenders", default="*",
                        help="comma-separated shell patterns of the contenders' labels to "
                             "time, e.g. 'jobs *,default,floor *,cp -r' (default: all)")
    parser.add_argument("--jobs-list", default="",
                        help="comma-separated --jobs values timed as 'jobs N' besides "
                             "1, 2, 8 and the cores")
    parser.add_argument("--floor-threads", default="8",
                        help="comma-separated thread counts of the floor's two variants "
                             "besides the cores (default 8)")
    parser.add_argument("--baseline",
                        help="another parcelmix binary (the command before the copy engine) "
                             "timed as 'today'")
    parser.add_argument("--cache", choices=("warm", "cold"), default="warm",
                        help="warm: one untimed warm-up run, caches kept; cold: drop the "
                             "page cache before every run (needs a writable "
                             "/proc/sys/vm/drop_caches)")
    parser.add_argument("--build", default=os.path.join(ROOT, "build-bench"),
                        help="build folder (default: build-bench)")
    parser.add_argument("--no-build", action="store_true", help="use the build folder as is")
    parser.add_argument("--no-module", action="store_true", help="leave the module out")
    parser.add_argument("--data", default=os.path.join(BENCH, "data"))
    parser.add_argument("--results", default=os.path.join(BENCH, "results"))
    parser.add_argument("--memory-runs", type=int, default=3)
    parser.add_argument("--memory-command-only", action="store_true",
                        help="measure only the command's peak memory, not the script's")
    parser.add_argument("--samples", type=int,
                        help="override every scenario's sample count (for trial runs)")
    parser.add_argument("--keep-data", action="store_true",
                        help="keep the generated datasets (default: removed after use)")
    args = parser.parse_args()
    args.contenders = [p.strip() for p in args.contenders.split(",") if p.strip()]
    args.jobs_list = [int(n) for n in args.jobs_list.split(",") if n.strip()]
    args.floor_threads = [int(n) for n in args.floor_threads.split(",") if n.strip()]

    scenarios = [s for s in args.scenarios.split(",") if s]
    for s in scenarios:
        if s not in SPEED_SCENARIOS and s != "memory":
            parser.error("unknown scenario %r" % s)
    if args.cache == "cold" and not os.access("/proc/sys/vm/drop_caches", os.W_OK):
        parser.error("--cache cold: /proc/sys/vm/drop_caches is not writable")
    for tool in ("hyperfine", "cmake") if args.method == "hyperfine" else ("cmake",):
        if not shutil.which(tool):
            sys.exit("run_bench: %s not found" % tool)

    args.data = os.path.abspath(args.data)
    os.makedirs(args.data, exist_ok=True)
    free = shutil.disk_usage(args.data).free
    needed = disk_needed(scenarios)
    if free < needed + (2 << 30):
        sys.exit("run_bench: %.1f GB free in %s, need about %.1f GB + 2 GB margin" % (
            free / 1e9, args.data, needed / 1e9))

    python27 = find_python("2.7")
    note = "" if args.no_build else build(args.build)
    binary = os.path.join(args.build, "src", "cli", "parcelmix")
    if not os.access(binary, os.X_OK):
        sys.exit("run_bench: no %s" % binary)
    floor = plan_contenders.build_floor(args.build, log)
    module_dir = os.path.join(args.build, "python2.7")
    if args.no_module:
        module_dir, note = None, "left out (--no-module)"
    elif not os.path.exists(os.path.join(module_dir, "parcelmix.so")):
        note = (note + "; " if note else "") + "no %s/parcelmix.so" % module_dir
        module_dir = None
    else:
        note = ""

    stamp = datetime.datetime.now().strftime("%Y%m%d-%H%M%S")
    results = os.path.join(os.path.abspath(args.results), stamp)
    os.makedirs(results)
    machine = machine_facts(args.data, python27)
    machine["argv"] = sys.argv
    machine["cache"] = args.cache
    machine["runs"] = args.runs
    machine["module"] = module_dir and os.path.join(module_dir, "parcelmix.so")
    with open(os.path.join(results, "machine.json"), "w") as f:
        json.dump(machine, f, indent=2)

    speed = {}
    speed_names = [name for name in scenarios if name in SPEED_SCENARIOS]
    for i, name in enumerate(speed_names):
        later = {SPEED_SCENARIOS[n][0] for n in speed_names[i + 1:]}
        keep = args.keep_data or SPEED_SCENARIOS[name][0] in later
        speed[name] = speed_scenario(name, args, binary, floor, python27, module_dir, results,
                                     keep)
    memory = None
    if "memory" in scenarios:
        memory = memory_scenario(args, binary, python27, module_dir)
        with open(os.path.join(results, "memory.json"), "w") as f:
            json.dump(memory, f, indent=2)

    machine["load_average_at_end"] = os.getloadavg()
    text = summary(machine, speed, memory, args, note)
    with open(os.path.join(results, "summary.md"), "w") as f:
        f.write(text)
    print(text)
    log("results in %s" % results)


if __name__ == "__main__":
    main()
