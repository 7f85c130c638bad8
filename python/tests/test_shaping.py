"""Pulse shaping seen from Python: the taps against GNU Radio's, and the same shaped bytes
from qfmod, the Modulator and the GNU Radio block."""

import json

import numpy as np
import pytest

pytest.importorskip("gnuradio")
from gnuradio import blocks, filter as gr_filter, gr  # noqa: E402

import quarnelflux  # noqa: E402
import quarnelflux.gr  # noqa: E402
from quarnelflux import _engine  # noqa: E402


def unit_energy(taps, samples_per_symbol):
    """The taps scaled as the shaping stage scales its own: squares summing to N."""
    taps = np.asarray(taps, dtype=float)
    return taps * np.sqrt(samples_per_symbol / np.sum(taps**2))


@pytest.mark.parametrize("rolloff", [0.1, 0.22, 0.25, 0.35, 0.5, 1.0])
@pytest.mark.parametrize("samples_per_symbol, span", [(2, 6), (4, 10), (8, 10), (5, 7), (16, 4)])
def test_root_raised_cosine_taps_are_gnu_radios(rolloff, samples_per_symbol, span):
    ours = _engine.pulse_taps("rrc", rolloff, 0.3, span, samples_per_symbol)
    theirs = gr_filter.firdes.root_raised_cosine(
        1.0, samples_per_symbol, 1.0, rolloff, span * samples_per_symbol + 1
    )
    # GNU Radio makes an even count odd by one more tap, as the stage does.
    assert len(ours) == len(theirs)
    np.testing.assert_allclose(
        ours, unit_energy(theirs, samples_per_symbol), rtol=0, atol=4e-7 * np.max(ours)
    )


@pytest.mark.parametrize("bt", [0.3, 0.5, 1.0])
@pytest.mark.parametrize("samples_per_symbol, span", [(4, 4), (8, 4), (3, 5)])
def test_gaussian_taps_are_gnu_radios(bt, samples_per_symbol, span):
    ours = _engine.pulse_taps("gaussian", 0.35, bt, span, samples_per_symbol)
    # GNU Radio's Gaussian of an even count 2D + 2 is centred on tap D and runs one tap
    # further on the right: without that tap it is the stage's 2D + 1, centred.
    theirs = gr_filter.firdes.gaussian(1.0, samples_per_symbol, bt, len(ours) + 1)[:-1]
    np.testing.assert_allclose(
        ours, unit_energy(theirs, samples_per_symbol), rtol=0, atol=4e-7 * np.max(ours)
    )


CASES = [
    dict(scheme="qam", m_ary=16, samples_per_symbol=8, pulse="rrc", rolloff=0.35, span=10),
    dict(scheme="oqpsk", samples_per_symbol=4, pulse="gaussian", bt=0.5),
    dict(scheme="dpsk", m_ary=8, samples_per_symbol=3, pulse="rc", rolloff=0.5, span=6),
]


def qfmod_options(case):
    args = []
    for name, value in case.items():
        args += ["--" + name.replace("_", "-"), str(value)]
    return args


@pytest.mark.parametrize("case", CASES, ids=lambda case: case["pulse"])
def test_qfmod_the_modulator_and_the_gnu_radio_block_write_the_same_bytes(qfmod, tmp_path, case):
    bits_per_symbol = {"qam": 4, "oqpsk": 2, "dpsk": 3}[case["scheme"]]
    bits = np.random.default_rng(4).integers(0, 2, 600 * bits_per_symbol)
    source = tmp_path / "bits.u8"
    bits.astype(np.uint8).tofile(source)
    output = tmp_path / "shaped.cf32"
    ran = qfmod.run("modulate", *qfmod_options(case), "--input", str(source), "--input-format",
                    "u8", "--format", "cf32", "--no-flush", "--output", str(output))
    assert ran.returncode == 0, ran.stderr
    expected = output.read_bytes()

    modulator = quarnelflux.Modulator(**case, frame_length=60 * bits_per_symbol)
    assert modulator.modulate(bits).astype(np.complex64).tobytes() == expected

    tb = gr.top_block()
    # The flowgraph does not keep a Python block alive: the test holds it.
    block = quarnelflux.gr.modulator(**case, item_type="byte")
    sink = blocks.vector_sink_c()
    tb.connect(blocks.vector_source_b(bits.astype(np.uint8).tolist()), block, sink)
    tb.run()
    assert np.asarray(sink.data(), np.complex64).tobytes() == expected


def test_a_recording_states_the_pulse_as_qfmod_does(qfmod, tmp_path):
    case = dict(scheme="psk", m_ary=4, samples_per_symbol=4, pulse="rrc", rolloff=0.25)
    modulator = quarnelflux.Modulator(**case)
    samples = np.concatenate([modulator.modulate(np.zeros(8)), modulator.flush()])
    _, meta = quarnelflux.write_sigmf(tmp_path / "python", samples, modulator)
    ran = qfmod.run(*qfmod_options(case), "--input-dims", "8", "--flush",
                    "--output", str(tmp_path / "qfmod.sigmf-data"), input_values=np.zeros(8))
    assert ran.returncode == 0, ran.stderr
    ours = json.loads(open(meta).read())["global"]
    theirs = json.loads((tmp_path / "qfmod.sigmf-meta").read_text())["global"]
    for key in ("pulse", "rolloff", "span", "delay", "flush"):
        assert ours["quarnelflux:" + key] == theirs["quarnelflux:" + key], key
    assert ours["quarnelflux:delay"] == modulator.delay == 20
    data = np.fromfile(tmp_path / "qfmod.sigmf-data", np.complex64)
    assert data.tobytes() == samples.astype(np.complex64).tobytes()


@pytest.mark.parametrize("make", [
    lambda: quarnelflux.Modulator("qam", 16, pulse="rrc"),
    lambda: quarnelflux.Demodulator("qam", 16, pulse="gaussian"),
    lambda: quarnelflux.gr.modulator("qam", 16, pulse="rc"),
], ids=["Modulator", "Demodulator", "gr.modulator"])
def test_a_shaped_pulse_at_one_sample_a_symbol_is_refused_naming_the_fix(make):
    with pytest.raises(ValueError, match="at least 2 with a shaped pulse.*give 2 or more"):
        make()


def test_a_shaped_stream_flushed_without_its_tail_leaves_its_cut_symbols_undecided():
    modulator = quarnelflux.Modulator("psk", 4, input_type="integer", samples_per_symbol=4,
                                      pulse="rrc", span=6)
    symbols = np.random.default_rng(3).integers(0, 4, 40)
    samples = modulator.modulate(symbols)
    receiver = modulator.demodulator()
    decided = np.concatenate([receiver.demodulate(samples), receiver.flush(tail=False)])
    np.testing.assert_array_equal(decided, symbols[:34])
    assert receiver.undecided == 6
    whole = modulator.demodulator()
    tail = modulator.flush()
    np.testing.assert_array_equal(
        np.concatenate([whole.demodulate(np.concatenate([samples, tail])), whole.flush()]),
        symbols)
    assert whole.undecided == 0
