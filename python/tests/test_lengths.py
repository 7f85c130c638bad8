"""Calls of any whole number of symbols: long, short and ragged pieces give one run's samples,
and a length that cannot be taken is refused with what to do instead."""

import re

import numpy as np
import pytest

import quarnelflux
from conftest import assert_bit_identical, qfmod_args


def test_frame_is_one_symbol_unless_given():
    qam = quarnelflux.Modulator()
    assert (qam.frame_length, qam.symbol_length, qam.bits_per_symbol) == (4, 4, 4)
    assert qam.modulate([]).shape == (0,)
    integer = quarnelflux.Modulator("psk", 8, input_type="integer")
    assert (integer.frame_length, integer.symbol_length, integer.bits_per_symbol) == (1, 1, 3)
    assert quarnelflux.Modulator(frame_length=12).frame_length == 12


def test_long_call_past_the_largest_frame():
    # More values than one frame of the engine can hold (2^24), in one call.
    bits = np.random.default_rng(3).integers(0, 2, 2**24 + 4).astype(np.float64)
    samples = quarnelflux.Modulator().modulate(bits, dtype=np.complex64)
    # 16-QAM keeps no state from one symbol to the next, so two runs make the reference.
    reference = np.concatenate([
        quarnelflux.Modulator(frame_length=4096).modulate(bits[:-4], dtype=np.complex64),
        quarnelflux.Modulator().modulate(bits[-4:], dtype=np.complex64),
    ])
    np.testing.assert_array_equal(samples.view(np.uint64), reference.view(np.uint64))


@pytest.mark.parametrize("frame_based", [True, False], ids=["frame", "sample"])
def test_pieces_of_4096_values_and_a_short_last_one_continue_one_run(qfmod, frame_based):
    # DPSK carries its phase from piece to piece.
    kwargs = dict(scheme="dpsk", m_ary=4, samples_per_symbol=2, frame_based=frame_based)
    bits = np.random.default_rng(5).integers(0, 2, 3 * 4096 + 1002)
    modulator = quarnelflux.Modulator(**kwargs)
    pieces = [modulator.modulate(bits[a : a + 4096]) for a in range(0, len(bits), 4096)]
    assert [len(piece) for piece in pieces] == [4096, 4096, 4096, 1002]
    assert_bit_identical(np.concatenate(pieces), qfmod.modulate(bits, *qfmod_args(kwargs)))


@pytest.mark.parametrize(
    "kwargs, values, message",
    [
        (dict(), 5, "5 input values are not a whole number of symbols of 4 values; "
                    "pass whole symbols."),
        (dict(scheme="psk", m_ary=8, frame_based=False), 7,
         "7 input values are not a whole number of symbols of 3 values; pass whole symbols."),
        (dict(frame_length=4096), 4100,
         "4100 input values are not a whole number of frames of 4096; pass whole frames, or "
         "make the Modulator without frame_length (frames of one symbol, 4 values), which "
         "takes any whole number of symbols."),
    ],
    ids=["one-symbol-frames", "sample-based", "frame-length"],
)
def test_length_refused_names_the_remedy_and_keeps_the_run(kwargs, values, message):
    modulator = quarnelflux.Modulator(**kwargs)
    with pytest.raises(ValueError, match="^" + re.escape(message) + "$"):
        modulator.modulate(np.zeros(values))
    # A refused call leaves the run going.
    assert modulator.modulate(np.zeros(modulator.frame_length)).size > 0


def test_frame_the_engine_cannot_allocate_names_the_remedy():
    with pytest.raises(ValueError) as raised:
        quarnelflux.Modulator(samples_per_symbol=8, frame_length=40_000_000)
    assert str(raised.value) == (
        "The input port width 40000000 is more than the engine can allocate. A smaller "
        "frame_length gives the same samples in more steps; without frame_length each frame "
        "is one symbol, and a call takes any whole number of symbols."
    )
    assert not isinstance(raised.value, quarnelflux.BlockError)
