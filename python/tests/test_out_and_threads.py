"""modulate() into the caller's array, its refusals and block errors, and Modulators used
from several threads: always the bytes of the plain call."""

import threading

import numpy as np
import pytest

import quarnelflux
from conftest import UNTOUCHED, assert_bit_identical


def untouched(count):
    return np.full(count, UNTOUCHED)


@pytest.mark.parametrize(
    "make_out, dtype, error, message",
    [
        (lambda: [0j] * 4, None, TypeError,
         "out must be a numpy array of complex128 or complex64, not list"),
        (lambda: np.zeros(8), None, TypeError,
         "out must be an array of complex128 or complex64, not float64"),
        (lambda: np.zeros(4, ">c16"), None, TypeError,
         "out must be an array of complex128 or complex64, not >c16"),
        (lambda: np.zeros(4, ">c8"), None, TypeError,
         "out must be an array of complex128 or complex64, not >c8"),
        (lambda: np.zeros(4, np.complex64), np.complex128, TypeError,
         "out is an array of complex64, not of the dtype complex128"),
        (lambda: np.zeros(4, np.complex64), np.float32, TypeError,
         "dtype must be numpy.complex128 or numpy.complex64, not <class 'numpy.float32'>"),
        (lambda: np.zeros(4, np.complex128).reshape(2, 2), None, ValueError,
         "out must be 1-D, not the shape (2, 2)"),
        (lambda: np.zeros(8, np.complex64)[::2], None, ValueError, "out must be C-contiguous"),
        (lambda: np.zeros(3, np.complex128), None, ValueError,
         "out must hold 4 samples for this input, not 3"),
        (lambda: np.zeros(5, np.complex64), None, ValueError,
         "out must hold 4 samples for this input, not 5"),
    ],
    ids=["list", "float64", "big-endian", "big-endian-64", "other-dtype", "real-dtype", "2-D",
         "strided", "short", "long-64"],
)
def test_an_out_the_samples_cannot_go_into(make_out, dtype, error, message):
    for frame_length in (None, 8):
        qam = quarnelflux.Modulator(samples_per_symbol=2, frame_length=frame_length)
        out = make_out()
        before = np.array(out, copy=True)
        with pytest.raises(error) as raised:
            qam.modulate(np.zeros(8), out=out, dtype=dtype)
        assert str(raised.value) == message
        assert not isinstance(raised.value, quarnelflux.BlockError)
        np.testing.assert_array_equal(np.asarray(out), before)
        assert qam.modulate(np.zeros(8)).shape == (4,)


def test_a_dtype_that_is_no_sample_type_is_refused_without_out():
    with pytest.raises(TypeError, match="^dtype must be numpy.complex128 or numpy.complex64, "):
        quarnelflux.Modulator().modulate(np.zeros(4), dtype="float64")


def test_an_out_that_is_read_only_or_shares_the_input():
    qam = quarnelflux.Modulator(input_type="integer", frame_length=4)
    out = untouched(4)
    out.flags.writeable = False
    with pytest.raises(ValueError, match="^out must be a writable array$"):
        qam.modulate([0, 1, 2, 3], out=out)
    # The input read from the array being written: its real parts, or its bytes.
    out = np.zeros(8, np.complex128)
    for x in (out.real[4:], out.view(np.float64)[8:12], out.view(np.uint8)[64:68]):
        with pytest.raises(ValueError, match="^out must not share memory with the input$"):
            qam.modulate(x, out=out[4:])
        assert_bit_identical(out, np.zeros(8, np.complex128))
    assert_bit_identical(qam.modulate([0, 1, 2, 3], out=out[4:]), qam.constellation[:4])


def test_out_is_returned_and_empty_input_takes_an_empty_out():
    qam = quarnelflux.Modulator()
    out = np.empty(0, np.complex128)
    assert qam.modulate([], out=out) is out
    out = untouched(2)
    assert qam.modulate(np.zeros(8), out=out) is out
    assert_bit_identical(out, qam.modulate(np.zeros(8)))


@pytest.mark.parametrize(
    "kwargs",
    [
        dict(samples_per_symbol=3, frame_length=8),
        dict(scheme="dpsk", m_ary=4, input_type="integer", samples_per_symbol=2, frame_length=3),
        dict(scheme="oqpsk", m_ary=4, samples_per_symbol=2, frame_based=False),
        # Steps of 4096 values: complex64 is converted two steps a batch.
        dict(scheme="dpsk", m_ary=4, input_type="integer", samples_per_symbol=2048),
    ],
    ids=["qam-frames", "dpsk-frames", "oqpsk-sample-based", "dpsk-long-symbols"],
)
def test_a_bad_value_anywhere_keeps_the_earlier_frames(kwargs):
    integers = kwargs.get("input_type") == "integer"
    length = quarnelflux.Modulator(**kwargs).frame_length
    good = np.random.default_rng(3).integers(0, 4 if integers else 2, 4 * length)
    expected = quarnelflux.Modulator(**kwargs).modulate(good)
    per_frame = len(expected) // 4
    as64 = expected.astype(np.complex64).view(np.uint64)
    for bad in range(len(good)):
        values = good.astype(np.float64)
        values[bad] = 0.5
        kept = bad // length * per_frame
        # The refused frame's first step is left as the block left it.
        later = kept + (per_frame if kwargs.get("frame_based", True) else 1)
        for out in (None, untouched(len(expected))):
            with pytest.raises(quarnelflux.BlockError) as raised:
                quarnelflux.Modulator(**kwargs).modulate(values, out=out)
            assert_bit_identical(raised.value.samples, expected[:kept])
            if out is not None:
                assert_bit_identical(out[:kept], expected[:kept])
                assert_bit_identical(out[later:], untouched(len(expected) - later))
        out = np.full(len(expected), 7 + 7j, np.complex64)
        with pytest.raises(quarnelflux.BlockError) as raised:
            quarnelflux.Modulator(**kwargs).modulate(values, out=out)
        np.testing.assert_array_equal(raised.value.samples.view(np.uint64), as64[:kept])
        np.testing.assert_array_equal(out[:kept].view(np.uint64), as64[:kept])
        np.testing.assert_array_equal(out[later:], 7 + 7j)


def run_in_threads(count, work):
    """Runs work(i) in `count` threads at once; returns their results by i."""
    results = [None] * count
    errors = []
    start = threading.Barrier(count)

    def run(i):
        try:
            start.wait()
            results[i] = work(i)
        except BaseException as error:  # reported by the test's thread
            errors.append(error)

    threads = [threading.Thread(target=run, args=(i,)) for i in range(count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert not errors, errors
    return results


def test_modulators_in_threads_give_the_bytes_of_one_thread():
    rng = np.random.default_rng(5)
    kinds = [
        dict(samples_per_symbol=8, frame_length=4096),
        dict(scheme="dpsk", m_ary=8, input_type="integer", samples_per_symbol=2),
        dict(scheme="oqpsk", m_ary=4, samples_per_symbol=3, frame_based=False),
        dict(scheme="psk", m_ary=8, samples_per_symbol=4, frame_length=3 * 512),
    ]
    inputs = [
        rng.integers(0, 8 if kind.get("input_type") == "integer" else 2, 3 * 4096 * 4)
        for kind in kinds
    ]

    def modulate_in_pieces(i, into):
        modulator = quarnelflux.Modulator(**kinds[i])
        pieces = np.split(inputs[i], 4)
        if not into:
            return np.concatenate([modulator.modulate(piece) for piece in pieces])
        out = untouched(len(expected[i]))
        step = len(out) // 4
        for k, piece in enumerate(pieces):
            modulator.modulate(piece, out=out[k * step : (k + 1) * step])
        return out

    expected = [quarnelflux.Modulator(**kind).modulate(x) for kind, x in zip(kinds, inputs)]
    for into in (False, True):
        results = run_in_threads(8, lambda i: modulate_in_pieces(i % 4, into))
        for i, result in enumerate(results):
            assert_bit_identical(result, expected[i % 4])


def test_one_modulator_shared_by_threads_takes_one_call_at_a_time():
    # DPSK turns a quarter circle a call: the calls of all threads together must give the
    # four phases in turn, each call whole, whatever the order the threads take.
    dpsk = quarnelflux.Modulator("dpsk", 4, input_type="integer", samples_per_symbol=64)
    calls = 200

    def work(_):
        return [dpsk.modulate([1]) for _ in range(calls)]

    results = np.concatenate(sum(run_in_threads(4, work), []))
    per_call = results.reshape(-1, 64)
    assert (per_call == per_call[:, :1]).all()
    phases = np.round(np.angle(per_call[:, 0]) / (np.pi / 2)).astype(int) % 4
    assert sorted(np.bincount(phases, minlength=4)) == [calls] * 4
    # The run went through every call's step: it stands where one thread's run of as many
    # calls stands.
    alone = quarnelflux.Modulator("dpsk", 4, input_type="integer", samples_per_symbol=64)
    for _ in range(4 * calls):
        alone.modulate([1])
    assert_bit_identical(dpsk.modulate([0]), alone.modulate([0]))

    # Calls, tunes and resets from several threads on one QAM Modulator: every output whole.
    qam = quarnelflux.Modulator(samples_per_symbol=4, frame_length=64)
    x = np.random.default_rng(9).integers(0, 2, 64 * 16)
    expected = qam.modulate(x)

    def mixed(i):
        for _ in range(20):
            if i == 0:
                qam.tune(avg_power=1.0)
                qam.reset()
            out = untouched(len(expected))
            qam.modulate(x, out=out)
            assert_bit_identical(out, expected)
            assert_bit_identical(qam.modulate(x), expected)
            assert qam.frame_length == 64

    run_in_threads(4, mixed)
