"""The Python calls against numpy's own floors: 16-QAM, Gray bits, N = 8, 4096-value frames.

Rows, each the median of several warm runs, the two sides of a ratio timed in turn:
  into out     modulate(bits, out=out) against out.fill(1+1j) on the same array (target 2x)
  one-symbol   the same call of a Modulator without frame_length (frames of one symbol, a
               step of the block each) against it with 4096-value frames (target 4x)
  fresh array  modulate(bits) against numpy's table[index].repeat(8) (target 1x)
  peak memory  a call's peak resident size over the size before it, in a fresh process,
               against the output array (target the output plus 64 MiB)
  two threads  two Modulators in two threads against one in one, writing into arrays of
               their own or into new ones (target 1.7x the throughput); beside them numpy's
               fill of the arrays in two threads, what the memory allows at the time

Run by scripts/bench.sh with the package of its Release build on PYTHONPATH; alone:
  PYTHONPATH=build-bench/python python3 bench/python_bench.py [--symbols N] [--repeat R]
"""

import argparse
import statistics
import subprocess
import sys
import threading
import time

import numpy as np

import quarnelflux

SAMPLES_PER_SYMBOL = 8
FRAME_LENGTH = 4096  # values: 1024 symbols a frame
BITS_PER_SYMBOL = 4
MIB = 1 << 20


def elapsed_ms(call):
    start = time.perf_counter()
    call()
    return (time.perf_counter() - start) * 1e3


def paired(ours, reference, repeat):
    """Median times of the two calls, timed in turn so that both see the same load, and the
    median of the ratios of each pair."""
    ours_ms, reference_ms, ratios = [], [], []
    for _ in range(repeat):
        a, b = elapsed_ms(ours), elapsed_ms(reference)
        ours_ms.append(a)
        reference_ms.append(b)
        ratios.append(a / b)
    return statistics.median(ours_ms), statistics.median(reference_ms), statistics.median(ratios)


def workload(symbols, seed=1):
    """Random bits as float64 (the engine's own type: the call converts nothing) and a
    Modulator with its frame length set."""
    bits = np.random.default_rng(seed).integers(0, 2, symbols * BITS_PER_SYMBOL, dtype=np.int8)
    bits = bits.astype(np.float64)
    modulator = quarnelflux.Modulator(
        samples_per_symbol=SAMPLES_PER_SYMBOL, frame_length=FRAME_LENGTH
    )
    return bits, modulator


def symbol_words(bits):
    """The number each symbol's bits spell, most significant first: the index of numpy's
    gather, worked out before the timing (its cost does not depend on the Gray decode)."""
    return bits.reshape(-1, BITS_PER_SYMBOL).astype(np.int64) @ (1 << np.arange(3, -1, -1))


def status_kib(field):
    """A size from /proc/self/status, in KiB. (getrusage's peak would not do: across fork
    and exec it keeps the parent's.)"""
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise KeyError(field)


def rss_peak_row(symbols):
    """Runs one call in a fresh process; returns (its peak resident size over the resident
    size before it, in MiB; the output's MiB)."""
    code = f"""
import sys
sys.path[:0] = {sys.path!r}
from python_bench import status_kib, workload
bits, modulator = workload({symbols})
modulator.modulate(bits[:{FRAME_LENGTH}])  # the first call's one-time costs
# The peak from here on: "5" resets the high-water mark to the resident size now.
with open("/proc/self/clear_refs", "w") as clear:
    clear.write("5")
before = status_kib("VmRSS")
out = modulator.modulate(bits)
print((status_kib("VmHWM") - before) / 1024, out.nbytes / {MIB})
"""
    result = subprocess.run(
        [sys.executable, "-c", code], capture_output=True, text=True, check=True,
        cwd=sys.path[0],
    )
    growth, output = map(float, result.stdout.split())
    return growth, output


def threads_row(symbols, repeat, into):
    """Two Modulators' jobs in two threads at once against one job in one thread: (median ms
    of one, of two, median ratio of throughputs). `into`: each job writes into its own warm
    array; False: into new arrays; None: numpy fills the warm array instead, the memory's
    own limit on the ratio."""
    jobs = [workload(symbols, seed) for seed in (1, 2)]
    outs = [np.empty(symbols * SAMPLES_PER_SYMBOL, np.complex128) for _ in jobs]

    def job(i):
        bits, modulator = jobs[i]
        if into is None:
            outs[i][...] = 1 + 1j  # numpy's fill, which releases the GIL too
        elif into:
            modulator.modulate(bits, out=outs[i])
        else:
            modulator.modulate(bits)

    for i in range(2):
        job(i)  # warm: the pages of out are there

    def two():
        threads = [threading.Thread(target=job, args=(i,)) for i in range(2)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()

    two_ms, one_ms, ratio = paired(two, lambda: job(0), repeat)
    return one_ms, two_ms, 2 / ratio


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--symbols", type=int, default=1 << 20)
    parser.add_argument("--repeat", type=int, default=9)
    args = parser.parse_args()
    symbols, repeat = args.symbols, args.repeat

    bits, modulator = workload(symbols)
    out = np.empty(symbols * SAMPLES_PER_SYMBOL, np.complex128)
    modulator.modulate(bits, out=out)
    into = paired(lambda: modulator.modulate(bits, out=out), lambda: out.fill(1 + 1j), repeat)
    one_symbol = quarnelflux.Modulator(samples_per_symbol=SAMPLES_PER_SYMBOL)
    symbol_frames = paired(
        lambda: one_symbol.modulate(bits, out=out),
        lambda: modulator.modulate(bits, out=out),
        repeat,
    )

    table = modulator.constellation
    index = symbol_words(bits)
    fresh = paired(
        lambda: modulator.modulate(bits),
        lambda: table[index].repeat(SAMPLES_PER_SYMBOL),
        repeat,
    )
    growth, output = rss_peak_row(symbols)
    threads_into = threads_row(symbols, repeat, into=True)
    threads_fresh = threads_row(symbols, repeat, into=False)
    threads_fill = threads_row(symbols, repeat, into=None)

    print(
        f"Python, {symbols} 16-QAM symbols at N = {SAMPLES_PER_SYMBOL}, {FRAME_LENGTH}-value "
        f"frames, {output:.0f} MiB out; medians of {repeat} runs, each pair timed in turn"
    )
    print(f"{'row':<20}{'quarnelflux':>13}{'reference':>13}{'ratio':>8}  target")
    rows = [
        ("into out", f"{into[0]:.1f} ms", f"{into[1]:.1f} ms", into[2], "<= 2", into[2] <= 2),
        ("one-symbol frames", f"{symbol_frames[0]:.1f} ms", f"{symbol_frames[1]:.1f} ms",
         symbol_frames[2], "<= 4", symbol_frames[2] <= 4),
        ("fresh array", f"{fresh[0]:.1f} ms", f"{fresh[1]:.1f} ms", fresh[2], "<= 1",
         fresh[2] <= 1),
        ("peak memory", f"{growth:.0f} MiB", f"{output:.0f} MiB", growth / output,
         "<= output + 64 MiB", growth <= output + 64),
        ("two threads, out", f"{threads_into[1]:.1f} ms", f"{threads_into[0]:.1f} ms",
         threads_into[2], ">= 1.7", threads_into[2] >= 1.7),
        ("two threads, fresh", f"{threads_fresh[1]:.1f} ms", f"{threads_fresh[0]:.1f} ms",
         threads_fresh[2], ">= 1.7", threads_fresh[2] >= 1.7),
        ("two threads, fill", f"{threads_fill[1]:.1f} ms", f"{threads_fill[0]:.1f} ms",
         threads_fill[2], "(numpy's own)", None),
    ]
    for name, ours, reference, ratio, target, met in rows:
        mark = "" if met is None else "met" if met else "missed"
        print(f"{name:<20}{ours:>13}{reference:>13}{ratio:>7.2f}x  {target} {mark}")
    print(
        "reference: out.fill(1+1j) on the same array; the same call with 4096-value frames; "
        "table[index].repeat(8);\nthe output array; one job in one thread (ratio: the throughput of two jobs in two threads "
        "over it)"
    )


if __name__ == "__main__":
    main()
