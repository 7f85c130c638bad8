"""The Demodulator: the receiving side of a Modulator's model, numpy in and numpy out."""

import os

import numpy as np

from . import _engine
from ._module_path import default_module_path
from ._parameters import KEYWORDS, PULSE_DEFAULTS, default_m_ary, default_name, param_changes, pulse_span


def _samples(x):
    samples = np.asarray(x)
    if samples.dtype.kind not in "biufc":
        raise TypeError(f"takes complex samples, not {samples.dtype}")
    if samples.ndim != 1:
        raise ValueError(f"takes a 1-D array, not the shape {samples.shape}")
    return samples.astype(np.complex128, copy=False)


class Demodulator:
    """The receiver of a modulator's samples: the input values back, or soft bits.

    Built from the same model as the Modulator (the block's own constellation table and bit
    labels), so that ``demodulate(modulate(x))`` gives ``x`` back exactly when nothing
    disturbs the samples. Each symbol is the mean of its N samples (2N for OQPSK, whose
    quadrature part is taken half a symbol late), decided as the nearest point of the table;
    DPSK is detected differentially, from the phase step between consecutive symbols.

    Parameters
    ----------
    scheme, m_ary, and the other keywords of :class:`Modulator` but `frame_length`
        The model, as the Modulator takes it; :meth:`Modulator.demodulator` passes its own.
    frame_based : bool
        As for the Modulator; the samples are the same either way.
    pulse, rolloff, bt, span
        As for the Modulator. A shaped pulse's samples go through the matched filter and are
        taken at the symbol instants; each call gives the symbols whose instants its samples
        complete (the last ones come with the Modulator's :meth:`Modulator.flush`), and the
        samples may end anywhere. Through ``"rrc"`` of span 10 and rolloff 0.35 the symbols
        come back exactly up to 1024-QAM, 128-PSK and 64-DPSK, whose phase steps carry two
        symbols' interference; larger tables lose some to the cut pulse's interference.
    module : str or path, optional
        The block module to load; by default :func:`quarnelflux.default_module_path`.

    Examples
    --------
    >>> import numpy as np, quarnelflux
    >>> mod = quarnelflux.Modulator("psk", 8, samples_per_symbol=4)
    >>> bits = np.array([1, 0, 1, 0, 0, 1])
    >>> mod.demodulator().demodulate(mod.modulate(bits))
    array([1, 0, 1, 0, 0, 1], dtype=uint8)
    """

    def __init__(
        self,
        scheme=default_name("scheme"),
        m_ary=None,
        *,
        frame_based=True,
        module=None,
        pulse=PULSE_DEFAULTS["pulse"],
        rolloff=PULSE_DEFAULTS["rolloff"],
        bt=PULSE_DEFAULTS["bt"],
        span=None,
        **parameters,
    ):
        unknown = sorted(set(parameters) - set(KEYWORDS) - {"constellation"})
        if unknown:
            raise TypeError(f"Demodulator() got an unexpected keyword argument {unknown[0]!r}")
        if not isinstance(frame_based, (bool, np.bool_)):
            raise TypeError(f"frame_based must be True or False, not {frame_based!r}")
        values = {"scheme": scheme, "m_ary": default_m_ary(scheme) if m_ary is None else m_ary}
        values.update(parameters)
        path = default_module_path() if module is None else os.fspath(module)
        self._receiver = _engine.Demodulator(
            path,
            param_changes(values),
            bool(frame_based),
            pulse,
            float(rolloff),
            float(bt),
            pulse_span(span),
        )

    def demodulate(self, samples):
        """The input values the samples carry: bits (uint8) or symbol indices (int64).

        Runs without the GIL. DPSK carries the last symbol from one call to the next (see
        :meth:`reset`); OQPSK decides each call's last symbol on the half of its quadrature
        part the call holds, so pass whole runs, or long pieces of them.

        Parameters
        ----------
        samples : array_like of complex, 1-D
            Whole symbols of :attr:`samples_per_symbol` samples each.
        """
        return self._receiver.demodulate(_samples(samples))

    def llr(self, samples, noise_variance):
        """Soft bits: k max-log likelihood ratios a symbol, as float32.

        LLR = ln P(bit = 1 | r) - ln P(bit = 0 | r), so a positive value favours 1. With
        `noise_variance` the complex variance E|w|^2 of the noise on one sample, a symbol's
        mean of n samples has variance noise_variance / n, and each ratio is
        n / noise_variance times the difference of the squared distances to the nearest
        point labelled 0 and to the nearest labelled 1. DPSK's phase step joins two noisy
        symbols and is scaled as a point of twice the variance.
        """
        return self._receiver.llr(_samples(samples), float(noise_variance))

    def reset(self):
        """Forget the DPSK history: the next symbol is the first of a run."""
        self._receiver.reset()

    @property
    def samples_per_symbol(self):
        """Samples of one symbol: N, or 2N for OQPSK."""
        return self._receiver.samples_per_symbol

    @property
    def bits_per_symbol(self):
        """k, the bits of one symbol's label."""
        return self._receiver.bits_per_symbol

    @property
    def signal_power(self):
        """The mean power of the points the model sends: a sample's, symbols equally likely."""
        return self._receiver.signal_power
