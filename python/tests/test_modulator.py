"""The Modulator's own behaviour: known samples, state across calls, reset, tune, the
constellation and the frame length."""

import numpy as np
import pytest

import quarnelflux
from quarnelflux import _engine

R = np.sqrt(0.5)

OQPSK_FRAME = np.array(
    [R, R, R + 1j * R, R + 1j * R, -R + 1j * R, -R + 1j * R,
     -R - 1j * R, -R - 1j * R, R - 1j * R, R - 1j * R, R - 1j * R, R - 1j * R]
)


@pytest.mark.parametrize("frame_based", [True, False], ids=["frame", "sample"])
def test_oqpsk_delays_the_quadrature_by_half_a_symbol(frame_based):
    modulator = quarnelflux.Modulator("oqpsk", 4, samples_per_symbol=2, frame_based=frame_based)
    samples = modulator.modulate([0, 0, 1, 1, 0, 1])
    assert samples.dtype == np.complex128
    np.testing.assert_allclose(samples, OQPSK_FRAME, atol=1e-12)


def test_dpsk_phase_and_oqpsk_delay_carry_across_calls():
    dpsk = quarnelflux.Modulator("dpsk", 4, input_type="integer")
    pieces = [dpsk.modulate([1]) for _ in range(4)]
    np.testing.assert_allclose(np.concatenate(pieces), [1j, -1, -1j, 1], atol=1e-12)

    # Sample-based OQPSK: each symbol's last N samples carry its delayed quadrature.
    oqpsk = quarnelflux.Modulator("oqpsk", 4, samples_per_symbol=2, frame_based=False)
    pieces = [oqpsk.modulate(bits) for bits in ([0, 0], [1, 1], [0, 1])]
    np.testing.assert_allclose(np.concatenate(pieces), OQPSK_FRAME, atol=1e-12)


def test_reset_starts_a_fresh_run_with_the_tuned_parameters():
    dpsk = quarnelflux.Modulator("dpsk", 4, input_type="integer", frame_length=2)
    first = dpsk.modulate([1, 1])
    dpsk.reset()
    np.testing.assert_array_equal(dpsk.modulate([1, 1]), first)

    dpsk.tune(phase_offset=np.pi / 2)
    dpsk.reset()
    assert dpsk.frame_length == 2
    np.testing.assert_allclose(dpsk.modulate([0, 0]), [1j, -1], atol=1e-12)


def test_tune_rebuilds_the_constellation_for_the_next_samples():
    psk = quarnelflux.Modulator("psk", 4, input_type="integer")
    np.testing.assert_allclose(psk.modulate([0, 1]), [1, 1j], atol=1e-12)
    psk.tune(phase_offset=np.pi)
    np.testing.assert_allclose(psk.constellation, [-1, -1j, 1, 1j], atol=1e-12)
    np.testing.assert_allclose(psk.modulate([0, 1]), [-1, -1j], atol=1e-12)

    general = quarnelflux.Modulator("general", input_type="integer", constellation=[1, 2, 3])
    general.tune(constellation=[4j, 5j, 6j])
    np.testing.assert_array_equal(general.modulate([2, 0]), [6j, 4j])


def test_constellation_is_the_blocks_table():
    np.testing.assert_allclose(
        quarnelflux.Modulator("psk", 4).constellation, [1, 1j, -1, -1j], atol=1e-12
    )
    pam = quarnelflux.Modulator("pam", 4, power_type="min_distance", min_distance=2)
    assert pam.constellation.dtype == np.float64
    np.testing.assert_array_equal(pam.constellation, [-3, -1, 1, 3])
    # The default general constellation is qfmod's.
    np.testing.assert_array_equal(
        quarnelflux.Modulator("general").constellation, [1, 1j, -1, -1j]
    )
    qam = quarnelflux.Modulator()
    assert qam.constellation.shape == (16,)
    np.testing.assert_allclose(np.mean(np.abs(qam.constellation) ** 2), 1.0)


def test_sample_based_input_is_one_symbol_and_gives_n_samples_each():
    psk = quarnelflux.Modulator("psk", 8, samples_per_symbol=3, frame_based=False)
    assert psk.frame_length == 3
    samples = psk.modulate([0, 0, 1, 0, 1, 1])
    assert samples.shape == (6,)
    np.testing.assert_array_equal(samples[:3], samples[0])
    np.testing.assert_array_equal(samples[3:], samples[3])


def test_defaults_are_the_engines_and_qfmods():
    import inspect

    signature = inspect.signature(quarnelflux.Modulator)
    engine = {entry["option"]: entry for entry in _engine.dialog_params()}
    for name, parameter in signature.parameters.items():
        if name in ("frame_based", "frame_length", "module", "constellation"):
            continue
        if name in ("pulse", "rolloff", "bt", "span"):
            defaults = _engine.pulse_defaults()
            assert parameter.default == defaults.get(name), name
            continue
        entry = engine[name.replace("_", "-")]
        default = parameter.default
        if name == "m_ary":
            # None: the scheme's own, the engine's default but for OQPSK (see test_sigmf).
            assert default is None
            default = _engine.default_m_ary(engine["scheme"]["codes"]["qam"])
        value = entry["codes"][default] if isinstance(default, str) else default
        assert entry["default"].shape == (1, 1), name
        assert entry["default"][0, 0] == value, name
    assert signature.parameters["constellation"].default is None
    assert signature.parameters["frame_based"].default is True
    assert signature.parameters["frame_length"].default is None


def test_codes_by_name_or_number_and_values_as_arrays():
    by_name = quarnelflux.Modulator("pam", 4, ordering="binary", power_type="peak")
    by_code = quarnelflux.Modulator(3, np.array([[4.0]]), ordering=1, power_type=np.int8(3))
    np.testing.assert_array_equal(by_name.constellation, by_code.constellation)
    bits = [0, 1, 1, 0]
    np.testing.assert_array_equal(by_name.modulate(bits), by_code.modulate(bits))
    # qfmod's spelling of a name works too.
    min_distance = quarnelflux.Modulator("pam", 2, power_type="min-distance", min_distance=4)
    np.testing.assert_array_equal(min_distance.constellation, [-2, 2])


@pytest.mark.parametrize(
    "kwargs, expected",
    [
        (dict(), dict(samples_per_symbol=1, pulse="rect", rolloff=None, bt=None, span=None)),
        (dict(samples_per_symbol=4, pulse="rrc", rolloff=0.25),
         dict(samples_per_symbol=4, pulse="rrc", rolloff=0.25, bt=None, span=10)),
        (dict(scheme="oqpsk", samples_per_symbol=8, pulse="gaussian", span=6),
         dict(samples_per_symbol=8, pulse="gaussian", rolloff=None, bt=0.3, span=6)),
    ],
    ids=["rect", "rrc", "gaussian"],
)
def test_n_and_the_pulse_read_back_with_the_defaults_filled_in(kwargs, expected):
    modulator = quarnelflux.Modulator(**kwargs)
    assert {name: getattr(modulator, name) for name in expected} == expected
