"""quarnelflux.channel: qfmod channel's samples for the same settings, its faults named, and
the same statistics as GNU Radio's channel_model for the same carrier offset, taps and noise."""

import json

import numpy as np
import pytest

import quarnelflux
from conftest import assert_bit_identical

TAPS = [(0, 1.0), (1, 0.4 - 0.3j), (3, 0.2j)]


def test_gives_qfmod_channels_samples_and_records_the_same_settings(qfmod, tmp_path):
    rec = tmp_path / "in.sigmf-data"
    made = qfmod.run("modulate", "--scheme", "psk", "--m-ary", "8", "--samples-per-symbol", "2",
                     "--random", "2000", "--sample-rate", "2e5", "--format", "cf64",
                     "--output", str(rec))
    assert made.returncode == 0, made.stderr
    options = dict(freq_offset=300.0, phase=0.2, phase_noise=5.0, clock_ppm=60.0, delay=0.75,
                   fading="rician", doppler=40.0, k_factor=2.0, iq_imbalance=(0.3, -1.5),
                   dc=0.01 + 0.02j)
    out = tmp_path / "out.sigmf-data"
    ran = qfmod.run("channel", str(rec), "--freq-offset", "300", "--phase", "0.2",
                    "--phase-noise", "5", "--clock-ppm", "60", "--delay", "0.75",
                    "--taps", "0:1,1:0.4-0.3j,3:0.2j", "--fading", "rician", "--doppler", "40",
                    "--k-factor", "2", "--iq-imbalance", "0.3,-1.5", "--dc", "0.01,0.02",
                    "--ebn0", "9", "--seed", "4", "--output", str(out))
    assert ran.returncode == 0, ran.stderr
    x = np.fromfile(rec, dtype=np.complex128)
    mod = quarnelflux.Modulator("psk", 8, samples_per_symbol=2)
    ours = quarnelflux.channel(x, sample_rate=2e5, taps=TAPS, ebn0=9, modulator=mod, seed=4,
                               **options)
    assert_bit_identical(ours, np.fromfile(out, dtype=np.complex128))
    recorded = json.loads((tmp_path / "out.sigmf-meta").read_text())["global"]
    stated = quarnelflux.channel_settings(sample_rate=2e5, taps=TAPS, seed=4, **options)
    record = recorded["quarnelflux:channel"]
    assert record["stages"] == stated["stages"]
    assert (record["kind"], record["ebn0_db"], record["seed"]) == ("impaired", 9.0, 4)


def test_noise_alone_is_awgns_and_nothing_asked_leaves_the_samples():
    x = np.exp(2j * np.pi * np.random.default_rng(2).random(5000))
    assert_bit_identical(quarnelflux.channel(x, snr=12, seed=3), quarnelflux.awgn(x, snr=12, seed=3))
    assert_bit_identical(quarnelflux.channel(x), x)


@pytest.mark.parametrize(
    "kwargs, error, message",
    [
        (dict(fading="rice"), ValueError, "fading must be 'rayleigh' or 'rician'"),
        (dict(freq_offset=0.6), ValueError, "carrier frequency"),
        (dict(freq_offset=1e3, sample_rate=-1), ValueError, "sample_rate must be positive"),
        (dict(phase="0.1"), TypeError, "phase must be a real number"),
        (dict(taps=[(0, "1")]), TypeError, "tap gain must be a complex number"),
        (dict(snr=3, esn0=4), TypeError, "channel() takes one of ebn0, esn0 or snr"),
    ],
)
def test_refuses_what_it_cannot_apply(kwargs, error, message):
    with pytest.raises(error, match=message.replace("(", r"\(").replace(")", r"\)")):
        quarnelflux.channel(np.ones(8, complex), **kwargs)


def test_gnu_radio_channel_model_gives_the_same_statistics():
    """channel_model's conventions: its taps are an FIR filter taken as given (ours are
    normalised, so it is given them normalised); its clock stage at epsilon 1 still takes its
    output 3 samples on (theirs[n] = ours[n + 3] before the carrier) and keeps back the last
    8; its carrier ramp starts at 0 on its own first output, so the two differ by the
    constant turn -2 pi f 3; it works in single precision; its noise_voltage is the noise's
    standard deviation, sqrt(E|w|^2). Its order (clock, taps, carrier, noise) is ours with the
    clock first."""
    channels = pytest.importorskip("gnuradio.channels")
    from gnuradio import blocks, gr

    rng = np.random.default_rng(11)
    x = np.exp(0.5j * np.pi * rng.integers(0, 4, 200000)) * np.exp(0.25j * np.pi)
    gains = np.array([g for _, g in TAPS], dtype=complex)
    gains /= np.sqrt(np.sum(np.abs(gains) ** 2))
    fir = np.zeros(4, dtype=complex)
    fir[[d for d, _ in TAPS]] = gains
    offset, variance = 1.3e-3, 0.05

    def gnu_radio(noise_voltage):
        top = gr.top_block()
        source = blocks.vector_source_c(x.tolist())
        model = channels.channel_model(noise_voltage, offset, 1.0, fir.tolist(), 7)
        sink = blocks.vector_sink_c()
        top.connect(source, model, sink)
        top.run()
        return np.array(sink.data())

    lead = 3
    clean_ours = quarnelflux.channel(x, taps=TAPS, freq_offset=offset)
    clean_theirs = gnu_radio(0.0)
    n = len(clean_theirs)
    assert n == len(x) - 8
    # The same signal but for one constant turn, past its interpolator's first 8 outputs and
    # within its single-precision carrier's drift.
    aligned = clean_ours[lead : lead + n] * np.exp(-2j * np.pi * offset * lead)
    assert np.max(np.abs(clean_theirs - aligned)[8:]) < 1e-3

    noisy_ours = quarnelflux.channel(x, taps=TAPS, freq_offset=offset, snr=-10 * np.log10(variance),
                                     signal_power=1.0, seed=5) - clean_ours
    noisy_theirs = gnu_radio(np.sqrt(variance)) - clean_theirs
    for noise in (noisy_ours, noisy_theirs):
        assert abs(np.mean(np.abs(noise) ** 2) / variance - 1) < 0.02
        assert abs(np.mean(noise.real**2) / np.mean(noise.imag**2) - 1) < 0.03
