#!/usr/bin/python3
"""Recall and false joins of --duplicates near at each distance.

Generates 2,000 distinct photo-like pictures (smooth random colour fields,
shapes, grain; one in ten saved as PNG) and 500 near copies of some of them
(each re-encoded at JPEG quality 50-95, resized to 50-100%, cropped by up to
5% on each side and brightened or darkened by up to 10%, all at once), runs
the finder's probe over them, and prints for each distance the share of
copies joined with their picture (recall) and the share of distinct
pictures joined with another distinct one (false joins).

    /usr/bin/python3 bench/near_duplicates_bench.py [--pictures 2000] [--copies 500] [--seed 1]

Needs python3-pil and python3-numpy; builds the probe in build-bench/.
"""
import argparse
import multiprocessing
import os
import random
import shutil
import subprocess
import sys
import tempfile

import numpy
from PIL import Image, ImageDraw, ImageEnhance

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WIDTH, HEIGHT = 640, 480
DISTANCES = list(range(0, 17))


def picture(seed):
    """A distinct photo-like picture: a smooth field, shapes, grain."""
    rng = numpy.random.default_rng(seed)
    coarse = rng.integers(0, 256, size=(rng.integers(3, 8), rng.integers(3, 8), 3), dtype=numpy.uint8)
    image = Image.fromarray(coarse, "RGB").resize((WIDTH, HEIGHT), Image.BICUBIC)
    draw = ImageDraw.Draw(image)
    for _ in range(int(rng.integers(3, 12))):
        colour = tuple(int(c) for c in rng.integers(0, 256, size=3))
        x0, y0 = int(rng.integers(0, WIDTH)), int(rng.integers(0, HEIGHT))
        x1, y1 = x0 + int(rng.integers(20, WIDTH // 2)), y0 + int(rng.integers(20, HEIGHT // 2))
        kind = rng.integers(0, 3)
        if kind == 0:
            draw.ellipse([x0, y0, x1, y1], fill=colour)
        elif kind == 1:
            draw.rectangle([x0, y0, x1, y1], fill=colour)
        else:
            points = [(int(rng.integers(0, WIDTH)), int(rng.integers(0, HEIGHT))) for _ in range(3)]
            draw.polygon(points, fill=colour)
    pixels = numpy.asarray(image).astype(numpy.int16)
    pixels += rng.normal(0, 6, size=pixels.shape).astype(numpy.int16)
    return Image.fromarray(numpy.clip(pixels, 0, 255).astype(numpy.uint8), "RGB")


def near_copy(image, rng):
    """The picture re-encoded, resized, cropped and brightened at once."""
    width, height = image.size
    # Up to 5% of each side's length cut away, shared between its two ends.
    cut_width, cut_height = rng.uniform(0, 0.05) * width, rng.uniform(0, 0.05) * height
    left, top = rng.uniform(0, cut_width), rng.uniform(0, cut_height)
    right, bottom = width - (cut_width - left), height - (cut_height - top)
    image = image.crop((int(left), int(top), int(right), int(bottom)))
    scale = rng.uniform(0.5, 1.0)
    image = image.resize((max(1, int(image.width * scale)), max(1, int(image.height * scale))), Image.BILINEAR)
    image = ImageEnhance.Brightness(image).enhance(rng.uniform(0.9, 1.1))
    return image, rng.randint(50, 95)


def make_picture(job):
    index, seed, folder = job
    image = picture(seed * 100003 + index)
    path = os.path.join(folder, "pic%05d.%s" % (index, "png" if index % 10 == 9 else "jpg"))
    if path.endswith(".png"):
        image.save(path)
    else:
        image.save(path, quality=90)
    return path


def make_copy(job):
    number, original, seed, folder = job
    rng = random.Random(seed * 7919 + number)
    image, quality = near_copy(Image.open(original).convert("RGB"), rng)
    path = os.path.join(folder, "copy%05d.jpg" % number)
    image.save(path, quality=quality)
    return path


def build_probe():
    build = os.path.join(ROOT, "build-bench")
    subprocess.check_call(["cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                           "-DPARCELMIX_BUILD_MODULE=OFF", "-DPARCELMIX_BUILD_TESTS=OFF"],
                          stdout=subprocess.DEVNULL)
    subprocess.check_call(["cmake", "--build", build, "--target", "near_duplicates_probe", "-j4"],
                          stdout=subprocess.DEVNULL)
    return os.path.join(build, "src", "cli", "near_duplicates_probe")


def clusters_by_distance(probe, paths):
    output = subprocess.run([probe] + [str(d) for d in DISTANCES], input="\n".join(paths) + "\n",
                            capture_output=True, text=True, check=True).stdout
    clusters, distance = {}, None
    for line in output.splitlines():
        if line.startswith("distance "):
            distance = int(line.split()[1])
            clusters[distance] = []
        else:
            clusters[distance].append([int(word) for word in line.split()])
    return clusters


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pictures", type=int, default=2000)
    parser.add_argument("--copies", type=int, default=500)
    parser.add_argument("--seed", type=int, default=1)
    arguments = parser.parse_args()
    probe = build_probe()
    folder = tempfile.mkdtemp(prefix="near-bench-")
    try:
        with multiprocessing.Pool() as pool:
            pictures = pool.map(make_picture, [(i, arguments.seed, folder) for i in range(arguments.pictures)])
            chooser = random.Random(arguments.seed)
            originals = chooser.sample(range(arguments.pictures), arguments.copies)
            copies = pool.map(make_copy, [(n, pictures[o], arguments.seed, folder) for n, o in enumerate(originals)])
        paths = pictures + copies
        by_distance = clusters_by_distance(probe, paths)
        print("| distance | copies joined with their picture (recall) | distinct pictures joined with another |")
        print("|---:|---:|---:|")
        for distance in DISTANCES:
            cluster_of = {}
            for number, cluster in enumerate(by_distance[distance]):
                for index in cluster:
                    cluster_of[index] = number
            joined = sum(1 for n, o in enumerate(originals)
                         if cluster_of.get(arguments.pictures + n, -1) == cluster_of.get(o, -2))
            distinct_in = {}
            for index in range(arguments.pictures):
                if index in cluster_of:
                    distinct_in.setdefault(cluster_of[index], []).append(index)
            wrongly = sum(len(members) for members in distinct_in.values() if len(members) > 1)
            print("| %d | %.2f%% (%d of %d) | %.2f%% (%d of %d) |" % (
                distance, 100.0 * joined / arguments.copies, joined, arguments.copies,
                100.0 * wrongly / arguments.pictures, wrongly, arguments.pictures))
    finally:
        shutil.rmtree(folder)
    return 0


if __name__ == "__main__":
    sys.exit(main())
