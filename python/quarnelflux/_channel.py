"""awgn: seeded white Gaussian noise, the same as qfmod channel's for the same seed."""

import numpy as np

from . import _engine
from ._ber import _count
from ._parameters import real_float

_LEVELS = ("ebn0", "esn0", "snr")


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
    given = {name: value for name, value in zip(_LEVELS, (ebn0, esn0, snr)) if value is not None}
    if len(given) != 1:
        raise TypeError("awgn() takes one of ebn0, esn0 or snr")
    ((reference, db),) = given.items()
    db = real_float(reference, db)
    seed = _count("seed", seed, 0)
    x = np.asarray(samples)
    if x.ndim != 1 or x.dtype.kind not in "biufc":
        raise ValueError("awgn() takes a 1-D array of samples")
    # Single precision in, single precision out; the noise is drawn in double either way.
    single = x.dtype in (np.complex64, np.float32)
    x = x.astype(np.complex128, copy=False)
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
            raise TypeError("awgn(ebn0=...) needs modulator or bits_per_symbol")
        bits_per_symbol = 1
    variance = _engine.noise_variance(
        reference,
        db,
        real_float("signal_power", signal_power),
        real_float("samples_per_symbol", samples_per_symbol),
        real_float("bits_per_symbol", bits_per_symbol),
    )
    noisy = _engine.awgn(x, variance, seed)
    return noisy.astype(np.complex64) if single else noisy
