"""Packets: a Modulator's payloads sent as packets, and the receiver that finds them."""

import numpy as np

from . import _engine
from ._demodulator import _samples
from ._parameters import param_changes, pulse_arguments

_MAX_PAYLOAD_BYTES = 65535


class Packet:
    """One packet the :class:`Receiver` found.

    Attributes
    ----------
    payload : bytes
        The payload as decided (check `crc_ok` before trusting it).
    crc_ok : bool
        Whether the payload passed its CRC-32.
    sequence : int
        The header's sequence number, 0 to 65535.
    start, sample_count : int
        The samples the packet's pulses reach, counted from the first sample the receiver
        took: for annotations.
    first_symbol, timing_offset : float
        The first symbol's instant in samples from the stream's first, and its fraction of a
        sample (-0.5 to 0.5).
    carrier_offset : float
        Cycles a sample.
    phase : float
        The carrier's phase at the first symbol, in radians.
    gain : float
        Received over sent amplitude.
    symbol_period : float
        Samples a symbol, as the timing loop learnt them (N times the clock ratio).
    snr_db, evm : float
        The symbol SNR (Es/N0) from the known symbols, and the payload's rms error from its
        decisions over the alphabet's rms.
    detection_metric : float
        The preamble's correlation, 0 to 1.
    """

    __slots__ = (
        "payload",
        "crc_ok",
        "sequence",
        "start",
        "sample_count",
        "first_symbol",
        "timing_offset",
        "carrier_offset",
        "phase",
        "gain",
        "symbol_period",
        "snr_db",
        "evm",
        "detection_metric",
    )

    def __init__(self, fields):
        for name in self.__slots__:
            setattr(self, name, fields[name])

    def metadata(self):
        """The estimates as a dict: every attribute but the payload."""
        return {name: getattr(self, name) for name in self.__slots__ if name != "payload"}

    def __repr__(self):
        return (
            f"Packet(sequence={self.sequence}, {len(self.payload)} bytes, crc_ok={self.crc_ok}, "
            f"start={self.start}, snr_db={self.snr_db:.1f})"
        )


def _model_arguments(modulator):
    pulse = modulator._pulse
    return (
        modulator.module_path,
        param_changes(modulator._values),
        modulator.frame_based,
        *pulse_arguments(pulse["pulse"], pulse["rolloff"], pulse["bt"], pulse["span"]),
    )


def _whole(name, value, low, high):
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, (int, np.integer)):
        raise TypeError(f"{name} must be a whole number, not {value!r}")
    if not low <= value <= high:
        raise ValueError(f"{name} must be {low} to {high}, not {value}")
    return int(value)


class PacketTransmitter:
    """Sends payloads as packets of a :class:`Modulator`'s model.

    Each packet is a known preamble, a header (the payload's length and a sequence number,
    with their own check) and the payload with its CRC-32, the payload's symbols made by the
    block with the modulator's model, and optional pilots every `pilots` symbols, shaped
    whole by the modulator's pulse (a shaped one, at 2 or more samples a symbol). The
    modulator's parameters are read once; the sequence numbers count on from call to call.

    Parameters
    ----------
    modulator : Modulator
    pilots : int
        Payload symbols between pilots; 0 for none, else 4 or more.
    preamble : int
        The preamble's symbols, 64 to 1023.
    gap : int
        Samples of silence :meth:`packets` puts between packets.

    >>> import quarnelflux
    >>> mod = quarnelflux.Modulator("psk", 4, samples_per_symbol=4, pulse="rrc")
    >>> samples = quarnelflux.PacketTransmitter(mod).packets([b"hello", b"world"])
    >>> receiver = quarnelflux.Receiver(mod)
    >>> [p.payload for p in receiver.receive(samples) + receiver.finish()]
    [b'hello', b'world']
    """

    def __init__(self, modulator, *, pilots=0, preamble=128, gap=0):
        self.gap = _whole("gap", gap, 0, 2**62)
        self._transmitter = _engine.PacketTransmitter(
            *_model_arguments(modulator),
            _whole("preamble", preamble, 0, 2**31),
            _whole("pilots", pilots, 0, 2**31),
        )
        self._sequence = 0

    def packet(self, payload, sequence=None):
        """The samples (complex128) of one packet of `payload` (bytes-like, up to 65535
        bytes); `sequence` by default the next number."""
        if sequence is None:
            sequence = self._sequence
        sequence = _whole("sequence", sequence, 0, 65535)
        samples = self._transmitter.packet(bytes(payload), sequence)
        self._sequence = (sequence + 1) % 65536
        return samples

    def packets(self, payloads):
        """The samples of one packet a payload, `gap` samples of silence between them."""
        pieces = []
        for payload in payloads:
            if pieces and self.gap:
                pieces.append(np.zeros(self.gap, np.complex128))
            pieces.append(self.packet(payload))
        return np.concatenate(pieces) if pieces else np.zeros(0, np.complex128)

    def packet_samples(self, payload_bytes):
        """The samples a packet of `payload_bytes` bytes spans."""
        return self._transmitter.packet_samples(_whole("payload_bytes", payload_bytes, 0, _MAX_PAYLOAD_BYTES))

    @property
    def samples_per_symbol(self):
        return self._transmitter.samples_per_symbol


class Receiver:
    """Finds the packets of a :class:`Modulator`'s model in samples that start anywhere.

    The preamble is found by a correlation that a carrier offset leaves alone; the gain,
    carrier offset, phase and fractional timing come from it, and timing and carrier loops
    follow each packet through a clock offset. Streaming: :meth:`receive` takes any number
    of samples a call and gives the packets it completes, so a packet that straddles calls
    comes whole from a call after its last sample (the matched filter looks a little past
    it); :meth:`finish`, after the last samples, gives a packet that ends the stream, or one
    the stream cut short.

    Parameters
    ----------
    modulator : Modulator
        The model and pulse the packets were sent with (a shaped pulse, 2 or more samples a
        symbol; not DPSK, OQPSK or integer input).
    packet_bytes : int, optional
        The longest payload taken (a link of fixed packets gives its size); a header
        announcing more is counted as failed. Default 65535.
    pilots, preamble : int
        As the :class:`PacketTransmitter` sent them.
    threshold : float
        The preamble detector's threshold, 0 to 1.

    Examples
    --------
    A capture that starts inside the first packet, at a carrier offset, in two calls:

    >>> import numpy as np, quarnelflux
    >>> mod = quarnelflux.Modulator("psk", 4, samples_per_symbol=4, pulse="rrc")
    >>> samples = mod.packets([b"lost", b"found"], gap=200)[300:]
    >>> samples = samples * np.exp(2j * np.pi * 1e-3 * np.arange(samples.size))
    >>> receiver = quarnelflux.Receiver(mod, packet_bytes=100)
    >>> packets = receiver.receive(samples[:1000]) + receiver.receive(samples[1000:])
    >>> packets += receiver.finish()
    >>> [(p.payload, p.crc_ok, round(p.carrier_offset, 4)) for p in packets]
    [(b'found', True, 0.001)]
    """

    def __init__(self, modulator, packet_bytes=None, *, pilots=0, preamble=128, threshold=0.4):
        limit = _MAX_PAYLOAD_BYTES if packet_bytes is None else packet_bytes
        threshold = float(threshold)
        if not 0.0 < threshold < 1.0:
            raise ValueError(f"threshold must be between 0 and 1, not {threshold}")
        self._receiver = _engine.PacketReceiver(
            *_model_arguments(modulator),
            _whole("preamble", preamble, 0, 2**31),
            _whole("pilots", pilots, 0, 2**31),
            _whole("packet_bytes", limit, 1, _MAX_PAYLOAD_BYTES),
            threshold,
        )

    def receive(self, samples):
        """The packets the samples complete, a list of :class:`Packet`. Runs without the
        GIL."""
        return [Packet(fields) for fields in self._receiver.receive(_samples(samples))]

    def finish(self):
        """After the last samples: the packet under way, if one is, from what arrived."""
        return [Packet(fields) for fields in self._receiver.finish()]

    @property
    def counts(self):
        """A dict: detections, header_failures, packets and crc_failures so far."""
        return self._receiver.counts


class StreamReceiver:
    """Demodulates a :class:`Modulator`'s stream with no preamble, from samples that are not
    aligned (what ``qfmod demodulate --sync`` does).

    Blind estimates of the gain, the carrier offset and the first instant, and then
    decision-directed phase and timing loops recover the symbols of a stream that starts
    anywhere, at any gain, carrier offset, phase and clock offset; each is decided against
    the model's points and given as its bits. ``state["locked"]`` comes up once the loops
    have settled, a few hundred symbols in. What it cannot know is the rotation: the
    decisions may be the sent ones turned by a multiple of ``state["ambiguity"]`` radians (a
    quarter turn for QPSK and square QAM), the same for as long as it stays locked; resolve
    it with known data.

    DPSK is synchronised to the ring its symbols lie on and decided from the phase step
    between each recovered symbol and the one before, as the aligned demodulator decides
    it: the rotation is common to both and cancels, so the bits need no resolving
    (``state["differential"]`` is True and ``state["ambiguity"]`` 0). The first symbol's
    step is from the phase 0, and a slip of the loops costs only the step across it.

    Parameters
    ----------
    modulator : Modulator
        A shaped pulse at 2 or more samples a symbol; not OQPSK or integer input.

    Examples
    --------
    >>> import numpy as np, quarnelflux
    >>> mod = quarnelflux.Modulator("psk", 4, samples_per_symbol=4, pulse="rrc")
    >>> bits = np.random.default_rng(1).integers(0, 2, 8000)
    >>> samples = mod.modulate(bits)[21:] * np.exp(2j * np.pi * 1e-3 * np.arange(15979))
    >>> receiver = quarnelflux.StreamReceiver(mod)
    >>> got = np.concatenate([receiver.demodulate(samples[:5000]), receiver.demodulate(samples[5000:])])
    >>> receiver.state["locked"], round(receiver.state["carrier_offset"], 4)
    (True, 0.001)
    """

    def __init__(self, modulator):
        self._receiver = _engine.StreamReceiver(*_model_arguments(modulator))

    def demodulate(self, samples):
        """The bits (uint8, k a symbol, the first sent first) of the symbols whose instants the
        samples complete; any number of samples a call. Runs without the GIL."""
        return self._receiver.demodulate(_samples(samples))

    @property
    def state(self):
        """A dict: locked, ambiguity (radians, 0 when differential), differential (whether
        the bits come from DPSK's phase steps, which leave no rotation), carrier_offset
        (cycles a sample), symbol_period (samples), phase, gain and symbols (given so
        far)."""
        return self._receiver.state
