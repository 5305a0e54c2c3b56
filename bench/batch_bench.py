#!/usr/bin/env python3
"""Batch benchmark: makes realistic raw images with densora-synth, processes
them through the real server's /processing (fixed axis and autoDetect) and
/histogram, and times a plain tiffcp copy of the same files in the same run.
Prints the time per image of each, their ratio, and the server's peak
resident memory per image pixel.

Usage: python3 bench/batch_bench.py [--images N] [--sizes 2048,4096]
Needs a release build: cmake --preset release && cmake --build --preset release
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BIN = os.path.join(REPO, "build", "release", "densora")
SYNTH = os.path.join(REPO, "build", "release", "tools", "synth", "densora-synth")


def post(port, path, fields):
    data = urllib.parse.urlencode(fields).encode()
    with urllib.request.urlopen("http://127.0.0.1:%d%s" % (port, path), data, timeout=3600) as r:
        return r.read()


def peak_rss_bytes(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    return 0


def run_size(size, count):
    work = tempfile.mkdtemp(prefix="densora-bench-")
    try:
        with open(os.path.join(REPO, "tools", "synth", "demo_setup.cfg")) as f:
            cfg = json.load(f)
        cfg["HeightPxDet"] = cfg["WidthPxDet"] = size
        cfg["CmPerPx"] = 0.0139 * 2048 / size
        with open(os.path.join(work, "setup.cfg"), "w") as f:
            json.dump(cfg, f, separators=(",", ":"))
        names = []
        for k in range(count):
            name = "core%02d.tif" % k
            subprocess.run([SYNTH, "--config", os.path.join(work, "setup.cfg"), "--out",
                            os.path.join(work, name), "--angle", str(k % 5 - 2),
                            "--offset", str(0.1 * (k % 3)), "--seed", str(k + 1),
                            "--core", "half" if k % 2 else "full"], check=True)
            names.append(name)

        # The copy: read and write every file with tiffcp.
        copies = os.path.join(work, "copies")
        os.makedirs(copies)
        t0 = time.perf_counter()
        for n in names:
            subprocess.run(["tiffcp", os.path.join(work, n), os.path.join(copies, n)], check=True)
        copy_per_image = (time.perf_counter() - t0) / count
        shutil.rmtree(copies)

        server = subprocess.Popen([BIN], cwd=work, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True)
        port = None
        for line in server.stdout:
            m = re.match(r"^http://localhost:(\d+)/$", line.strip())
            if m:
                port = int(m.group(1))
            if line.startswith("PROGRAM LOG:"):
                break
        selected = json.dumps(names, separators=(",", ":"))
        results = {}
        base = {"CoreType": "", "CoreDiameter": 6.6, "IlowFrac": 0.2, "IpeakFrac": 0.45,
                "IhighFrac": 0.85}
        for label, settings in [("fixed axis", dict(base, AxisMethod="fixed")),
                                ("autoDetect", dict(base, AxisMethod="autoDetect"))]:
            t0 = time.perf_counter()
            post(port, "/processing", {"Selected": selected, "Settings": json.dumps(settings)})
            results[label] = (time.perf_counter() - t0) / count
        t0 = time.perf_counter()
        post(port, "/histogram", {"Selected": selected})
        results["histogram"] = (time.perf_counter() - t0) / count
        peak = peak_rss_bytes(server.pid)
        server.kill()
        server.wait()

        pixels = size * size
        print("%d x %d, %d images (copy with tiffcp: %.1f ms per image)" %
              (size, size, count, copy_per_image * 1e3))
        for label, per in results.items():
            print("  %-11s %8.1f ms per image, %.2f x the copy" %
                  (label, per * 1e3, per / copy_per_image))
        print("  peak resident memory of the server: %.1f MiB, %.2f bytes per image pixel" %
              (peak / 2 ** 20, peak / pixels))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--images", type=int, default=8)
    ap.add_argument("--sizes", default="2048,4096")
    args = ap.parse_args()
    for exe in (BIN, SYNTH):
        if not os.access(exe, os.X_OK):
            sys.exit("missing %s: build the release preset first" % exe)
    for size in [int(s) for s in args.sizes.split(",")]:
        run_size(size, args.images)


if __name__ == "__main__":
    main()
