"""Contenders that make the command's own split by other means, for
bench/run_bench.py: the floor (bench/floor_copier.cc, the bare whole-file
copies of the plan) and xargs running cp over the same plan. Both follow the
plan the command prints with --dry-run, so they write the same tree as the
command with the same seed, and the check run compares them file for file.
"""

import os
import shlex
import shutil
import subprocess

BENCH = os.path.dirname(os.path.abspath(__file__))
FLOOR_SOURCE = os.path.join(BENCH, "floor_copier.cc")
KINDS = (("JPEGImages", ".jpg"), ("Annotations", ".xml"))
# xargs's parallelism and files per cp, as one would type it by hand.
XARGS_JOBS = 8
FILES_PER_CP = 64


def build_floor(build_dir, log):
    """Compiles the floor copier into build_dir unless it is up to date;
    None when there is no g++."""
    compiler = shutil.which("g++")
    if not compiler:
        log("run_bench: no g++; the floor is left out")
        return None
    binary = os.path.join(build_dir, "floor_copier")
    if not os.path.exists(binary) or os.path.getmtime(binary) < os.path.getmtime(FLOOR_SOURCE):
        os.makedirs(build_dir, exist_ok=True)
        argv = [compiler, "-O2", "-std=c++17", "-pthread", "-o", binary, FLOOR_SOURCE]
        log("+ " + " ".join(shlex.quote(a) for a in argv))
        subprocess.run(argv, check=True)
    return binary


def write_plan(command_argv, path):
    """Runs the command with --dry-run, keeps its stdout in path, and returns
    the plan as (group, stem) in its order."""
    lines = subprocess.run(command_argv, check=True, capture_output=True, text=True).stdout
    with open(path, "w") as f:
        f.write(lines)
    plan = []
    for line in lines.splitlines():
        fields = line.split()
        if len(fields) == 3 and "/" in fields[0] and fields[0].replace("/", "").isdigit():
            plan.append((fields[1], fields[2]))
    return plan


def destinations(plan, dataset):
    """(source, folder under OUT, file name) of every file the plan copies."""
    for group, stem in plan:
        for folder, suffix in KINDS:
            name = stem + suffix
            yield os.path.join(dataset, folder, name), os.path.join(group, folder), name


def expected_tree(plan, dataset):
    """Relative path -> size of every file the split holds."""
    return {os.path.join(folder, name): os.path.getsize(source)
            for source, folder, name in destinations(plan, dataset)}


def tree_of(out):
    tree = {}
    for top, _, files in os.walk(out):
        for name in files:
            path = os.path.join(top, name)
            tree[os.path.relpath(path, out)] = os.path.getsize(path)
    return tree


def write_xargs_script(plan, dataset, out, folder):
    """A shell script that makes the plan's folders and copies its files with
    xargs -P running cp -t, FILES_PER_CP files per cp (a folder's files in
    order, so each cp has one destination). Returns its path."""
    chunks, current = [], {}
    for source, relative, _ in destinations(plan, dataset):
        files = current.setdefault(relative, [])
        files.append(source)
        if len(files) == FILES_PER_CP:
            chunks.append((relative, current.pop(relative)))
    chunks += list(current.items())
    q = shlex.quote
    arguments = os.path.join(folder, "xargs-arguments.txt")
    with open(arguments, "w") as f:
        for relative, files in chunks:
            f.write(" ".join([q(os.path.join(out, relative))] + [q(s) for s in files]) + "\n")
    folders = os.path.join(folder, "xargs-folders.txt")
    with open(folders, "w") as f:
        f.writelines(q(os.path.join(out, relative)) + "\n" for relative in
                     sorted({relative for relative, _ in chunks}))
    script = os.path.join(folder, "xargs-cp.sh")
    with open(script, "w") as f:
        # xargs again for the folders: a few mkdir processes, not one per folder.
        f.write("set -e\nxargs -a %s mkdir -p\nexec xargs -P %d -L 1 -a %s cp -t\n" % (
            q(folders), XARGS_JOBS, q(arguments)))
    return script


def contenders(floor, plan_path, xargs_script, dataset, out, thread_counts):
    """(label, command line) of the floor's variants and of xargs."""
    q = shlex.quote
    result = []
    if floor:
        for mode in ("shared", "groups"):
            for threads in thread_counts:
                result.append(("floor %s %d" % (mode, threads), " ".join(
                    [q(floor), mode, str(threads), q(plan_path), q(dataset), q(out)])))
    result.append(("xargs cp", "sh %s" % q(xargs_script)))
    return result
