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

import inspect

import numpy as np

try:
    from gnuradio import gr as _gr
except ImportError as error:
    raise ImportError(
        "quarnelflux.gr needs GNU Radio's Python package gnuradio (Debian's gnuradio)"
    ) from error

from ._engine import BlockError
from ._modulator import Modulator

# The stream item types the block takes, by their GNU Radio names.
ITEM_TYPES = {"float": np.float32, "byte": np.uint8}

# The samples one Modulator.modulate call writes at most (one frame, if a frame is larger):
# into one complex128 array of the block's, which stays in the cache between calls, and from
# there into the complex64 output buffer.
PIECE_SAMPLES = 4096
# The output buffer the block asks for, in samples: room for many pieces in one work call,
# over which the cost of a call into a Python block spreads.
OUTPUT_BUFFER_SAMPLES = 2**17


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
    values: by default one symbol, floor(log2 M) bits or one index, as ``qfmod`` takes it (the
    length of a first call, which is what ``Modulator`` falls back on, means nothing in a
    stream). Larger frames cost fewer steps of the block and give the same samples. Values
    that do not yet fill a frame wait for the rest of it; a partial frame at the end of the
    stream never fills, so it gives no samples and is dropped.

    A stream tag on an input value comes out on the first output sample of that value's
    symbol, with its key, value and source; tags on values that give no samples are dropped.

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
        # One symbol: the frame a sample-based Modulator takes by default.
        symbol = Modulator(
            *args, **{**kwargs, "frame_based": False, "frame_length": None}
        ).frame_length
        if kwargs.get("frame_length") is None:
            kwargs["frame_length"] = symbol
        self._modulator = Modulator(*args, **kwargs)
        self._frame_in = self._modulator.frame_length
        # The samples of one frame, from a frame of zeros (a valid bit and a valid index),
        # before a fresh run starts from the block's initial conditions.
        self._frame_out = len(self._modulator.modulate(np.zeros(self._frame_in)))
        self._modulator.reset()
        self._symbol_in = symbol
        self._symbol_out = self._frame_out * symbol // self._frame_in
        # Tags move with their symbol (see _move_tags), not by GNU Radio's rounded rate.
        self.set_tag_propagation_policy(_gr.TPP_DONT)
        self._piece = max(1, PIECE_SAMPLES // self._frame_out)
        self._samples = np.empty(self._piece * self._frame_out, np.complex128)
        self._error = None
        self.set_output_multiple(self._frame_out)
        self.set_relative_rate(self._frame_out, self._frame_in)
        self.set_min_output_buffer(max(OUTPUT_BUFFER_SAMPLES, 2 * self._frame_out))

    def forecast(self, noutput_items, ninputs):
        return [noutput_items // self._frame_out * self._frame_in] * ninputs

    def general_work(self, input_items, output_items):
        if self._error is not None:
            return int(_gr.WORK_DONE)
        values, out = input_items[0], output_items[0]
        frame_in, frame_out = self._frame_in, self._frame_out
        frames = min(len(values) // frame_in, len(out) // frame_out)
        for first in range(0, frames, self._piece):
            last = min(frames, first + self._piece)
            samples = self._samples[: (last - first) * frame_out]
            try:
                self._modulator.modulate(values[first * frame_in : last * frame_in], out=samples)
            except BlockError as error:
                self._error = str(error)
                self.logger.error(self._error)
                # The frames before the bad one now; the end of the stream at the next call.
                frames = first + len(error.samples) // frame_out
                out[first * frame_out : frames * frame_out] = error.samples[
                    : (frames - first) * frame_out
                ]
                if frames == 0:
                    return int(_gr.WORK_DONE)
                break
            out[first * frame_out : last * frame_out] = samples
        self._move_tags(frames * frame_in)
        self.consume(0, frames * frame_in)
        return frames * frame_out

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


# help() and inspect show the Modulator's own parameters, whose defaults live there.
_parameters = list(inspect.signature(Modulator).parameters.values())
modulator.__init__.__signature__ = inspect.Signature(
    [inspect.Parameter("self", inspect.Parameter.POSITIONAL_OR_KEYWORD)]
    + _parameters
    + [inspect.Parameter("item_type", inspect.Parameter.KEYWORD_ONLY, default="float")]
)
