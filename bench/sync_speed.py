#!/usr/bin/python3
"""The continuous receiver's speed against GNU Radio's PSK chain, on the same samples.

QPSK, rrc 0.35 at 4 samples a symbol, a carrier offset of 5e-3 cycles a sample, Es/N0 10 dB.
Ours: quarnelflux.StreamReceiver (gain, carrier, timing and decisions), in calls of 8192
samples; and quarnelflux.Receiver, the packet receiver, searching the same samples. GNU
Radio: agc2_cc, fll_band_edge_cc, pfb_clock_sync_ccf (32 filters), costas_loop_cc and
constellation_decoder_cb from a vector source to a vector sink. Each is timed over the whole
run, best of --repeats; run it on one core:

    taskset -c 0 /usr/bin/python3 bench/sync_speed.py --build build
"""

import argparse
import math
import sys
import time
from pathlib import Path

import numpy as np

ROOT = Path(__file__).resolve().parents[1]
SPS = 4
ROLLOFF = 0.35
CARRIER = 5e-3
ESN0_DB = 10.0
CALL = 8192


def load(build):
    sys.path.insert(0, str(Path(build).resolve() / "python"))
    import quarnelflux

    return quarnelflux


def best_of(repeats, run):
    return min(run() for _ in range(repeats))


def ours(q, mod, samples, repeats):
    def stream():
        receiver = q.StreamReceiver(mod)
        start = time.perf_counter()
        for first in range(0, samples.size, CALL):
            receiver.demodulate(samples[first:first + CALL])
        return time.perf_counter() - start

    def packets():
        receiver = q.Receiver(mod, 100)
        start = time.perf_counter()
        for first in range(0, samples.size, CALL):
            receiver.receive(samples[first:first + CALL])
        receiver.finish()
        return time.perf_counter() - start

    return best_of(repeats, stream), best_of(repeats, packets)


def gnuradio(samples, repeats):
    from gnuradio import analog, blocks, digital, filter, gr

    nfilts = 32
    taps = filter.firdes.root_raised_cosine(nfilts, nfilts, 1.0, ROLLOFF, 11 * SPS * nfilts)
    loop = 2 * math.pi / 100
    data = samples.astype(np.complex64).tolist()

    def run():
        top = gr.top_block()
        source = blocks.vector_source_c(data, False)
        agc = analog.agc2_cc(1e-1, 1e-2, 1.0, 1.0)
        fll = digital.fll_band_edge_cc(SPS, ROLLOFF, 44, loop)
        clock = digital.pfb_clock_sync_ccf(SPS, loop, taps, nfilts, nfilts // 2, 1.5, 1)
        costas = digital.costas_loop_cc(loop, 4, False)
        decoder = digital.constellation_decoder_cb(digital.constellation_qpsk().base())
        sink = blocks.vector_sink_b()
        top.connect(source, agc, fll, clock, costas, decoder, sink)
        start = time.perf_counter()
        top.run()
        return time.perf_counter() - start

    return best_of(repeats, run)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=str(ROOT / "build"))
    parser.add_argument("--symbols", type=int, default=250000)
    parser.add_argument("--repeats", type=int, default=3)
    args = parser.parse_args()
    q = load(args.build)
    rng = np.random.default_rng(1)
    mod = q.Modulator("psk", 4, samples_per_symbol=SPS, pulse="rrc", rolloff=ROLLOFF)
    clean = mod.modulate(rng.integers(0, 2, 2 * args.symbols))
    variance = SPS / 10 ** (ESN0_DB / 10)
    noise = np.sqrt(variance / 2) * (
        rng.standard_normal(clean.size) + 1j * rng.standard_normal(clean.size))
    samples = (clean * np.exp(2j * np.pi * CARRIER * np.arange(clean.size)) + noise).astype(
        np.complex128)
    stream, packets = ours(q, mod, samples, args.repeats)
    chain = gnuradio(samples, args.repeats)
    count = samples.size
    print(f"{count} samples, best of {args.repeats}")
    for name, seconds in (("GNU Radio's chain", chain), ("StreamReceiver", stream),
                          ("Receiver (packets)", packets)):
        print(f"{name:20} {seconds:8.3f} s  {count / seconds / 1e6:7.2f} Msamples/s  "
              f"{chain / seconds:6.2f}x GNU Radio's")


if __name__ == "__main__":
    main()
