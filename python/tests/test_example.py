"""examples/constellation.py writes its PNG."""

import os
import subprocess
import sys
from pathlib import Path

import pytest

EXAMPLE = Path(__file__).resolve().parents[2] / "examples" / "constellation.py"


@pytest.mark.parametrize("args", [[], ["--scheme", "oqpsk", "--m-ary", "4"],
                                  ["--scheme", "dpsk", "--m-ary", "8"]])
def test_example_draws_a_png(tmp_path, args):
    output = tmp_path / "constellation.png"
    subprocess.run([sys.executable, str(EXAMPLE), *args, "--output", str(output)], check=True,
                   env=dict(os.environ, MPLCONFIGDIR=str(tmp_path)), capture_output=True)
    assert output.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
