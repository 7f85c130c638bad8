"""The README's examples run as written, from a folder laid out as the top of the tree, so that
they cannot go stale."""

import os
import re
import subprocess
import sys
from pathlib import Path

import pytest

from conftest import build_dir

SOURCE_DIR = Path(__file__).resolve().parents[2]
README = SOURCE_DIR / "README.md"

# Blocks the suite does not run, by their first line: the set-up commands run the suite
# itself, and tests/packaging runs the install example into a prefix of its own.
NOT_RUN = {
    "scripts/demo.sh   # build qfmod and the block, modulate the example bits, draw them",
    "cmake --preset default && cmake --build --preset default -j 8",
}


def readme_blocks():
    """(language, text) of each fenced sh or python block of the README."""
    found = re.findall(r"^```(sh|python)\n(.*?)^```$", README.read_text(), re.M | re.S)
    return [(language, text) for language, text in found if text.splitlines()[0] not in NOT_RUN]


def test_every_block_not_run_is_still_in_the_readme():
    text = README.read_text()
    for first_line in NOT_RUN:
        assert f"\n{first_line}\n" in text, first_line


@pytest.fixture
def top_of_tree(tmp_path):
    """A folder with the tree's examples/ and this build as build/, as the README assumes."""
    (tmp_path / "examples").symlink_to(SOURCE_DIR / "examples")
    (tmp_path / "build").symlink_to(build_dir())
    return tmp_path


@pytest.mark.parametrize(
    "language,text", readme_blocks(), ids=lambda value: value.splitlines()[0][:40]
)
def test_readme_example_runs(language, text, top_of_tree):
    if "gnuradio" in text:
        pytest.importorskip("gnuradio")
    if language == "sh":
        command = ["bash", "-euo", "pipefail", "-c", text]
    else:
        command = [sys.executable, "-c", text]
    result = subprocess.run(
        command, cwd=top_of_tree, env=os.environ, capture_output=True, text=True, check=False
    )
    assert result.returncode == 0, result.stderr


def test_readme_runs_one_example_of_each_way_to_use_it():
    texts = [text for _, text in readme_blocks()]
    assert any("build/bin/qfmod modulate" in text for text in texts)
    assert any("quarnelflux.Modulator" in text for text in texts)
    assert any("quarnelflux.gr.modulator" in text for text in texts)
