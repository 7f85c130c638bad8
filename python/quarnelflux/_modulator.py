"""The Modulator: one run of the block, fed from numpy."""

import json
import os

import numpy as np

from . import _engine
from ._demodulator import Demodulator
from ._module_path import default_module_path
from ._parameters import (
    KEYWORDS,
    PULSE_DEFAULTS,
    code_names,
    default_m_ary,
    default_name,
    default_number,
    param_changes,
    pulse_arguments,
    whole_or_none,
)

# The largest input port the block's 32-bit widths can describe.
_MAX_FRAME_LENGTH = 2**31 - 1


def _frame_length(value):
    length = whole_or_none("frame_length", value)
    if length is None:
        return None
    if not 1 <= length <= _MAX_FRAME_LENGTH:
        raise ValueError(f"frame_length must be from 1 to {_MAX_FRAME_LENGTH}, not {length}")
    return length


# The sample types a call writes: complex128 as the block computes them, or complex64 rounded
# as qfmod's cf32 output is.
_SAMPLE_TYPES = (np.dtype(np.complex128), np.dtype(np.complex64))


def _sample_type(dtype):
    if dtype is None:
        return _SAMPLE_TYPES[0]
    try:
        wanted = np.dtype(dtype)
    except TypeError:
        wanted = None
    if wanted not in _SAMPLE_TYPES:
        raise TypeError(f"dtype must be numpy.complex128 or numpy.complex64, not {dtype!r}")
    return wanted


def _check_out(out, values, dtype):
    """Refuses an `out` the samples cannot go straight into; its length the engine checks."""
    if not isinstance(out, np.ndarray):
        raise TypeError(
            f"out must be a numpy array of complex128 or complex64, not {type(out).__name__}"
        )
    if out.dtype not in _SAMPLE_TYPES:
        raise TypeError(f"out must be an array of complex128 or complex64, not {out.dtype}")
    if dtype is not None and out.dtype != _sample_type(dtype):
        raise TypeError(f"out is an array of {out.dtype}, not of the dtype {np.dtype(dtype)}")
    if not out.flags.writeable:
        raise ValueError("out must be a writable array")
    if out.ndim != 1:
        raise ValueError(f"out must be 1-D, not the shape {out.shape}")
    if not out.flags.c_contiguous:
        raise ValueError("out must be C-contiguous")
    if np.shares_memory(out, values):
        raise ValueError("out must not share memory with the input")


class Modulator:
    """A baseband digital modulator: bits or symbol indices in, complex samples out.

    Each Modulator is one run of the quarnelflux block, loaded from its module and driven
    through the module's entry point exactly as ``qfmod modulate`` drives it, so that the
    same parameters and the same input give the same samples, bit for bit. The block keeps
    its state between calls of :meth:`modulate` (the DPSK phase, the OQPSK delay, the held
    sample of a sample-based signal) until :meth:`reset`.

    Parameters
    ----------
    scheme : str or number
        SCHEME_NAMES, or the scheme's code.
    m_ary : number, optional
        Points of a PSK, DPSK, PAM or QAM constellation (M). Bit input reads
        floor(log2 M) bits per symbol. By default 16, and 4 for OQPSK (its only M).
    input_type : str or number
        ``"bit"`` (1): bits, the first read the most significant; ``"integer"`` (2): symbol
        indices 0 to M - 1.
    ordering : str or number
        How bits name a point: ``"binary"`` (1), as a number, or ``"gray"`` (2), a Gray label
        decoded to the table index. Integer input ignores it.
    power_type : str or number
        Scaling of PAM and QAM: ``"min_distance"`` (1), ``"average"`` (2) or ``"peak"`` (3);
        by default the points have average power `avg_power`.
    min_distance, avg_power, peak_power : number
        The minimum distance between points, their average power, their peak power; the one
        `power_type` names sets the scale.
    phase_offset : number
        Rotation of the constellation in radians.
    samples_per_symbol : number
        Output samples for each symbol (N); OQPSK gives 2N.
    pulse : str
        The pulse each symbol is sent with: ``"rect"``, the block's hold of N samples (the
        default); ``"rrc"`` or ``"rc"``, the root-raised or raised cosine; ``"gaussian"``.
        A shaped pulse runs the block at one sample a symbol and filters that up to N (2N for
        OQPSK, each branch shaped, the quadrature one half a symbol late), with taps scaled
        so that their squares sum to the output's samples a symbol, so that the average power
        stays the constellation's. Symbol j's pulse peaks at output sample j N + D, D the
        :attr:`delay`; :meth:`flush` gives the filter's tail. ``samples_per_symbol`` must
        then be a whole number, and cannot be tuned.
    rolloff : float
        ``"rrc"`` and ``"rc"``: the excess bandwidth beta, 0 < beta <= 1.
    bt : float
        ``"gaussian"``: the 3 dB bandwidth times the symbol period, above 0.
    span : int, optional
        The filter's length in symbols, 1 to 256: span N + 1 taps (one more when that is
        even); by default 10 for ``"rrc"`` and ``"rc"``, 4 for ``"gaussian"``.
    constellation : array_like of complex, optional
        The points of the ``"general"`` scheme in index order; by default
        ``[1, 1j, -1, -1j]``. Any shape: the real and the imaginary parts become the block's
        two constellation parameters with that shape.
    frame_based : bool
        True: each frame of `frame_length` input values gives one frame of output samples.
        False (sample-based): the input is one symbol at a time, and each symbol gives N
        samples (2N for OQPSK).
    frame_length : int, optional
        Input values per frame, which every :meth:`modulate` call takes whole. By default one
        symbol, floor(log2 M) bits or one integer, so that a call takes any whole number of
        symbols. Larger frames give the same samples in fewer steps of the block (at 8
        samples per symbol a call of 4096-value frames takes about a third of the time).
    module : str or path, optional
        The block module to load; by default :func:`quarnelflux.default_module_path`.

    Numbers may also be arrays: the block receives every value as an array and checks it,
    so that ``m_ary=[4, 8]`` raises the block's own message.

    Raises
    ------
    BlockError
        When the block refuses the parameters; the message is the block's.
    TypeError, ValueError
        For arguments that cannot be given to the block at all.
    OSError
        When the block module cannot be found or loaded.

    Examples
    --------
    Gray-coded 4-PAM with unit spacing between neighbours; two bits per symbol:

    >>> import quarnelflux
    >>> pam = quarnelflux.Modulator("pam", 4, power_type="min_distance", min_distance=1)
    >>> pam.modulate([0, 0, 0, 1, 1, 1, 1, 0])
    array([-1.5+0.j, -0.5+0.j,  0.5+0.j,  1.5+0.j])
    >>> pam.frame_length, pam.bits_per_symbol
    (2, 2)
    """

    def __init__(
        self,
        scheme=default_name("scheme"),
        m_ary=None,
        *,
        input_type=default_name("input_type"),
        ordering=default_name("ordering"),
        power_type=default_name("power_type"),
        min_distance=default_number("min_distance"),
        avg_power=default_number("avg_power"),
        peak_power=default_number("peak_power"),
        phase_offset=default_number("phase_offset"),
        samples_per_symbol=default_number("samples_per_symbol", int),
        pulse=PULSE_DEFAULTS["pulse"],
        rolloff=PULSE_DEFAULTS["rolloff"],
        bt=PULSE_DEFAULTS["bt"],
        span=None,
        constellation=None,
        frame_based=True,
        frame_length=None,
        module=None,
    ):
        if not isinstance(frame_based, (bool, np.bool_)):
            raise TypeError(f"frame_based must be True or False, not {frame_based!r}")
        if m_ary is None:
            m_ary = default_m_ary(scheme)
        values = {
            "scheme": scheme,
            "m_ary": m_ary,
            "input_type": input_type,
            "ordering": ordering,
            "power_type": power_type,
            "min_distance": min_distance,
            "avg_power": avg_power,
            "peak_power": peak_power,
            "phase_offset": phase_offset,
            "samples_per_symbol": samples_per_symbol,
        }
        # Without points of its own, the block keeps the engine's default constellation.
        if constellation is not None:
            values["constellation"] = constellation
        path = default_module_path() if module is None else os.fspath(module)
        self._session = _engine.Session(
            path,
            param_changes(values),
            bool(frame_based),
            _frame_length(frame_length),
            *pulse_arguments(pulse, rolloff, bt, span),
        )
        self._values = values
        self._pulse = {"pulse": pulse, "rolloff": rolloff, "bt": bt, "span": span}
        self._flushed = False

    def modulate(self, x, out=None, *, dtype=None):
        """Modulate the input and return the output samples.

        The block writes its samples straight into the array returned, and runs without the
        GIL: other threads go on meanwhile, and two Modulators in two threads run at once.
        Calls of one Modulator from several threads take turns.

        Parameters
        ----------
        x : array_like, 1-D
            Bits (0 or 1) or symbol indices, a whole number of frames of :attr:`frame_length`
            values (by default one symbol: any whole number of symbols).
        out : numpy.ndarray, optional
            Where the samples go instead of a new array: a writable, C-contiguous 1-D array of
            numpy.complex128 or numpy.complex64 holding exactly the call's output, that does
            not share memory with `x`. A call that refuses it, or refuses the input, writes
            nothing into it.
        dtype : numpy.complex128 or numpy.complex64, optional
            The samples' type: numpy.complex128 (the default) as the block computes them, or
            numpy.complex64, each part rounded to the nearest float32, the bytes of ``qfmod
            modulate --format cf32``. complex64 is converted a batch of steps at a time (64
            KiB), so a call needs no complex128 array of its whole output. With `out`, its
            dtype decides, and a `dtype` given must be the same.

        Returns
        -------
        numpy.ndarray of numpy.complex128 or numpy.complex64
            The output samples (`out` when given): for every frame, its symbols with each one
            held for N samples (2N for OQPSK); sample-based, N (2N) samples for every symbol.

        Raises
        ------
        BlockError
            For an input value the block refuses, such as a bit that is not 0 or 1. The run
            then stops until :meth:`reset`. The error's ``samples`` attribute holds the
            output of the call's frames before it, as this method would have returned them (a
            view of the array written). `out` then holds those samples first; the refused
            frame's first step (a frame's samples, or one sample sample-based) holds what the
            block left there, and the rest is as it was.
        KeyboardInterrupt
            For Ctrl-C during a long call (or whatever another signal's Python handler
            raises): the call stops at the end of the piece it is writing (about 4096
            samples, or one frame when a frame is larger), and the run stops until
            :meth:`reset`, as at a block error. The exception's ``samples``
            attribute holds the output of the pieces before it, and `out` holds those samples
            first and the rest as it was. A handler that returns lets the call go on.
        MemoryError
            For an input too large to convert to float64.
        TypeError, ValueError
            For an input that is not a 1-D array of real numbers, not a whole number of
            frames, or a call after the run has stopped; for a `dtype`, or an `out` that is not
            an array of numpy.complex128 or numpy.complex64 (TypeError), or an `out` not
            writable, not C-contiguous, not 1-D, not of the output's length or sharing memory
            with `x` (ValueError).

        Examples
        --------
        Calls continue one run: DPSK turns each symbol from the phase the last one left.

        >>> import quarnelflux
        >>> dpsk = quarnelflux.Modulator("dpsk", 4, input_type="integer", frame_length=1)
        >>> dpsk.modulate([1, 1]).round(12)
        array([ 0.+1.j, -1.+0.j])
        >>> dpsk.modulate([1]).round(12)
        array([-0.-1.j])

        Into an array of one's own, for instance to fill a larger buffer piece by piece:

        >>> import numpy as np
        >>> qam = quarnelflux.Modulator(samples_per_symbol=2, frame_length=4)
        >>> buffer = np.zeros(4, np.complex128)
        >>> _ = qam.modulate([0, 0, 0, 0], out=buffer[:2])
        >>> _ = qam.modulate([1, 1, 1, 1], out=buffer[2:])
        >>> buffer.round(4)
        array([-0.9487+0.9487j, -0.9487+0.9487j,  0.3162-0.3162j,  0.3162-0.3162j])

        complex64, as a cf32 file holds them:

        >>> qam.modulate([0, 0, 0, 0], dtype=np.complex64).dtype
        dtype('complex64')
        """
        values = np.asarray(x)
        if values.dtype.kind not in "biuf":
            raise TypeError(
                f"modulate() takes bits or symbol indices as real numbers, not {values.dtype}"
            )
        if values.ndim != 1:
            raise ValueError(f"modulate() takes a 1-D array, not the shape {values.shape}")
        if out is not None:
            _check_out(out, values, dtype)
        # Converted here, where an input too large to copy raises numpy's MemoryError; the
        # engine takes a C-contiguous float64 array as it is.
        doubles = np.ascontiguousarray(values, dtype=np.float64)
        if out is None:
            complex64 = _sample_type(dtype) == np.complex64
            return self._session.modulate(doubles, complex64)
        self._session.modulate_into(doubles, out)
        return out

    def demodulator(self):
        """A :class:`Demodulator` for this Modulator's model, its parameters as they stand,
        with its pulse's matched filter.

        >>> import quarnelflux
        >>> mod = quarnelflux.Modulator("dpsk", 4, input_type="integer")
        >>> mod.demodulator().demodulate(mod.modulate([3, 1, 2]))
        array([3, 1, 2])
        """
        return Demodulator(
            frame_based=self.frame_based, module=self.module_path, **self._values, **self._pulse
        )

    def packets(self, payloads, *, gap=0, pilots=0, preamble=128):
        """Each payload (bytes-like) sent as a packet of this model, `gap` samples of silence
        between packets, numbered from 0: see :class:`PacketTransmitter`, which keeps the
        numbers counting from call to call, and :class:`Receiver`, which finds them.

        >>> import quarnelflux
        >>> mod = quarnelflux.Modulator("qam", 16, samples_per_symbol=4, pulse="rrc")
        >>> samples = mod.packets([b"one", b"two"], gap=100)
        >>> receiver = quarnelflux.Receiver(mod)
        >>> [p.payload for p in receiver.receive(samples) + receiver.finish()]
        [b'one', b'two']
        """
        from ._packets import PacketTransmitter

        transmitter = PacketTransmitter(self, pilots=pilots, preamble=preamble, gap=gap)
        return transmitter.packets(payloads)

    def reset(self):
        """Start a fresh run: the block's work vectors zeroed, its initial conditions again.

        The run uses the parameters as they stand, tunes included, and the frame length once
        known.

        Examples
        --------
        >>> import quarnelflux
        >>> dpsk = quarnelflux.Modulator("dpsk", 4, input_type="integer", frame_length=1)
        >>> dpsk.modulate([1, 1]).round(12)
        array([ 0.+1.j, -1.+0.j])
        >>> dpsk.reset()
        >>> dpsk.modulate([1]).round(12)
        array([0.+1.j])
        """
        self._session.reset()
        self._flushed = False

    def flush(self):
        """The filter's tail: the samples after the last symbol's own, so that its pulse ends.

        With a shaped pulse, ``span N + 1 - N`` samples, one more when ``span N`` is odd
        (``2 span N + 1 - N`` for OQPSK), as ``qfmod modulate`` writes them at the end
        (unless given ``--no-flush``); an empty array for ``"rect"``.
        The run goes on: later calls' samples follow as if the tail's zeros had been symbols.

        Examples
        --------
        >>> import quarnelflux
        >>> rrc = quarnelflux.Modulator(samples_per_symbol=4, pulse="rrc", span=2)
        >>> len(rrc.modulate([0, 0, 0, 0])), rrc.delay, len(rrc.flush())
        (4, 4, 5)
        """
        samples = self._session.flush()
        self._flushed = True
        return samples

    @property
    def samples_per_symbol(self):
        """N, the keyword's value as it stands (tunes included): output samples a symbol
        period, with OQPSK's symbol lasting two periods (2N)."""
        value = np.asarray(self._values["samples_per_symbol"])
        return value.item() if value.size == 1 else value

    @property
    def pulse(self):
        """The pulse's name: ``"rect"``, ``"rrc"``, ``"rc"`` or ``"gaussian"``."""
        return self._pulse_record()["pulse"]

    @property
    def rolloff(self):
        """``"rrc"`` and ``"rc"``: the roll-off beta; None for the other pulses."""
        return self._pulse_record().get("rolloff")

    @property
    def bt(self):
        """``"gaussian"``: the bandwidth-time product; None for the other pulses."""
        return self._pulse_record().get("bt")

    @property
    def span(self):
        """A shaped pulse's filter length in symbols, the shape's default when none was given;
        None for ``"rect"``."""
        return self._pulse_record().get("span")

    def _pulse_record(self):
        return json.loads(self._session.pulse_record(False))

    @property
    def delay(self):
        """Samples from a symbol's first output sample to its pulse's peak: 0 for ``"rect"``."""
        return self._session.delay

    def tune(self, **changes):
        """Change parameters during the run, before the next sample.

        Each keyword is a parameter of the constructor except `frame_based`, `frame_length`
        and `module`. Each change is one parameter-check call and one parameter-change call
        of the block, in the order given (`constellation` is two: the real parts, then the
        imaginary ones), as ``qfmod modulate --tune`` applies them. The block rebuilds its
        constellation from the new values; it refuses a change that no longer fits the run
        (another M, scheme family, input type or N), with its own message. The values are
        kept for later runs (see :meth:`reset`) only when every change took.

        Raises
        ------
        BlockError
            When the block refuses a change; the run then stops until :meth:`reset`.
        TypeError
            For a keyword that is not a parameter that can change during a run.

        Examples
        --------
        >>> import quarnelflux
        >>> psk = quarnelflux.Modulator("psk", 4, input_type="integer")
        >>> psk.modulate([0]).round(12)
        array([1.+0.j])
        >>> psk.tune(phase_offset=3.141592653589793)
        >>> psk.modulate([0]).round(12)
        array([-1.+0.j])
        """
        if not changes:
            raise TypeError("tune() needs at least one name=value")
        for name in changes:
            if name in ("frame_based", "frame_length", "module"):
                raise TypeError(f"tune() cannot change {name}; make a new Modulator for that")
            if name not in KEYWORDS:
                raise TypeError(f"tune() got an unexpected keyword argument {name!r}")
        self._session.tune(param_changes(changes))
        self._values.update(changes)

    @property
    def constellation(self):
        """The block's constellation table as it stands, a new numpy array.

        Complex points for PSK, QAM, OQPSK and the general scheme; real values for PAM (the
        amplitudes) and DPSK (the phase increments in radians, which the block adds to the
        running phase).

        Examples
        --------
        >>> import quarnelflux
        >>> quarnelflux.Modulator("psk", 4).constellation.round(12)
        array([ 1.+0.j,  0.+1.j, -1.+0.j, -0.-1.j])
        """
        return self._session.constellation

    @property
    def bits_per_symbol(self):
        """k, the bits one symbol takes: floor(log2 M), 2 for OQPSK (also for integer input)."""
        return self._session.bits_per_symbol

    @property
    def labels(self):
        """For each index of :attr:`constellation`, the input symbol that selects it.

        A new numpy array of int64, one entry per table index, under the current parameters
        (tunes included). For bit input, the entry's bit label as a number whose
        :attr:`bits_per_symbol` bits, the most significant first, are the bits to send: with
        ``"gray"`` ordering the point at index b carries gray(b) = b ^ (b >> 1), taken per
        axis for QAM (the upper bits name the column, the lower the row) and over all k bits
        for the other schemes; with ``"binary"`` ordering, and for OQPSK, b itself; -1 for an
        entry that no k bits reach (a general constellation of more than 2^k points). For
        integer input, the index itself.

        Examples
        --------
        >>> import quarnelflux
        >>> quarnelflux.Modulator("psk", 8).labels
        array([0, 1, 3, 2, 6, 7, 5, 4])
        >>> quarnelflux.Modulator("psk", 8, ordering="binary").labels
        array([0, 1, 2, 3, 4, 5, 6, 7])
        """
        return self._session.labels

    @property
    def frame_length(self):
        """Input values per frame: by default one symbol (:attr:`symbol_length`)."""
        return self._session.frame_length

    @property
    def samples_per_frame(self):
        """Output samples of one frame: N for each symbol (2N for OQPSK), sample-based N (2N)."""
        return self._session.samples_per_frame

    @property
    def symbol_length(self):
        """Input values per symbol: :attr:`bits_per_symbol` bits, or one index."""
        return self._session.symbol_length

    @property
    def frame_based(self):
        """Whether the input is frame-based (True) or sample-based (False)."""
        return self._session.frame_based

    @property
    def module_path(self):
        """The block module this Modulator loaded."""
        return self._session.module_path

    def __repr__(self):
        shown = {**self._values, **self._pulse}
        settings = ", ".join(f"{name}={value!r}" for name, value in shown.items())
        return (
            f"quarnelflux.Modulator({settings}, frame_based={self.frame_based!r}, "
            f"frame_length={self.frame_length!r})"
        )


# help() lists the scheme names the engine takes, from the one table that holds them.
Modulator.__doc__ = Modulator.__doc__.replace("SCHEME_NAMES", code_names("scheme"))
