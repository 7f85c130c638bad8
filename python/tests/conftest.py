"""Shared pieces of the Python tests: running the qfmod of the same build, and reading its
output bit for bit."""

import os
import subprocess
from pathlib import Path

import numpy as np
import pytest


def build_dir():
    """The build the tests run against: $QF_BUILD_DIR, set by ctest."""
    value = os.environ.get("QF_BUILD_DIR")
    if not value:
        pytest.fail("QF_BUILD_DIR is not set; run the tests through ctest")
    return Path(value)


def qfmod_args(kwargs):
    """qfmod's options for the Modulator keyword arguments."""
    args = []
    for name, value in kwargs.items():
        if name == "frame_based":
            args.append("--frame-based" if value else "--sample-based")
        elif name == "frame_length":
            if value is not None:
                args += ["--input-dims", str(value)]
        elif name == "constellation":
            points = np.asarray(value, dtype=complex)
            args += ["--const-real", ",".join(repr(float(p.real)) for p in points)]
            args += ["--const-imag", ",".join(repr(float(p.imag)) for p in points)]
        else:
            text = value if isinstance(value, str) else repr(value)
            args += ["--" + name.replace("_", "-"), text.replace("_", "-")]
    return args


class Qfmod:
    def __init__(self, path, tmp_path):
        self.path = path
        self.tmp_path = tmp_path

    def run(self, *args, input_values=None):
        """Runs qfmod; returns the completed process (text stdout and stderr)."""
        command = [str(self.path), *args]
        if input_values is not None:
            source = self.tmp_path / "input.txt"
            source.write_text(" ".join(str(int(v)) for v in input_values) + "\n")
            command = [str(self.path), "modulate", "--input", str(source), *args]
        return subprocess.run(command, capture_output=True, text=True, check=False)

    def modulate(self, input_values, *args):
        """The samples of a qfmod modulate run, read exactly from its text output."""
        result = self.run(*args, input_values=input_values)
        assert result.returncode == 0, result.stderr
        return parse_text_samples(result.stdout)


def parse_text_samples(text):
    """complex128 samples from lines of "re im" (%.17g, which reads back exactly)."""
    pairs = [line.split() for line in text.splitlines()]
    values = np.array([[float(re), float(im)] for re, im in pairs], dtype=np.float64)
    return values.reshape(-1, 2).view(np.complex128).ravel()


# A NaN the block never writes: what an `out` array holds before a call, so that an element
# left as it was shows.
UNTOUCHED = np.array([0x7FF8DEADBEEF0001] * 2, dtype=np.uint64).view(np.complex128)[0]


def assert_bit_identical(actual, expected):
    assert actual.dtype in (np.complex128, np.complex64)
    assert actual.dtype == expected.dtype
    assert actual.shape == expected.shape
    # Compared as bit patterns: the sign of zero counts, and NaN equals itself.
    parts = np.uint64 if actual.dtype == np.complex128 else np.uint32
    np.testing.assert_array_equal(actual.view(parts), expected.view(parts))


@pytest.fixture
def qfmod(tmp_path):
    path = build_dir() / "bin" / "qfmod"
    if not path.is_file():
        pytest.fail(f"qfmod is not built at {path}")
    return Qfmod(path, tmp_path)
