"""quarnelflux.gr.modulator in real GNU Radio flowgraphs gives qfmod's cf32 bytes; a block
error ends the flowgraph with its message kept; the GRC description compiles and runs."""

import os
import shutil
import subprocess
import sys
import threading
from pathlib import Path

import numpy as np
import pytest

from conftest import build_dir, qfmod_args
from quarnelflux import _engine
from test_matches_qfmod import SCHEMES, values_for

# Without GNU Radio every case is still collected, and reported skipped one by one, so that
# the test command can say how many did not run.
try:
    from gnuradio import blocks, digital, gr

    import quarnelflux.gr
except ImportError as error:
    pytestmark = pytest.mark.skip(reason=f"could not import 'gnuradio': {error}")

SOURCE_DIR = Path(__file__).resolve().parents[2]


def grc_blocks_dir():
    """Where the build wrote the GNU Radio Companion description of the block."""
    return build_dir() / "share" / "gnuradio" / "grc" / "blocks"


def run_flowgraph(tb):
    """tb.run(), failing the test instead of hanging if the flowgraph never finishes."""
    runner = threading.Thread(target=tb.run, daemon=True)
    runner.start()
    runner.join(60)
    assert not runner.is_alive(), "tb.run() did not return"


def through_flowgraph(values, feed, **kwargs):
    """vector_source_f -> modulator -> vector_sink_c: (the samples as cf32 bytes, the block).

    `feed` is ("whole", S): all S samples in one work call (the scheduler tries S output items
    first, once the input is there); or ("chunked", C): a throttle hands on at most C values
    at a time, so that the block sees many small inputs that split frames."""
    tb = gr.top_block()
    source = blocks.vector_source_f([float(v) for v in values])
    modulator = quarnelflux.gr.modulator(**kwargs)
    sink = blocks.vector_sink_c()
    how, count = feed
    if how == "whole":
        modulator.set_min_noutput_items(count)
        modulator.set_max_noutput_items(count)
        tb.connect(source, modulator, sink)
    else:
        # About 0.2 ms for each chunk.
        throttle = blocks.throttle(gr.sizeof_float, 5000.0 * count)
        throttle.set_max_noutput_items(count)
        tb.connect(source, throttle, modulator, sink)
    run_flowgraph(tb)
    return np.array(sink.data(), dtype=np.complex64).tobytes(), modulator


def qfmod_cf32(qfmod, tmp_path, values, kwargs):
    """qfmod's cf32 output bytes and its completed process."""
    path = tmp_path / "qfmod.cf32"
    result = qfmod.run("--output", str(path), "--format", "cf32", *qfmod_args(kwargs),
                       input_values=values)
    # A run that stops before its first whole step leaves no file behind.
    return path.read_bytes() if path.exists() else b"", result


# Frame settings: qfmod's one-symbol frames, frames of three symbols (which the chunked
# source splits), and sample-based input.
SETTINGS = {
    "frame": dict(frame_based=True),
    "frame-3-symbols": dict(frame_based=True, frame_length=3),  # times the values a symbol
    "sample": dict(frame_based=False),
}


@pytest.mark.parametrize("setting", SETTINGS)
@pytest.mark.parametrize("name", SCHEMES)
def test_same_bytes_as_qfmod_cf32(qfmod, tmp_path, name, setting):
    kwargs = dict(SCHEMES[name], **SETTINGS[setting])
    values = values_for(kwargs, 24)
    if "frame_length" in kwargs:
        kwargs["frame_length"] *= len(values) // 24
    expected, result = qfmod_cf32(qfmod, tmp_path, values, kwargs)
    assert result.returncode == 0, result.stderr
    assert len(expected) > 0
    for feed in (("whole", len(expected) // 8), ("chunked", 1), ("chunked", 3)):
        actual, modulator = through_flowgraph(values, feed, **kwargs)
        assert actual == expected, feed
        assert modulator.error() is None


def test_docstring_examples():
    import doctest

    results = doctest.testmod(quarnelflux.gr, optionflags=doctest.NORMALIZE_WHITESPACE)
    assert results.attempted > 0
    assert results.failed == 0


def test_signature_is_the_modulators_and_an_item_type():
    import inspect

    block = inspect.signature(quarnelflux.gr.modulator).parameters
    modulator = inspect.signature(quarnelflux.Modulator).parameters
    assert list(block) == list(modulator) + ["item_type"]
    for name, parameter in modulator.items():
        assert block[name].default == parameter.default, name
    assert block["item_type"].default == "float"
    with pytest.raises(ValueError, match=r"^item_type must be one of 'float', 'byte', not 'int'$"):
        quarnelflux.gr.modulator(item_type="int")
    with pytest.raises(quarnelflux.BlockError, match="M-ary"):
        quarnelflux.gr.modulator(m_ary=3)


def test_file_source_to_file_sink(qfmod, tmp_path):
    # Ten frames of 1024 16-QAM symbols at N = 8, one bit a byte, and three bits that never
    # fill an eleventh frame: they give no samples.
    kwargs = dict(samples_per_symbol=8, frame_length=4096)
    bits = np.random.default_rng(5).integers(0, 2, 10 * 4096 + 3).astype(np.uint8)
    source_path, sink_path = tmp_path / "bits.u8", tmp_path / "out.cf32"
    bits.tofile(source_path)
    tb = gr.top_block()
    source = blocks.file_source(gr.sizeof_char, str(source_path), False)
    modulator = quarnelflux.gr.modulator(**kwargs, item_type="byte")
    sink = blocks.file_sink(gr.sizeof_gr_complex, str(sink_path), False)
    tb.connect(source, modulator, sink)
    run_flowgraph(tb)
    sink.close()
    expected, result = qfmod_cf32(qfmod, tmp_path, bits[:-3], kwargs)
    assert result.returncode == 0, result.stderr
    assert sink_path.read_bytes() == expected


@pytest.mark.parametrize("feed", [("whole", 6000), ("chunked", 50)], ids=["whole", "chunked"])
@pytest.mark.parametrize("bad", [0, 9, 5001, 5999], ids=["first", "second", "later-piece", "last"])
def test_block_error_ends_the_flowgraph_after_the_earlier_frames(qfmod, tmp_path, bad, feed):
    # DPSK carries its phase, so the earlier samples show that state went through too. 1500
    # frames of 4 samples: a work call of them all spans more than one of the engine's 64 KiB
    # batches that it converts to complex64.
    kwargs = dict(scheme="dpsk", m_ary=4, samples_per_symbol=2, frame_length=4)
    values = values_for(kwargs, 3000)
    values[bad] = 2
    expected, result = qfmod_cf32(qfmod, tmp_path, values, kwargs)
    assert result.returncode == 2
    actual, modulator = through_flowgraph(values, feed, **kwargs)
    assert actual == expected
    assert modulator.error() == result.stderr.splitlines()[-1] == "Input must be binary."


@pytest.mark.parametrize(
    "kwargs, offsets, expected",
    [
        # 16-QAM, one symbol a frame, N = 1: GNU Radio's rounding of offset x 1/4 would give
        # 1, 1 and 4 for 2, 3 and 15.
        (dict(frame_length=4), [0, 2, 3, 15], [0, 0, 0, 3]),
        # Two symbols a frame, N = 2: a tag in the second symbol lands on its first sample; one
        # on the partial frame at the end of the stream, which gives no samples, is dropped.
        (dict(frame_length=8, samples_per_symbol=2), [5, 9, 12, 17], [2, 4, 6]),
        # OQPSK writes 2N samples a symbol of two bits.
        (dict(scheme="oqpsk", samples_per_symbol=3), [1, 2, 7], [0, 6, 18]),
        # Sample-based integers.
        (dict(scheme="psk", m_ary=8, input_type="integer", frame_based=False,
              samples_per_symbol=3), [0, 4, 15], [0, 12, 45]),
    ],
    ids=["qam-frame", "two-symbols", "oqpsk", "sample"],
)
def test_a_tag_lands_on_the_first_sample_of_its_symbol(kwargs, offsets, expected):
    import pmt

    tags = []
    for number, offset in enumerate(offsets):
        tag = gr.tag_t()
        tag.offset = offset
        tag.key = pmt.intern("burst")
        tag.value = pmt.from_long(number)
        tags.append(tag)
    tb = gr.top_block()
    source = blocks.vector_source_f([0.0] * 19, False, 1, tags)
    modulator = quarnelflux.gr.modulator(**kwargs)
    sink = blocks.vector_sink_c()
    tb.connect(source, modulator, sink)
    run_flowgraph(tb)
    landed = [(tag.offset, pmt.to_long(tag.value)) for tag in sink.tags()]
    assert landed == [(offset, number) for number, offset in enumerate(expected)]


def test_block_error_ends_a_flowgraph_whose_source_never_ends():
    tb = gr.top_block()
    source = blocks.vector_source_f([0, 1] * 64 + [0.5, 0], repeat=True)
    modulator = quarnelflux.gr.modulator("psk", 4, frame_length=16)
    sink = blocks.vector_sink_c()
    tb.connect(source, modulator, sink)
    run_flowgraph(tb)
    assert modulator.error() == "Input must be binary."
    assert len(sink.data()) == 64


def test_grc_description_has_every_parameter_with_its_default_and_choices():
    import ast
    import inspect

    import yaml  # GNU Radio Companion's own dependency
    from quarnelflux._parameters import PARAMS, default_values

    path = grc_blocks_dir() / "quarnelflux_modulator.block.yml"
    description = yaml.safe_load(path.read_text())
    assert description["category"] == "[quarnelflux]"
    described = {entry["id"]: entry for entry in description["parameters"]}
    signature = inspect.signature(quarnelflux.gr.modulator).parameters
    assert list(described) == list(signature)[-1:] + list(signature)[:-1]
    make = description["templates"]["make"]
    for name, entry in described.items():
        assert "${" + name + "}" in make, name
        if name == "item_type":
            # GNU Radio's own type names, which the template quotes.
            assert entry["options"] == list(quarnelflux.gr.ITEM_TYPES)
            assert entry["default"] == signature[name].default
            continue
        default = ast.literal_eval(entry["default"])
        if name == "constellation":
            np.testing.assert_array_equal(default, default_values()[name].ravel())
        else:
            assert default == signature[name].default, name
        if entry["dtype"] == "enum":
            choices = [ast.literal_eval(option) for option in entry["options"]]
            if name == "frame_based":
                assert choices == [True, False]
            elif name == "pulse":
                assert choices == list(_engine.pulse_defaults()["spans"])
            else:
                assert choices == [code.replace("-", "_") for code in PARAMS[name]["codes"]]
            assert len(entry["option_labels"]) == len(choices)
    # GRC calls a setter for each parameter that can change while the flowgraph runs.
    setters = [f"set_{name}(${{{name}}})" for name in quarnelflux.gr.SETTABLE]
    assert sorted(description["templates"]["callbacks"]) == sorted(setters)


def test_grcc_compiles_the_example_and_its_python_runs(qfmod, tmp_path):
    grcc = shutil.which("grcc")
    if grcc is None:
        pytest.fail("grcc is missing: GNU Radio is installed without GNU Radio Companion")
    # The description the build wrote, not a copy the set-up put in ~/.grc_gnuradio.
    hier = tmp_path / "hier"
    hier.mkdir()
    env = dict(os.environ, GRC_BLOCKS_PATH=str(grc_blocks_dir()),
               GRC_HIER_PATH=str(hier))
    compiled = subprocess.run(
        [grcc, "-o", str(tmp_path), str(SOURCE_DIR / "examples" / "qam16_file.grc")],
        capture_output=True, text=True, env=env, check=False,
    )
    assert compiled.returncode == 0, compiled.stdout + compiled.stderr
    bits = np.random.default_rng(2).integers(0, 2, 4000).astype(np.uint8)
    bits.tofile(tmp_path / "bits.u8")
    output = tmp_path / "qam16.cf32"
    ran = subprocess.run(
        [sys.executable, str(tmp_path / "qam16_file.py"), "--input-file",
         str(tmp_path / "bits.u8"), "--output-file", str(output)],
        capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=60, check=False,
    )
    assert ran.returncode == 0, ran.stderr
    # A normal run logs nothing.
    assert ran.stderr == ""
    expected, result = qfmod_cf32(qfmod, tmp_path, bits, dict(samples_per_symbol=4))
    assert result.returncode == 0, result.stderr
    assert output.read_bytes() == expected


# A value other than the default for each keyword, and whether the block takes it while
# running; the schemes' own cases where the default model does not fit the change.
CHANGES = [
    ("scheme", "psk", dict(m_ary=4), True),
    ("scheme", "pam", dict(), False),
    ("m_ary", 64, dict(), False),
    ("input_type", "integer", dict(), False),
    ("ordering", "binary", dict(), True),
    ("power_type", "peak", dict(), True),
    ("min_distance", 3.0, dict(power_type="min_distance"), True),
    ("avg_power", 2.0, dict(), True),
    ("peak_power", 2.0, dict(power_type="peak"), True),
    ("phase_offset", 0.5, dict(), True),
    ("samples_per_symbol", 2, dict(), False),
    ("constellation", [1, -1, 1j, -1j], dict(scheme="general", constellation=[1, 1j, -1, -1j]),
     True),
]


@pytest.mark.parametrize("name, value, kwargs, taken", CHANGES,
                         ids=[f"{c[0]}-{c[1]}" for c in CHANGES])
def test_each_setter_changes_the_running_block_as_tune_does(name, value, kwargs, taken):
    # A setter for each parameter the block takes a new value of during a run (the scheme
    # within its family).
    assert (name in quarnelflux.gr.SETTABLE) == (taken or name == "scheme")
    values = values_for(kwargs, 16)
    half = len(values) // 2
    reference = quarnelflux.Modulator(**kwargs)
    first = reference.modulate(values[:half])
    if not taken:
        with pytest.raises(quarnelflux.BlockError) as refused:
            reference.tune(**{name: value})
        if name not in quarnelflux.gr.SETTABLE:
            return
    else:
        reference.tune(**{name: value})
        expected = np.concatenate([first, reference.modulate(values[half:])])

    # The first half through the flowgraph, the setter, then the second half through the
    # same block, whose run goes on.
    tb = gr.top_block()
    source = blocks.vector_source_f([float(v) for v in values[:half]])
    block = quarnelflux.gr.modulator(**kwargs)
    sink = blocks.vector_sink_c()
    tb.connect(source, block, sink)
    run_flowgraph(tb)
    getattr(block, f"set_{name}")(value)
    if not taken:
        # Refused: logged, and the stream ends as at a block error.
        assert block.error() == str(refused.value)
        return
    assert block.error() is None
    source.set_data([float(v) for v in values[half:]])
    source.rewind()
    run_flowgraph(tb)
    samples = np.array(sink.data(), dtype=np.complex64)
    assert samples.tobytes() == expected.astype(np.complex64).tobytes()


# The schemes a constellation object serves: every one whose table holds the points sent.
SERVED = [name for name in SCHEMES if not name.startswith(("dpsk", "oqpsk"))]


@pytest.mark.parametrize("name", SERVED)
def test_decoder_of_the_constellation_recovers_the_labels_and_bits(name):
    kwargs = SCHEMES[name]
    modulator = quarnelflux.Modulator(**kwargs)
    k, n = modulator.bits_per_symbol, kwargs.get("samples_per_symbol", 1)
    integers = kwargs.get("input_type") == "integer"
    values = values_for(kwargs, 200).astype(np.uint8)
    sent = values if integers else values.reshape(-1, k) @ (1 << np.arange(k - 1, -1, -1))

    tb = gr.top_block()
    source = blocks.vector_source_b(values.tolist())
    block = quarnelflux.gr.modulator(**kwargs, item_type="byte")
    # One sample a symbol, with some noise, into the decoder.
    one = blocks.keep_one_in_n(gr.sizeof_gr_complex, n)
    noise = blocks.add_cc()
    rng = np.random.default_rng(4)
    jitter = 0.01 * (rng.standard_normal(len(sent)) + 1j * rng.standard_normal(len(sent)))
    decoder = digital.constellation_decoder_cb(quarnelflux.gr.constellation(block))
    labels, bits = blocks.vector_sink_b(), blocks.vector_sink_b()
    tb.connect(source, block, one, (noise, 0))
    tb.connect(blocks.vector_source_c(jitter.astype(np.complex64).tolist()), (noise, 1))
    tb.connect(noise, decoder, labels)
    tb.connect(decoder, blocks.unpack_k_bits_bb(k), bits)
    run_flowgraph(tb)
    np.testing.assert_array_equal(labels.data(), sent)
    if not integers:
        np.testing.assert_array_equal(bits.data(), values)


@pytest.mark.parametrize(
    "kwargs, message",
    [
        (dict(scheme="dpsk", m_ary=8),
         "DPSK sends turns of the running phase, not its table's points, so a decoder of "
         "points cannot tell its labels; decode the phase differences of the symbols instead"),
        (dict(scheme="oqpsk"),
         "OQPSK sends the quadrature part of each point half a symbol after its in-phase "
         "part, so no sample holds a table point; align the two parts first"),
        (dict(scheme="qam", m_ary=1024),
         "QAM of 1024 points: the constellation decoder writes a byte a symbol, so it tells at "
         "most 256 labels apart; decide the symbols with quarnelflux.Demodulator instead"),
    ],
    ids=["dpsk", "oqpsk", "more-than-a-byte"],
)
def test_constellation_refuses_schemes_whose_samples_are_not_its_points(kwargs, message):
    with pytest.raises(ValueError) as raised:
        quarnelflux.gr.constellation(quarnelflux.Modulator(**kwargs))
    assert str(raised.value) == message


@pytest.mark.parametrize(
    "values, kwargs, logged",
    [
        ([0, 1, 1, 0, 1, 1], dict(frame_length=4),
         "the stream ended 2 input values into a frame of 4; they gave no samples"),
        ([0, 1, 1, 0, 1, 1, 0, 0], dict(frame_length=4), None),
    ],
    ids=["partial", "whole"],
)
def test_a_partial_last_frame_is_said_on_the_log(capfd, values, kwargs, logged):
    tb = gr.top_block()
    block = quarnelflux.gr.modulator(**kwargs)
    sink = blocks.vector_sink_c()
    tb.connect(blocks.vector_source_f([float(v) for v in values]), block, sink)
    run_flowgraph(tb)
    # GNU Radio's log goes to standard output by default.
    log = "".join(capfd.readouterr())
    assert len(sink.data()) == len(values) // 4
    if logged is None:
        assert "frame of" not in log
    else:
        assert logged in log


@pytest.mark.parametrize(
    "kwargs, delay",
    [(dict(), 0), (dict(samples_per_symbol=4, pulse="rrc", span=6), 12)],
    ids=["rect", "rrc"],
)
def test_the_block_states_its_delay(kwargs, delay):
    block = quarnelflux.gr.modulator(**kwargs)
    assert block.delay == quarnelflux.Modulator(**kwargs).delay == delay
    assert block.sample_delay(0) == delay
