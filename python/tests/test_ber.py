"""quarnelflux.ber: the measured rate against theory, the same counts on threads and a cluster."""

import pytest

import quarnelflux
from conftest import qfmod_args


def test_theory_lies_within_the_interval():
    (point,) = quarnelflux.ber(9, quarnelflux.Modulator("qam", 16), min_errors=1000, confidence=0.99)
    assert point.errors >= 1000
    assert point.ci_low <= point.theory <= point.ci_high
    assert not point.bound
    (cross,) = quarnelflux.ber(11, quarnelflux.Modulator("qam", 32), min_errors=1000, confidence=0.99)
    assert cross.bound and cross.ci_low <= cross.theory


@pytest.mark.filterwarnings("ignore::DeprecationWarning")
def test_counts_are_the_same_on_threads_and_on_a_cluster():
    distributed = pytest.importorskip("distributed")
    model = quarnelflux.Modulator("dpsk", 4, samples_per_symbol=2)
    points = [6, 10]
    one = quarnelflux.ber(points, model, min_errors=2000, threads=1)
    four = quarnelflux.ber(points, model, min_errors=2000, threads=4)
    with distributed.LocalCluster(
        n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None
    ) as cluster, distributed.Client(cluster) as client:
        spread = quarnelflux.ber(points, model, min_errors=2000, client=client)
    counts = [[(p.bits, p.errors) for p in run] for run in (one, four, spread)]
    assert counts[0] == counts[1] == counts[2]
    assert one[1].bits > 4 * 131072  # several blocks at the second point


def test_a_shaped_link_counts_as_qfmod_ber_does(qfmod):
    model = dict(scheme="qam", m_ary=16, samples_per_symbol=4)
    (point,) = quarnelflux.ber(
        9, quarnelflux.Modulator(**model, pulse="rrc", rolloff=0.35, span=10), min_errors=1000, seed=7
    )
    result = qfmod.run(
        "ber", *qfmod_args(model), "--pulse", "rrc", "--rolloff", "0.35", "--span", "10",
        "--ebn0", "9", "--min-errors", "1000", "--seed", "7", "--quiet",
    )
    assert result.returncode == 0, result.stderr
    row = result.stdout.splitlines()[1].split()
    assert (point.bits, point.errors) == (int(row[1]), int(row[2]))
    assert point.ci_low <= point.theory <= point.ci_high
    rect = quarnelflux.ber(9, quarnelflux.Modulator(**model), min_errors=1000, seed=7)[0]
    assert (rect.bits, rect.errors) != (point.bits, point.errors)


def test_refuses_arguments_it_cannot_use():
    with pytest.raises(ValueError, match="min_errors must be at least 1"):
        quarnelflux.ber(5, min_errors=0)
    with pytest.raises(TypeError, match="max_bits must be a whole number"):
        quarnelflux.ber(5, max_bits=1.5)
    with pytest.raises(ValueError, match="ebn0_db must be finite"):
        quarnelflux.ber([1, float("nan")])
    with pytest.raises(ValueError, match="integer input needs M a power of two"):
        quarnelflux.ber(5, quarnelflux.Modulator("psk", 6, input_type="integer"))
    with pytest.raises(TypeError, match="modulator must be a quarnelflux.Modulator"):
        quarnelflux.ber(5, "qam")


def test_ctrl_c_stops_a_point_that_would_not_end():
    import os
    import signal
    import threading

    timer = threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            quarnelflux.ber(30, min_errors=10**18, max_bits=10**18, threads=2)
    finally:
        timer.cancel()


@pytest.mark.parametrize("threads, raises, message", [
    (1025, ValueError, r"^threads must be at most 1024, not 1025$"),
    (2**40, ValueError, r"^threads must be at most 1024, not 1099511627776$"),
    (-1, ValueError, r"^threads must be at least 0, not -1$"),
    (1.5, TypeError, r"^threads must be a whole number, not 1.5$"),
])
def test_threads_are_held_to_qfmods_range(threads, raises, message):
    with pytest.raises(raises, match=message):
        quarnelflux.ber(8, threads=threads)


@pytest.mark.parametrize("argument", ["seed", "min_errors", "max_bits"])
def test_a_count_past_64_bits_names_its_argument_and_its_range(argument):
    with pytest.raises(ValueError, match=rf"^{argument} must be at most 18446744073709551615, not "):
        quarnelflux.ber(8, **{argument: 2**70})


@pytest.mark.filterwarnings("ignore::DeprecationWarning")
def test_a_cluster_without_a_worker_is_an_error_after_a_stated_time(monkeypatch):
    distributed = pytest.importorskip("distributed")
    from quarnelflux import _ber

    monkeypatch.setattr(_ber, "WORKER_WAIT", 1)
    with distributed.LocalCluster(
        n_workers=0, processes=False, dashboard_address=None
    ) as cluster, distributed.Client(cluster) as client:
        with pytest.raises(RuntimeError, match=r"^ber: the cluster has had no worker for 1 s "):
            quarnelflux.ber(8, client=client)
