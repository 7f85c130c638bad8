"""Modulator.labels and bits_per_symbol: the bits that select each table entry, as the block
maps them and as qfmod's constellation --labels and plot print them."""

import numpy as np
import pytest

import quarnelflux
from conftest import qfmod_args
from test_matches_qfmod import SCHEMES

ORDERINGS = {"gray": {}, "binary": dict(ordering="binary")}


def label_bits(labels, k):
    """The bits of each label, the most significant first, one row a label."""
    return (labels[:, None] >> np.arange(k - 1, -1, -1)) & 1


@pytest.mark.parametrize("ordering", ORDERINGS)
@pytest.mark.parametrize("name", SCHEMES)
def test_labels_are_qfmods_and_select_their_entries(qfmod, name, ordering):
    kwargs = dict(SCHEMES[name], **ORDERINGS[ordering], samples_per_symbol=1)
    modulator = quarnelflux.Modulator(**kwargs)
    labels, k = modulator.labels, modulator.bits_per_symbol
    assert labels.dtype == np.int64 and labels.shape == modulator.constellation.shape
    if kwargs.get("input_type") == "integer":
        np.testing.assert_array_equal(labels, np.arange(len(labels)))
        return
    result = qfmod.run("constellation", "--labels", *qfmod_args(kwargs))
    assert result.returncode == 0, result.stderr
    printed = [line.rsplit(" ", 1)[1] for line in result.stdout.splitlines()]
    assert printed == ["-" if label < 0 else format(label, f"0{k}b") for label in labels]

    # Sending each label's bits gives its entry: the point itself, or DPSK's turn by it.
    reachable = labels >= 0
    samples = modulator.modulate(label_bits(labels[reachable], k).ravel())
    table = modulator.constellation[reachable]
    if kwargs.get("scheme") == "dpsk":
        # From the second symbol on, each turns the phase by its entry.
        np.testing.assert_allclose(samples[1:] / samples[:-1], np.exp(1j * table[1:]),
                                   atol=1e-12)
    elif kwargs.get("scheme") != "oqpsk":
        np.testing.assert_array_equal(samples, table)


def test_labels_follow_a_tuned_ordering():
    psk = quarnelflux.Modulator("psk", 8)
    gray = psk.labels
    psk.tune(ordering="binary")
    np.testing.assert_array_equal(psk.labels, np.arange(8))
    psk.tune(ordering="gray")
    np.testing.assert_array_equal(psk.labels, gray)
