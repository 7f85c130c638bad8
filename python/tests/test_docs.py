"""The examples in the docstrings run as written, and help() shows them."""

import doctest
import pydoc

import pytest

import quarnelflux
from quarnelflux import _modulator, _module_path


@pytest.mark.parametrize("module", [quarnelflux, _modulator, _module_path])
def test_docstring_examples(module):
    result = doctest.testmod(module, optionflags=doctest.NORMALIZE_WHITESPACE)
    assert result.attempted > 0
    assert result.failed == 0


def test_help_shows_the_signature_parameters_and_examples():
    text = pydoc.render_doc(quarnelflux.Modulator, renderer=pydoc.plaintext)
    assert "Modulator(scheme='qam', m_ary=16, *, input_type='bit'" in text
    for section in ("Parameters", "Examples", "modulate(self, x)", "tune(self, **changes)"):
        assert section in text
    documented = [quarnelflux.Modulator.modulate, quarnelflux.Modulator.reset,
                  quarnelflux.Modulator.tune, quarnelflux.Modulator.constellation,
                  quarnelflux.BlockError, quarnelflux.default_module_path]
    for item in documented:
        assert ">>>" in item.__doc__, item
