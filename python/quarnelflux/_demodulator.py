"""The Demodulator: the receiving side of a Modulator's model, numpy in and numpy out."""

import collections
import os

import numpy as np

from . import _engine
from ._module_path import default_module_path
from ._parameters import KEYWORDS, PULSE_DEFAULTS, default_m_ary, default_name, param_changes, pulse_arguments, real_float


def _samples(x):
    samples = np.asarray(x)
    if samples.dtype.kind not in "biufc":
        raise TypeError(f"takes complex samples, not {samples.dtype}")
    if samples.ndim != 1:
        raise ValueError(f"takes a 1-D array, not the shape {samples.shape}")
    return samples.astype(np.complex128, copy=False)


_NO_SAMPLES = np.zeros(0, np.complex128)


SymbolMeasures = collections.namedtuple(
    "SymbolMeasures", ["evm_rms", "evm_peak", "mer_db", "snr_db", "m2m4_snr_db", "gain", "symbols"]
)
SymbolMeasures.__doc__ = """What Demodulator.measure reads off the symbols: evm_rms and evm_peak
(fractions of the constellation's RMS; 100 times for %, 20 log10 for dB), mer_db, snr_db (the
symbols' Es/N0 after the matched filter, the gain taken out), m2m4_snr_db (the moments
estimate, needing nothing known; NaN for a constellation as peaky as noise), gain (the
channel's complex gain) and symbols (the values measured, complex128)."""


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

    A stream may be cut anywhere; :meth:`flush` gives what waits at its end (here OQPSK's
    last symbol, whose quadrature part reaches past the samples):

    >>> oqpsk = quarnelflux.Modulator("oqpsk", 4, samples_per_symbol=2)
    >>> samples = oqpsk.modulate([1, 1, 0, 1, 1, 0])
    >>> receiver = oqpsk.demodulator()
    >>> np.concatenate([receiver.demodulate(samples[:5]), receiver.demodulate(samples[5:]),
    ...                 receiver.flush()])
    array([1, 1, 0, 1, 1, 0], dtype=uint8)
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
        self._shown = {**values, "pulse": pulse, "rolloff": rolloff, "bt": bt, "span": span}
        self._frame_based = bool(frame_based)
        self._receiver = _engine.Demodulator(
            path,
            param_changes(values),
            bool(frame_based),
            *pulse_arguments(pulse, rolloff, bt, span),
        )

    def demodulate(self, samples):
        """The input values the samples carry: bits (uint8) or symbol indices (int64).

        Takes a stream cut anywhere: the samples may be any number, and what does not yet
        make a symbol waits for the next call; :meth:`flush` decides what is left at the end
        of the stream. Fed in pieces, a stream decides exactly as in one call. OQPSK's
        symbol, whose quadrature part reaches into the next symbol, waits for it; DPSK
        carries the last symbol from one call to the next (see :meth:`reset`). Runs without
        the GIL.

        Parameters
        ----------
        samples : array_like of complex, 1-D
            The next samples of the stream, any number of them.
        """
        return self._receiver.demodulate(_samples(samples))

    def llr(self, samples, noise_variance):
        """Soft bits: k max-log likelihood ratios a symbol, as float32.

        LLR = ln P(bit = 1 | r) - ln P(bit = 0 | r), so a positive value favours 1. With
        `noise_variance` the complex variance E|w|^2 of the noise on one sample, a symbol's
        mean of n samples has variance noise_variance / n, and each ratio is
        n / noise_variance times the difference of the squared distances to the nearest
        point labelled 0 and to the nearest labelled 1. DPSK's phase step joins two noisy
        symbols and is scaled as a point of twice the variance. Takes a stream cut anywhere,
        as :meth:`demodulate` does; :meth:`flush_llr` gives the soft bits left at its end.
        """
        return self._receiver.llr(_samples(samples), real_float("noise_variance", noise_variance))

    def flush(self, tail=True):
        """The input values of the symbols that wait at the end of the stream.

        OQPSK's last symbol is decided on the half of its quadrature part that the stream
        holds. With a shaped pulse and the tail, the last symbols' instants are taken with
        zeros past the end, as ``qfmod demodulate`` does at the end of its input; without the
        tail (``tail=False``) no symbol is decided from part of its pulse: the last ones, whose
        instants lie past the end, stay undecided and :attr:`undecided` counts them. A stream
        that is never flushed (as in a flowgraph) gives each symbol once its instants are
        there. The next call begins a new stream. Raises ValueError, and forgets the stream,
        when the samples of a rectangular pulse end part-way through a symbol.

        Parameters
        ----------
        tail : bool
            Whether the stream ended with the Modulator's :meth:`Modulator.flush` (the pulse
            filter's tail, which ``qfmod modulate`` writes unless given ``--no-flush``); only
            a shaped pulse has one.
        """
        return self._receiver.demodulate(_NO_SAMPLES, ends=True, tail=bool(tail))

    def flush_llr(self, noise_variance, tail=True):
        """The soft bits of the symbols that wait at the end of the stream, as :meth:`flush`
        decides them."""
        return self._receiver.llr(_NO_SAMPLES, real_float("noise_variance", noise_variance), ends=True, tail=bool(tail))

    def symbols(self, samples):
        """The values the symbols are decided on, as complex128: for each symbol the samples
        complete, the matched filter's output at its instant (with a shaped pulse) or the
        mean of its samples, OQPSK's quadrature part over its delayed half periods, before
        DPSK's phase step. Takes a stream cut anywhere, as :meth:`demodulate` does;
        :meth:`flush_symbols` gives the values left at its end. Runs without the GIL.

        >>> import numpy as np, quarnelflux
        >>> mod = quarnelflux.Modulator("qam", 16, input_type="integer", samples_per_symbol=4)
        >>> receiver = mod.demodulator()
        >>> values = np.concatenate([receiver.symbols(mod.modulate([0, 5, 10, 15])),
        ...                          receiver.flush_symbols()])
        >>> bool(np.allclose(values, mod.constellation[[0, 5, 10, 15]]))
        True
        """
        return self._receiver.symbols(_samples(samples))

    def flush_symbols(self, tail=True):
        """The values of the symbols that wait at the end of the stream, as :meth:`flush`
        decides them."""
        return self._receiver.symbols(_NO_SAMPLES, ends=True, tail=bool(tail))

    def matched(self, samples):
        """The matched filter's output at every sample of a whole stream, complex128, one a
        sample (the samples before the first taken as zeros): the pulse's receive filter, or
        for ``"rect"`` the mean of the symbol's samples that end at each one, as an eye
        diagram after the filter draws it. Symbol j's value, as :meth:`symbols` gives it, is
        at index ``first_instant + j * samples_per_symbol`` (OQPSK's quadrature part half a
        symbol later). Apart from the stream the other calls take: it keeps no state.

        >>> import numpy as np, quarnelflux
        >>> mod = quarnelflux.Modulator("qam", 16, input_type="integer", samples_per_symbol=4,
        ...                             pulse="rrc")
        >>> x = np.concatenate([mod.modulate(np.arange(16)), mod.flush()])
        >>> receiver = mod.demodulator()
        >>> y = receiver.matched(x)
        >>> at = receiver.first_instant + receiver.samples_per_symbol * np.arange(16)
        >>> bool(np.allclose(y[at], mod.constellation, atol=0.03))
        True
        """
        return self._receiver.matched(_samples(samples))

    @property
    def first_instant(self):
        """The sample of :meth:`matched`'s output that holds the first symbol's value: the
        pulse's delay and the filter's (twice :attr:`delay`), or the last sample of a held
        symbol."""
        return self._receiver.first_instant

    def measure(self, samples, reference=None):
        """The measures of the symbols of a whole stream: EVM (rms and peak, fractions of
        the constellation's RMS), MER, the SNR (the symbols' Es/N0 after the matched filter,
        the channel's complex gain taken out) and its M2M4 estimate, against the points
        decided for the symbols (decision-directed, reading too well where decisions fail)
        or against `reference`, the points known sent, one a symbol. The stream ends with
        these samples: the next call begins a new one.

        >>> import numpy as np, quarnelflux
        >>> mod = quarnelflux.Modulator("qam", 16, samples_per_symbol=4)
        >>> x = mod.modulate(np.random.default_rng(1).integers(0, 2, 160000))
        >>> noisy = quarnelflux.awgn(x, esn0=20, modulator=mod, seed=2)
        >>> m = mod.demodulator().measure(noisy)
        >>> round(m.snr_db), round(100 * m.evm_rms), m.symbols.size
        (20, 10, 40000)
        """
        values = np.concatenate([self.symbols(samples), self.flush_symbols()])
        if reference is not None:
            reference = np.asarray(reference)
            if reference.ndim != 1 or reference.dtype.kind not in "biufc":
                raise ValueError("reference must be a 1-D array of the points sent")
            if reference.size != values.size:
                raise ValueError(
                    f"reference holds {reference.size} points for {values.size} symbols"
                )
            reference = reference.astype(np.complex128, copy=False)
        if values.size == 0:
            raise ValueError("measure() found no whole symbol in the samples")
        evm_rms, evm_peak, mer_db, snr_db, gain, m2m4_snr_db = _engine.measure_symbols(
            values, self._receiver.points, reference
        )
        return SymbolMeasures(evm_rms, evm_peak, mer_db, snr_db, m2m4_snr_db, gain, values)

    @property
    def points(self):
        """The points the model sends, which the symbols are measured against."""
        return self._receiver.points

    def reset(self):
        """Forget the stream: what waits for the next call, the matched filter's memory and
        the DPSK history; the next sample begins a new stream."""
        self._receiver.reset()

    @property
    def undecided(self):
        """The symbols the last flushed stream held but did not decide: a shaped stream
        flushed with ``tail=False`` leaves its last symbols' instants past its end."""
        return self._receiver.undecided

    @property
    def non_finite_samples(self):
        """The samples with a part that is NaN or infinite, over the Demodulator's life (a
        :meth:`reset` keeps the count). Their symbols are decided on no signal, as some point;
        a call that meets any warns with a RuntimeWarning that counts them, as ``qfmod
        demodulate`` does on stderr."""
        return self._receiver.non_finite_samples

    @property
    def constellation(self):
        """The points each symbol is decided among, complex128, by table index: the table's
        points; a PAM amplitude on the real axis; a DPSK phase step as the unit point it turns
        by; for bit input only the 2^k points that bits select.

        >>> import quarnelflux
        >>> quarnelflux.Modulator("pam", 4).demodulator().constellation.round(4)
        array([-1.3416+0.j, -0.4472+0.j,  0.4472+0.j,  1.3416+0.j])
        """
        return self._receiver.points

    @property
    def delay(self):
        """Samples from a symbol's first sample to its pulse's peak, the instant its matched
        filter's output is read at: the Modulator's :attr:`Modulator.delay`; 0 for ``"rect"``."""
        return self._receiver.delay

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

    def __repr__(self):
        settings = ", ".join(f"{name}={value!r}" for name, value in self._shown.items())
        return f"quarnelflux.Demodulator({settings}, frame_based={self._frame_based!r})"
