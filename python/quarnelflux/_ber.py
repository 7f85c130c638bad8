"""Bit-error-rate curves: the link measured at each Eb/N0, on threads or a Dask cluster."""

import functools
import math
import operator
import time
from collections import namedtuple

import numpy as np

from . import _engine
from ._modulator import Modulator
from ._parameters import param_changes, real_array, real_number

BerPoint = namedtuple(
    "BerPoint", ["ebn0_db", "bits", "errors", "ber", "ci_low", "ci_high", "theory", "bound"]
)
BerPoint.__doc__ = """One measured point of a bit-error-rate curve.

ebn0_db, bits, errors, ber (errors / bits), ci_low and ci_high (the exact binomial
interval at the confidence asked, widened by how much the errors bunch), theory (the rate theory gives, NaN when there is none)
and bound (True when the theory is the union bound rather than the exact rate)."""

# The work a cluster task is given, in seconds of its measured blocks: long enough that the
# scheduler's round trip (some milliseconds) is lost in it, short enough that the work run past
# a point's stop stays small and the last point's blocks spread over every worker.
_TASK_SECONDS = 1.0
# Tasks kept waiting a worker slot, so that a worker never idles through a round trip.
_TASKS_PER_SLOT = 2

# Seconds a cluster may go without a worker before ber gives up on it.
WORKER_WAIT = 60

# The largest count or seed the engine takes: a 64-bit unsigned word, as qfmod's --seed.
_LARGEST_COUNT = 2**64 - 1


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
    if number > _LARGEST_COUNT:
        raise ValueError(f"{name} must be at most {_LARGEST_COUNT}, not {number}")
    return number


@functools.lru_cache(maxsize=8)
def _cached_link(path, key):
    changes, pulse = key
    return _engine.Link(path, _changes_from_key(changes), *pulse)


def _link_key(changes, pulse):
    """A hashable form of the parameter changes and the pulse, so that a worker builds each
    link once."""
    return (
        tuple((index, array.shape, tuple(array.ravel(order="F").tolist())) for index, array in changes),
        pulse,
    )


def _changes_from_key(key):
    return [(index, np.array(values, dtype=float).reshape(shape, order="F")) for index, shape, values in key]


def _pulse_of(modulator):
    """The Modulator's pulse as the link takes it: (name, rolloff, bt, span)."""
    pulse = modulator._pulse
    span = pulse["span"]
    return (pulse["pulse"], float(pulse["rolloff"]), float(pulse["bt"]), None if span is None else int(span))


def _run_blocks(path, key, ebn0_db, seed, first, count, max_bits):
    """A cluster task: the counts of `count` blocks from `first` and the seconds they took
    (runs in a worker)."""
    link = _cached_link(path, key)
    start = time.perf_counter()
    counts = link.run_blocks(ebn0_db, seed, first, count, max_bits)
    return counts, time.perf_counter() - start


def _wait_for_a_worker(client):
    """Returns once the cluster has a worker; RuntimeError after WORKER_WAIT seconds without."""
    try:
        client.wait_for_workers(1, timeout=WORKER_WAIT)
    except TimeoutError:
        raise RuntimeError(
            f"ber: the cluster has had no worker for {WORKER_WAIT} s (quarnelflux._ber.WORKER_WAIT);"
            " start one, or measure on threads without client"
        ) from None


class _ClusterPoint:
    """One point's blocks on a cluster: its tally and how far its blocks have been handed out."""

    def __init__(self, link, ebn0_db, min_errors, max_bits):
        self.ebn0_db = ebn0_db
        self.min_errors = min_errors
        self.tally = _engine.BlockTally(link, min_errors, max_bits)
        self.next_block = 0
        self.finished_blocks = 0
        self.finished_errors = 0  # of every finished block, in order or not
        self.futures = set()

    def add(self, first, counts):
        """The counts of the blocks from `first` that a task gave."""
        for offset, block_counts in enumerate(counts):
            self.tally.add(first + offset, *block_counts)
            self.finished_errors += block_counts[1]
        self.finished_blocks += len(counts)

    def wanted(self, slots):
        """The blocks the point needs by the error rate of its finished blocks (one round of
        single blocks before any has come back, doubling while none has erred), so that
        little work runs past its stop."""
        if self.finished_blocks == 0:
            wanted = slots
        elif self.finished_errors == 0:
            wanted = 2 * self.next_block + slots
        else:
            per_block = self.finished_errors / self.finished_blocks
            wanted = math.ceil(self.min_errors / per_block) + slots
        return min(wanted, self.tally.stop_block)


def _measure_on_cluster(client, path, key, link, points, seed, min_errors, max_bits):
    """The counts of every point, their blocks in one queue so that no worker waits on a
    point's start or end; each task sized to about _TASK_SECONDS of the blocks' measured time."""
    from distributed import wait

    _wait_for_a_worker(client)
    runs = [_ClusterPoint(link, point, min_errors, max_bits) for point in points]
    slots = max(1, sum(client.nthreads().values()))
    running = {}  # future -> (its point, its first block, its blocks)
    measured_blocks, measured_seconds = 0, 0.0  # the blocks that came back and their time
    try:
        while True:
            open_runs = [run for run in runs if not run.tally.done]
            if not open_runs:
                break
            for run in open_runs:
                wanted = run.wanted(slots)
                while run.next_block < wanted and len(running) < _TASKS_PER_SLOT * slots:
                    left = wanted - run.next_block
                    size = 1
                    if measured_seconds > 0:
                        size = max(1, round(_TASK_SECONDS * measured_blocks / measured_seconds))
                    if run is open_runs[-1]:
                        # Nothing queues behind the last point: its blocks spread over the slots.
                        size = min(size, max(1, left // slots))
                    size = min(size, left)
                    future = client.submit(
                        _run_blocks, path, key, run.ebn0_db, seed, run.next_block, size, max_bits, pure=False
                    )
                    running[future] = (run, run.next_block, size)
                    run.futures.add(future)
                    run.next_block += size
            try:
                done = wait(list(running), timeout=WORKER_WAIT, return_when="FIRST_COMPLETED").done
            except TimeoutError:
                # Slow blocks wait on; a cluster whose workers have all gone does not.
                _wait_for_a_worker(client)
                continue
            for future in done:
                if future not in running:
                    continue  # its point finished with an earlier one of this round
                run, first, _ = running.pop(future)
                run.futures.discard(future)
                counts, seconds = future.result()
                run.add(first, counts)
                measured_blocks += len(counts)
                measured_seconds += seconds
                if run.tally.done:
                    for other in run.futures:
                        running.pop(other, None)
                        other.cancel()
                    run.futures.clear()
    finally:
        for future in running:
            future.cancel()
    return [run.tally.total for run in runs]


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
        Threads in this process, 0 for one a core, at most 1024 as ``qfmod ber --threads``;
        ignored with `client`.
    client : distributed.Client, optional
        Run the blocks on this Dask cluster instead, the workers loading the package and the
        block module the same way. A cluster that has no worker for 60 seconds
        (``quarnelflux._ber.WORKER_WAIT``) ends the call with RuntimeError.
    confidence : float
        The confidence of the interval, 0.95 for 95%.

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
    points = [float(x) for x in np.atleast_1d(real_array("ebn0_db", ebn0_db)).ravel()]
    min_errors = _count("min_errors", min_errors, 1)
    max_bits = _count("max_bits", max_bits, 1)
    seed = _count("seed", seed, 0)
    threads = _count("threads", threads, 0)
    if threads > _engine.MAX_THREADS:
        raise ValueError(f"threads must be at most {_engine.MAX_THREADS}, not {threads}")
    if not 0 < real_number("confidence", confidence) < 1:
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
    link = _engine.Link(path, changes, *pulse)
    key = _link_key(changes, pulse) if client is not None else None
    if client is None:
        totals = [link.measure(point, seed, min_errors, max_bits, threads) for point in points]
    else:
        totals = _measure_on_cluster(client, path, key, link, points, seed, min_errors, max_bits)
    results = []
    for point, counts in zip(points, totals):
        bits, errors, _ = counts
        low, high = link.interval(counts, confidence)
        theory, bound = link.theory(point)
        results.append(
            BerPoint(point, bits, errors, errors / bits if bits else 0.0, low, high, theory, bound)
        )
    return results
