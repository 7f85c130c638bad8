"""write_sigmf: a recording read back, the same parameters as qfmod's, and OQPSK's default M."""

import json
import math
import os
import resource
import signal
import subprocess
import sys

import numpy as np
import pytest

import quarnelflux


def refuse_constant(name):
    raise ValueError(f"{name} is not JSON")


def read_meta(path):
    """The metadata, read by a strict parser: NaN and Infinity are not JSON."""
    with open(path, encoding="utf-8") as meta:
        return json.load(meta, parse_constant=refuse_constant)


def test_a_recording_reads_back_with_the_fields_and_parameters_qfmod_writes(qfmod, tmp_path):
    bits = np.random.default_rng(4).integers(0, 2, 32)
    psk = quarnelflux.Modulator("psk", 8, samples_per_symbol=2, input_type="bit",
                                ordering="binary", phase_offset=0.25, frame_length=6)
    samples = psk.modulate(bits[:30])
    data, meta = quarnelflux.write_sigmf(tmp_path / "psk.sigmf-data", samples, psk,
                                         sample_rate=48000)
    assert (data, meta) == (str(tmp_path / "psk.sigmf-data"), str(tmp_path / "psk.sigmf-meta"))
    np.testing.assert_array_equal(np.fromfile(data, np.complex64), samples.astype(np.complex64))

    recording = read_meta(meta)
    assert recording["captures"] == [{"core:sample_start": 0}]
    assert recording["annotations"] == []
    global_ = recording["global"]
    assert global_["core:datatype"] == "cf32_le"
    assert global_["core:version"] == "1.2.0"
    assert global_["core:recorder"] == f"quarnelflux {quarnelflux.__version__} (Python)"
    assert global_["core:sample_rate"] == 48000.0
    assert global_["core:description"] == (
        "psk with M 8, bit input, 2 samples per symbol, frame-based")
    assert global_["core:extensions"] == [
        {"name": "quarnelflux", "version": "1.0.0", "optional": True}]
    assert global_["quarnelflux:input_dims"] == [6]

    # The twelve parameters and the frame setting as qfmod records the same model.
    result = qfmod.run("modulate", "--scheme", "psk", "--m-ary", "8", "--samples-per-symbol",
                       "2", "--ordering", "binary", "--phase-offset", "0.25", "--input-dims",
                       "6", "--random", "2", "--output", str(tmp_path / "qfmod.sigmf-data"))
    assert result.returncode == 0, result.stderr
    expected = read_meta(tmp_path / "qfmod.sigmf-meta")["global"]
    names = [key for key in expected if key.startswith("quarnelflux:")]
    assert len(names) >= 13
    for name in names:
        if name not in ("quarnelflux:sample_time", "quarnelflux:offset",
                        "quarnelflux:output_dims"):
            assert global_[name] == expected[name], name


@pytest.mark.parametrize("name", ["rec", "rec.sigmf-data", "rec.sigmf-meta"])
def test_either_file_of_the_pair_names_the_recording_as_for_qfmod(qfmod, tmp_path, name):
    qam = quarnelflux.Modulator()
    python, cli = tmp_path / "python", tmp_path / "qfmod"
    python.mkdir()
    cli.mkdir()
    quarnelflux.write_sigmf(python / name, qam.modulate([0, 1, 1, 0]), qam)
    result = qfmod.run("modulate", "--random", "1", "--sigmf", "--output", str(cli / name))
    assert result.returncode == 0, result.stderr
    expected = ["rec.sigmf-data", "rec.sigmf-meta"]
    assert sorted(p.name for p in python.iterdir()) == expected
    assert sorted(p.name for p in cli.iterdir()) == expected


def test_complex128_and_what_cannot_be_written(tmp_path):
    qam = quarnelflux.Modulator()
    samples = qam.modulate([0, 1, 1, 0])
    data, meta = quarnelflux.write_sigmf(tmp_path / "qam", samples, qam, datatype="cf64_le")
    assert data.endswith("qam.sigmf-data")
    np.testing.assert_array_equal(np.fromfile(data, np.complex128), samples)
    assert "core:sample_rate" not in read_meta(meta)["global"]
    with pytest.raises(ValueError, match="datatype must be 'cf32_le' or 'cf64_le', not 'ci16_le'"):
        quarnelflux.write_sigmf(tmp_path / "x", samples, qam, datatype="ci16_le")
    with pytest.raises(TypeError, match="1-D array"):
        quarnelflux.write_sigmf(tmp_path / "x", samples.reshape(1, -1), qam)


def test_oqpsk_takes_m_4_without_being_told():
    bits = np.random.default_rng(2).integers(0, 2, 16)
    bare = quarnelflux.Modulator("oqpsk", samples_per_symbol=2)
    given = quarnelflux.Modulator("oqpsk", 4, samples_per_symbol=2)
    np.testing.assert_array_equal(bare.modulate(bits), given.modulate(bits))
    assert "m_ary=4," in repr(bare)
    assert "m_ary=4," in repr(quarnelflux.Modulator(6))
    assert "m_ary=16," in repr(quarnelflux.Modulator())
    with pytest.raises(quarnelflux.BlockError, match="must be 4"):
        quarnelflux.Modulator("oqpsk", 16)


@pytest.mark.parametrize(
    "kwargs, qfmod_options",
    [
        (dict(samples_per_symbol=8), ["--samples-per-symbol", "8"]),
        (dict(samples_per_symbol=8, frame_length=4096),
         ["--samples-per-symbol", "8", "--input-dims", "4096"]),
        (dict(scheme="oqpsk", samples_per_symbol=2, frame_based=False),
         ["--scheme", "oqpsk", "--samples-per-symbol", "2", "--sample-based"]),
    ],
    ids=["one-symbol-frames", "4096-value-frames", "sample-based"],
)
def test_sample_rate_is_recorded_as_given_and_a_sample_time_as_qfmod_reads_it(
        qfmod, tmp_path, kwargs, qfmod_options):
    modulator = quarnelflux.Modulator(**kwargs)
    samples = modulator.modulate(np.zeros(modulator.frame_length))
    for rate in (8_000_000, 48000.5, np.float32(2.5e6)):
        _, meta = quarnelflux.write_sigmf(tmp_path / "rate", samples, modulator, sample_rate=rate)
        recorded = read_meta(meta)["global"]["core:sample_rate"]
        assert recorded == rate and type(recorded) is type(np.asarray(rate).item())
    _, meta = quarnelflux.write_sigmf(tmp_path / "time", samples, modulator, sample_time=1e-6)
    result = qfmod.run("modulate", *qfmod_options, "--sample-time", "1e-6", "--random", "1024",
                       "--output", str(tmp_path / "qfmod.sigmf-data"))
    assert result.returncode == 0, result.stderr
    expected = read_meta(tmp_path / "qfmod.sigmf-meta")["global"]["core:sample_rate"]
    assert read_meta(meta)["global"]["core:sample_rate"] == expected


@pytest.mark.parametrize(
    "rates, error, message",
    [
        (dict(sample_rate=8e6, sample_time=1e-6), TypeError,
         "write_sigmf takes sample_rate or sample_time, not both"),
        (dict(sample_rate=0), ValueError, "sample_rate must be a finite positive number, not 0"),
        (dict(sample_rate=-8e6), ValueError,
         "sample_rate must be a finite positive number, not -8000000.0"),
        (dict(sample_rate=float("inf")), ValueError,
         "sample_rate must be a finite positive number, not inf"),
        (dict(sample_time=float("nan")), ValueError,
         "sample_time must be a finite positive number, not nan"),
        (dict(sample_rate="8e6"), TypeError, "sample_rate must be a real number, not '8e6'"),
        (dict(sample_rate=True), TypeError, "sample_rate must be a real number, not True"),
    ],
    ids=["both", "zero", "negative", "infinite", "nan-time", "text", "bool"],
)
def test_a_rate_that_cannot_be_recorded_writes_nothing(tmp_path, rates, error, message):
    qam = quarnelflux.Modulator()
    with pytest.raises(error) as raised:
        quarnelflux.write_sigmf(tmp_path / "x", qam.modulate([0, 1, 1, 0]), qam, **rates)
    assert str(raised.value) == message
    assert list(tmp_path.iterdir()) == []


def test_what_json_has_no_number_for_is_the_string_qfmod_writes(qfmod, tmp_path):
    # PSK leaves the three powers unused, so the block takes them whatever they hold.
    psk = quarnelflux.Modulator("psk", 4, peak_power=math.inf, min_distance=-math.inf,
                                avg_power=math.nan)
    _, meta = quarnelflux.write_sigmf(tmp_path / "py", psk.modulate([0, 1]), psk)
    result = qfmod.run("modulate", "--scheme", "psk", "--m-ary", "4", "--peak-power", "inf",
                       "--min-distance", "-inf", "--avg-power", "nan", "--random", "1",
                       "--output", str(tmp_path / "qfmod.sigmf-data"))
    assert result.returncode == 0, result.stderr
    written = read_meta(meta)["global"]
    expected = read_meta(tmp_path / "qfmod.sigmf-meta")["global"]
    for name, value in [("peak_power", "Infinity"), ("min_distance", "-Infinity"),
                        ("avg_power", "NaN")]:
        assert written["quarnelflux:" + name] == expected["quarnelflux:" + name] == value, name

    for rate in [math.inf, math.nan, 0, -48000]:
        with pytest.raises(ValueError, match="sample_rate must be a finite positive number"):
            quarnelflux.write_sigmf(tmp_path / "refused", psk.modulate([0, 1]), psk,
                                    sample_rate=rate)
    assert not list(tmp_path.glob("refused*"))


def test_an_old_recording_is_replaced_whole_or_not_at_all(tmp_path):
    # A link's target is replaced, not the link, and keeps its mode.
    qam = quarnelflux.Modulator()
    (tmp_path / "real").mkdir()
    target = tmp_path / "real" / "linked.sigmf-data"
    target.write_bytes(b"old")
    target.chmod(0o640)
    (tmp_path / "linked.sigmf-data").symlink_to("real/linked.sigmf-data")
    samples = qam.modulate([0, 1, 1, 0])
    quarnelflux.write_sigmf(tmp_path / "linked", samples, qam)
    assert (tmp_path / "linked.sigmf-data").is_symlink()
    assert target.stat().st_mode & 0o777 == 0o640
    np.testing.assert_array_equal(np.fromfile(target, np.complex64),
                                  samples.astype(np.complex64))

    # A disk that takes no more than 1000 bytes a file: 32 KiB of samples do not fit.
    old = {tmp_path / "full.sigmf-data": b"old samples", tmp_path / "full.sigmf-meta": b"{}"}
    for path, content in old.items():
        path.write_bytes(content)

    def small_disk():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (1000, 1000))

    script = ("import sys, numpy, quarnelflux; qam = quarnelflux.Modulator(); "
              "quarnelflux.write_sigmf(sys.argv[1], qam.modulate(numpy.zeros(16384)), qam)")
    result = subprocess.run([sys.executable, "-c", script, str(tmp_path / "full")],
                            capture_output=True, text=True, preexec_fn=small_disk, check=False,
                            env=dict(os.environ))
    assert result.returncode == 1
    assert "OSError" in result.stderr
    for path, content in old.items():
        assert path.read_bytes() == content
    assert sorted(path.name for path in tmp_path.glob("*full*")) == [
        "full.sigmf-data", "full.sigmf-meta"]


def demodulated(result):
    assert result.returncode == 0, result.stderr
    return np.array(result.stdout.split(), dtype=np.int64)


# Models from the plain hold to a shaped pulse with its tail, frame- and sample-based.
RECORDED_MODELS = [
    dict(scheme="psk", m_ary=8, samples_per_symbol=2, frame_length=6),
    dict(scheme="oqpsk", samples_per_symbol=4, frame_based=False),
    dict(scheme="qam", m_ary=16, samples_per_symbol=4, pulse="rrc", rolloff=0.25),
    dict(scheme="dpsk", m_ary=4, input_type="integer", samples_per_symbol=2, pulse="gaussian"),
]


@pytest.mark.parametrize("kwargs", RECORDED_MODELS, ids=lambda kwargs: kwargs["scheme"])
def test_a_python_recording_demodulates_with_qfmod_and_no_option(qfmod, tmp_path, kwargs):
    modulator = quarnelflux.Modulator(**kwargs)
    rng = np.random.default_rng(7)
    count = 12 * modulator.frame_length
    values = (rng.integers(0, 4, count) if kwargs.get("input_type") == "integer"
              else rng.integers(0, 2, count))
    samples = np.concatenate([modulator.modulate(values), modulator.flush()])
    data, _ = quarnelflux.write_sigmf(tmp_path / "python", samples, modulator, sample_rate=8000)
    np.testing.assert_array_equal(demodulated(qfmod.run("demodulate", data)), values)

    # Read back, the recording gives its samples, its rate and the model that sent them.
    recording = quarnelflux.read_sigmf(data)
    assert recording.samples.dtype == np.complex128
    np.testing.assert_array_equal(recording.samples, samples.astype(np.complex64))
    assert recording.sample_rate == 8000.0
    assert recording.metadata == read_meta(tmp_path / "python.sigmf-meta")
    demodulator = recording.modulator.demodulator()
    np.testing.assert_array_equal(
        np.concatenate([demodulator.demodulate(recording.samples), demodulator.flush()]), values)


@pytest.mark.parametrize("format_options", [[], ["--format", "ci16"], ["--format", "cf64"]],
                         ids=["cf32", "ci16", "cf64"])
def test_read_sigmf_of_a_qfmod_recording_gives_samples_rate_and_model(
        qfmod, tmp_path, format_options):
    bits = np.random.default_rng(3).integers(0, 2, 96)
    base = tmp_path / "qfmod"
    result = qfmod.run("--scheme", "qam", "--m-ary", "16", "--samples-per-symbol", "4",
                       "--pulse", "rrc", "--flush", "--symbol-rate", "1000", *format_options,
                       "--output", f"{base}.sigmf-data", input_values=bits)
    assert result.returncode == 0, result.stderr
    recording = quarnelflux.read_sigmf(base)
    assert recording.sample_rate == 4000.0
    text = qfmod.run("demodulate", f"{base}.sigmf-data", "--format", "bits")
    assert text.returncode == 0, text.stderr
    modulator = recording.modulator
    assert (modulator.frame_based, modulator.samples_per_frame > 0) == (True, True)
    np.testing.assert_array_equal(modulator.demodulator().demodulate(recording.samples), bits)
    if not format_options:
        raw = np.fromfile(f"{base}.sigmf-data", np.complex64)
        np.testing.assert_array_equal(recording.samples, raw)


def test_a_recording_without_a_model_or_with_broken_data(tmp_path):
    # Another tool's recording: samples and rate, no model.
    samples = np.array([1 + 2j, -0.5j], np.complex64)
    samples.tofile(tmp_path / "other.sigmf-data")
    meta = {"global": {"core:datatype": "cf32_le", "core:version": "1.2.0",
                       "core:sample_rate": 1e6},
            "captures": [], "annotations": []}
    (tmp_path / "other.sigmf-meta").write_text(json.dumps(meta))
    recording = quarnelflux.read_sigmf(tmp_path / "other.sigmf-meta")
    np.testing.assert_array_equal(recording.samples, samples)
    assert (recording.sample_rate, recording.modulator, recording.metadata) == (1e6, None, meta)

    # Data cut part-way through a sample, and a model stated only in part, are refused.
    with open(tmp_path / "other.sigmf-data", "ab") as data:
        data.write(b"\0\0\0")
    with pytest.raises(ValueError, match="other.sigmf-data"):
        quarnelflux.read_sigmf(tmp_path / "other")
    meta["global"]["quarnelflux:scheme"] = "psk"
    (tmp_path / "other.sigmf-meta").write_text(json.dumps(meta))
    with pytest.raises(ValueError, match="no quarnelflux:m_ary"):
        quarnelflux.read_sigmf(tmp_path / "other")
    with pytest.raises(ValueError, match="Cannot read metadata file"):
        quarnelflux.read_sigmf(tmp_path / "missing")


@pytest.mark.parametrize("datatype", ["cf32_be", "ci16_be", "cf64_le"])
def test_another_tools_big_endian_recording_from_its_first_capture_demodulates(tmp_path, datatype):
    # 8-PSK at 2 samples a symbol, two samples before the first capture that are not read.
    modulator = quarnelflux.Modulator("psk", 8, samples_per_symbol=2)
    bits = np.random.default_rng(7).integers(0, 2, 60)
    samples = modulator.modulate(bits)
    parts = np.stack([samples.real, samples.imag], axis=1).ravel()
    if datatype.startswith("ci16"):
        stored = np.round(parts * 1000).astype(">i2")
    else:
        stored = parts.astype(">f4" if datatype == "cf32_be" else "<f8")
    (tmp_path / "cap.sigmf-data").write_bytes(bytes(4 * stored.itemsize) + stored.tobytes())
    meta = {"global": {"core:datatype": datatype, "core:version": "1.2.0"},
            "captures": [{"core:sample_start": 2}], "annotations": []}
    (tmp_path / "cap.sigmf-meta").write_text(json.dumps(meta))
    recording = quarnelflux.read_sigmf(tmp_path / "cap")
    assert recording.modulator is None
    assert recording.samples.size == samples.size
    demodulator = quarnelflux.Demodulator("psk", 8, samples_per_symbol=2)
    np.testing.assert_array_equal(demodulator.demodulate(recording.samples), bits)


def test_metadata_nested_too_deep_or_a_folder_is_a_value_error(tmp_path):
    np.zeros(2, np.complex64).tofile(tmp_path / "deep.sigmf-data")
    # Deep in a field no reader of the model looks at: Python's own parser would recurse.
    deep = "[" * 100000 + "]" * 100000
    (tmp_path / "deep.sigmf-meta").write_text(
        '{"global": {"core:datatype": "cf32_le"}, "annotations": ' + deep + "}")
    with pytest.raises(ValueError, match=r"deep.sigmf-meta: values nested more than 16 deep$"):
        quarnelflux.read_sigmf(tmp_path / "deep")
    (tmp_path / "folder.sigmf-meta").mkdir()
    with pytest.raises(ValueError, match=r"folder.sigmf-meta: Is a directory$"):
        quarnelflux.read_sigmf(tmp_path / "folder")
