"""The examples in the docstrings run as written, and help() shows them."""

import doctest
import pydoc

import pytest

import quarnelflux

DOCUMENTED = {
    "package": quarnelflux,
    "Modulator": quarnelflux.Modulator,
    "Demodulator": quarnelflux.Demodulator,
    "awgn": quarnelflux.awgn,
    "channel": quarnelflux.channel,
    "BlockError": quarnelflux.BlockError,
    "default_module_path": quarnelflux.default_module_path,
    "write_sigmf": quarnelflux.write_sigmf,
    "read_sigmf": quarnelflux.read_sigmf,
    "ber": quarnelflux.ber,
    "PacketTransmitter": quarnelflux.PacketTransmitter,
    "Receiver": quarnelflux.Receiver,
    "StreamReceiver": quarnelflux.StreamReceiver,
}


@pytest.mark.parametrize("name", DOCUMENTED)
def test_docstring_examples(name):
    # module=False: every docstring reached from the object, whichever file defines it.
    tests = doctest.DocTestFinder().find(DOCUMENTED[name], name, module=False, globs={})
    runner = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE)
    for test in tests:
        runner.run(test)
    results = runner.summarize(verbose=False)
    assert results.attempted > 0
    assert results.failed == 0


def test_help_shows_the_signature_parameters_and_examples():
    text = pydoc.render_doc(quarnelflux.Modulator, renderer=pydoc.plaintext)
    assert "Modulator(scheme='qam', m_ary=None, *, input_type='bit'" in text
    sections = ("Parameters", "Examples", "modulate(self, x, out=None, *, dtype=None)", "tune(self, **changes)")
    for section in sections:
        assert section in text
    modulator = quarnelflux.Modulator
    for item in (modulator.modulate, modulator.reset, modulator.tune, modulator.constellation):
        assert ">>>" in item.__doc__, item
