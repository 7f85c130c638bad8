"""Errors: the block's messages as BlockError, exactly; usage errors as TypeError and
ValueError; a stopped run until reset."""

import os
import re
import signal
import threading
import time

import numpy as np
import pytest

import quarnelflux
from conftest import UNTOUCHED, assert_bit_identical
from quarnelflux._parameters import PARAMS

M_ARY_BITS = (
    "In case of Bit type input M-ary number parameter must be a scalar positive real integer "
    "value which is a non-zero power of two."
)


def test_block_error_is_a_value_error_of_the_package():
    assert issubclass(quarnelflux.BlockError, ValueError)
    assert quarnelflux.BlockError.__module__ == "quarnelflux"


@pytest.mark.parametrize(
    "kwargs, message",
    [
        (dict(m_ary=3), M_ARY_BITS),
        (dict(m_ary=[4, 8]), M_ARY_BITS),
        (dict(m_ary=[]), M_ARY_BITS),
        (dict(phase_offset=np.inf), " Phase offset parameter must be a real valued scalar."),
        # The code after the last scheme's.
        (dict(scheme=len(PARAMS["scheme"]["codes"]) + 1), None),
        (dict(scheme="general", constellation=[1]),
         "In case of Bit type input Signal Constellation parameter must have at least two "
         "points."),
        (dict(frame_length=3),
         "In frame-based bit input mode, the width of the input vector must be an integer "
         "multiple of the number of bits per symbol."),
        (dict(frame_based=False, frame_length=8),
         "In sample-based bit input mode, the input must be a vector whose width equals the "
         "number of bits per symbol."),
    ],
    ids=["m-ary", "m-ary-vector", "m-ary-empty", "phase", "scheme", "one-point", "frame",
         "sample"],
)
def test_parameters_the_block_refuses(qfmod, kwargs, message):
    from conftest import qfmod_args

    with pytest.raises(quarnelflux.BlockError) as raised:
        quarnelflux.Modulator(**kwargs)
    if message is not None:
        assert str(raised.value) == message
    # qfmod ends with the same message (arrays aside, which its options spell otherwise).
    if all(np.ndim(v) == 0 for v in kwargs.values()):
        result = qfmod.run(*qfmod_args(kwargs), input_values=[0, 0, 0, 0])
        assert result.returncode == 2
        assert result.stderr.splitlines()[-1] == str(raised.value)


@pytest.mark.parametrize("dtype", [np.complex128, np.complex64])
def test_an_error_in_the_first_symbol_has_no_samples(dtype):
    with pytest.raises(quarnelflux.BlockError) as raised:
        quarnelflux.Modulator().modulate([0, 0, 0, 2], dtype=dtype)
    assert raised.value.samples.shape == (0,)
    assert raised.value.samples.dtype == dtype


def test_a_block_error_stops_the_run_until_reset():
    qam = quarnelflux.Modulator(frame_length=4)
    with pytest.raises(quarnelflux.BlockError, match=r"^Input must be binary\.$") as raised:
        qam.modulate([0, 0, 0, 1, 1, 1, 1, 1, 0, 2, 0, 0])
    # The frames before the bad one are kept on the error.
    np.testing.assert_array_equal(
        raised.value.samples, quarnelflux.Modulator().modulate([0, 0, 0, 1, 1, 1, 1, 1])
    )
    stopped = r"^The run stopped at a block error; call reset\(\) to start a new run\.$"
    with pytest.raises(ValueError, match=stopped):
        qam.modulate([0, 0, 0, 0])
    with pytest.raises(ValueError, match=stopped):
        qam.tune(phase_offset=1)
    qam.reset()
    assert qam.modulate([0, 0, 0, 0]).shape == (1,)


class SignalDuringCall:
    """Sends `signum` to this process once a long modulate call into `out` has written its
    first piece: the call is under way then, wherever the threads are scheduled."""

    def __init__(self, signum, out):
        self.signum, self.out = signum, out
        self.thread = threading.Thread(target=self._send, daemon=True)
        self.finished = threading.Event()

    def _send(self):
        first_piece = quarnelflux._engine.PIECE_SAMPLES
        while np.isnan(self.out[first_piece].real) and not self.finished.is_set():
            time.sleep(0.0002)
        os.kill(os.getpid(), self.signum)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.finished.set()
        self.thread.join()


# DPSK carries its phase from call to call: where a stopped call leaves it shows.
LONG_DPSK = dict(scheme="dpsk", m_ary=4, input_type="integer", frame_length=1)
LONG_CALL_SYMBOLS = 2**22


@pytest.mark.parametrize("signum, handler, raises, dtype", [
    (signal.SIGINT, signal.default_int_handler, KeyboardInterrupt, np.complex128),
    # The pieces write through the float conversion's batches as well.
    (signal.SIGINT, signal.default_int_handler, KeyboardInterrupt, np.complex64),
    (signal.SIGUSR1, "returns", None, np.complex128),
    # Calling the Modulator whose call is running would wait for itself.
    (signal.SIGUSR1, "calls-it", RuntimeError, np.complex128),
], ids=["ctrl-c", "ctrl-c-complex64", "handler-returns", "handler-calls-the-modulator"])
def test_a_signal_during_a_long_call(signum, handler, raises, dtype):
    symbols = np.random.default_rng(8).integers(0, 4, LONG_CALL_SYMBOLS)
    expected = quarnelflux.Modulator(**LONG_DPSK).modulate(symbols, dtype=dtype)
    dpsk = quarnelflux.Modulator(**LONG_DPSK)
    out = np.full(LONG_CALL_SYMBOLS, UNTOUCHED).astype(dtype)
    handled = []
    if handler == "returns":
        def handler(number, frame):
            handled.append(bool(np.isnan(out[-1].real)))  # whether the call was still going
    elif handler == "calls-it":
        def handler(number, frame):
            dpsk.modulate(symbols[:4])
    previous = signal.signal(signum, handler)
    try:
        with SignalDuringCall(signum, out):
            if raises:
                with pytest.raises(raises) as raised:
                    dpsk.modulate(symbols, out=out)
            else:
                dpsk.modulate(symbols, out=out)
    finally:
        signal.signal(signum, previous)
    if not raises:
        assert handled == [True]
        assert_bit_identical(out, expected)
        return
    # The call stopped at a piece before its end, with the pieces before it kept.
    kept = len(raised.value.samples)
    assert 0 < kept < LONG_CALL_SYMBOLS
    assert raised.value.samples.base is out
    assert_bit_identical(out[:kept], expected[:kept])
    assert np.isnan(out[kept:].real).all()
    # The run stays stopped, as after a block error, until reset() starts a fresh one.
    stopped = r"^The run stopped at an interruption; call reset\(\) to start a new run\.$"
    with pytest.raises(ValueError, match=stopped):
        dpsk.modulate(symbols[:4])
    dpsk.reset()
    assert_bit_identical(dpsk.modulate(symbols[:4], dtype=dtype), expected[:4])


def test_a_refused_tune_stops_the_run_and_is_not_kept():
    psk = quarnelflux.Modulator("psk", 4, input_type="integer")
    with pytest.raises(quarnelflux.BlockError) as raised:
        psk.tune(phase_offset=0.5, m_ary=8)
    assert "M-ary" in str(raised.value)
    with pytest.raises(ValueError, match="run stopped"):
        psk.modulate([0])
    psk.reset()
    # Neither change of the refused call survives it.
    np.testing.assert_allclose(psk.modulate([0, 1]), [1, 1j], atol=1e-12)


@pytest.mark.parametrize(
    "kwargs, error, message",
    [
        # Names as other tools type them get qfmod's hint, from the engine's one table.
        (dict(scheme="qpsk"), ValueError,
         "scheme: 'qpsk' is not a scheme name; give scheme='psk', m_ary=4, adding "
         "phase_offset=math.pi / 4 for its points at odd multiples of pi/4 as other tools place "
         "them (point i lies at i pi/2 plus the offset)"),
        (dict(scheme="16qam"), ValueError,
         "scheme: '16qam' is not a scheme name; give scheme='qam', m_ary=16"),
        (dict(scheme="QAM"), ValueError, "scheme: 'QAM' is not a scheme name; give scheme='qam'"),
        (dict(scheme="qpsq"), ValueError,
         "scheme must be one of 'psk', 'dpsk', 'pam', 'qam', 'general', 'oqpsk' or a code "
         "number, not 'qpsq'"),
        (dict(scheme=None), TypeError, "scheme must be a name or a code number, not None"),
        (dict(m_ary="16"), TypeError, "m_ary must be a number or an array of numbers, not '16'"),
        (dict(m_ary=4 + 1j), TypeError,
         "m_ary must be a real number or an array of real numbers, not (4+1j)"),
        (dict(m_ary=10**400), ValueError,
         "m_ary: " + repr(10**400)[:57] + "... is too large for a double"),
        (dict(avg_power=np.ones((1, 1, 1))), ValueError,
         "avg_power must have at most two dimensions, not the shape (1, 1, 1)"),
        (dict(constellation=["a", "b"]), TypeError,
         "constellation must be an array of complex points, not ['a', 'b']"),
        (dict(frame_based=1), TypeError, "frame_based must be True or False, not 1"),
        (dict(frame_length=4.0), TypeError, "frame_length must be a whole number or None, not 4.0"),
        (dict(frame_length=True), TypeError,
         "frame_length must be a whole number or None, not True"),
        (dict(frame_length=0), ValueError, "frame_length must be from 1 to 2147483647, not 0"),
        (dict(frame_length=2**31), ValueError,
         "frame_length must be from 1 to 2147483647, not 2147483648"),
        (dict(input_bits=1), TypeError, None),
        (dict(samples_per_symbol=4, pulse="gaussian", bt=1e200), ValueError,
         "bt must be greater than 0 and at most 100, not 1e+200"),
    ],
)
def test_arguments_that_cannot_reach_the_block(kwargs, error, message):
    with pytest.raises(error) as raised:
        quarnelflux.Modulator(**kwargs)
    assert not isinstance(raised.value, quarnelflux.BlockError)
    if message is not None:
        assert str(raised.value) == message


@pytest.mark.parametrize(
    "x, error, message",
    [
        ([[0, 1, 0, 1]], ValueError, "modulate() takes a 1-D array, not the shape (1, 4)"),
        (0, ValueError, "modulate() takes a 1-D array, not the shape ()"),
        ([1j, 0, 0, 0], TypeError,
         "modulate() takes bits or symbol indices as real numbers, not complex128"),
        (["0", "1", "0", "1"], TypeError,
         "modulate() takes bits or symbol indices as real numbers, not <U1"),
        ([0, None, 0, 0], TypeError,
         "modulate() takes bits or symbol indices as real numbers, not object"),
        # More values than memory can hold, as a view of one value.
        (np.broadcast_to(0.0, 2**59), MemoryError,
         "Unable to allocate 4.00 EiB for an array with shape (576460752303423488,) and data "
         "type float64"),
    ],
)
def test_input_that_cannot_reach_the_block(x, error, message):
    qam = quarnelflux.Modulator()
    with pytest.raises(error) as raised:
        qam.modulate(x)
    assert str(raised.value) == message
    assert qam.modulate([0, 0, 0, 0]).shape == (1,)


def test_values_the_block_judges_reach_it():
    for value in (np.nan, 2, -1):
        with pytest.raises(quarnelflux.BlockError, match=r"^Input must be binary\.$"):
            quarnelflux.Modulator(frame_length=4).modulate([0, 0, 0, value])


@pytest.mark.parametrize(
    "changes, message",
    [
        (dict(), "tune() needs at least one name=value"),
        (dict(frame_length=8), "tune() cannot change frame_length; make a new Modulator for that"),
        (dict(frame_based=False),
         "tune() cannot change frame_based; make a new Modulator for that"),
        (dict(phase=1), "tune() got an unexpected keyword argument 'phase'"),
    ],
)
def test_tune_keywords(changes, message):
    qam = quarnelflux.Modulator()
    with pytest.raises(TypeError) as raised:
        qam.tune(**changes)
    assert str(raised.value) == message
    qam.tune(phase_offset=0.1)


def test_a_missing_module_is_an_os_error(tmp_path):
    with pytest.raises(OSError, match="Cannot load block module"):
        quarnelflux.Modulator(module=tmp_path / "missing.so")


@pytest.mark.parametrize("kept", [4096, "half"])
def test_a_module_file_cut_short_is_an_os_error_not_a_crash(tmp_path, kept):
    from conftest import build_dir

    whole = (build_dir() / "lib" / "quarnelflux.so").read_bytes()
    cut = tmp_path / "quarnelflux.so"
    cut.write_bytes(whole[: len(whole) // 2 if kept == "half" else kept])
    with pytest.raises(OSError, match=re.escape(f"Cannot load block module {cut}: cut short: ")):
        quarnelflux.Modulator(module=cut)


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda: quarnelflux.ber(8, confidence="high"), TypeError,
         "confidence must be a real number, not 'high'"),
        (lambda: quarnelflux.ber(8, seed=2**64), ValueError,
         "seed must be at most 18446744073709551615, not 18446744073709551616"),
        (lambda: quarnelflux.Demodulator().llr([1 + 1j], noise_variance="0.1"), TypeError,
         "noise_variance must be a real number, not '0.1'"),
        (lambda: quarnelflux.Demodulator().flush_llr(1j), TypeError,
         "noise_variance must be a real number, not 1j"),
    ],
    ids=["ber-confidence", "ber-seed", "llr-noise-variance", "flush-llr-noise-variance"],
)
def test_receiving_arguments_are_named_not_the_bindings_signature(call, error, message):
    with pytest.raises(error) as raised:
        call()
    assert str(raised.value) == message


def _write_into(tmp, **changed):
    arguments = dict(path=tmp / "w", samples=np.ones(4, complex), modulator=quarnelflux.Modulator())
    arguments.update(changed)
    return quarnelflux.write_sigmf(arguments.pop("path"), arguments.pop("samples"),
                                   arguments.pop("modulator"), **arguments)


# Each argument of the package's functions given a value of the wrong type or an integer no
# C type holds: the error names the argument, never the binding's signature or a bare
# conversion's message.
_SWEEP = [
    ("pulse", lambda tmp: quarnelflux.Modulator(pulse=3)),
    ("pulse", lambda tmp: quarnelflux.Demodulator(pulse=None)),
    ("span", lambda tmp: quarnelflux.Modulator(span=2**40)),
    ("span", lambda tmp: quarnelflux.Demodulator(pulse="rrc", samples_per_symbol=4, span=-(2**40))),
    ("rolloff", lambda tmp: quarnelflux.Modulator(pulse="rrc", rolloff="0.35")),
    ("bt", lambda tmp: quarnelflux.Demodulator(pulse="gaussian", bt=None)),
    ("frame_length", lambda tmp: quarnelflux.Modulator(frame_length=2**70)),
    ("seed", lambda tmp: quarnelflux.awgn(np.ones(4), snr=10, seed=2**70)),
    ("signal_power", lambda tmp: quarnelflux.awgn(np.ones(4), snr=10, signal_power="1")),
    ("max_bits", lambda tmp: quarnelflux.ber(8, max_bits=2**70)),
    ("threads", lambda tmp: quarnelflux.ber(8, threads="2")),
    ("snr", lambda tmp: quarnelflux.awgn(np.ones(4), snr=2**2000)),
    ("ebn0_db", lambda tmp: quarnelflux.ber([8, "x"])),
    ("noise_variance", lambda tmp: quarnelflux.Demodulator().llr([1], noise_variance=2**2000)),
    ("sample_rate", lambda tmp: _write_into(tmp, sample_rate=2**2000)),
    ("datatype", lambda tmp: _write_into(tmp, datatype=3)),
]


@pytest.mark.parametrize("argument, call", _SWEEP, ids=[f"{a}-{i}" for i, (a, _) in enumerate(_SWEEP)])
def test_every_argument_is_named_not_the_bindings_signature(tmp_path, argument, call):
    with pytest.raises((TypeError, ValueError)) as raised:
        call(tmp_path)
    text = str(raised.value)
    assert "incompatible" not in text and "Invoked with" not in text, text
    assert text.startswith(argument), text


@pytest.mark.parametrize(
    "kwargs, error, message",
    [
        (dict(pulse=3), TypeError, "pulse must be one of 'rect', 'rrc', 'rc', 'gaussian', not 3"),
        (dict(pulse="rrc", samples_per_symbol=4, span=2**40), ValueError,
         "span must be a whole number of symbols from 1 to 256, not 1099511627776"),
        # Within the engine's integer, the engine's own check says the same.
        (dict(pulse="rrc", samples_per_symbol=4, span=1000), ValueError,
         "span must be a whole number of symbols from 1 to 256, not 1000"),
        (dict(pulse="rrc", rolloff=1j), TypeError, "rolloff must be a real number, not 1j"),
    ],
)
@pytest.mark.parametrize("kind", [quarnelflux.Modulator, quarnelflux.Demodulator])
def test_pulse_arguments_of_the_wrong_type_or_range(kind, kwargs, error, message):
    with pytest.raises(error) as raised:
        kind(**kwargs)
    assert str(raised.value) == message
