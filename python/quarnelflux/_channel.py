"""awgn and channel: seeded white Gaussian noise and the channel's impairments, the same as
qfmod channel's for the same seed."""

import inspect
import json
import numbers

import numpy as np

from . import _engine
from ._ber import _count
from ._parameters import real_float

_LEVELS = ("ebn0", "esn0", "snr")


def _samples(name, samples):
    """The samples as complex128, and whether they came in single precision, to go out so:
    the channel itself runs in double either way."""
    x = np.asarray(samples)
    if x.ndim != 1 or x.dtype.kind not in "biufc":
        raise ValueError(f"{name}() takes a 1-D array of samples")
    single = x.dtype in (np.complex64, np.float32)
    return x.astype(np.complex128, copy=False), single


def _as_given(y, single):
    return y.astype(np.complex64) if single else y


def _noise_level(
    name, x, ebn0, esn0, snr, modulator, signal_power, samples_per_symbol, bits_per_symbol
):
    """(reference, dB, variance) of the one level given, or None when none is."""
    given = {level: value for level, value in zip(_LEVELS, (ebn0, esn0, snr)) if value is not None}
    if not given:
        return None
    if len(given) != 1:
        raise TypeError(f"{name}() takes one of ebn0, esn0 or snr")
    ((reference, db),) = given.items()
    db = real_float(reference, db)
    if modulator is not None:
        receiver = modulator.demodulator()
        signal_power = receiver.signal_power if signal_power is None else signal_power
        if samples_per_symbol is None:
            samples_per_symbol = receiver.samples_per_symbol
        if bits_per_symbol is None:
            bits_per_symbol = receiver.bits_per_symbol
    if signal_power is None:
        signal_power = float(np.mean(np.abs(x) ** 2)) if x.size else 0.0
    if samples_per_symbol is None:
        samples_per_symbol = 1
    if bits_per_symbol is None:
        if reference == "ebn0":
            raise TypeError(f"{name}(ebn0=...) needs modulator or bits_per_symbol")
        bits_per_symbol = 1
    variance = _engine.noise_variance(
        reference,
        db,
        real_float("signal_power", signal_power),
        real_float("samples_per_symbol", samples_per_symbol),
        real_float("bits_per_symbol", bits_per_symbol),
    )
    return reference, db, variance


def awgn(
    samples,
    *,
    ebn0=None,
    esn0=None,
    snr=None,
    seed=1,
    modulator=None,
    signal_power=None,
    samples_per_symbol=None,
    bits_per_symbol=None,
):
    """The samples with complex white Gaussian noise added, at one level in dB.

    The noise variance E|w|^2 of one sample is the signal's power over the level: `snr` per
    sample; `esn0` against a symbol's energy, the power times the samples of a symbol (N, or
    2N for OQPSK); `ebn0` against a bit's, that over k. The power, N and k come from
    `modulator` (the mean power of its points), else the power is measured from the samples,
    N is 1 and k must be given for `ebn0`; each may also be given outright. The noise is
    drawn from `seed`, the same on every machine, and runs without the GIL. The result is
    complex128, or complex64 for complex64 (or float32) samples.

    >>> import numpy as np, quarnelflux
    >>> mod = quarnelflux.Modulator("qam", 16, samples_per_symbol=2)
    >>> x = mod.modulate(np.zeros(4000))
    >>> noisy = quarnelflux.awgn(x, ebn0=10, modulator=mod, seed=7)
    >>> round(float(np.mean(abs(noisy - x) ** 2)), 2)  # 1 * 2 / (4 * 10)
    0.05
    """
    x, single = _samples("awgn", samples)
    seed = _count("seed", seed, 0)
    level = _noise_level(
        "awgn", x, ebn0, esn0, snr, modulator, signal_power, samples_per_symbol, bits_per_symbol
    )
    if level is None:
        raise TypeError("awgn() takes one of ebn0, esn0 or snr")
    return _as_given(_engine.awgn(x, level[2], seed), single)


def _gain(name, value):
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Complex):
        raise TypeError(f"{name} must be a complex number, not {value!r}")
    value = complex(value)
    return [value.real, value.imag]


# The impairments channel() takes; their defaults, which leave them out, are those of its
# signature (_IMPAIRMENTS, below it).
_IMPAIRMENT_NAMES = ("freq_offset", "phase", "phase_noise", "clock_ppm", "delay", "taps",
                     "fading", "doppler", "k_factor", "iq_imbalance", "dc")


def channel_settings(*, sample_rate=None, seed=1, noise_variance=0.0, noise_level=None, **impairments):
    """The channel's settings as a recording's metadata states them (quarnelflux:channel):
    a dict of the kind, the noise and the stages applied, every frequency in cycles a sample.
    It takes channel()'s impairments, and the noise as its variance and (reference, dB)."""
    unknown = sorted(set(impairments) - set(_IMPAIRMENT_NAMES))
    if unknown:
        raise TypeError(f"channel_settings() got an unexpected keyword argument {unknown[0]!r}")
    given = {**_IMPAIRMENTS, **impairments}
    freq_offset, phase, phase_noise = given["freq_offset"], given["phase"], given["phase_noise"]
    clock_ppm, delay, taps, fading = given["clock_ppm"], given["delay"], given["taps"], given["fading"]
    doppler, k_factor, dc = given["doppler"], given["k_factor"], given["dc"]
    iq_imbalance = given["iq_imbalance"]
    rate = 1.0 if sample_rate is None else real_float("sample_rate", sample_rate)
    if not rate > 0 or not np.isfinite(rate):
        raise ValueError(f"sample_rate must be positive and finite, not {sample_rate!r}")
    stages = []
    tap_list = [] if taps is None else [(d, g) for d, g in taps]
    if fading is not None and fading not in ("rayleigh", "rician"):
        raise ValueError(f"fading must be 'rayleigh' or 'rician', not {fading!r}")
    if tap_list or fading is not None:
        stage = {
            "stage": "multipath",
            "taps": [{"delay": _count("tap delay", d, 0), "gain": _gain("tap gain", g)}
                     for d, g in tap_list],
            "normalise": True,
            "fading": fading or "none",
        }
        if fading is not None:
            stage["doppler"] = real_float("doppler", doppler) / rate
        if fading == "rician":
            stage["k_factor"] = real_float("k_factor", k_factor)
        stages.append(stage)
    if clock_ppm or delay:
        stages.append({"stage": "clock", "ppm": real_float("clock_ppm", clock_ppm),
                       "delay": real_float("delay", delay)})
    if freq_offset or phase:
        stages.append({"stage": "carrier", "frequency": real_float("freq_offset", freq_offset) / rate,
                       "phase": real_float("phase", phase)})
    if phase_noise:
        stages.append({"stage": "phase_noise", "linewidth": real_float("phase_noise", phase_noise) / rate})
    gain_db, phase_deg = iq_imbalance
    if gain_db or phase_deg or dc:
        stages.append({"stage": "iq_imbalance", "gain_db": real_float("iq_imbalance gain", gain_db),
                       "phase_deg": real_float("iq_imbalance phase", phase_deg),
                       "dc": _gain("dc", dc)})
    settings = {"kind": "impaired" if stages else "awgn" if noise_variance else "none",
                "seed": _count("seed", seed, 0)}
    if noise_level is not None:
        reference, db = noise_level
        settings[f"{reference}_db"] = db
    if noise_variance or noise_level is not None:
        settings["noise_variance"] = real_float("noise_variance", noise_variance)
    if stages:
        settings["frequency_unit"] = "cycles per sample"
        settings["stages"] = stages
    return json.loads(_engine.channel_settings_json(json.dumps(settings)))


def channel(
    samples,
    *,
    sample_rate=None,
    freq_offset=0.0,
    phase=0.0,
    phase_noise=0.0,
    clock_ppm=0.0,
    delay=0.0,
    taps=None,
    fading=None,
    doppler=0.0,
    k_factor=0.0,
    iq_imbalance=(0.0, 0.0),
    dc=0.0,
    snr=None,
    esn0=None,
    ebn0=None,
    modulator=None,
    signal_power=None,
    samples_per_symbol=None,
    bits_per_symbol=None,
    seed=1,
):
    """The samples through the channel's impairments, applied in this order, each seeded:

    1. `taps`, pairs (delay in samples, complex gain) normalised to a total power of 1, and
       `fading` ('rayleigh' or 'rician', Clarke's model with the maximum Doppler frequency
       `doppler` and, Rician, the line of sight's `k_factor`) on each tap, one flat tap
       without `taps`;
    2. the sample clock fast by `clock_ppm` and a fractional `delay` in samples;
    3. a carrier offset `freq_offset` and `phase` (radians);
    4. phase noise, a Wiener phase of 3-dB linewidth `phase_noise`;
    5. `iq_imbalance` (gain dB, phase degrees) of the quadrature branch, then `dc`;
    6. white Gaussian noise at one level in dB (`snr`, `esn0` or `ebn0`, as awgn() takes
       them), none when no level is given.

    Frequencies are in Hz with `sample_rate`, else in cycles a sample. The same `seed` gives
    the same samples on every machine and as qfmod channel; noise alone is awgn()'s. With a
    clock offset the count of samples out is about (1 + ppm 1e-6) that in. The result is
    complex128, or complex64 for complex64 (or float32) samples.

    >>> import numpy as np, quarnelflux
    >>> x = np.ones(1000, complex)
    >>> y = quarnelflux.channel(x, freq_offset=0.01)
    >>> bool(np.allclose(y, np.exp(2j * np.pi * 0.01 * np.arange(1000))))
    True
    """
    impairments = {name: value for name, value in locals().items() if name in _IMPAIRMENT_NAMES}
    x, single = _samples("channel", samples)
    level = _noise_level(
        "channel", x, ebn0, esn0, snr, modulator, signal_power, samples_per_symbol,
        bits_per_symbol
    )
    settings = channel_settings(
        sample_rate=sample_rate,
        noise_variance=0.0 if level is None else level[2],
        noise_level=None if level is None else level[:2],
        seed=seed,
        **impairments,
    )
    return _as_given(_engine.channel(x, json.dumps(settings)), single)


_IMPAIRMENTS = {
    name: parameter.default
    for name, parameter in inspect.signature(channel).parameters.items()
    if name in _IMPAIRMENT_NAMES
}
