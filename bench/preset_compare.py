#!/usr/bin/python3
"""qfmod as users build it (the default preset, RelWithDebInfo at -O2) against the benchmarked
build (the bench preset, Release at -O3), on the same job in each sample format.

The job: 16-QAM with Gray-coded bits, 8 samples a symbol, frames of 4096 values, --random
4194304 symbols to /dev/null. First both builds write a small run of each format, which must
give the same bytes; then each format runs --repeats times in each build, the two builds
interleaved, every run a fresh process under the same `taskset -c CORES`. The median and the
spread (fastest to slowest) of each, and the ratio of the medians, are printed.

    /usr/bin/python3 bench/preset_compare.py --default build-bench-default --bench build-bench
"""

import argparse
import statistics
import subprocess
import time
from pathlib import Path

FORMATS = ("cf32", "cf64", "ci16", "ci8")
JOB = ["--samples-per-symbol", "8", "--input-dims", "4096", "--quiet"]


def command(build, sample_format, symbols, output):
    return [str(Path(build) / "bin" / "qfmod"), "modulate", *JOB, "--random", str(symbols),
            "--format", sample_format, "--output", str(output)]


def timed(args, build, sample_format):
    run = ["taskset", "-c", args.cores,
           *command(build, sample_format, args.symbols, "/dev/null")]
    start = time.perf_counter()
    subprocess.run(run, check=True)
    return time.perf_counter() - start


def same_bytes(args, sample_format):
    outputs = [subprocess.run(command(build, sample_format, 4096, "-"), check=True,
                              capture_output=True).stdout for build in (args.default, args.bench)]
    return outputs[0] == outputs[1]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--default", required=True, help="the default preset's build folder")
    parser.add_argument("--bench", required=True, help="the bench preset's build folder")
    parser.add_argument("--cores", default="0", help="taskset's core list (default 0)")
    parser.add_argument("--repeats", type=int, default=9)
    parser.add_argument("--symbols", type=int, default=4194304)
    args = parser.parse_args()

    print(f"qfmod: default preset (-O2) against bench preset (-O3), {args.symbols} random "
          f"16-QAM symbols, N = 8, 4096-value frames, to /dev/null, medians of {args.repeats}")
    print(f"{'format':8} {'default (ms)':>22} {'bench (ms)':>22} {'default / bench':>16}")
    for sample_format in FORMATS:
        if not same_bytes(args, sample_format):
            raise SystemExit(f"{sample_format}: the two builds write different bytes")
        times = {"default": [], "bench": []}
        for _ in range(args.repeats):
            for name in times:
                times[name].append(timed(args, getattr(args, name), sample_format))
        cells = []
        for name in times:
            median = statistics.median(times[name]) * 1e3
            low, high = min(times[name]) * 1e3, max(times[name]) * 1e3
            cells.append(f"{median:7.1f} ({low:5.1f}-{high:5.1f})")
        ratio = statistics.median(times["default"]) / statistics.median(times["bench"])
        print(f"{sample_format:8} {cells[0]:>22} {cells[1]:>22} {ratio:15.2f}x")


if __name__ == "__main__":
    main()
