"""Demodulator.measure: EVM, MER and SNR against known noise levels, decided and data-aided,
and the M2M4 estimate against GNU Radio's mpsk_snr_est_cc on the same samples."""

import numpy as np
import pytest

import quarnelflux

CASES = [
    (dict(scheme="psk", m_ary=4, samples_per_symbol=2), 10),
    (dict(scheme="psk", m_ary=8), 16),
    (dict(scheme="qam", m_ary=16, samples_per_symbol=4), 20),
    (dict(scheme="qam", m_ary=64), 27),
]


def noisy_symbols(kwargs, esn0, symbols=40000, seed=1):
    mod = quarnelflux.Modulator(**kwargs, input_type="integer")
    indices = np.random.default_rng(seed).integers(0, kwargs["m_ary"], symbols)
    x = mod.modulate(indices)
    return mod, indices, quarnelflux.awgn(x, esn0=esn0, modulator=mod, seed=seed + 1)


@pytest.mark.parametrize("kwargs, esn0", CASES)
def test_measures_read_back_the_noise_level(kwargs, esn0):
    mod, indices, y = noisy_symbols(kwargs, esn0)
    receiver = mod.demodulator()
    sent = mod.constellation[indices]
    for m in (receiver.measure(y), receiver.measure(y, reference=sent)):
        assert m.symbols.size == indices.size
        assert m.snr_db == pytest.approx(esn0, abs=0.1)
        assert m.mer_db == pytest.approx(esn0, abs=0.1)
        assert m.evm_rms == pytest.approx(10 ** (-esn0 / 20), rel=0.015)
        assert m.evm_peak > 2 * m.evm_rms
        assert abs(m.gain - 1) < 0.01
    if kwargs["scheme"] == "psk":
        assert m.m2m4_snr_db == pytest.approx(esn0, abs=0.2)


def test_reference_is_exact_where_decisions_fail():
    mod, indices, y = noisy_symbols(dict(scheme="qam", m_ary=16), 6)
    receiver = mod.demodulator()
    aided = receiver.measure(y, reference=mod.constellation[indices])
    decided = receiver.measure(y)
    assert aided.snr_db == pytest.approx(6, abs=0.1)
    assert decided.snr_db > 7  # decision-directed reads too well


def test_refuses_a_reference_that_does_not_fit():
    mod = quarnelflux.Modulator("psk", 4)
    receiver = mod.demodulator()
    y = mod.modulate([0, 1, 1, 0])
    with pytest.raises(ValueError, match="reference holds 3 points for 2 symbols"):
        receiver.measure(y, reference=[1, 1j, -1])
    with pytest.raises(ValueError, match="no whole symbol"):
        receiver.measure(np.zeros(0, complex))


@pytest.mark.parametrize("m_ary, esn0", [(2, 6), (4, 10), (8, 18)])
def test_m2m4_agrees_with_gnu_radio(m_ary, esn0):
    """mpsk_snr_est_cc averages its moments exponentially (alpha 1e-4 here) where ours are
    plain means over the block; its M2M4 assumes M-PSK, as ours does at kurtosis 1."""
    digital = pytest.importorskip("gnuradio.digital")
    from gnuradio import blocks, gr

    mod, _, y = noisy_symbols(dict(scheme="psk", m_ary=m_ary), esn0, symbols=200000)
    ours = mod.demodulator().measure(y).m2m4_snr_db
    top = gr.top_block()
    source = blocks.vector_source_c(y.astype(np.complex64).tolist())
    estimator = digital.mpsk_snr_est_cc(digital.SNR_EST_M2M4, 10000, 1e-4)
    top.connect(source, estimator, blocks.null_sink(gr.sizeof_gr_complex))
    top.run()
    assert ours == pytest.approx(esn0, abs=0.1)
    assert estimator.snr() == pytest.approx(ours, abs=0.15)
