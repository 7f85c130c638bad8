"""The receiving side from Python: modulate then demodulate gives back the input for every
scheme, input type, ordering, signal mode and N; soft bits follow the labels; the noise is
qfmod channel's for the same seed."""

import itertools
import warnings
import subprocess

import numpy as np
import pytest

import quarnelflux
from conftest import build_dir

MODELS = [
    dict(scheme="psk", m_ary=8, phase_offset=0.3),
    dict(scheme="dpsk", m_ary=4),
    dict(scheme="pam", m_ary=8),
    dict(scheme="qam", m_ary=64),
    dict(scheme="qam", m_ary=32),
    dict(scheme="general", constellation=[1, 0.5j, -1, -2j]),
    dict(scheme="oqpsk"),
]


def random_input(input_type, receiver, m_ary, symbols, rng):
    if input_type == "bit":
        return rng.integers(0, 2, symbols * receiver.bits_per_symbol)
    return rng.integers(0, m_ary, symbols)


@pytest.mark.parametrize(
    "model, input_type, ordering, frame_based, n",
    [
        (model, *options)
        for model in MODELS
        for options in itertools.product(
            ("bit", "integer"), ("gray", "binary"), (True, False), (1, 3)
        )
    ],
    ids=lambda value: str(value),
)
def test_loopback_gives_back_the_input(model, input_type, ordering, frame_based, n):
    rng = np.random.default_rng(4)
    modulator = quarnelflux.Modulator(
        **model,
        input_type=input_type,
        ordering=ordering,
        frame_based=frame_based,
        samples_per_symbol=n,
    )
    receiver = modulator.demodulator()
    m_ary = 4 if model["scheme"] in ("general", "oqpsk") else model["m_ary"]
    values = random_input(input_type, receiver, m_ary, 60, rng)
    if frame_based:
        samples = modulator.modulate(values)
    else:
        per = receiver.bits_per_symbol if input_type == "bit" else 1
        samples = np.concatenate(
            [modulator.modulate(values[i : i + per]) for i in range(0, len(values), per)]
        )
    got = np.concatenate([receiver.demodulate(samples), receiver.flush()])
    np.testing.assert_array_equal(got, values)


# One stream of each model, noisy enough that cutting it wrongly would change decisions.
CUT_MODELS = {
    "oqpsk": dict(scheme="oqpsk", m_ary=4, samples_per_symbol=4),
    "qpsk": dict(scheme="psk", m_ary=4, samples_per_symbol=2),
    "qam16": dict(scheme="qam", m_ary=16, samples_per_symbol=3),
    "dpsk8": dict(scheme="dpsk", m_ary=8, samples_per_symbol=2),
    "qam16-rrc": dict(scheme="qam", m_ary=16, samples_per_symbol=4, pulse="rrc", rolloff=0.25),
    "oqpsk-gaussian": dict(scheme="oqpsk", m_ary=4, samples_per_symbol=4, pulse="gaussian", bt=0.5),
}
CUTS = {"1": [1], "7": [7], "45": [45], "8191": [8191], "random": None}


def pieces(samples, cuts, rng):
    """The samples cut into pieces of the lengths given, repeated; random lengths for None."""
    out, at, i = [], 0, 0
    while at < len(samples):
        length = int(rng.integers(1, 600)) if cuts is None else cuts[i % len(cuts)]
        out.append(samples[at : at + length])
        at += length
        i += 1
    return out


@pytest.mark.parametrize("cuts", CUTS.values(), ids=CUTS.keys())
@pytest.mark.parametrize("model", CUT_MODELS.values(), ids=CUT_MODELS.keys())
def test_a_stream_cut_anywhere_decides_as_one_call_and_as_qfmod(qfmod, tmp_path, model, cuts):
    rng = np.random.default_rng(12)
    mod = quarnelflux.Modulator(**model)
    bits = rng.integers(0, 2, 2000 * mod.bits_per_symbol)
    clean = np.concatenate([mod.modulate(bits), mod.flush()])
    samples = quarnelflux.awgn(clean, ebn0=2, modulator=mod, seed=3)
    receiver = mod.demodulator()
    whole = np.concatenate([receiver.demodulate(samples), receiver.flush()])
    whole_llrs = np.concatenate([receiver.llr(samples, 0.5), receiver.flush_llr(0.5)])
    assert np.count_nonzero(whole != bits) > 0  # the noise makes errors
    cut = np.concatenate(
        [receiver.demodulate(p) for p in pieces(samples, cuts, rng)] + [receiver.flush()]
    )
    np.testing.assert_array_equal(cut, whole)
    cut_llrs = np.concatenate(
        [receiver.llr(p, 0.5) for p in pieces(samples, cuts, rng)] + [receiver.flush_llr(0.5)]
    )
    np.testing.assert_array_equal(cut_llrs, whole_llrs)
    whole_symbols = np.concatenate([receiver.symbols(samples), receiver.flush_symbols()])
    assert whole_symbols.dtype == np.complex128 and len(whole_symbols) == 2000
    cut_symbols = np.concatenate(
        [receiver.symbols(p) for p in pieces(samples, cuts, rng)] + [receiver.flush_symbols()]
    )
    np.testing.assert_array_equal(cut_symbols, whole_symbols)
    # qfmod demodulate reads the same samples whole symbols at a time.
    path = tmp_path / "noisy.cf64"
    samples.astype("<c16").tofile(path)
    options = ["--" + name.replace("_", "-") + "=" + str(value) for name, value in model.items()]
    tail = ["--tail"] if "pulse" in model else []
    result = qfmod.run(
        "demodulate", str(path), "--input-format", "cf64", *options, *tail, "--output", "-"
    )
    assert result.returncode == 0, result.stderr
    np.testing.assert_array_equal(np.array([int(c) for c in result.stdout.split()]), whole)


@pytest.mark.parametrize("pulse", [dict(pulse="rrc", rolloff=0.35, span=10), dict(pulse="gaussian", bt=1.0)])
def test_a_shaped_loopback_gives_back_the_bits_through_the_matched_filter(pulse):
    rng = np.random.default_rng(3)
    mod = quarnelflux.Modulator("qam", 16, samples_per_symbol=4, **pulse)
    bits = rng.integers(0, 2, 4 * 200)
    samples = np.concatenate([mod.modulate(bits), mod.flush()])
    receiver = mod.demodulator()
    # Cut anywhere: the filter keeps what the next call completes.
    got = np.concatenate([receiver.demodulate(samples[:333]), receiver.demodulate(samples[333:])])
    np.testing.assert_array_equal(got, bits)
    # Built directly, the same receiver.
    direct = quarnelflux.Demodulator("qam", 16, samples_per_symbol=4, **pulse)
    np.testing.assert_array_equal(direct.demodulate(samples), bits)


@pytest.mark.parametrize("model", CUT_MODELS.values(), ids=CUT_MODELS.keys())
def test_the_symbols_values_are_the_sent_points_without_noise(model):
    mod = quarnelflux.Modulator(**model, input_type="integer")
    m = len(mod.constellation)
    indices = np.random.default_rng(4).integers(0, m, 300)
    samples = np.concatenate([mod.modulate(indices), mod.flush()])
    receiver = mod.demodulator()
    values = np.concatenate([receiver.symbols(samples), receiver.flush_symbols()])
    if model["scheme"] == "dpsk":
        # Before the differential step: the carrier's phase after each increment.
        sent = np.exp(1j * np.cumsum(mod.constellation[indices]))
    else:
        sent = mod.constellation[indices]
    # The shaped pulses come back up to their interference, the rectangular one exactly.
    tolerance = 0.15 if "pulse" in model else 1e-12
    assert np.max(np.abs(values - sent)) < tolerance


@pytest.mark.parametrize("model", CUT_MODELS.values(), ids=CUT_MODELS.keys())
def test_the_matched_output_holds_the_symbols_values_at_their_instants(model):
    mod = quarnelflux.Modulator(**model)
    bits = np.random.default_rng(6).integers(0, 2, 240 * mod.bits_per_symbol)
    samples = np.concatenate([mod.modulate(bits), mod.flush()])
    noisy = samples + 0.1 * np.random.default_rng(7).standard_normal(samples.size)
    receiver = mod.demodulator()
    values = np.concatenate([receiver.symbols(noisy), receiver.flush_symbols()])
    filtered = receiver.matched(noisy)
    assert filtered.dtype == np.complex128 and filtered.size == noisy.size
    n = receiver.samples_per_symbol
    at = receiver.first_instant + n * np.arange(values.size)
    lag = n // 2 if model["scheme"] == "oqpsk" else 0
    inside = at + lag < filtered.size  # OQPSK's last quadrature part lies past the samples
    np.testing.assert_array_equal(filtered[at].real, values.real)
    np.testing.assert_array_equal(filtered[at[inside] + lag].imag, values[inside].imag)


def test_soft_bits_favour_the_sent_bits_and_scale_with_the_noise():
    modulator = quarnelflux.Modulator("qam", 16, samples_per_symbol=2)
    receiver = modulator.demodulator()
    bits = np.random.default_rng(2).integers(0, 2, 400)
    samples = modulator.modulate(bits)
    llrs = receiver.llr(samples, 0.5)
    assert llrs.dtype == np.float32
    np.testing.assert_array_equal(llrs > 0, bits == 1)
    np.testing.assert_allclose(receiver.llr(samples, 0.25), 2 * llrs, rtol=1e-6)


def test_noise_is_qfmod_channels_for_the_same_seed(tmp_path):
    modulator = quarnelflux.Modulator("psk", 8, samples_per_symbol=3)
    samples = modulator.modulate(np.random.default_rng(1).integers(0, 2, 300))
    path = tmp_path / "clean.cf64"
    samples.astype("<c16").tofile(path)
    noisy = subprocess.run(
        [build_dir() / "bin" / "qfmod", "channel", path, "--input-format", "cf64"]
        + ["--scheme", "psk", "--m-ary", "8", "--samples-per-symbol", "3"]
        + ["--ebn0", "4", "--seed", "9", "--output", "-"],
        check=True,
        capture_output=True,
    ).stdout
    ours = quarnelflux.awgn(samples, ebn0=4, modulator=modulator, seed=9)
    np.testing.assert_array_equal(ours, np.frombuffer(noisy, "<c16"))
    assert not np.array_equal(ours, quarnelflux.awgn(samples, ebn0=4, modulator=modulator, seed=8))


@pytest.mark.parametrize("dtype", [np.complex64, np.float32, np.complex128, np.float64])
def test_awgn_keeps_single_precision(dtype):
    samples = np.ones(64, dtype)
    noisy = quarnelflux.awgn(samples, snr=10, seed=3)
    single = np.dtype(dtype).itemsize == (8 if np.dtype(dtype).kind == "c" else 4)
    assert noisy.dtype == (np.complex64 if single else np.complex128)
    double = quarnelflux.awgn(samples.astype(np.complex128), snr=10, seed=3)
    np.testing.assert_array_equal(noisy, double.astype(noisy.dtype))


@pytest.mark.parametrize(
    "kwargs, points",
    [
        (dict(scheme="psk", m_ary=4, input_type="integer"), [1, 1j, -1, -1j]),
        (dict(scheme="pam", m_ary=4, power_type="min_distance", min_distance=2), [-3, -1, 1, 3]),
        (dict(scheme="dpsk", m_ary=4, input_type="integer"), [1, 1j, -1, -1j]),
        (dict(scheme="general", constellation=[1, 2j, -3], input_type="integer"), [1, 2j, -3]),
    ],
    ids=["psk", "pam", "dpsk", "general"],
)
def test_the_constellation_is_the_points_decided_among(kwargs, points):
    receiver = quarnelflux.Modulator(**kwargs).demodulator()
    assert receiver.constellation.dtype == np.complex128
    np.testing.assert_allclose(receiver.constellation, points, atol=1e-12)


@pytest.mark.parametrize(
    "kwargs", [dict(), dict(samples_per_symbol=4, pulse="rrc", span=6)], ids=["rect", "rrc"]
)
def test_the_delay_is_the_modulators_and_the_repr_makes_the_same_receiver(kwargs):
    modulator = quarnelflux.Modulator("qam", 16, **kwargs)
    receiver = modulator.demodulator()
    assert receiver.delay == modulator.delay
    assert repr(receiver).startswith("quarnelflux.Demodulator(scheme='qam', m_ary=16, ")
    again = eval(repr(receiver), {"quarnelflux": quarnelflux})
    samples = modulator.modulate(np.arange(64) % 2)
    np.testing.assert_array_equal(again.demodulate(samples), receiver.demodulate(samples))
    assert again.delay == receiver.delay


@pytest.mark.parametrize(
    "kwargs, error, message",
    [
        (dict(snr=float("nan")), ValueError, "snr must be a finite number of dB, not nan"),
        (dict(esn0=-np.inf), ValueError, "esn0 must be a finite number of dB, not -inf"),
        (dict(snr=10, signal_power=-1), ValueError,
         "signal power must be a finite number above 0, not -1"),
        (dict(esn0=10, samples_per_symbol=0), ValueError,
         "samples per symbol must be a finite number above 0, not 0"),
        (dict(ebn0=-4000, bits_per_symbol=4), ValueError,
         "ebn0 of -4000 dB gives a noise variance of inf, which must be a finite number above 0"),
        (dict(snr=10, samples=np.zeros(4)), ValueError,
         "signal power must be a finite number above 0, not 0"),
        (dict(snr="10"), TypeError, "snr must be a real number, not '10'"),
        (dict(snr=10, signal_power="1"), TypeError, "signal_power must be a real number, not '1'"),
        (dict(snr=10, seed=1.5), TypeError, "seed must be a whole number, not 1.5"),
        (dict(snr=10, seed=-1), ValueError, "seed must be at least 0, not -1"),
    ],
)
def test_awgn_refuses_what_gives_no_noise(kwargs, error, message):
    samples = kwargs.pop("samples", np.ones(4, complex))
    with pytest.raises(error) as raised:
        quarnelflux.awgn(samples, **kwargs)
    assert str(raised.value) == message


def test_errors_name_what_is_wrong():
    receiver = quarnelflux.Modulator(samples_per_symbol=2).demodulator()
    # A part of a symbol waits for the rest of it; the stream ends on a whole one.
    assert len(receiver.demodulate(np.zeros(3, complex))) == 4
    with pytest.raises(ValueError, match="the samples end 1 samples into a symbol of 2"):
        receiver.flush()
    with pytest.raises(ValueError, match="noise_variance must be a positive finite number"):
        receiver.llr(np.zeros(2, complex), 0)
    with pytest.raises(TypeError, match="one of ebn0, esn0 or snr"):
        quarnelflux.awgn(np.zeros(2), snr=1, esn0=2)
    with pytest.raises(TypeError, match="unexpected keyword argument 'frame_length'"):
        quarnelflux.Demodulator(frame_length=4)


@pytest.mark.parametrize("pulse", [{}, dict(pulse="rrc", span=4)])
def test_samples_that_hold_no_number_are_counted_and_warned_of(pulse):
    modulator = quarnelflux.Modulator("psk", 4, input_type="integer", samples_per_symbol=2, **pulse)
    receiver = modulator.demodulator()
    samples = modulator.modulate([0, 1, 2, 3])
    samples[[1, 4]] = [complex(np.nan, 0), complex(0, np.inf)]
    with pytest.warns(RuntimeWarning) as warned:
        receiver.demodulate(samples[:5])
    assert [str(w.message) for w in warned] == [
        "2 of 5 samples held a NaN or an infinity: the symbols they fall in are decided on no signal"
    ]
    assert warned[0].filename == __file__  # at the caller's line, not the package's
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        receiver.demodulate(samples[5:])
        receiver.symbols(samples[5:])
        receiver.reset()
    assert receiver.non_finite_samples == 2  # over the receiver's life
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        for call in (receiver.symbols, lambda x: receiver.llr(x, 0.1)):
            with pytest.raises(RuntimeWarning, match="^1 of 8 samples held a NaN"):
                call(np.where(np.arange(8) == 3, np.nan, 1 + 0j))
    assert receiver.non_finite_samples == 4
