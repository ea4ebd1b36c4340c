#!/usr/bin/python3
"""Times each built parcelmix module against the plain script of the same job
run by the same interpreter: plain_split.py for Python 2.7, plain_split3.py
for Python 3.

    python3 bench/module_bench.py [--build DIR] [--samples N] [--runs N]
                                  [--versions 2.7,3.12,...] [--keep-data]
                                  [--count]

Uses the modules already built in DIR (default build/: cmake --build build
--target parcelmix_module), one per build/pythonX.Y/, and the interpreter
each was built for (pyenv's, else pythonX.Y on PATH). On one dataset
(bench/make_dataset.py's small preset, N samples), every timed run starts
from an empty, synced output folder. After one untimed check run of each
contender, which must write every file, rounds follow: in each, every
interpreter's script and module run back to back. The table gives the
median wall time of each and, as "module vs script", the median of the
rounds' differences (module - script) / script; the same for the CPU time
(user + system) of each run, which the other load of a shared machine
disturbs less than the wall clock. Also written to
bench/results/<time stamp>/modules.json and modules.md.

--count instead runs each contender once under valgrind's callgrind (the
instructions it executes in user space) and once under strace -f -c (its
system calls): counts that the machine's other load does not move.
"""

import argparse
import datetime
import glob
import json
import os
import re
import shutil
import statistics
import subprocess
import sys

from run_bench import (BENCH, ORACLE, ROOT, GROUPS, count_files, find_python, log, make_dataset, reset_out,
                       timed_run)


def built_modules(build, wanted):
    """(version, module folder) of every module in the build."""
    found = []
    for folder in sorted(glob.glob(os.path.join(build, "python*"))):
        version = os.path.basename(folder)[len("python"):]
        if glob.glob(os.path.join(folder, "parcelmix*.so")) and (not wanted or version in wanted):
            found.append((version, folder))
    return sorted(found, key=lambda item: tuple(int(part) for part in item[0].split(".")))


def contenders(version, module_dir, dataset, out):
    python = find_python(version)
    script = os.path.join(ORACLE, "plain_split.py" if version.startswith("2.") else "plain_split3.py")
    arguments = [dataset, out, str(GROUPS)]
    return [
        ("%s script" % version, with_environment({}, [python, script] + arguments)),
        ("%s module" % version, with_environment({"PYTHONPATH": module_dir},
                                                 [python, "-c", "import parcelmix"] + arguments)),
    ]


def with_environment(variables, command):
    """command run by env(1) with the variables set (and no .pyc written)."""
    variables = dict(variables, PYTHONDONTWRITEBYTECODE="1")
    return ["env"] + ["%s=%s" % item for item in sorted(variables.items())] + command


def counted(argv, out):
    """(user-space instructions, system calls) of one run of argv."""
    # env(1) first, then the command it runs: the tools measure the command.
    settings = [word for word in argv[1:] if re.match(r"^[A-Z_]+=", word)]
    command = argv[1 + len(settings):]
    environment = dict(os.environ, **dict(word.split("=", 1) for word in settings))
    reset_out(out, "warm")
    callgrind = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + command,
                               env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               text=True, check=True)
    instructions = int(re.search(r"I\s+refs:\s+([\d,]+)", callgrind.stderr).group(1).replace(",", ""))
    reset_out(out, "warm")
    trace = os.path.join(os.path.dirname(out), "strace.txt")
    subprocess.run(["strace", "-f", "-c", "-o", trace] + command, env=environment,
                   stdout=subprocess.DEVNULL, check=True)
    with open(trace) as f:
        calls = int(f.read().strip().splitlines()[-1].split()[3])
    os.remove(trace)
    return instructions, calls


def count_table(pairs, out):
    lines = ["| interpreter | script instructions | module instructions | module vs script "
             "| script system calls | module system calls |", "|---|---|---|---|---|---|"]
    for version, pair in pairs:
        (script_instructions, script_calls), (module_instructions, module_calls) = (
            counted(argv, out) for _, argv in pair)
        lines.append("| Python %s | %.1f M | %.1f M | %+.1f%% | %d | %d |" % (
            version, script_instructions / 1e6, module_instructions / 1e6,
            (module_instructions - script_instructions) / script_instructions * 100,
            script_calls, module_calls))
        log(lines[-1])
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--samples", type=int, default=5000)
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--versions", default="", help="comma-separated X.Y (default: every module built)")
    parser.add_argument("--data", default=os.path.join(BENCH, "data"))
    parser.add_argument("--keep-data", action="store_true")
    parser.add_argument("--count", action="store_true",
                        help="count instructions and system calls instead of timing")
    args = parser.parse_args()

    modules = built_modules(args.build, [v for v in args.versions.split(",") if v])
    if not modules:
        sys.exit("module_bench: no module in %s (cmake --build %s --target parcelmix_module)"
                 % (args.build, args.build))
    dataset = os.path.join(args.data, "modules")
    out = os.path.join(args.data, "modules-out")
    make_dataset("small", dataset, args.samples)

    pairs = []
    for version, module_dir in modules:
        pair = contenders(version, module_dir, dataset, out)
        for label, argv in pair:
            reset_out(out, "warm")
            subprocess.run(argv, check=True, stdout=subprocess.DEVNULL)
            if count_files(out) != 2 * args.samples:
                sys.exit("module_bench: %s wrote %d files, expected %d"
                         % (label, count_files(out), 2 * args.samples))
        pairs.append((version, pair))
    if args.count:
        print(count_table(pairs, out))
        shutil.rmtree(out, ignore_errors=True)
        if not args.keep_data:
            shutil.rmtree(dataset)
        return
    # Each round times every interpreter's script and module back to back
    # (which goes first alternates from round to round), so that the two of
    # a pair share the machine's state of that moment; the interpreters'
    # order rotates.
    times = {label: [] for _, pair in pairs for label, _ in pair}
    cpu_times = {label: [] for _, pair in pairs for label, _ in pair}
    differences = {version: [] for version, _ in pairs}
    cpu_differences = {version: [] for version, _ in pairs}
    for round_number in range(args.runs):
        shift = round_number % len(pairs)
        for version, pair in pairs[shift:] + pairs[:shift]:
            walls, cpus = {}, {}
            for label, argv in (pair if round_number % 2 == 0 else pair[::-1]):
                reset_out(out, "warm")
                wall, user, system = timed_run(argv)
                walls[label], cpus[label] = wall, user + system
                times[label].append(wall)
                cpu_times[label].append(user + system)
            for measured, into in ((walls, differences), (cpus, cpu_differences)):
                script, module = (measured[label] for label, _ in pair)
                into[version].append((module - script) / script * 100)
        log("round %d/%d done" % (round_number + 1, args.runs))

    lines = ["| interpreter | plain script | module | module vs script | script CPU | module CPU | module vs script, CPU |",
             "|---|---|---|---|---|---|---|"]
    summary = []
    for version, pair in pairs:
        (script_label, _), (module_label, _) = pair
        script = statistics.median(times[script_label])
        module = statistics.median(times[module_label])
        difference = statistics.median(differences[version])
        script_cpu = statistics.median(cpu_times[script_label])
        module_cpu = statistics.median(cpu_times[module_label])
        cpu_difference = statistics.median(cpu_differences[version])
        lines.append("| Python %s | %.3f s | %.3f s | %+.1f%% | %.3f s | %.3f s | %+.1f%% |" % (
            version, script, module, difference, script_cpu, module_cpu, cpu_difference))
        summary.append({"version": version, "script_median": script, "module_median": module,
                        "difference_percent_median": difference, "differences_percent": differences[version],
                        "script_times": times[script_label], "module_times": times[module_label],
                        "script_cpu_median": script_cpu, "module_cpu_median": module_cpu,
                        "cpu_difference_percent_median": cpu_difference,
                        "cpu_differences_percent": cpu_differences[version],
                        "script_cpu_times": cpu_times[script_label], "module_cpu_times": cpu_times[module_label]})
    table = "\n".join(lines)
    print(table)

    results = os.path.join(BENCH, "results", datetime.datetime.now().strftime("%Y%m%d-%H%M%S"))
    os.makedirs(results, exist_ok=True)
    with open(os.path.join(results, "modules.json"), "w") as f:
        json.dump({"samples": args.samples, "runs": args.runs, "groups": GROUPS,
                   "commands": {label: argv for _, pair in pairs for label, argv in pair},
                   "results": summary}, f, indent=1)
    with open(os.path.join(results, "modules.md"), "w") as f:
        f.write(table + "\n")
    shutil.rmtree(out, ignore_errors=True)
    if not args.keep_data:
        shutil.rmtree(dataset)


if __name__ == "__main__":
    main()
