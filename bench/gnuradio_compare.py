#!/usr/bin/python3
"""qfmod, and the block inside a GNU Radio flowgraph, against GNU Radio's own 16-QAM chain.

The job: a file of one bit a byte (64 Mi bits by default), 16-QAM with Gray-coded bits and
average power 1, 8 samples a symbol, complex64 to /dev/null (1 GiB). Three ways to do it:

- qfmod modulate --input-format u8 --format cf32 (frames of --frame-length bits);
- GNU Radio: file_source -> pack_k_bits_bb(4) -> chunks_to_symbols_bc(table) -> repeat(8) ->
  file_sink, with the table of qfmod's own 16 points;
- GNU Radio: file_source -> quarnelflux.gr.modulator (the same frames) -> file_sink.

First all three run on a small file and must write the same bytes. Then each runs --repeats
times, the three interleaved, every run a fresh process under the same `taskset -c CORES`:
qfmod's process is timed whole, a flowgraph by its tb.run() alone (the Python start-up and
the imports left out). The best time of each counts. Where GNU Radio (or the Python package
for the last row) is missing, its rows say "did not run".

With --shaping it measures pulse shaping instead: 16-QAM symbols of average power 1 through
GNU Radio's interp_fir_filter_ccf (N = 8) with the shaping stage's root-raised-cosine taps
(rolloff 0.35, span 10, 81 taps), vector_source_c -> filter -> null_sink timed by tb.run(),
against qf_bench's shaping/rrc-N8 (the stage's interpolator to complex64), both on the first
core of --cores, each the best of --repeats; it prints nanoseconds an output sample and their
ratio.

Run it from a build with the Python package, for a fair figure a Release one:
    cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DQF_BUILD_TESTS=OFF
    cmake --build build-release -j 8 --target qfmod quarnelflux quarnelflux_python
    /usr/bin/python3 bench/gnuradio_compare.py --build build-release
"""

import argparse
import importlib.util
import json
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np

ROOT = Path(__file__).resolve().parents[1]
BITS_PER_SYMBOL = 4
SAMPLES_PER_SYMBOL = 8
MODEL_OPTIONS = [
    "--scheme", "qam", "--m-ary", "16", "--ordering", "gray", "--power-type", "average",
    "--avg-power", "1",
]

CHAIN = "GNU Radio: pack_k_bits_bb(4) -> chunks_to_symbols_bc -> repeat(8)"
BLOCK = "GNU Radio: quarnelflux.gr.modulator"


def qfmod_command(args, source, output, samples_per_symbol=SAMPLES_PER_SYMBOL,
                  frame_length=None):
    return [
        str(args.build / "bin" / "qfmod"), "modulate", *MODEL_OPTIONS,
        "--samples-per-symbol", str(samples_per_symbol),
        "--input", str(source), "--input-format", "u8",
        "--input-dims", str(frame_length or args.frame_length),
        "--format", "cf32", "--output", str(output), "--quiet",
    ]


def pinned(args, command):
    return ["taskset", "-c", args.cores, *command]


def run_qfmod(args, source, output):
    start = time.perf_counter()
    subprocess.run(pinned(args, qfmod_command(args, source, output)), check=True)
    return time.perf_counter() - start


def run_flowgraph(args, which, source, output, table):
    """Runs one flowgraph in a fresh pinned process; returns the seconds of its tb.run()."""
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(
        p for p in (str(args.build / "python"), env.get("PYTHONPATH")) if p
    )
    command = [sys.executable, __file__, "--flowgraph", which, "--frame-length",
               str(args.frame_length), str(source), str(output), str(table)]
    result = subprocess.run(pinned(args, command), env=env, check=True, capture_output=True,
                            text=True)
    return float(result.stdout.split()[-1])


def flowgraph_child(which, source, output, table, frame_length):
    """The measured side of run_flowgraph, in its own process: prints tb.run()'s seconds."""
    from gnuradio import blocks, digital, gr

    tb = gr.top_block()
    read = blocks.file_source(gr.sizeof_char, source, False)
    write = blocks.file_sink(gr.sizeof_gr_complex, output, False)
    if which == "chain":
        points = [complex(p) for p in np.fromfile(table, dtype=np.complex64)]
        tb.connect(read, blocks.pack_k_bits_bb(BITS_PER_SYMBOL),
                   digital.chunks_to_symbols_bc(points),
                   blocks.repeat(gr.sizeof_gr_complex, SAMPLES_PER_SYMBOL), write)
    else:
        import quarnelflux.gr

        modulator = quarnelflux.gr.modulator(
            samples_per_symbol=SAMPLES_PER_SYMBOL, frame_length=frame_length, item_type="byte"
        )
        tb.connect(read, modulator, write)
    start = time.perf_counter()
    tb.run()
    seconds = time.perf_counter() - start
    write.close()
    if which == "block" and modulator.error() is not None:
        sys.exit(f"quarnelflux.gr.modulator: {modulator.error()}")
    print(f"{seconds:.6f}")


SHAPING_N = 8
SHAPING_SYMBOLS = 2**21


def shaping_child(repeats):
    """The measured side of the shaping comparison: prints GNU Radio's best ns a sample."""
    from gnuradio import blocks, filter as gr_filter, gr

    from quarnelflux import _engine

    taps = _engine.pulse_taps("rrc", 0.35, 0.3, 10, SHAPING_N).astype(np.float32).tolist()
    levels = (2 * np.random.default_rng(17).integers(0, 4, 2 * SHAPING_SYMBOLS) - 3) / np.sqrt(10)
    symbols = (levels[0::2] + 1j * levels[1::2]).astype(np.complex64)
    best = None
    for _ in range(repeats):
        tb = gr.top_block()
        source = blocks.vector_source_c(symbols, False)
        interpolator = gr_filter.interp_fir_filter_ccf(SHAPING_N, taps)
        sink = blocks.null_sink(gr.sizeof_gr_complex)
        tb.connect(source, interpolator, sink)
        start = time.perf_counter()
        tb.run()
        seconds = time.perf_counter() - start
        best = seconds if best is None else min(best, seconds)
    print(f"{best / (SHAPING_SYMBOLS * SHAPING_N) * 1e9:.3f}")


def compare_shaping(args):
    core = args.cores.split(",")[0]
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(
        p for p in (str(args.build / "python"), env.get("PYTHONPATH")) if p
    )
    if missing("gnuradio"):
        print("GNU Radio's interp_fir_filter_ccf: did not run (GNU Radio is not importable)")
        return 0
    command = ["taskset", "-c", core, sys.executable, __file__, "--shaping-child",
               "--repeats", str(args.repeats)]
    theirs = float(subprocess.run(command, env=env, check=True, capture_output=True,
                                  text=True).stdout.split()[-1])
    print(f"GNU Radio interp_fir_filter_ccf, N = {SHAPING_N}, 81 taps, core {core}: "
          f"{theirs:.2f} ns a sample (best of {args.repeats})")
    bench = args.build / "bin" / "qf_bench"
    if not bench.is_file():
        print(f"shaping/rrc-N8: did not run (no {bench})")
        return 0
    with tempfile.TemporaryDirectory(prefix="qf-shaping-") as folder:
        report = Path(folder) / "shaping.json"
        subprocess.run(
            ["taskset", "-c", core, str(bench), "--benchmark_filter=^shaping/rrc-N8/",
             f"--benchmark_repetitions={args.repeats}", f"--benchmark_out={report}",
             "--benchmark_out_format=json"],
            check=True, capture_output=True, text=True)
        benchmarks = json.loads(report.read_text())["benchmarks"]
    runs = [b for b in benchmarks if b.get("run_type") == "iteration"]
    ours = min(run["time/sample"] for run in runs) * 1e9  # seconds in the report
    print(f"shaping/rrc-N8 (qf_bench), core {core}: {ours:.2f} ns a sample (best of "
          f"{len(runs)})")
    print(f"GNU Radio / quarnelflux, a sample: {theirs / ours:.2f}")
    return 0


def write_table(args, folder):
    """The 16 points as qfmod writes them, in the order of their 4-bit labels."""
    labels = folder / "labels.u8"
    table = folder / "table.cf32"
    bits = [(label >> shift) & 1 for label in range(16) for shift in (3, 2, 1, 0)]
    np.array(bits, dtype=np.uint8).tofile(labels)
    command = qfmod_command(args, labels, table, samples_per_symbol=1,
                            frame_length=BITS_PER_SYMBOL)
    subprocess.run(command, check=True)
    return table


def missing(module):
    return importlib.util.find_spec(module) is None


def main():
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument("--build", type=Path, default=ROOT / "build",
                        help="the build folder with bin/qfmod and python/ (default: build)")
    parser.add_argument("--bits", type=int, default=64 * 2**20,
                        help="input bits for the timed runs (default: 64 Mi)")
    parser.add_argument("--check-bits", type=int, default=65536,
                        help="input bits of the same-bytes check (default: 65536)")
    parser.add_argument("--frame-length", type=int, default=4096,
                        help="bits a frame for qfmod and the block (default: 4096)")
    parser.add_argument("--cores", default="2,3",
                        help="the two cores of `taskset -c` for every run (default: 2,3)")
    parser.add_argument("--repeats", type=int, default=3, help="runs of each (default: 3)")
    parser.add_argument("--shaping", action="store_true",
                        help="measure pulse shaping against interp_fir_filter_ccf instead")
    parser.add_argument("--shaping-child", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--flowgraph", choices=["chain", "block"], help=argparse.SUPPRESS)
    parser.add_argument("files", nargs="*", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.flowgraph:
        flowgraph_child(args.flowgraph, *args.files, args.frame_length)
        return 0
    if args.shaping_child:
        shaping_child(args.repeats)
        return 0
    if args.shaping:
        args.build = args.build.resolve()
        return compare_shaping(args)

    for count in (args.bits, args.check_bits):
        if count <= 0 or count % args.frame_length:
            parser.error(f"{count} bits are not a whole number of frames of {args.frame_length}")
    if args.frame_length % BITS_PER_SYMBOL:
        parser.error(f"--frame-length must be a multiple of {BITS_PER_SYMBOL} bits")
    args.build = args.build.resolve()
    if not (args.build / "bin" / "qfmod").is_file():
        parser.error(f"no qfmod in {args.build / 'bin'}: build it first (see --help)")
    runs = {"qfmod": None, CHAIN: None, BLOCK: None}
    if missing("gnuradio"):
        runs[CHAIN] = runs[BLOCK] = "did not run (GNU Radio's Python package is not importable)"
    elif not (args.build / "python" / "quarnelflux").is_dir():
        runs[BLOCK] = f"did not run (no Python package in {args.build / 'python'})"
    ran = [name for name, why in runs.items() if why is None]

    with tempfile.TemporaryDirectory(prefix="qf-gnuradio-") as name:
        folder = Path(name)
        table = write_table(args, folder)
        rng = np.random.default_rng(1)

        # The same bytes from each, on a small file.
        source = folder / "check.u8"
        rng.integers(0, 2, args.check_bits, dtype=np.uint8).tofile(source)
        outputs = {}
        for which in ran:
            outputs[which] = folder / f"check-{len(outputs)}.cf32"
            if which == "qfmod":
                run_qfmod(args, source, outputs[which])
            else:
                run_flowgraph(args, "chain" if which == CHAIN else "block", source,
                              outputs[which], table)
        expected = outputs["qfmod"].read_bytes()
        assert len(expected) == args.check_bits // BITS_PER_SYMBOL * SAMPLES_PER_SYMBOL * 8
        for which, path in outputs.items():
            if path.read_bytes() != expected:
                sys.exit(f"{which} does not write qfmod's bytes on {args.check_bits} bits")

        source = folder / "bits.u8"
        rng.integers(0, 2, args.bits, dtype=np.uint8).tofile(source)
        times = {which: [] for which in ran}
        for _ in range(args.repeats):
            for which in ran:
                if which == "qfmod":
                    seconds = run_qfmod(args, source, os.devnull)
                else:
                    seconds = run_flowgraph(args, "chain" if which == CHAIN else "block",
                                            source, os.devnull, table)
                times[which].append(seconds)

    samples = args.bits // BITS_PER_SYMBOL * SAMPLES_PER_SYMBOL
    print(f"16-QAM, Gray, average power 1, {SAMPLES_PER_SYMBOL} samples a symbol: {args.bits} "
          f"bits one a byte, {samples * 8 / 2**30:.3g} GiB of cf32 to /dev/null; frames of "
          f"{args.frame_length} bits; taskset -c {args.cores}; best of {args.repeats}")
    print(f"same bytes on {args.check_bits} bits: {', '.join(ran)}")
    best = {which: min(values) for which, values in times.items()}
    for which, why in runs.items():
        if why is None:
            spread = " ".join(f"{t:.3f}" for t in times[which])
            print(f"  {which:<66} {best[which]:7.3f} s  ({spread})")
        else:
            print(f"  {which:<66} {why}")
    if CHAIN in best:
        print(f"GNU Radio's chain / qfmod: {best[CHAIN] / best['qfmod']:.2f}")
        if BLOCK in best:
            print(f"GNU Radio's chain / quarnelflux.gr.modulator: {best[CHAIN] / best[BLOCK]:.2f}")
        else:
            print("GNU Radio's chain / quarnelflux.gr.modulator: did not run")
    else:
        print("GNU Radio's chain / qfmod: did not run")
    return 0


if __name__ == "__main__":
    sys.exit(main())
