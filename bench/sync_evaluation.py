#!/usr/bin/python3
"""The synchronising receivers measured over a grid of channels, through our channel
(channel/, carrier, clock with a fractional delay, noise) and through GNU Radio's
channels.channel_model (its carrier offset and clock ratio epsilon, noise from its own pool),
each packet at a random start and phase, each capture at a random gain (within +-10 dB,
after the noise, so that Es/N0 is the level asked for).

Packets (quarnelflux.Receiver): for each cell and Es/N0, the detection rate, the packet error
rate among the packets sent, the implementation loss in dB (the Es/N0 the ideal coherent
receiver needs for the measured PER, from the exact symbol error rate, less the Es/N0 used;
negative is a loss), and the carrier-offset estimate's rms error in radians a sample; and
the false detections in noise alone. Continuous (quarnelflux.StreamReceiver): the bit error
rate after the rotation is resolved against the sent bits (from the lock, and from symbol
5000 on), its loss against exact theory,
the symbols before the lock, and the slips after the lock (a change of the best rotation
between windows of 1000 symbols, or of the symbols' offset; the window a slip falls in
counts its errors until then).

    /usr/bin/python3 bench/sync_evaluation.py --build build            # a small grid
    /usr/bin/python3 bench/sync_evaluation.py --build build --full     # the whole grid
    /usr/bin/python3 bench/sync_evaluation.py --build build --full --part packets --jobs 6
    /usr/bin/python3 bench/sync_evaluation.py --build build --full --part continuous \
        --stream-symbols 100000 --jobs 5                                # streams alone

Rows of GNU Radio's channel say "did not run" without GNU Radio. docs/performance.md gives
the commands its figures come from.
"""

import argparse
import importlib.util
import math
import multiprocessing
import sys
from pathlib import Path

import numpy as np

ROOT = Path(__file__).resolve().parents[1]
# The continuous receiver's steady state: the symbols from this one on, whatever the lock
# says.
STEADY_FROM = 5000
# The symbols after the lock whose errors show whether the loops had settled by then.
EARLY = 2000


def load(build):
    sys.path.insert(0, str(Path(build).resolve() / "python"))
    import quarnelflux

    return quarnelflux


def ser_theory(scheme, m_ary, esn0_db):
    """The exact symbol error rate of the coherent receiver: QPSK or square QAM."""
    es = 10 ** (esn0_db / 10)
    side = int(round(math.sqrt(m_ary)))
    p = 2 * (1 - 1 / side) * 0.5 * math.erfc(math.sqrt(3 * es / (2 * (m_ary - 1))))
    return 1 - (1 - p) ** 2


def per_theory(scheme, m_ary, esn0_db, symbols):
    return 1 - (1 - ser_theory(scheme, m_ary, esn0_db)) ** symbols


def ideal_esn0_for_per(scheme, m_ary, per, symbols):
    low, high = -10.0, 40.0
    for _ in range(60):
        middle = (low + high) / 2
        if per_theory(scheme, m_ary, middle, symbols) > per:
            low = middle
        else:
            high = middle
    return (low + high) / 2


def ours(q, samples, carrier, ratio, variance, rng):
    ppm = (ratio - 1) * 1e6
    return q._engine.impair(samples, carrier, float(rng.uniform(0, 2 * np.pi)), ppm,
                            float(rng.uniform(0, 1)), 0.0, variance, int(rng.integers(1 << 62)))


def gnuradio_channel(samples, carrier, ratio, variance, rng):
    """GNU Radio's channel_model for the carrier, the clock and a random phase, then true
    Gaussian noise: the model's own noise comes from a pool of 16,384 values with thin tails,
    which would flatter the receivers at low error rates."""
    from gnuradio import blocks, channels, gr

    tb = gr.top_block()
    source = blocks.vector_source_c(samples.astype(np.complex64))
    model = channels.channel_model(noise_voltage=0.0, frequency_offset=carrier,
                                   epsilon=ratio, taps=[np.exp(1j * rng.uniform(0, 2 * np.pi))],
                                   noise_seed=int(rng.integers(1, 1 << 30)))
    sink = blocks.vector_sink_c()
    tb.connect(source, model, sink)
    tb.run()
    out = np.asarray(sink.data(), np.complex128)
    return out + np.sqrt(variance / 2) * (rng.standard_normal(out.size)
                                          + 1j * rng.standard_normal(out.size))


def packet_cell(q, args, channel, scheme, m_ary, sps, rolloff, carrier, ratio, esn0_db, rng):
    mod = q.Modulator(scheme, m_ary, samples_per_symbol=sps, pulse="rrc", rolloff=rolloff)
    pilots = 32 if m_ary > 4 else 0
    transmitter = q.PacketTransmitter(mod, pilots=pilots)
    payloads = [rng.integers(0, 256, args.bytes, dtype=np.uint8).tobytes()
                for _ in range(args.packets)]
    pieces = []
    for payload in payloads:
        pieces.append(np.zeros(int(rng.integers(200, 2000)), np.complex128))
        pieces.append(transmitter.packet(payload))
    pieces.append(np.zeros(2000, np.complex128))
    samples = np.concatenate(pieces)
    variance = sps / 10 ** (esn0_db / 10)
    # The receiver's gain, after the noise: Es/N0 stays the level asked for.
    gain = 10 ** (rng.uniform(-10, 10) / 20)
    received = gain * channel(samples, carrier, ratio, variance, rng)
    receiver = q.Receiver(mod, args.bytes, pilots=pilots)
    found = receiver.receive(received) + receiver.finish()
    good = {p.payload for p in found if p.crc_ok}
    delivered = sum(payload in good for payload in payloads)
    errors = [2 * np.pi * (p.carrier_offset - carrier) for p in found]
    symbols = math.ceil(8 * (args.bytes + 4) / int(round(math.log2(m_ary))))
    return receiver.counts["detections"] / args.packets, 1 - delivered / args.packets, errors, symbols


# The packet grid's pulses: rrc 0.35 at the grid's rates, and liquid's flexframe setting (rrc
# 0.25 at 2 samples a symbol) for the comparison with it.
LIQUID_SETTING = (2, 0.25)
# Detection near the goal's 3 dB, the carrier estimate at 8 dB, and the payload at PER 1e-1
# to 1e-2 (uncoded).
PACKET_LEVELS = {("psk", 4): (3, 8, 11, 12), ("qam", 16): (18, 19)}

# What a worker process holds: the package and the channels, loaded once.
_worker = {}


def _start_worker(build):
    q = load(build)
    _worker["q"] = q
    _worker["channels"] = {"ours": lambda *a: ours(q, *a), "gnuradio": gnuradio_channel}


def _packet_task(task):
    """One packet cell's row; each cell draws from its own seed, whatever the jobs."""
    args, index, name, scheme, m_ary, sps, rolloff, carrier, ratio, esn0 = task
    rng = np.random.default_rng([args.seed, index])
    detection, per, errors, symbols = packet_cell(
        _worker["q"], args, _worker["channels"][name], scheme, m_ary, sps, rolloff, carrier,
        ratio, esn0, rng)
    loss = float("nan")
    if 0 < per < 1:
        loss = ideal_esn0_for_per(scheme, m_ary, per, symbols) - esn0
    rms = float(np.sqrt(np.mean(np.square(errors)))) if errors else float("nan")
    return (f"{name:8} {scheme}{m_ary:<3} {sps} {rolloff:<4g} {carrier:<7g} {ratio:<7g} "
            f"{esn0:4g} | {detection:.3f} {per:.3f} {loss:+.2f} {rms:.2e}")


def _noise_task(task):
    """False detections of the packet receiver in noise alone, in calls of a million."""
    args, index, sps, rolloff = task
    rng = np.random.default_rng([args.seed, index])
    q = _worker["q"]
    receiver = q.Receiver(q.Modulator("psk", 4, samples_per_symbol=sps, pulse="rrc",
                                      rolloff=rolloff))
    total = int(args.noise_samples)
    for first in range(0, total, 1 << 20):
        count = min(1 << 20, total - first)
        receiver.receive(np.sqrt(0.5) * (rng.standard_normal(count)
                                         + 1j * rng.standard_normal(count)))
    receiver.finish()
    return (f"false detections in {total} noise samples, {sps} samples a symbol, rrc "
            f"{rolloff:g}: {receiver.counts['detections']}")


def packet_rows(args, channels, carriers, ratios, rates):
    """The packet cells and the noise alone, printed in order, over --jobs processes."""
    settings = [(sps, 0.35) for sps in rates] + [LIQUID_SETTING]
    cells = [(name, scheme, m_ary, sps, rolloff, carrier, ratio, esn0)
             for name in channels
             for (scheme, m_ary), levels in PACKET_LEVELS.items()
             for sps, rolloff in settings
             for carrier in carriers
             for ratio in ratios
             for esn0 in levels]
    packet_tasks = [(args, index, *cell) for index, cell in enumerate(cells)]
    noise_tasks = [(args, len(cells) + index, sps, rolloff)
                   for index, (sps, rolloff) in enumerate(settings)]
    with multiprocessing.get_context("fork").Pool(args.jobs, _start_worker,
                                                  (args.build,)) as pool:
        print("packets: channel scheme N rolloff carrier ratio Es/N0 | detection PER loss_dB "
              "carrier_rms", flush=True)
        for row in pool.imap(_packet_task, packet_tasks):
            print(row, flush=True)
        for row in pool.imap(_noise_task, noise_tasks):
            print(row, flush=True)


def continuous_cell(q, channel, scheme, m_ary, sps, carrier, ratio, esn0_db, rng, symbols):
    """The stream's symbol errors from the lock, in the first EARLY symbols after it and from
    symbol STEADY_FROM on (each as errors, symbols compared), the symbols before the lock
    (None for none) and the slips."""
    mod = q.Modulator(scheme, m_ary, samples_per_symbol=sps, pulse="rrc")
    k = int(round(math.log2(m_ary)))
    bits = rng.integers(0, 2, symbols * k)
    samples = mod.modulate(bits)[int(rng.integers(0, 8 * sps)):]
    gain = 10 ** (rng.uniform(-10, 10) / 20)
    received = gain * channel(samples, carrier, ratio, sps / 10 ** (esn0_db / 10), rng)
    receiver = q.StreamReceiver(mod)
    got, lock = [], None
    # Calls of a few symbols, so that the lock is seen to within them.
    step = 10 * sps
    for first in range(0, received.size, step):
        before = receiver.state["symbols"]
        got.append(receiver.demodulate(received[first:first + step]))
        if lock is None and receiver.state["locked"]:
            lock = before
    got = np.concatenate(got)
    # The rotation and the symbols' offset, window by window, from the lock on.
    points = np.asarray(mod.constellation)
    labels = np.asarray(mod.labels)
    by_label = points[np.argsort(labels)]
    weights = 1 << np.arange(k - 1, -1, -1)
    sent = by_label[bits.reshape(-1, k) @ weights]
    decided = by_label[got[: got.size // k * k].reshape(-1, k) @ weights]
    start = lock if lock is not None else decided.size // 2
    window = 1000
    turns = [1j**r for r in range(4)]
    best_offset = None
    errors = compared = slips = 0
    early_errors = early_compared = 0
    steady_errors = steady_compared = 0
    previous = None

    def best_in(first, piece, offsets):
        candidates = []
        for offset in offsets:
            if first + offset < 0:
                continue
            ref = sent[first + offset:first + offset + window]
            if ref.size < window:
                continue
            for r, turn in enumerate(turns):
                candidates.append((np.mean(np.abs(ref * turn - piece) > 1e-6), offset, r))
        return min(candidates) if candidates else None

    for first in range(start, decided.size - window, window):
        piece = decided[first:first + window]
        # The decisions begin before the first symbol (the filter's reach) or after it (the
        # samples cut off): the offset is searched in the first window, and again near the
        # last one when a window stops agreeing (a slip of whole symbols).
        if best_offset is None:
            found = best_in(first, piece, range(-40, 8 * sps + 40))
        else:
            found = best_in(first, piece, [best_offset])
            if found is not None and found[0] > 0.25:
                again = best_in(first, piece, range(best_offset - 4, best_offset + 5))
                if again is not None and again[1] != best_offset:
                    found = again
                    slips += 1
        if found is None:
            break
        rate, offset, r = found
        best_offset = offset
        if previous is not None and r != previous:
            slips += 1
        previous = r
        errors += rate * window
        compared += window
        if first < start + EARLY:
            early_errors += rate * window
            early_compared += window
        if first >= STEADY_FROM:
            steady_errors += rate * window
            steady_compared += window
    return ((errors, compared), (early_errors, early_compared), (steady_errors, steady_compared),
            lock, slips)


def continuous_run(job):
    """One continuous cell in a process of its own, its generator seeded by the cell."""
    build, seed, index, name, cell = job
    q = load(build)
    channel = {"ours": lambda *a: ours(q, *a), "gnuradio": gnuradio_channel}[name]
    rng = np.random.default_rng([seed, index])
    return continuous_cell(q, channel, *cell[:-1], rng, cell[-1])


def esn0_for_ser(scheme, m_ary, ser):
    low, high = -10.0, 40.0
    for _ in range(60):
        middle = (low + high) / 2
        if ser_theory(scheme, m_ary, middle) > ser:
            low = middle
        else:
            high = middle
    return (low + high) / 2


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=str(ROOT / "build"))
    parser.add_argument("--full", action="store_true", help="the whole grid")
    parser.add_argument("--packets", type=int, default=100, help="packets a cell")
    parser.add_argument("--bytes", type=int, default=100, help="payload bytes a packet")
    parser.add_argument("--noise-samples", type=float, default=2e6)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--part", choices=("all", "packets", "continuous"), default="all",
                        help="run only the packet or only the continuous part")
    parser.add_argument("--stream-symbols", type=int, default=20000,
                        help="symbols a continuous cell")
    parser.add_argument("--jobs", type=int, default=1,
                        help="processes for the cells")
    args = parser.parse_args()
    if args.jobs < 1:
        parser.error("--jobs must be at least 1")
    q = load(args.build)
    channels = {"ours": lambda *a: ours(q, *a)}
    if importlib.util.find_spec("gnuradio") is not None:
        channels["gnuradio"] = gnuradio_channel
    else:
        print("GNU Radio's channel_model: did not run (no gnuradio)")
    if args.full:
        carriers, ratios, rates = (0, 1e-3, 5e-3, 1e-2), (1, 1.0001, 1.001), (4, 8)
    else:
        carriers, ratios, rates = (0, 5e-3), (1, 1.001), (4,)

    if args.part in ("all", "packets"):
        packet_rows(args, list(channels), carriers, ratios, rates)
    if args.part in ("all", "continuous"):
        continuous(args, channels, carriers, ratios, rates)


def continuous(args, channels, carriers, ratios, rates):
    # Eb/N0 4, 6, 8 and 10 dB for QPSK, 6, 8 and 10 dB for 16-QAM, as Es/N0.
    levels = {("psk", 4): (7, 9, 11, 13), ("qam", 16): (12, 14, 16)}
    cells = [(name, (scheme, m_ary, sps, carrier, ratio, esn0, args.stream_symbols))
             for name in channels
             for (scheme, m_ary), esn0s in levels.items()
             for sps in rates for carrier in carriers for ratio in ratios for esn0 in esn0s]
    jobs = [(args.build, args.seed, index, name, cell) for index, (name, cell) in enumerate(cells)]
    with multiprocessing.Pool(args.jobs) as pool:
        results = pool.map(continuous_run, jobs, chunksize=1)
    print(f"continuous, {args.stream_symbols} symbols a cell: channel scheme N carrier ratio "
          f"Es/N0 | SER loss_dB (from the lock) SER loss_dB (the first {EARLY} from the lock) "
          f"SER loss_dB (from symbol {STEADY_FROM}) lock_symbols slips")
    for (name, (scheme, m_ary, sps, carrier, ratio, esn0, _)), result in zip(cells, results):
        counts, lock, slips = result[:3], result[3], result[4]
        fields = []
        for errors, compared in counts:
            ser = errors / compared if compared else float("nan")
            loss = esn0_for_ser(scheme, m_ary, ser) - esn0 if ser > 0 else float("nan")
            fields.append(f"{ser:.2e} {loss:+.2f}")
        print(f"{name:8} {scheme}{m_ary:<3} {sps} {carrier:<7g} {ratio:<7g} {esn0:4g} | "
              f"{' '.join(fields)} {lock} {slips}")
    # Each level over its cells: the errors in the first symbols after the lock pooled, so
    # that a lock before the loops settle shows as a loss beyond the count's chance.
    print("continuous by level: scheme Es/N0 | lock_symbols (most) cells_over_500 "
          "loss_dB (from the lock: least, most) loss_dB (the first symbols pooled) "
          "loss_dB (steady, pooled) slips")
    for (scheme, m_ary), esn0s in levels.items():
        for esn0 in esn0s:
            chosen = [result for (_, cell), result in zip(cells, results)
                      if cell[:2] == (scheme, m_ary) and cell[5] == esn0]
            locks = [result[3] for result in chosen]
            late = sum(lock is None or lock > 500 for lock in locks)

            def loss_of(errors, compared):
                ser = errors / compared if compared else float("nan")
                return esn0_for_ser(scheme, m_ary, ser) - esn0 if ser > 0 else float("nan")

            each = [loss_of(*result[0]) for result in chosen]
            pooled = [loss_of(sum(result[i][0] for result in chosen),
                              sum(result[i][1] for result in chosen)) for i in (1, 2)]
            most = max((lock for lock in locks if lock is not None), default=None)
            print(f"{scheme}{m_ary:<3} {esn0:4g} | {most} {late} of {len(chosen)} "
                  f"{np.nanmin(each):+.2f} {np.nanmax(each):+.2f} {pooled[0]:+.2f} "
                  f"{pooled[1]:+.2f} {sum(result[4] for result in chosen)}")


if __name__ == "__main__":
    main()
