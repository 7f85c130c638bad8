"""The Modulator gives qfmod's samples, bit for bit, for every scheme."""

import numpy as np
import pytest

import quarnelflux
from conftest import UNTOUCHED, assert_bit_identical, qfmod_args

R = np.sqrt(0.5)

# One case or more for each scheme; bits unless the input type says otherwise.
SCHEMES = {
    "psk8": dict(scheme="psk", m_ary=8, phase_offset=0.3, samples_per_symbol=2),
    "psk4-binary": dict(scheme="psk", m_ary=4, ordering="binary"),
    "dpsk4": dict(scheme="dpsk", m_ary=4, phase_offset=0.1),
    "dpsk8-integer": dict(scheme="dpsk", m_ary=8, input_type="integer"),
    "pam4-min-distance": dict(scheme="pam", m_ary=4, power_type="min_distance", min_distance=0.5),
    "pam6-integer-peak": dict(
        scheme="pam", m_ary=6, input_type="integer", power_type="peak", peak_power=2.0
    ),
    "qam16": dict(),
    "qam32-cross-peak": dict(scheme="qam", m_ary=32, power_type="peak", samples_per_symbol=3),
    "qam64-integer": dict(scheme="qam", m_ary=64, input_type="integer", phase_offset=-0.7),
    "general5": dict(
        scheme="general", constellation=[1, 1j, -1, -1j, 0.5 + 0.25j], samples_per_symbol=2
    ),
    "general-integer": dict(
        scheme="general", input_type="integer", constellation=[2, -2j, 1 + 1j]
    ),
    "oqpsk": dict(scheme="oqpsk", m_ary=4, samples_per_symbol=2),
    "oqpsk-integer": dict(scheme="oqpsk", m_ary=4, input_type="integer", phase_offset=0.25),
}


def values_for(kwargs, symbols, seed=7):
    """Random input for `symbols` symbols: bits, or indices below the number of points."""
    rng = np.random.default_rng(seed)
    scheme = kwargs.get("scheme", "qam")
    points = len(kwargs["constellation"]) if scheme == "general" else kwargs.get("m_ary", 16)
    if kwargs.get("input_type") == "integer":
        return rng.integers(0, 4 if scheme == "oqpsk" else points, symbols)
    bits = int(np.floor(np.log2(points)))
    return rng.integers(0, 2, symbols * bits)


def qfmod_cf32(qfmod, values, kwargs):
    """The bytes of qfmod's cf32 output, as complex64."""
    path = qfmod.tmp_path / "out.cf32"
    # A stream's samples, as the Modulator gives them before its flush.
    tail = ["--no-flush"] if kwargs.get("pulse", "rect") != "rect" else []
    result = qfmod.run("--output", str(path), "--format", "cf32", *qfmod_args(kwargs), *tail,
                       input_values=values)
    assert result.returncode == 0, result.stderr
    return np.fromfile(path, dtype="<c8")


@pytest.mark.parametrize("frame_based", [True, False], ids=["frame", "sample"])
@pytest.mark.parametrize("name", SCHEMES)
def test_same_samples_as_qfmod(qfmod, name, frame_based):
    kwargs = dict(SCHEMES[name], frame_based=frame_based)
    values = values_for(kwargs, 24)
    expected = qfmod.modulate(values, *qfmod_args(kwargs))

    # One call of every value, and the same run fed in uneven pieces of whole symbols (qfmod's
    # own one-symbol frames), into new arrays and into the pieces of one array that holds
    # something else before.
    assert_bit_identical(quarnelflux.Modulator(**kwargs).modulate(values), expected)
    into = np.full(len(expected), UNTOUCHED)
    quarnelflux.Modulator(**kwargs).modulate(values, out=into)
    assert_bit_identical(into, expected)
    symbol = len(values) // 24
    cuts = [0, symbol, 6 * symbol, 7 * symbol, len(values)]
    pieces = quarnelflux.Modulator(**kwargs)
    fed = [pieces.modulate(values[a:b]) for a, b in zip(cuts, cuts[1:])]
    assert_bit_identical(np.concatenate(fed), expected)
    pieces = quarnelflux.Modulator(**kwargs)
    into = np.full(len(expected), UNTOUCHED)
    samples = len(expected) // 24
    for a, b in zip(cuts, cuts[1:]):
        pieces.modulate(values[a:b], out=into[a // symbol * samples : b // symbol * samples])
    assert_bit_identical(into, expected)

    # complex64: qfmod's cf32 bytes, into a new array and into pieces of one.
    cf32 = qfmod_cf32(qfmod, values, kwargs).view(np.uint64)
    fresh = quarnelflux.Modulator(**kwargs).modulate(values, dtype=np.complex64)
    assert fresh.dtype == np.complex64
    np.testing.assert_array_equal(fresh.view(np.uint64), cf32)
    pieces = quarnelflux.Modulator(**kwargs)
    into = np.zeros(len(expected), np.complex64)
    for a, b in zip(cuts, cuts[1:]):
        pieces.modulate(values[a:b], out=into[a // symbol * samples : b // symbol * samples])
    np.testing.assert_array_equal(into.view(np.uint64), cf32)


def test_frame_length_matches_qfmod_input_dims(qfmod):
    kwargs = dict(scheme="oqpsk", m_ary=4, samples_per_symbol=3, frame_length=6)
    values = values_for(kwargs, 9)
    modulator = quarnelflux.Modulator(**kwargs)
    assert_bit_identical(
        np.concatenate([modulator.modulate(values[:6]), modulator.modulate(values[6:])]),
        qfmod.modulate(values, *qfmod_args(kwargs)),
    )


@pytest.mark.parametrize("frame_based", [True, False], ids=["frame", "sample"])
def test_tune_between_calls_matches_qfmod_tune(qfmod, frame_based):
    kwargs = dict(scheme="dpsk", m_ary=4, input_type="integer", frame_based=frame_based,
                  samples_per_symbol=2, frame_length=1)
    values = values_for(kwargs, 6)
    # qfmod's step: one per frame frame-based, one per output sample sample-based.
    step = 3 if frame_based else 6
    expected = qfmod.modulate(
        values, *qfmod_args(kwargs), "--tune", f"{step}:phase-offset=0.5",
        "--tune", f"{step}:avg-power=3"
    )
    modulator = quarnelflux.Modulator(**kwargs)
    first = modulator.modulate(values[:3])
    modulator.tune(phase_offset=0.5, avg_power=3)
    assert_bit_identical(np.concatenate([first, modulator.modulate(values[3:])]), expected)


def test_cf32_file_from_qfmod_reads_back_as_the_samples(qfmod):
    kwargs = dict(scheme="qam", m_ary=64, samples_per_symbol=2)
    values = values_for(kwargs, 10)
    samples = quarnelflux.Modulator(**kwargs).modulate(values)
    np.testing.assert_array_equal(qfmod_cf32(qfmod, values, kwargs), samples.astype(np.complex64))


def test_block_error_message_is_qfmods_last_line(qfmod):
    values = [0, 0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 0]
    result = qfmod.run(input_values=values)
    assert result.returncode == 2
    with pytest.raises(quarnelflux.BlockError) as raised:
        quarnelflux.Modulator(frame_length=4).modulate(values)
    assert str(raised.value) == result.stderr.splitlines()[-1] == "Input must be binary."


@pytest.mark.parametrize("pulse", ["rrc", "gaussian"])
def test_shaped_complex64_is_qfmods_cf32(qfmod, pulse):
    # Long enough that the filter's output is converted in several batches.
    kwargs = dict(samples_per_symbol=8, pulse=pulse)
    values = values_for(kwargs, 3000)
    expected = qfmod_cf32(qfmod, values, kwargs).view(np.uint64)
    fresh = quarnelflux.Modulator(**kwargs).modulate(values, dtype=np.complex64)
    np.testing.assert_array_equal(fresh.view(np.uint64), expected)
    pieces = quarnelflux.Modulator(**kwargs)
    into = np.zeros(len(expected), np.complex64)
    pieces.modulate(values[:1000], out=into[:2000])
    pieces.modulate(values[1000:], out=into[2000:])
    np.testing.assert_array_equal(into.view(np.uint64), expected)
