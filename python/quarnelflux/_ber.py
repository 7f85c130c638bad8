"""Bit-error-rate curves: the link measured at each Eb/N0, on threads or a Dask cluster."""

import functools
import math
import operator
from collections import namedtuple

import numpy as np

from . import _engine
from ._modulator import Modulator
from ._parameters import param_changes

BerPoint = namedtuple(
    "BerPoint", ["ebn0_db", "bits", "errors", "ber", "ci_low", "ci_high", "theory", "bound"]
)
BerPoint.__doc__ = """One measured point of a bit-error-rate curve.

ebn0_db, bits, errors, ber (errors / bits), ci_low and ci_high (the exact binomial
interval at the confidence asked, widened by how much the errors bunch), theory (the rate theory gives, NaN when there is none)
and bound (True when the theory is the union bound rather than the exact rate)."""

# Blocks a cluster task runs at most: enough that a task hides the scheduler's cost (a block
# takes a few milliseconds), few enough that a slow worker does not hold the point back.
_MAX_TASK_BLOCKS = 8


def _count(name, value, lowest):
    if isinstance(value, bool):
        raise TypeError(f"{name} must be a whole number, not {value!r}")
    if isinstance(value, float) and value.is_integer():
        value = int(value)
    try:
        number = operator.index(value)
    except TypeError:
        raise TypeError(f"{name} must be a whole number, not {value!r}") from None
    if number < lowest:
        raise ValueError(f"{name} must be at least {lowest}, not {number}")
    return number


@functools.lru_cache(maxsize=8)
def _cached_link(path, key):
    changes, pulse, fading = key
    return _engine.Link(path, _changes_from_key(changes), *pulse, *fading)


def _link_key(changes, pulse, fading):
    """A hashable form of the parameter changes, the pulse and the fading, so that a worker
    builds each link once."""
    return (
        tuple((index, array.shape, tuple(array.ravel(order="F").tolist())) for index, array in changes),
        pulse,
        fading,
    )


def _fading_of(channel, doppler, k_factor):
    """The link's channel as it takes it: (kind, Doppler in cycles a symbol, K)."""
    if channel not in ("awgn", "rayleigh", "rician"):
        raise ValueError(f"channel must be 'awgn', 'rayleigh' or 'rician', not {channel!r}")
    if channel == "awgn":
        if doppler is not None or k_factor is not None:
            raise TypeError("doppler and k_factor need channel='rayleigh' or 'rician'")
        return ("awgn", 0.0, 0.0)
    if doppler is None:
        raise TypeError(f"channel={channel!r} needs doppler, a fraction of the symbol rate")
    if k_factor is not None and channel != "rician":
        raise TypeError("k_factor needs channel='rician'")
    doppler = float(doppler)
    k_factor = 0.0 if k_factor is None else float(k_factor)
    if not 0 <= doppler <= 0.5:
        raise ValueError(f"doppler must lie from 0 to 0.5 of the symbol rate, not {doppler!r}")
    if not 0 <= k_factor <= 1e6:
        raise ValueError(f"k_factor must lie from 0 to 1e6, not {k_factor!r}")
    return (channel, doppler, k_factor)


def _changes_from_key(key):
    return [(index, np.array(values, dtype=float).reshape(shape, order="F")) for index, shape, values in key]


def _pulse_of(modulator):
    """The Modulator's pulse as the link takes it: (name, rolloff, bt, span)."""
    pulse = modulator._pulse
    span = pulse["span"]
    return (pulse["pulse"], float(pulse["rolloff"]), float(pulse["bt"]), None if span is None else int(span))


def _run_blocks(path, key, ebn0_db, seed, first, count, max_bits):
    """A cluster task: the counts of `count` blocks from `first` (runs in a worker)."""
    return _cached_link(path, key).run_blocks(ebn0_db, seed, first, count, max_bits)


def _measure_on_cluster(client, path, key, link, ebn0_db, seed, min_errors, max_bits):
    from distributed import wait

    tally = _engine.BlockTally(link, min_errors, max_bits)
    slots = max(1, sum(client.nthreads().values()))
    running = {}  # future -> (first block, blocks)
    next_block = 0
    finished_blocks = 0
    try:
        while not tally.done:
            # The blocks still wanted, from the errors a block has given so far (one round of
            # single blocks before any has come back), so that little work runs past the stop.
            bits, errors, _ = tally.total
            if finished_blocks == 0 or errors == 0:
                wanted = next_block + slots if finished_blocks == 0 else 2 * next_block + slots
            else:
                per_block = errors / finished_blocks
                wanted = finished_blocks + math.ceil((min_errors - errors) / per_block) + slots
            wanted = min(wanted, tally.stop_block)
            in_flight = sum(count for _, count in running.values())
            while next_block < wanted and in_flight < wanted - finished_blocks:
                size = max(1, min(_MAX_TASK_BLOCKS, (wanted - next_block) // slots))
                future = client.submit(
                    _run_blocks, path, key, ebn0_db, seed, next_block, size, max_bits, pure=False
                )
                running[future] = (next_block, size)
                next_block += size
                in_flight += size
            done = wait(list(running), return_when="FIRST_COMPLETED").done
            for future in done:
                first, count = running.pop(future)
                for offset, counts in enumerate(future.result()):
                    tally.add(first + offset, *counts)
                finished_blocks += count
    finally:
        for future in running:
            future.cancel()
    return tally.total


def ber(
    ebn0_db,
    modulator=None,
    *,
    min_errors=100,
    max_bits=100_000_000,
    seed=1,
    threads=0,
    client=None,
    confidence=0.95,
    channel="awgn",
    doppler=None,
    k_factor=None,
):
    """Measure the bit-error rate at each Eb/N0, beside the theory.

    Random bits go through the block, white Gaussian noise and the demodulator, and their
    errors are counted until `min_errors` or `max_bits`, as ``qfmod ber`` does: the work is
    cut into blocks of symbols, each drawing its bits and noise from its own seed made from
    `seed`, summed in block order, so the counts are the same on any number of threads and
    on a cluster.

    Parameters
    ----------
    ebn0_db : number or sequence of numbers
        The points, Eb/N0 in dB.
    modulator : Modulator, optional
        The model: the parameters of this :class:`quarnelflux.Modulator` and its block
        module (its frame settings play no part: the measurement lays out its own frames);
        by default ``Modulator()``, 16-QAM with Gray labels. With a shaped pulse the link
        is that of ``qfmod ber --pulse``: the block at one sample a symbol, the pulse,
        noise on the shaped samples, the matched filter and the symbol instants.
    min_errors : int
        Bit errors after which a point stops (at the end of a block).
    max_bits : int
        Bits after which a point stops.
    seed : int
        The seed every block's seed is made from.
    threads : int
        Threads in this process, 0 for one a core; ignored with `client`.
    client : distributed.Client, optional
        Run the blocks on this Dask cluster instead, the workers loading the package and the
        block module the same way.
    confidence : float
        The confidence of the interval, 0.95 for 95%.
    channel : str
        'awgn', or flat 'rayleigh' or 'rician' fading under the noise (a gain a symbol,
        Clarke's model, a fresh fading seed every 2048 symbols), as ``qfmod ber --channel``:
        a coherent receiver is given each symbol's gain, DPSK decides without it; the theory
        is averaged over the fading and the interval widened by the errors' bunching in fades.
    doppler : float
        With fading, its maximum Doppler frequency as a fraction of the symbol rate (0.01:
        a coherence of about a hundred symbols).
    k_factor : float
        With Rician fading, K: the line of sight's power over the scattered power.

    Returns
    -------
    list of BerPoint
        One for each point, in the order given.

    Examples
    --------
    >>> import quarnelflux
    >>> point = quarnelflux.ber(8, quarnelflux.Modulator("qam", 16), min_errors=200)[0]
    >>> point.errors >= 200 and point.ci_low <= point.theory <= point.ci_high
    True
    """
    points = [float(x) for x in np.atleast_1d(np.asarray(ebn0_db, dtype=float)).ravel()]
    min_errors = _count("min_errors", min_errors, 1)
    max_bits = _count("max_bits", max_bits, 1)
    seed = _count("seed", seed, 0)
    threads = _count("threads", threads, 0)
    if not 0 < confidence < 1:
        raise ValueError(f"confidence must lie between 0 and 1, not {confidence!r}")
    for point in points:
        if not math.isfinite(point):
            raise ValueError(f"ebn0_db must be finite, not {point!r}")
    if modulator is None:
        modulator = Modulator()
    if not isinstance(modulator, Modulator):
        raise TypeError(f"modulator must be a quarnelflux.Modulator, not {type(modulator).__name__}")
    path = modulator.module_path
    changes = param_changes(modulator._values)
    pulse = _pulse_of(modulator)
    fading = _fading_of(channel, doppler, k_factor)
    link = _engine.Link(path, changes, *pulse, *fading)
    key = _link_key(changes, pulse, fading) if client is not None else None
    results = []
    for point in points:
        if client is None:
            counts = link.measure(point, seed, min_errors, max_bits, threads)
        else:
            counts = _measure_on_cluster(client, path, key, link, point, seed, min_errors, max_bits)
        bits, errors, _ = counts
        low, high = link.interval(counts, confidence)
        theory, bound = link.theory(point)
        results.append(
            BerPoint(point, bits, errors, errors / bits if bits else 0.0, low, high, theory, bound)
        )
    return results
