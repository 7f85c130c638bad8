"""write_sigmf and read_sigmf: a Modulator's samples as a SigMF recording, written and read by
the engine's one recording, which qfmod writes and reads too."""

import json
import os

import numpy as np

from . import _engine
from ._modulator import Modulator
from ._parameters import PARAMS, real_number


# The float formats a recording of a Modulator's samples can hold, by SigMF datatype.
_DATATYPES = [
    entry["sigmf_datatype"]
    for entry in _engine.sample_formats()
    if entry["kind"] == "float" and entry["sigmf_datatype"]
]
_DEFAULT_DATATYPE = next(
    entry["sigmf_datatype"] for entry in _engine.sample_formats() if entry["recording_default"]
)


def _positive(name, value):
    """A finite positive real as given (an int stays an int), else ValueError/TypeError."""
    number = real_number(name, value)
    if not 0 < number < float("inf"):
        raise ValueError(f"{name} must be a finite positive number, not {value!r}")
    return number


def _recorded_rate(modulator, sample_rate, sample_time):
    """core:sample_rate: the rate given, exactly; or from a sample time, the period of one
    step as qfmod's --sample-time means it (a frame's, or sample-based an input symbol's),
    whose output samples it spreads over; None when neither is given."""
    if sample_rate is not None and sample_time is not None:
        raise TypeError("write_sigmf takes sample_rate or sample_time, not both")
    if sample_rate is not None:
        return _positive("sample_rate", sample_rate)
    if sample_time is not None:
        return modulator.samples_per_frame / _positive("sample_time", sample_time)
    return None


def write_sigmf(path, samples, modulator, *, sample_rate=None, sample_time=None,
                datatype=_DEFAULT_DATATYPE):
    """Write samples as a SigMF recording: ``PATH.sigmf-data`` and ``PATH.sigmf-meta``.

    The metadata holds the keys ``qfmod modulate --sigmf`` writes, written by the same code:
    the datatype, the format version, the recorder, a description, one capture at sample 0,
    and under the extension namespace ``quarnelflux`` the Modulator's twelve parameters (tunes
    included), its frame setting, frame length and sample time, and its pulse (a value that
    is NaN or infinite as the string ``"NaN"``, ``"Infinity"`` or ``"-Infinity"``, which JSON
    has no number for), so that ``qfmod demodulate PATH.sigmf-data`` rebuilds the model with
    no option. Both files are written whole beside the old ones and then put in their place,
    so that a failure (an OSError) leaves an old recording as it was.

    Parameters
    ----------
    path : str or path
        The recording's name, with or without ``.sigmf-data`` or ``.sigmf-meta``.
    samples : array_like of complex
        What the Modulator gave, written as they are.
    modulator : Modulator
        The Modulator that gave them, whose parameters (tunes included) are recorded.
    sample_rate : number, optional
        Output samples per second, recorded as ``core:sample_rate`` exactly as given.
    sample_time : number, optional
        Instead of `sample_rate`, the period of one step in seconds, as ``qfmod
        --sample-time`` means it: frame-based, a frame's period; sample-based, the period of
        one input symbol. ``core:sample_rate`` is then the frame's output samples
        (:attr:`Modulator.samples_per_frame`) over it. With neither, the recording has no
        ``core:sample_rate``. Each must be finite and positive.
    datatype : str
        ``"cf32_le"`` (complex64, the default) or ``"cf64_le"`` (complex128).

    Returns
    -------
    (str, str)
        The paths of the data and the metadata files.

    Examples
    --------
    >>> import json, pathlib, tempfile, numpy as np, quarnelflux
    >>> qpsk = quarnelflux.Modulator("psk", 4, samples_per_symbol=2)
    >>> base = pathlib.Path(tempfile.mkdtemp(), "qpsk")
    >>> data, meta = quarnelflux.write_sigmf(base, qpsk.modulate([0, 0, 1, 1]), qpsk)
    >>> np.fromfile(data, np.complex64).size
    4
    >>> json.loads(pathlib.Path(meta).read_text())["global"]["core:datatype"]
    'cf32_le'
    """
    if datatype not in _DATATYPES:
        names = [repr(name) for name in _DATATYPES]
        listed = ", ".join(names[:-1]) + " or " + names[-1] if len(names) > 1 else names[0]
        raise ValueError(f"datatype must be {listed}, not {datatype!r}")
    values = np.asarray(samples)
    if values.dtype.kind not in "biufc" or values.ndim != 1:
        raise TypeError("samples must be a 1-D array of numbers")
    rate = _recorded_rate(modulator, sample_rate, sample_time)
    base = os.fspath(path)
    # Either file's name names the recording, as for qfmod's --output.
    for suffix in (".sigmf-data", ".sigmf-meta"):
        base = base.removesuffix(suffix)
    modulator._session.write_recording(
        base, np.ascontiguousarray(values, dtype=np.complex128), datatype, rate,
        modulator._flushed)
    return base + ".sigmf-data", base + ".sigmf-meta"


class Recording:
    """A SigMF recording read back by :func:`read_sigmf`.

    Attributes
    ----------
    samples : numpy.ndarray of complex128
        The data file's samples, whatever its datatype: a float format's values as they are
        (cf32 widened exactly), an integer format's parts divided by the recording's
        ``quarnelflux:scale`` (1 when it states none).
    sample_rate : float or None
        ``core:sample_rate``, or None when the recording states none.
    metadata : dict
        The metadata file, as parsed JSON.
    modulator : Modulator or None
        A Modulator with the model the recording states (its parameters, frame setting,
        frame length and pulse), or None when it has no ``quarnelflux`` field.
    packets : dict or None
        For a recording of packets, the frame they were sent in, as :class:`Receiver` and
        :class:`PacketTransmitter` take it: ``packet_bytes`` (the size the input was cut
        into), ``pilots``, ``preamble`` and ``gap``; None for one stream. So
        ``Receiver(rec.modulator, rec.packets["packet_bytes"], pilots=rec.packets["pilots"],
        preamble=rec.packets["preamble"])`` receives it.
    """

    __slots__ = ("samples", "sample_rate", "metadata", "modulator", "packets")

    def __init__(self, samples, sample_rate, metadata, modulator, packets=None):
        self.samples = samples
        self.sample_rate = sample_rate
        self.metadata = metadata
        self.modulator = modulator
        self.packets = packets

    def __repr__(self):
        return (f"Recording({self.samples.size} samples, sample_rate={self.sample_rate!r}, "
                f"modulator={self.modulator!r})")


def _keyword_value(entry, array):
    """A recorded parameter as the Modulator's keyword takes it: a code by its name, a whole
    number as an int, else a float or the array."""
    if array.size == 1:
        number = float(array.flat[0])
        for name, code in entry["codes"].items():
            if number == code:
                return name.replace("-", "_")
        return int(number) if number.is_integer() else number
    return array


def _modulator(model, module):
    """The Modulator a recording's model (the engine's reading of it) describes."""
    params = model["params"]
    keywords = {
        keyword: _keyword_value(entry, params[entry["option"]])
        for keyword, entry in PARAMS.items()
    }
    keywords["constellation"] = params["const-real"] + 1j * params["const-imag"]
    return Modulator(
        keywords.pop("scheme"),
        keywords.pop("m_ary"),
        **keywords,
        pulse=model["pulse"],
        rolloff=model["rolloff"],
        bt=model["bt"],
        span=model["span"],
        frame_based=model["frame_based"],
        frame_length=model["frame_length"],
        module=module,
    )


def read_sigmf(path, *, module=None):
    """Read a SigMF recording: ``PATH.sigmf-data`` and ``PATH.sigmf-meta``.

    The metadata is read by the engine's one reader, the one ``qfmod demodulate`` uses, so
    that a recording either of them wrote gives back its samples and the model that sent
    them; a recording another tool wrote gives its samples and rate and no model.

    Parameters
    ----------
    path : str or path
        The recording's name, with or without ``.sigmf-data`` or ``.sigmf-meta``.
    module : str or path, optional
        The block module for the recording's :attr:`Recording.modulator`; by default
        :func:`quarnelflux.default_module_path`.

    Returns
    -------
    Recording

    Raises
    ------
    ValueError
        When a file cannot be read, the metadata is not JSON, names a datatype the engine
        does not read or states a model only in part, or the data ends part-way through a
        sample.
    BlockError
        When the block refuses the model the recording states.

    Examples
    --------
    >>> import pathlib, tempfile, quarnelflux
    >>> qpsk = quarnelflux.Modulator("psk", 4, samples_per_symbol=2)
    >>> base = pathlib.Path(tempfile.mkdtemp(), "qpsk")
    >>> _ = quarnelflux.write_sigmf(base, qpsk.modulate([0, 0, 1, 1]), qpsk, sample_rate=8000)
    >>> recording = quarnelflux.read_sigmf(base)
    >>> recording.samples.size, recording.sample_rate
    (4, 8000.0)
    >>> recording.modulator.demodulator().demodulate(recording.samples).tolist()
    [0, 0, 1, 1]
    """
    read = _engine.read_recording(os.fspath(path))
    model = read["model"]
    return Recording(
        read["samples"],
        read["sample_rate"],
        json.loads(read["metadata"]),
        None if model is None else _modulator(model, module),
        read["packets"],
    )
