"""write_sigmf: a Modulator's samples as a SigMF recording, with the fields qfmod writes."""

import json
import math
import os
import secrets
import stat

import numpy as np

from . import _engine
from ._parameters import default_values


def _recordable_floats():
    """The float formats a recording can hold, by SigMF datatype, as numpy's little-endian
    complex types of their size (the engine writes every binary format little-endian)."""
    return {
        entry["sigmf_datatype"]: np.dtype(f"<c{entry['bytes']}")
        for entry in _engine.sample_formats()
        if entry["kind"] == "float" and entry["sigmf_datatype"]
    }


_DATATYPES = _recordable_floats()
_DEFAULT_DATATYPE = next(
    entry["sigmf_datatype"] for entry in _engine.sample_formats() if entry["recording_default"]
)
_SIGMF_VERSION = "1.2.0"
_EXTENSION = {"name": "quarnelflux", "version": "1.0.0", "optional": True}


def _json_number(number):
    """A number as JSON can hold it: NaN and the infinities, which JSON has no number for, as
    the strings "NaN", "Infinity" and "-Infinity", as qfmod writes them."""
    if math.isnan(number):
        return "NaN"
    if math.isinf(number):
        return "Infinity" if number > 0 else "-Infinity"
    return number


def _json_value(entry, value):
    """A parameter as qfmod records it: a code by its name, else a number or a list."""
    array = np.asarray(value)
    if isinstance(value, str):
        value = entry["codes"][value.replace("_", "-")]
        array = np.asarray(value, dtype=float)
    array = array.astype(float)
    if array.size == 1:
        number = float(array.flat[0])
        for name, code in entry["codes"].items():
            if number == code:
                return name
        return _json_number(number)
    if array.ndim == 2 and min(array.shape) > 1:
        return [[_json_number(number) for number in row] for row in array.tolist()]
    return [_json_number(number) for number in array.ravel().tolist()]


def _written_beside(target, write):
    """A temporary file beside `target`, written whole by ``write(stream)`` and synced to the
    disk, with the mode of the file it is to replace (a new file's: 0o666 less the umask),
    for the caller to rename over `target`. None when `target` is there but is no regular
    file (a FIFO, a device), which cannot be replaced: it is written in place."""
    if os.path.exists(target) and not os.path.isfile(target):
        with open(target, "wb") as stream:
            write(stream)
        return None
    folder, name = os.path.split(target)
    flags = os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC
    for _ in range(100):  # a random name taken is rare; a hundred of them is an error
        path = os.path.join(folder, f".{name}.{secrets.token_hex(8)}")
        try:
            descriptor = os.open(path, flags, 0o666)
            break
        except FileExistsError:
            continue
    else:
        raise FileExistsError(f"no free name for a temporary file beside {target}")
    try:
        with os.fdopen(descriptor, "wb") as stream:
            write(stream)
            stream.flush()
            os.fsync(stream.fileno())
        if os.path.exists(target):
            os.chmod(path, stat.S_IMODE(os.stat(target).st_mode))
    except BaseException:
        os.unlink(path)
        raise
    return path


def _parameters(modulator):
    """The twelve parameters of the Modulator's run, by the engine's option names."""
    values = default_values()
    values.update(modulator._values)
    points = np.asarray(values.pop("constellation"))
    values["const_real"] = np.real(points)
    values["const_imag"] = np.imag(points)
    recorded = {}
    for entry in _engine.dialog_params():
        name = entry["option"].replace("-", "_")
        recorded["quarnelflux:" + name] = _json_value(entry, values[name])
    return recorded


def _positive(name, value):
    """A finite positive real as given (an int stays an int), else ValueError/TypeError."""
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, (int, float, np.number)):
        raise TypeError(f"{name} must be a real number, not {value!r}")
    number = value.item() if isinstance(value, np.number) else value
    if isinstance(number, complex) or not (0 < number < float("inf")):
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

    The metadata holds what ``qfmod modulate --sigmf`` writes: the datatype, the format
    version, the recorder, a description, one capture at sample 0, and the Modulator's twelve
    parameters and frame setting under the extension namespace ``quarnelflux`` (a value that
    is NaN or infinite as the string ``"NaN"``, ``"Infinity"`` or ``"-Infinity"``, which JSON
    has no number for). Both files are written whole beside the old ones and then put in
    their place, so that a failure leaves an old recording as it was.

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
    base = os.fspath(path)
    # Either file's name names the recording, as for qfmod's --output.
    for suffix in (".sigmf-data", ".sigmf-meta"):
        base = base.removesuffix(suffix)
    data_path, meta_path = base + ".sigmf-data", base + ".sigmf-meta"
    values = np.asarray(samples)
    if values.dtype.kind not in "biufc" or values.ndim != 1:
        raise TypeError("samples must be a 1-D array of numbers")
    parameters = _parameters(modulator)
    frame = "frame-based" if modulator.frame_based else "sample-based"
    global_ = {
        "core:datatype": datatype,
        "core:version": _SIGMF_VERSION,
        "core:recorder": f"quarnelflux {_engine.__version__} (Python)",
        "core:description": (
            f"{parameters['quarnelflux:scheme']} with M {parameters['quarnelflux:m_ary']:g}, "
            f"{parameters['quarnelflux:input_type']} input, "
            f"{parameters['quarnelflux:samples_per_symbol']:g} samples per symbol, {frame}"
        ),
        "core:extensions": [_EXTENSION],
    }
    rate = _recorded_rate(modulator, sample_rate, sample_time)
    if rate is not None:
        global_["core:sample_rate"] = rate
    global_.update(parameters)
    global_["quarnelflux:frame"] = frame
    length = modulator.frame_length
    global_["quarnelflux:input_dims"] = None if length is None else [length]
    for name, value in json.loads(modulator._session.pulse_record(modulator._flushed)).items():
        global_["quarnelflux:" + name] = value
    metadata = {
        "global": global_,
        "captures": [{"core:sample_start": 0}],
        "annotations": [],
    }
    text = json.dumps(metadata, indent=2, sort_keys=True, allow_nan=False) + "\n"
    # Both files are written whole beside the old ones; then the metadata takes its place and
    # the data after it, so that a failure leaves the old recording as it was. A rename
    # replaces the file a link names, not the link.
    writes = (
        (os.path.realpath(data_path), values.astype(_DATATYPES[datatype]).tofile),
        (os.path.realpath(meta_path), lambda stream: stream.write(text.encode())),
    )
    to_place = []  # (temporary, target), the metadata last
    try:
        for target, write in writes:
            temporary = _written_beside(target, write)
            if temporary is not None:
                to_place.append((temporary, target))
        while to_place:
            os.replace(*to_place[-1])
            to_place.pop()
    finally:
        for temporary, _ in to_place:
            os.unlink(temporary)
    return data_path, meta_path
