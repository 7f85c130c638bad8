#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into fuzz/corpus/<target>/.

Each seed spells out one meaningful case in the byte layout that the target reads front to
back (see fuzz/byte_reader.h): a value byte below 128 is the integer byte - 32, 0xFE is a
small integer plus one half.
"""
import json
import pathlib
import struct

HERE = pathlib.Path(__file__).resolve().parent


def value(v):
    if float(v).is_integer() and -32 <= v <= 95:
        return [int(v) + 32]
    if (v * 2).is_integer():
        return [0xFE, int(v - 0.5) + 32]
    raise ValueError(v)


def scalar(v):
    return [1, 1, 0, 0] + value(v)


def row(values):
    return [1, len(values), 0, 0] + sum((value(v) for v in values), [])


EMPTY = [0, 0, 0, 0]
DEFAULT_PARAMS = [
    scalar(16), scalar(1), scalar(2), scalar(2), scalar(2), scalar(1), scalar(1),
    scalar(0), scalar(1), row([1, 0, -1, 0]), row([0, 1, 0, -1]), scalar(4),
]


def console(nlhs, arrays, record_mode=0, tail=()):
    out = [nlhs, len(arrays), record_mode]
    for a in arrays:
        out += a
    return bytes(out + list(tail))


def console_seeds():
    query = [EMPTY, EMPTY, EMPTY, scalar(0)]
    params = DEFAULT_PARAMS
    return {
        "query_sixteen": console(1, query + params),
        "query_eleven": console(1, query + params[:11]),
        "query_three": console(1, query[:3]),
        "flag_half": console(1, [EMPTY, EMPTY, EMPTY, scalar(0.5)]),
        "flag_one": console(0, [EMPTY, EMPTY, EMPTY, scalar(1)]),
        "too_many_left": console(2, query),
        # The live record, named right (0), one letter short (1), far too long (4).
        "record_exact": console(1, query + params, 1, [0]),
        "record_short_name": console(1, query + params, 1, [1]),
        "record_long_name": console(1, query + params, 1, [4]),
        "record_off_by_one": console(1, query + params, 2, [0]),
    }


def frame(bits):
    return [0] + [b & 1 for b in bits]


ENGINE_MODE, FREE_ORDER_MODE = 0, 3


def params(preset, overrides):
    out = [preset, len(overrides)]
    for index, array in overrides:
        out += [index, 1] + array
    return out


def model(preset, signal, actions, overrides=(), pre_start=0, arbitrary_hits=0):
    out = [ENGINE_MODE, preset, len(overrides)]
    for index, array in overrides:
        out += [index, 1] + array
    out += signal + [pre_start, arbitrary_hits, len(actions)]
    for a in actions:
        out += a
    return bytes(out)


def signal(frame_mode, input_dims=None, output_dims=None, period=0):
    out = [frame_mode]
    for dims in (input_dims, output_dims):
        if dims is None:
            out.append(0)
        else:
            out += [len(dims)] + list(dims)
    return out + [period, 0, 0]


FRAME, SAMPLE = 0, 1
STEP = 0
TUNE = 5
RAW = 6


def step(bits):
    return [STEP] + frame(bits)


def raw(flag, port=0):
    # Flag from 100 + n, call port choice, value, sample time, offset, no dims, hits kept.
    return [RAW, 1, 0, flag - 100, port] + [16] + value(1) + value(0) + [0, 1]


def dims_proposal(port, dims):
    return [port, 1, len(dims)] + list(dims)  # 0 input, 1 output; call port 0


def sample_time_proposal(port):
    return [2 + port, 1, 0, 0]  # sample time 1, offset 0


def free_order(preset, frame_choice, proposals, actions):
    out = [FREE_ORDER_MODE] + params(preset, ()) + frame_choice + [len(proposals)]
    for p in proposals:
        out += p
    out += [0, len(actions)]
    for a in actions:
        out += a
    return bytes(out)


FREE_FRAME_BASED = [0]
FREE_SAMPLE_BASED = [1, 0]


def model_seeds():
    bits8 = [1, 0, 1, 1, 0, 0, 1, 0]
    return {
        "qam16_frame": model(0, signal(FRAME, [8]), [step(bits8)] * 3),
        "psk8_matrix": model(1, signal(FRAME, [3, 2]), [step(bits8[:6])] * 2),
        "dpsk4_sample": model(2, signal(SAMPLE, [1]), [[STEP, 1, 3]] + [step([0])] * 3),
        "pam4_tuned": model(3, signal(FRAME, [4]),
                            [step([0, 1, 1, 0]), [TUNE, 7, 0] + value(1), step([1, 1, 0, 0])]),
        "qam64_raw_calls": model(4, signal(FRAME, [6]),
                                 [step(bits8[:6]), raw(104), raw(102), raw(118), raw(134),
                                  raw(126, 1), step(bits8[:6])]),
        "general_frame": model(5, signal(FRAME, [4]), [step([0, 1, 1, 1])] * 2),
        "oqpsk_sample": model(6, signal(SAMPLE, [2]), [step([1, 0])] + [[STEP]] * 7),
        "oqpsk_frame": model(6, signal(FRAME, [4], None), [step([1, 0, 0, 1])] * 3),
        "qam32_integer_output_dims": model(7, signal(FRAME, None, [2]), [[STEP, 1, 7]] * 2),
        "free_output_before_input": free_order(
            0, FREE_FRAME_BASED,
            [dims_proposal(1, [2]), dims_proposal(0, [8]), sample_time_proposal(1)],
            [step(bits8)] * 3),
        "free_oqpsk_sample": free_order(
            6, FREE_SAMPLE_BASED, [sample_time_proposal(0), dims_proposal(0, [2])],
            [step([1, 0])] + [[STEP]] * 3 + [step([0, 1])] + [[STEP]] * 3),
    }


def kernel_seed(mode, values, last, table, keys, samples, full, pair, fill_samples):
    out = [mode, len(values) & 0xFF, len(values) >> 8, 0] + list(values) + [last + 16]
    out += [table - 1] + [0x20 + (i % 8) for i in range(2 * table)]
    out += [len(keys)] + list(keys) + [samples - 1, full, 1] + value(pair[0]) + value(pair[1])
    return bytes(out + [fill_samples, 1])


def kernel_seeds():
    bits = [i * 7 % 3 % 2 for i in range(300)]
    return {
        "bits_300": kernel_seed(0, bits, 15, 16, [1, 5, 9, 15, 0], 3, 4, (1, -1), 17),
        "integers_64": kernel_seed(1, [i % 72 for i in range(64)], 63, 64, list(range(64)), 1,
                                   64, (0.5, 2), 64),
        "values_9": kernel_seed(2, [0x20, 0x21, 0x80, 0x8D, 0x8F, 0x21, 0x20, 0x22, 0x23], 3, 4,
                                [3, 2, 1], 9, 2, (0, 0), 1),
    }


ARGUMENTS, ARRAY_LITERAL, TEXT, F64, PACKED, U8, TUNE = range(7)


def words(*args):
    return "\0".join(args).encode()


def layer_seeds():
    doubles = struct.pack("<3d", 1.5, float("-inf"), -0.0)
    return {
        "args_modulate": bytes([ARGUMENTS]) + words(
            "modulate", "--scheme", "psk", "--m-ary", "-4", "--tune", "3:phase-offset=0.5",
            "--random", "10", "--output=-"),
        "args_compile": bytes([ARGUMENTS]) + words(
            "compile", "--input-dims", "12x1", "--const-real", "1,2;3,4", "--offset", "-0.5"),
        "args_call": bytes([ARGUMENTS]) + words("call", "--nlhs", "1", "", "", "", "-0"),
        "args_misspelt": bytes([ARGUMENTS]) + words(
            "--module", "x.so", "constellation", "--pwer-type", "peak"),
        "args_plot": bytes([ARGUMENTS]) + words("plot", "--svg", "-", "--symbols", "4096", "--"),
        "literal_matrix": bytes([ARRAY_LITERAL]) + b"1,2;3,4",
        "literal_numbers": bytes([ARRAY_LITERAL]) + b"  nan, -inf ;0x1p3,1e-300",
        "literal_missing": bytes([ARRAY_LITERAL]) + b"1,,2",
        "literal_ragged": bytes([ARRAY_LITERAL]) + b"1;2,3",
        "text_values": bytes([TEXT, 3]) + b"0 1 1 0\n1,0,nan -0 1e3\n",
        "f64_values": bytes([F64, 1]) + doubles,
        "f64_trailing": bytes([F64, 0]) + doubles + b"\x01\x02",
        "packed_bits": bytes([PACKED, 7]) + b"\xa5\x0f",
        "u8_values": bytes([U8, 2]) + b"\x00\x01\xff\x10\x20\x30",
        "tune_phase": bytes([TUNE]) + b"3:phase-offset=0.5",
        "tune_scheme": bytes([TUNE]) + b"0:scheme=psk",
        "tune_empty": bytes([TUNE]) + b"18446744073709551615:m-ary=",
        "tune_unknown": bytes([TUNE]) + b"x:y=z",
    }


# The sample formats in the table's order, as the reader target's first byte picks them.
TEXT_FORMAT, CF32, CF64, CI16, CI8 = range(5)


def reader_seeds():
    cf32 = struct.pack("<4f", 1.0, -0.5, float("nan"), float("inf"))
    return {
        "text_samples": bytes([TEXT_FORMAT, 1]) + b"1 2\n\n-0.5 3e10\r\n nan -inf\n",
        "text_one_number": bytes([TEXT_FORMAT, 0]) + b"1 2\n3\n",
        "text_no_newline": bytes([TEXT_FORMAT, 5]) + b"0.25 -0.25",
        "cf32_samples": bytes([CF32, 0]) + cf32,
        "cf32_cut": bytes([CF32, 3]) + cf32[:11],
        "cf64_sample": bytes([CF64, 1]) + struct.pack("<2d", 1e300, -5e-324),
        "ci16_extremes": bytes([CI16, 2]) + struct.pack("<4h", -32768, 32767, 0, -1),
        "ci16_cut": bytes([CI16, 0]) + struct.pack("<3h", 1, 2, 3),
        "ci8_samples": bytes([CI8, 7]) + bytes([0x80, 0x7F, 0x00, 0xFF]),
        "ci8_cut": bytes([CI8, 1]) + bytes([0x01, 0x02, 0x03]),
    }


def recording(global_, data):
    return json.dumps({"global": global_, "captures": [], "annotations": []}).encode() + b"\0" + data


# The fields qfmod writes for its default model, less what each seed changes.
QFMOD_GLOBAL = {
    "core:datatype": "cf32_le", "core:version": "1.2.0", "core:sample_rate": 8000.0,
    "quarnelflux:m_ary": 16.0, "quarnelflux:scheme": "qam", "quarnelflux:input_type": "bit",
    "quarnelflux:ordering": "gray", "quarnelflux:power_type": "average",
    "quarnelflux:min_distance": 2.0, "quarnelflux:avg_power": 1.0, "quarnelflux:peak_power": 1.0,
    "quarnelflux:phase_offset": 0.0, "quarnelflux:samples_per_symbol": 4.0,
    "quarnelflux:const_real": [1.0, 0.0, -1.0, 0.0], "quarnelflux:const_imag": [0.0, 1.0, 0.0, -1.0],
    "quarnelflux:frame": "frame-based", "quarnelflux:input_dims": None,
    "quarnelflux:output_dims": None, "quarnelflux:sample_time": 1.0, "quarnelflux:offset": 0.0,
}


def recording_seeds():
    sample = struct.pack("<2f", 0.5, -0.25)
    shaped = dict(QFMOD_GLOBAL, **{"quarnelflux:pulse": "rrc", "quarnelflux:rolloff": 0.25,
                                   "quarnelflux:span": 10, "quarnelflux:delay": 20,
                                   "quarnelflux:flush": True})
    integer = dict(QFMOD_GLOBAL, **{"core:datatype": "ci16_le", "quarnelflux:scale": 32767,
                                    "quarnelflux:avg_power": "NaN"})
    return {
        "qfmod_plain": recording(QFMOD_GLOBAL, sample * 4),
        "qfmod_shaped": recording(shaped, sample * 3),
        "ci16_cut": recording(integer, b"\x01\x00\xff\x7f\x00"),
        "foreign": recording({"core:datatype": "cf64_le"}, struct.pack("<2d", 1.0, -1.0)),
        "partial_model": recording({"core:datatype": "ci8", "quarnelflux:scheme": "psk"}, b"\x7f"),
        "matrix_points": recording(dict(QFMOD_GLOBAL, **{
            "quarnelflux:const_real": [[1.0, "-Infinity"], [0.5, 2.0]],
            "quarnelflux:output_sample_time": 0.5}), b""),
        "not_json": b'{"global": {"core:datatype": "cf32_le",\0' + sample,
    }


def write(target, seeds):
    folder = HERE / "corpus" / target
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in seeds.items():
        (folder / name).write_bytes(data)


if __name__ == "__main__":
    write("fuzz_console_call", console_seeds())
    write("fuzz_model", model_seeds())
    write("fuzz_frame_kernels", kernel_seeds())
    write("fuzz_qfmod_layer", layer_seeds())
    write("fuzz_sample_reader", reader_seeds())
    write("fuzz_recording_reader", recording_seeds())
