"""The Modulator's keyword arguments turned into the block's dialog parameter values.

The names, the code names and the parameter order all come from the engine's table, the one
qfmod reads too, so that both interfaces take the same names and agree on the defaults.
"""

import numbers
import operator

import numpy as np

from . import _engine

# The pulse options' defaults, from the one place that holds them.
PULSE_DEFAULTS = _engine.pulse_defaults()


def whole_or_none(name, value):
    """`value` as a whole number, or None; a TypeError naming `name` for anything else."""
    if value is None:
        return None
    if isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{name} must be a whole number or None, not {value!r}")
    try:
        return operator.index(value)
    except TypeError:
        raise TypeError(f"{name} must be a whole number or None, not {value!r}") from None


# The largest whole number a double holds: a larger int reaches the engine as no number.
_LARGEST_DOUBLE = int(np.finfo(np.float64).max)


def real_number(name, value):
    """`value` as a real number as given (an int stays an int); a TypeError naming `name` for
    anything else, a string, a complex or a bool among them, and a ValueError naming it for
    an int beyond any double."""
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a real number, not {_describe(value)}")
    number = value.item() if isinstance(value, np.number) else value
    if isinstance(number, int) and abs(number) > _LARGEST_DOUBLE:
        raise ValueError(f"{name}: {_describe(value)} is too large for a double")
    return number


def real_float(name, value):
    """`value` as a float, checked as real_number checks it."""
    return float(real_number(name, value))


def real_array(name, value):
    """`value`, a real number or an array of them, as float64 with at most two dimensions;
    a TypeError naming `name` for a text or anything not real."""
    return _numeric_array(name, value, "biuf", "a real number or an array of real numbers").astype(
        np.float64
    )


def _pulse_span(span):
    """The pulse's span as the engine takes it: None (the shape's default) or a whole number
    that fits the engine's integer; one beyond it is out of every shape's range."""
    number = whole_or_none("span", span)
    if number is not None and not -(2**31) <= number < 2**31:
        raise ValueError(
            f"span must be a whole number of symbols from 1 to {_engine.MAX_SPAN}, not {number}"
        )
    return number


def pulse_arguments(pulse, rolloff, bt, span):
    """The pulse keywords as the engine takes them, (pulse, rolloff, bt, span), each of the
    wrong type refused with a TypeError that names it; the engine judges their ranges."""
    if not isinstance(pulse, str):
        names = ", ".join(repr(name) for name in PULSE_DEFAULTS["spans"])
        raise TypeError(f"pulse must be one of {names}, not {_describe(pulse)}")
    return (
        pulse,
        real_float("rolloff", rolloff),
        real_float("bt", bt),
        _pulse_span(span),
    )


# The engine's entry for each parameter, by its keyword: the option name with "_" for "-".
PARAMS = {entry["option"].replace("-", "_"): entry for entry in _engine.dialog_params()}

# The two parameters that the keyword `constellation` gives together.
_POINT_PARTS = (PARAMS.pop("const_real"), PARAMS.pop("const_imag"))
_REAL_PARTS, _IMAG_PARTS = (entry["index"] for entry in _POINT_PARTS)

# Every keyword that names dialog parameters, in the order of Modulator's signature.
KEYWORDS = (
    "scheme",
    "m_ary",
    "input_type",
    "ordering",
    "power_type",
    "min_distance",
    "avg_power",
    "peak_power",
    "phase_offset",
    "samples_per_symbol",
    "constellation",
)


def _describe(value):
    text = repr(value)
    return text if len(text) <= 60 else text[:57] + "..."


def _numeric_array(name, value, kinds, wanted):
    """An array of the value, of a dtype kind in `kinds`, with at most two dimensions."""
    try:
        array = np.asarray(value)
        if array.dtype.kind == "O":
            # Python integers too large for int64, decimals and the like; numpy would read
            # None as NaN.
            if any(item is None for item in array.flat):
                raise TypeError
            array = array.astype(np.complex128 if "c" in kinds else np.float64)
    except OverflowError:
        raise ValueError(f"{name}: {_describe(value)} is too large for a double") from None
    except (TypeError, ValueError):
        raise TypeError(f"{name} must be {wanted}, not {_describe(value)}") from None
    if array.dtype.kind not in kinds:
        raise TypeError(f"{name} must be {wanted}, not {_describe(value)}")
    if array.ndim > 2:
        raise ValueError(f"{name} must have at most two dimensions, not the shape {array.shape}")
    return array


def _typed_keywords(typed):
    """The keywords that stand for a scheme typed as other tools name it, as qfmod's message
    gives its options."""
    keywords = f"scheme={typed['scheme']!r}"
    if typed["m_ary"] is not None:
        keywords += f", m_ary={typed['m_ary']}"
    if typed["quarter_turn_note"]:
        keywords += (
            ", adding phase_offset=math.pi / 4 for its points at odd multiples of pi/4 as other "
            "tools place them (point i lies at i pi/2 plus the offset)"
        )
    return keywords


def _code_or_value(name, value):
    entry = PARAMS[name]
    codes = entry["codes"]
    if isinstance(value, str):
        if not codes:
            raise TypeError(f"{name} must be a number or an array of numbers, not {value!r}")
        # Python spells the names with "_" where qfmod has "-" (min_distance, min-distance).
        code = codes.get(value.replace("_", "-"))
        if code is None:
            typed = _engine.typed_scheme(value) if name == "scheme" else None
            if typed is not None:
                hint = _typed_keywords(typed)
                raise ValueError(f"scheme: {value!r} is not a scheme name; give {hint}")
            names = ", ".join(repr(n) for n in codes)
            raise ValueError(f"{name} must be one of {names} or a code number, not {value!r}")
        return np.float64(code)
    if not codes:
        return real_array(name, value)
    return _numeric_array(name, value, "biuf", "a name or a code number").astype(np.float64)


def default_name(name):
    """The name of the engine's default code of a code parameter, as Python spells it."""
    code = PARAMS[name]["default"][0, 0]
    return next(n for n, c in PARAMS[name]["codes"].items() if c == code).replace("-", "_")


def default_number(name, kind=float):
    """The engine's default of a scalar parameter as a Python number of type `kind`."""
    return kind(PARAMS[name]["default"][0, 0])


def code_names(name):
    """The names of a code parameter as a sentence lists them: ``"a"``, ``"b"`` or ``"c"``."""
    names = [f'``"{n.replace("-", "_")}"``' for n in PARAMS[name]["codes"]]
    return ", ".join(names[:-1]) + " or " + names[-1] if len(names) > 1 else "".join(names)


def default_m_ary(scheme):
    """The M a scheme takes when none is given: 4 for OQPSK, else the engine's default."""
    code = _code_or_value("scheme", scheme)
    value = float(code.flat[0]) if code.size == 1 else float("nan")
    if not -(2**31) < value < 2**31:
        value = 0  # no scheme at all, which the block refuses: the default then
    m_ary = _engine.default_m_ary(int(value))
    return int(m_ary) if float(m_ary).is_integer() else m_ary


def changes_while_running(name):
    """Whether the block takes a new value of the keyword's parameters during a run."""
    entries = _POINT_PARTS if name == "constellation" else (PARAMS[name],)
    return all(entry["changes_while_running"] for entry in entries)


def param_changes(values):
    """[(index, array)] for the engine, from {keyword: value}, in the order given.

    `constellation` gives two parameters, the real parts first and then the imaginary ones,
    each with the shape of the points.
    """
    changes = []
    for name, value in values.items():
        if name == "constellation":
            points = _numeric_array(name, value, "biufc", "an array of complex points")
            changes.append((_REAL_PARTS, np.real(points).astype(np.float64)))
            changes.append((_IMAG_PARTS, np.imag(points).astype(np.float64)))
        else:
            changes.append((PARAMS[name]["index"], _code_or_value(name, value)))
    return changes


def default_values():
    """{keyword: the engine's default}, as numbers and arrays (`constellation` complex)."""
    values = {name: entry["default"] for name, entry in PARAMS.items()}
    entries = _engine.dialog_params()
    values["constellation"] = entries[_REAL_PARTS]["default"] + 1j * entries[_IMAG_PARTS]["default"]
    return values
