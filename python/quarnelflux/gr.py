"""quarnelflux.gr: the Modulator as a GNU Radio block, for flowgraphs and GNU Radio Companion.

Importing this module needs GNU Radio's Python package (Debian's ``gnuradio``); the rest of
quarnelflux does not.

>>> import numpy as np
>>> from gnuradio import blocks, gr
>>> import quarnelflux.gr
>>> tb = gr.top_block()
>>> source = blocks.vector_source_f([0, 0, 0, 0, 1, 1, 1, 1])
>>> qam = quarnelflux.gr.modulator()  # 16-QAM, Gray-coded bits, unit average power
>>> sink = blocks.vector_sink_c()
>>> tb.connect(source, qam, sink)
>>> tb.run()
>>> np.round(sink.data(), 4)
array([-0.9487+0.9487j,  0.3162-0.3162j])
"""

import collections
import inspect
import threading

import numpy as np

try:
    import pmt as _pmt
    from gnuradio import digital as _digital
    from gnuradio import gr as _gr
except ImportError as error:
    raise ImportError(
        "quarnelflux.gr needs GNU Radio's Python package gnuradio (Debian's gnuradio)"
    ) from error

from ._engine import BlockError
from ._modulator import Modulator
from ._packets import PacketTransmitter, Receiver
from ._parameters import KEYWORDS, changes_while_running

# The stream item types the block takes, by their GNU Radio names.
ITEM_TYPES = {"float": np.float32, "byte": np.uint8}

# The output buffer the block asks for, in samples: room for many frames in one work call,
# over which the cost of a call into a Python block spreads.
OUTPUT_BUFFER_SAMPLES = 2**17

# The keywords whose setters change the running block: those of the parameters the block
# takes a new value of during a run (the two parts of the points are one keyword).
SETTABLE = tuple(name for name in KEYWORDS if changes_while_running(name))


class modulator(_gr.basic_block):  # noqa: N801 (GNU Radio's block names are lower case)
    """quarnelflux's modulator in a flowgraph: bits or symbol indices in, complex64 out.

    The parameters are those of :class:`quarnelflux.Modulator`, with the same names and
    defaults, and one more:

    item_type : str
        The input stream's items: ``"float"`` (float32, as from ``vector_source_f``) or
        ``"byte"`` (one unsigned byte a value, as from a ``file_source`` of one bit a byte).
        Each item is one bit or one symbol index, as `input_type` says.

    The output is a stream of complex64 samples, N for every symbol (2N for OQPSK): those of
    ``Modulator.modulate`` rounded to complex64, the bytes ``qfmod modulate --format cf32``
    writes.

    The block runs one Modulator for the whole stream, so its state (the DPSK phase, the OQPSK
    delay, the held sample of a sample-based signal) carries from one ``general_work`` call to
    the next exactly as in one long run. It takes the input in whole frames of `frame_length`
    values: by default one symbol, floor(log2 M) bits or one index, as ``qfmod`` and
    ``Modulator`` take it. Larger frames cost fewer steps of the block and give the same samples. Values
    that do not yet fill a frame wait for the rest of it; a partial frame at the end of the
    stream never fills, so it gives no samples: the block says so on its log, at warning
    level, with the number of values left, when the flowgraph stops.

    With a shaped pulse, symbol j's pulse peaks at output sample j N + :attr:`delay`; the
    block declares that delay to GNU Radio (``sample_delay(0)``), and a stream never ends
    with the filter's tail (the block does not know its end; :meth:`Modulator.flush` gives
    it outside a flowgraph).

    The block writes its samples straight into GNU Radio's output buffer, converted by the
    engine a batch of steps at a time, and logs nothing on a normal run.

    A stream tag on an input value comes out on the first output sample of that value's
    symbol, with its key, value and source; tags on values that give no samples are dropped.

    While the flowgraph runs, ``set_NAME(value)`` changes a parameter before the next sample
    as :meth:`quarnelflux.Modulator.tune` does, for each NAME in SETTABLE_NAMES (the scheme
    within its family; as many points as before); GNU Radio Companion calls them when a
    variable changes. A change the block refuses is logged and ends the stream, as a block
    error does.

    A block error (an input value the block refuses, such as a bit that is not 0 or 1) is
    logged with the block's message exactly, the samples of every frame before it are
    delivered, and the block then ends its stream, so that ``tb.run()`` returns. The message
    stays readable afterwards through :meth:`error`. The parameters are checked when the block
    is made: a refusal raises :class:`quarnelflux.BlockError` there.

    Examples
    --------
    >>> from gnuradio import blocks, gr
    >>> import quarnelflux.gr
    >>> tb = gr.top_block()
    >>> source = blocks.vector_source_f([0, 1, 1, 0, 2, 0, 0, 0])
    >>> qam = quarnelflux.gr.modulator(frame_length=4)
    >>> sink = blocks.vector_sink_c()
    >>> tb.connect(source, qam, sink)
    >>> tb.run()
    >>> len(sink.data()), qam.error()
    (1, 'Input must be binary.')
    """

    def __init__(self, *args, item_type="float", **kwargs):
        if item_type not in ITEM_TYPES:
            names = ", ".join(repr(name) for name in ITEM_TYPES)
            raise ValueError(f"item_type must be one of {names}, not {item_type!r}")
        _gr.basic_block.__init__(
            self,
            name="quarnelflux_modulator",
            in_sig=[ITEM_TYPES[item_type]],
            out_sig=[np.complex64],
        )
        # Without frame_length, frames of one symbol, as the Modulator takes them.
        self._modulator = Modulator(*args, **kwargs)
        self._frame_in = self._modulator.frame_length
        self._frame_out = self._modulator.samples_per_frame
        self._symbol_in = self._modulator.symbol_length
        self._symbol_out = self._frame_out * self._symbol_in // self._frame_in
        # Tags move with their symbol (see _move_tags), not by GNU Radio's rounded rate.
        self.set_tag_propagation_policy(_gr.TPP_DONT)
        self._error = None
        self._waiting = 0  # input values of a frame not yet filled, after the last call
        self.declare_sample_delay(self._modulator.delay)
        self.set_output_multiple(self._frame_out)
        self.set_relative_rate(self._frame_out, self._frame_in)
        # GNU Radio notes the request in the block's log at info level on every run; a
        # request the block makes for itself is no news to the user.
        level = self.logger.get_string_level()
        self.logger.set_level("warn")
        try:
            self.set_min_output_buffer(max(OUTPUT_BUFFER_SAMPLES, 2 * self._frame_out))
        finally:
            self.logger.set_level(level)

    def forecast(self, noutput_items, ninputs):
        return [noutput_items // self._frame_out * self._frame_in] * ninputs

    def general_work(self, input_items, output_items):
        if self._error is not None:
            return int(_gr.WORK_DONE)
        values, out = input_items[0], output_items[0]
        frames = min(len(values) // self._frame_in, len(out) // self._frame_out)
        self._waiting = len(values) - frames * self._frame_in
        if frames == 0:
            return 0
        try:
            # Straight into GNU Radio's buffer, converted to complex64 by the engine.
            self._modulator.modulate(
                values[: frames * self._frame_in], out=out[: frames * self._frame_out]
            )
        except BlockError as error:
            self._stop(str(error))
            # The frames before the bad one now; the end of the stream at the next call.
            frames = len(error.samples) // self._frame_out
            if frames == 0:
                return int(_gr.WORK_DONE)
        self._move_tags(frames * self._frame_in)
        self.consume(0, frames * self._frame_in)
        return frames * self._frame_out

    def stop(self):
        """Says on the log what a partial frame at the end of the stream left unsent."""
        if self._error is None and 0 < self._waiting < self._frame_in:
            self.logger.warn(
                f"the stream ended {self._waiting} input values into a frame of "
                f"{self._frame_in}; they gave no samples"
            )
        return True

    def _stop(self, message):
        self._error = message
        self.logger.error(message)

    def _set(self, name, value):
        """Changes the parameter before the next sample, as Modulator.tune does. A change the
        block refuses is logged and ends the stream, as a block error in the input does."""
        if self._error is not None:
            return
        try:
            self._modulator.tune(**{name: value})
        except BlockError as error:
            self._stop(str(error))

    def _move_tags(self, consumed):
        """Puts each tag on the first `consumed` input values onto the first output sample of
        its symbol."""
        read, written = self.nitems_read(0), self.nitems_written(0)
        for tag in self.get_tags_in_window(0, 0, consumed):
            symbol = (tag.offset - read) // self._symbol_in
            self.add_item_tag(0, written + symbol * self._symbol_out, tag.key, tag.value, tag.srcid)

    def error(self):
        """The message of the block error that ended the stream, or None."""
        return self._error

    @property
    def frame_length(self):
        """Input values per frame."""
        return self._frame_in

    @property
    def samples_per_frame(self):
        """Output samples per frame."""
        return self._frame_out

    @property
    def delay(self):
        """Output samples from a symbol's first sample to its pulse's peak: 0 for ``"rect"``."""
        return self._modulator.delay


def _setter(name):
    def set_value(self, value):
        self._set(name, value)

    set_value.__name__ = f"set_{name}"
    set_value.__doc__ = (
        f"Change {name} while the flowgraph runs, before the next sample (Modulator.tune). "
        "A change the block refuses is logged with its message and ends the stream."
    )
    return set_value


for _name in SETTABLE:
    setattr(modulator, f"set_{_name}", _setter(_name))
modulator.__doc__ = modulator.__doc__.replace(
    "SETTABLE_NAMES", ", ".join(f"``{name}``" for name in SETTABLE)
)


# Why a scheme's table gives no points a decoder can compare the samples with, by what its
# entries are (the scheme's row says).
_NOT_POINTS = {
    "phase_turn": "sends turns of the running phase, not its table's points, so a decoder of "
    "points cannot tell its labels; decode the phase differences of the symbols instead",
    "delayed_point": "sends the quadrature part of each point half a symbol after its "
    "in-phase part, so no sample holds a table point; align the two parts first",
}

# Labels digital.constellation_decoder_cb can write: one byte a symbol.
_DECODER_LABELS = 256

# Rotations the points may be turned by to map onto themselves: the candidates tried, from
# the finest; 1 when none maps them.
_ROTATIONS = (8, 4, 2)


def _rotational_symmetry(points):
    scale = max(np.max(np.abs(points)), 1e-300)

    def maps_onto_itself(turns):
        turned = points * np.exp(2j * np.pi / turns)
        distances = np.abs(turned[:, None] - points[None, :]).min(axis=1)
        return bool(np.all(distances <= 1e-9 * scale))

    for turns in (len(points),) + _ROTATIONS:
        if turns > 1 and maps_onto_itself(turns):
            return turns
    return 1


def constellation(modulator):
    """A GNU Radio constellation object of the Modulator's points, listed by their labels.

    Entry L of its points is the table point that the label L selects (:attr:`Modulator.labels`:
    its bits for bit input, its index for integer input), so that
    ``digital.constellation_decoder_cb`` turns each received symbol into the label sent, and
    ``blocks.unpack_k_bits_bb(k)`` that into its bits, the first sent first. The points keep
    the Modulator's scale (no normalisation) and phase offset, as they stand after tunes; the
    object is made once and does not follow later tunes. Points that no bits select (a general
    constellation of more than 2^k points, with bit input) are left out. The decoder writes a
    byte a symbol, so it serves up to 256 points.

    Parameters
    ----------
    modulator : quarnelflux.Modulator or quarnelflux.gr.modulator

    Returns
    -------
    gnuradio.digital.constellation_calcdist
        With one dimension, its pre-differential code the labels in order, and the rotational
        symmetry of the points.

    Raises
    ------
    ValueError
        For DPSK, whose samples are turns of a running phase rather than table points,
        OQPSK, whose quadrature part is sent half a symbol late, and more than 256 points,
        whose labels the decoder's byte cannot hold.

    Examples
    --------
    >>> import quarnelflux, quarnelflux.gr
    >>> qpsk = quarnelflux.Modulator("psk", 4)
    >>> qpsk.labels
    array([0, 1, 3, 2])
    >>> points = quarnelflux.gr.constellation(qpsk).points()
    >>> [complex(round(p.real), round(p.imag)) for p in points]
    [(1+0j), 1j, -1j, (-1+0j)]
    """
    source = modulator._modulator if isinstance(modulator, _Block) else modulator
    kind = source._session.symbol_kind
    if kind in _NOT_POINTS:
        raise ValueError(f"{source._session.scheme_label} {_NOT_POINTS[kind]}")
    labels = source.labels
    selected = labels >= 0
    count = int(np.count_nonzero(selected))
    if count > _DECODER_LABELS:
        raise ValueError(
            f"{source._session.scheme_label} of {count} points: the constellation decoder "
            f"writes a byte a symbol, so it tells at most {_DECODER_LABELS} labels apart; "
            "decide the symbols with quarnelflux.Demodulator instead"
        )
    order = np.argsort(labels[selected])
    points = np.asarray(source.constellation, dtype=np.complex128)[selected][order]
    return _digital.constellation_calcdist(
        points.tolist(),
        labels[selected][order].tolist(),
        _rotational_symmetry(points),
        1,
        _digital.constellation.NO_NORMALIZATION,
    )


_Block = modulator

# help() and inspect show the Modulator's own parameters, whose defaults live there.
_parameters = list(inspect.signature(Modulator).parameters.values())
modulator.__init__.__signature__ = inspect.Signature(
    [inspect.Parameter("self", inspect.Parameter.POSITIONAL_OR_KEYWORD)]
    + _parameters
    + [inspect.Parameter("item_type", inspect.Parameter.KEYWORD_ONLY, default="float")]
)


# The message ports of the packet blocks: GNU Radio's name for ports of PDUs.
PDU_PORT = "pdus"

# How long the packet transmitter waits for a PDU before it hands the scheduler back an empty
# call, in seconds.
PDU_WAIT_SECONDS = 0.01


def _metadata_pmt(packet):
    """The packet's estimates as a PDU's metadata dict, keyed by their attribute names."""
    meta = _pmt.make_dict()
    for name, value in packet.metadata().items():
        if isinstance(value, bool):
            item = _pmt.from_bool(value)
        elif isinstance(value, int):
            item = _pmt.from_uint64(value)
        else:
            item = _pmt.from_double(float(value))
        meta = _pmt.dict_add(meta, _pmt.intern(name), item)
    return meta


class packet_receiver(_gr.sync_block):  # noqa: N801
    """quarnelflux's packet receiver in a flowgraph: complex64 samples in, a PDU a packet out.

    Finds the packets that :class:`quarnelflux.PacketTransmitter` (or
    :class:`packet_transmitter`) sends with the same model in a stream that starts anywhere,
    with any gain, carrier offset, phase and clock offset (:class:`quarnelflux.Receiver`),
    and publishes each on the message port ``"pdus"`` as GNU Radio's PDUs are: a pair of the
    metadata dict (``sequence``, ``crc_ok``, ``start`` and ``sample_count`` in samples of the
    stream, ``first_symbol``, ``timing_offset``, ``carrier_offset`` in cycles a sample,
    ``phase``, ``gain``, ``symbol_period``, ``snr_db``, ``evm``, ``detection_metric``) and
    the payload as a u8vector.

    Parameters
    ----------
    modulator : quarnelflux.Modulator or quarnelflux.gr.modulator
        The model and pulse the packets were sent with.
    packet_bytes, pilots, preamble, threshold
        As :class:`quarnelflux.Receiver` takes them.
    crc_failures : bool
        Also publish the packets whose CRC fails (``crc_ok`` false in their metadata);
        default False, only the good ones.

    A packet is published once the samples a little past its end have arrived; the one under
    way when the flowgraph stops is published as it stops.
    """

    def __init__(self, modulator, packet_bytes=None, *, pilots=0, preamble=128, threshold=0.4,
                 crc_failures=False):
        _gr.sync_block.__init__(self, name="quarnelflux_packet_receiver", in_sig=[np.complex64],
                                out_sig=None)
        source = modulator._modulator if isinstance(modulator, _Block) else modulator
        self._receiver = Receiver(source, packet_bytes, pilots=pilots, preamble=preamble,
                                  threshold=threshold)
        self._crc_failures = bool(crc_failures)
        self.message_port_register_out(_pmt.intern(PDU_PORT))

    def work(self, input_items, output_items):
        self._publish(self._receiver.receive(input_items[0]))
        return len(input_items[0])

    def stop(self):
        self._publish(self._receiver.finish())
        return True

    def _publish(self, packets):
        for packet in packets:
            if packet.crc_ok or self._crc_failures:
                payload = _pmt.init_u8vector(len(packet.payload), list(packet.payload))
                self.message_port_pub(_pmt.intern(PDU_PORT),
                                      _pmt.cons(_metadata_pmt(packet), payload))

    @property
    def counts(self):
        """What the receiver has seen: :attr:`quarnelflux.Receiver.counts`."""
        return self._receiver.counts


class packet_transmitter(_gr.sync_block):  # noqa: N801
    """quarnelflux's packet transmitter in a flowgraph: a PDU a packet in, complex64 out.

    Each PDU that arrives on the message port ``"pdus"`` (a pair of a metadata dict, which is
    not read, and a u8vector payload of up to 65535 bytes) is sent as a packet of the model
    (:class:`quarnelflux.PacketTransmitter`), then `gap` samples of silence, its sequence
    number counting on from PDU to PDU. The output holds nothing else: while no PDU waits,
    the block writes nothing, so a flowgraph that needs a continuous stream of samples puts
    its own filler after it. A message that is not such a pair is logged and dropped.

    Parameters
    ----------
    modulator : quarnelflux.Modulator or quarnelflux.gr.modulator
        The model and pulse (a shaped one, 2 or more samples a symbol).
    pilots, preamble, gap
        As :class:`quarnelflux.PacketTransmitter` takes them.
    """

    def __init__(self, modulator, *, pilots=0, preamble=128, gap=0):
        _gr.sync_block.__init__(self, name="quarnelflux_packet_transmitter", in_sig=None,
                                out_sig=[np.complex64])
        source = modulator._modulator if isinstance(modulator, _Block) else modulator
        self._transmitter = PacketTransmitter(source, pilots=pilots, preamble=preamble, gap=gap)
        self._pending = collections.deque()
        self._arrived = threading.Event()
        self._lock = threading.Lock()
        self.message_port_register_in(_pmt.intern(PDU_PORT))
        self.set_msg_handler(_pmt.intern(PDU_PORT), self._take)

    def _take(self, message):
        if not (_pmt.is_pair(message) and _pmt.is_u8vector(_pmt.cdr(message))):
            self.logger.warn("dropped a message that is not a PDU of a u8vector payload")
            return
        payload = bytes(_pmt.u8vector_elements(_pmt.cdr(message)))
        try:
            samples = self._transmitter.packet(payload)
        except ValueError as error:
            self.logger.warn(f"dropped a PDU: {error}")
            return
        with self._lock:
            self._pending.append(samples.astype(np.complex64))
            if self._transmitter.gap:
                self._pending.append(np.zeros(self._transmitter.gap, np.complex64))
        self._arrived.set()

    def work(self, input_items, output_items):
        out = output_items[0]
        with self._lock:
            if not self._pending:
                self._arrived.clear()
        if not self._pending:
            self._arrived.wait(PDU_WAIT_SECONDS)
        written = 0
        with self._lock:
            while self._pending and written < len(out):
                piece = self._pending[0]
                count = min(len(piece), len(out) - written)
                out[written : written + count] = piece[:count]
                written += count
                if count == len(piece):
                    self._pending.popleft()
                else:
                    self._pending[0] = piece[count:]
        return written
