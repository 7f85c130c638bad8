#!/usr/bin/env python3
"""Golden outputs of qfmod: a fixed set of runs of modulate, compile, constellation, call and
plot over models of every scheme, frame setting and input type, errors included. Each run is
recorded as a hash of its stdout, a hash of its stderr and its exit status (and, for plot, a
hash of the SVG it writes), so that any change of an output bit or a message shows up.

  tests/cli/golden/qfmod_golden.py --qfmod build/bin/qfmod            check against the goldens
  tests/cli/golden/qfmod_golden.py --qfmod build/bin/qfmod --regenerate   rewrite them

Under ctest (test golden.qfmod) set QF_GOLDEN_REGENERATE=1 to rewrite them:
  QF_GOLDEN_REGENERATE=1 ctest --test-dir build -R golden.qfmod
Review the diff of qfmod_golden.txt afterwards: only the runs whose output was meant to change
may differ.
"""

import argparse
import concurrent.futures
import hashlib
import os
import shlex
import struct
import subprocess
import sys
import tempfile

GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "qfmod_golden.txt")

# Scheme name, the sizes tried, and the model options that select it.
SCHEMES = [
    ("psk", [2, 4, 8]),
    ("dpsk", [2, 4, 8]),
    ("pam", [2, 4, 8]),
    ("qam", [4, 16, 32, 64]),
    ("general", [4]),
    ("oqpsk", [4]),
]
FRAMES = ["--frame-based", "--sample-based", "--frame-unresolved"]


def bits_for(m):
    k = 0
    while (1 << k) < m:
        k += 1
    return k


def scheme_options(scheme, m):
    return ["--scheme", scheme] + ([] if scheme == "general" else ["--m-ary", str(m)])


def modulate_cases():
    cases = []
    seed = 1
    for scheme, sizes in SCHEMES:
        for m in sizes:
            k = bits_for(m)
            for input_type in ["bit", "integer"]:
                per_symbol = k if input_type == "bit" else 1
                for frame in FRAMES:
                    for ordering, n in [("gray", 1), ("binary", 3)]:
                        args = ["modulate"] + scheme_options(scheme, m)
                        args += ["--input-type", input_type, "--ordering", ordering]
                        args += ["--samples-per-symbol", str(n), frame]
                        if frame != "--sample-based":
                            args += ["--input-dims", str(2 * per_symbol)]
                        args += ["--random", "6", "--seed", str(seed)]
                        seed += 1
                        cases.append(args)
    # Scalings and phase offsets of PAM and QAM.
    for scheme, m in [("pam", 4), ("qam", 16), ("qam", 32)]:
        for power in ["min-distance", "average", "peak"]:
            cases.append(["modulate", "--scheme", scheme, "--m-ary", str(m), "--power-type", power,
                          "--min-distance", "0.5", "--avg-power", "2", "--peak-power", "3",
                          "--phase-offset", "0.25", "--input-dims", str(4 * bits_for(m)),
                          "--random", "8", "--seed", "3"])
    # Formats and file inputs.
    for fmt in ["text", "cf32", "cf64"]:
        cases.append(["modulate", "--input", "bits.txt", "--samples-per-symbol", "2",
                      "--format", fmt])
        cases.append(["modulate", "--scheme", "oqpsk", "--m-ary", "4", "--sample-based",
                      "--samples-per-symbol", "2", "--input", "bits.txt", "--format", fmt])
    cases += [
        ["modulate", "--input", "bits.txt", "--input-dims", "8"],
        ["modulate", "--input", "bits.txt", "--input-dims", "4x2"],
        ["modulate", "--input", "bits.txt", "--input-dims", "2x4"],
        ["modulate", "--input", "bits.txt", "--output-dims", "2"],
        ["modulate", "--input", "bits.txt", "--output-dims", "2x1", "--samples-per-symbol", "2"],
        ["modulate", "--scheme", "psk", "--m-ary", "4", "--input-format", "packed",
         "--input", "bits.bin", "--input-dims", "8"],
        ["modulate", "--scheme", "pam", "--m-ary", "8", "--input-type", "integer",
         "--input-format", "u8", "--input", "small.u8", "--input-dims", "4"],
        ["modulate", "--scheme", "qam", "--m-ary", "64", "--input-type", "integer",
         "--input-format", "f64", "--input", "integers.f64", "--input-dims", "4"],
        ["modulate", "--scheme", "dpsk", "--m-ary", "16", "--input-type", "integer",
         "--input-dims", "2", "--input", "integers.txt", "--tune", "3:phase-offset=0.5",
         "--tune", "6:phase-offset=-1"],
        ["modulate", "--scheme", "general", "--const-real", "1,-1", "--const-imag", "0,0",
         "--input-dims", "4", "--input", "bits.txt"],
        ["modulate", "--scheme", "general", "--const-real", "1;0;-1;0", "--const-imag",
         "0;1;0;-1", "--input-type", "integer", "--input-dims", "3", "--random", "9"],
        ["modulate", "--scheme", "psk", "--m-ary", "8", "--sample-based", "--samples-per-symbol",
         "4", "--sample-time", "2", "--offset", "0.5", "--random", "5"],
        ["modulate", "--scheme", "qam", "--sample-based", "--samples-per-symbol", "2",
         "--output-sample-time", "0.5", "--random", "5"],
        ["modulate", "--scheme", "qam", "--m-ary", "128", "--input-dims", "14", "--random", "4"],
        ["modulate", "--scheme", "qam", "--m-ary", "256", "--input-type", "integer",
         "--input-dims", "16", "--random", "32", "--seed", "9"],
        ["modulate", "--scheme", "psk", "--m-ary", "1024", "--input-dims", "20", "--random", "4"],
        ["modulate", "--scheme", "qam", "--input-dims", "4096", "--random", "2048",
         "--samples-per-symbol", "8", "--format", "cf32"],
        ["modulate", "--scheme", "psk", "--m-ary", "2", "--input-dims", "1024", "--random", "2048",
         "--format", "cf64"],
        ["modulate", "--scheme", "oqpsk", "--m-ary", "4", "--input-dims", "64", "--random", "64",
         "--samples-per-symbol", "3"],
        ["modulate", "--scheme", "oqpsk", "--m-ary", "4", "--input-type", "integer",
         "--sample-based", "--samples-per-symbol", "1", "--random", "7"],
        ["modulate", "--scheme", "oqpsk", "--m-ary", "4", "--sample-based", "--samples-per-symbol",
         "2", "--random", "6", "--tune", "3:phase-offset=1"],
        ["modulate", "--scheme", "dpsk", "--m-ary", "4", "--sample-based", "--random", "6",
         "--tune", "2:phase-offset=0.5"],
        ["modulate", "--scheme", "pam", "--m-ary", "4", "--random", "6", "--input-dims", "4",
         "--tune", "1:power-type=peak", "--tune", "2:peak-power=4"],
        ["modulate", "--scheme", "general", "--random", "6", "--input-dims", "4",
         "--tune", "1:const-real=2,0,-2,0", "--tune", "1:const-imag=0,2,0,-2"],
    ]
    # Errors: the block's, the engine's and qfmod's own.
    cases += [
        ["modulate", "--input", "bad_bits.txt"],
        ["modulate", "--input", "bad_bits.txt", "--input-dims", "8"],
        ["modulate", "--scheme", "psk", "--m-ary", "4", "--input-type", "integer",
         "--input", "integers.txt"],
        ["modulate", "--scheme", "pam", "--m-ary", "4", "--input-type", "integer",
         "--input", "fractions.txt"],
        ["modulate", "--input", "odd_bits.txt"],
        ["modulate", "--input", "words.txt"],
        ["modulate", "--input", "missing.txt"],
        ["modulate", "--random", "3", "--input-dims", "8"],
        ["modulate", "--input", "bits.txt", "--random", "4"],
        ["modulate", "--input", "bits.txt", "--format", "wav"],
        ["modulate", "--input", "bits.txt", "--input-format", "packed"],
        ["modulate", "--input-type", "integer", "--input-format", "packed", "--input", "bits.bin"],
        ["modulate", "--random", "4", "--tune", "1:m-ary=4"],
        ["modulate", "--random", "4", "--tune", "1:samples-per-symbol=2"],
        ["modulate", "--random", "4", "--tune", "x:m-ary=4"],
        ["modulate", "--random", "4", "--tune", "1:nonsense=4"],
        ["modulate", "--random", "4", "--tune", "1:phase-offset=nan"],
        ["modulate", "--scheme", "oqpsk", "--m-ary", "4", "--sample-based", "--samples-per-symbol",
         "2", "--random", "6", "--tune", "2:samples-per-symbol=1"],
        ["modulate", "--scheme", "oqpsk", "--m-ary", "4", "--random", "6", "--input-dims", "4",
         "--tune", "1:m-ary=8"],
        ["modulate", "--random", "4", "--bogus"],
        ["modulate", "--random", "4", "--m-ary="],
        ["modulate", "--random", "4", "--phase-offset", ""],
        ["modulate", "--random", "4", "--scheme", "fsk"],
        ["modulate", "--random", "4", "--scheme", "9"],
        ["modulate", "--random", "4", "--power-type", "loud"],
        ["modulate", "--random", "4", "--samples-per-symbol", "0"],
        ["modulate", "--random", "4", "--samples-per-symbol", "-inf"],
        ["modulate", "--random", "4", "--samples-per-symbol", "1.5"],
        ["modulate", "--random", "4", "--sample-time", "0"],
        ["modulate", "--random", "4", "--sample-time", "-1"],
        ["modulate", "--sample-based", "--samples-per-symbol", "3", "--sample-time", "1",
         "--offset", "0.3", "--random", "4"],
        ["modulate", "--random", "4", "--input-dims", "3"],
        ["modulate", "--random", "4", "--input-dims", "2x2x2"],
        ["modulate", "--random", "4", "--input-dims", "0"],
        ["modulate", "--random", "4", "--input-dims", "4", "--output-dims", "3"],
        ["modulate", "--random", "4", "--sample-based", "--input-dims", "8"],
        ["modulate", "--random", "4", "--frame-based", "--sample-based"],
        ["modulate", "--output", "bits.txt", "--input", "bits.txt"],
        # Sizes beyond what the block reads as an integer.
        ["modulate", "--m-ary", "1e10", "--random", "3"],
        ["modulate", "--m-ary", "3e9", "--input-type", "integer", "--random", "3"],
        ["modulate", "--m-ary", "-4", "--random", "3"],
        ["modulate", "--m-ary", "nan", "--random", "2"],
        ["modulate", "--scheme", "oqpsk", "--m-ary", "8", "--random", "2"],
        ["modulate", "--scheme", "general", "--const-real", "1,2,3", "--const-imag", "0,0,0",
         "--input-type", "integer", "--input-dims", "3", "--random", "3"],
        ["modulate", "--scheme", "general", "--const-real", "1,2,3", "--const-imag", "0,0,0",
         "--random", "3"],
    ]
    return cases


def constellation_cases():
    cases = []
    for scheme, sizes in SCHEMES:
        for m in sizes:
            for power in ["min-distance", "average", "peak"]:
                for ordering in ["gray", "binary"]:
                    cases.append(["constellation"] + scheme_options(scheme, m) +
                                 ["--power-type", power, "--ordering", ordering,
                                  "--phase-offset", "0.1", "--min-distance", "3",
                                  "--avg-power", "2", "--peak-power", "5"])
    for m in [2, 8, 32, 128, 512, 1024]:
        cases.append(["constellation", "--scheme", "qam", "--m-ary", str(m)])
        cases.append(["constellation", "--scheme", "psk", "--m-ary", str(m), "--phase-offset",
                      "-0.7"])
    cases += [
        ["constellation", "--scheme", "general", "--const-real", "1,2;3,4", "--const-imag",
         "0,1;0,1"],
        ["constellation", "--scheme", "general", "--const-real", "1,2,3", "--const-imag", "0,1"],
        ["constellation", "--scheme", "general", "--const-real", "", "--const-imag", ""],
        ["constellation", "--scheme", "psk", "--m-ary", "3"],
        ["constellation", "--scheme", "psk", "--m-ary", "0"],
        ["constellation", "--scheme", "psk", "--m-ary", "4,8"],
        ["constellation", "--scheme", "pam", "--m-ary", "4", "--avg-power", "0"],
        ["constellation", "--scheme", "pam", "--m-ary", "4", "--power-type", "peak",
         "--peak-power", "-1"],
        ["constellation", "--scheme", "psk", "--phase-offset", "inf"],
        ["constellation", "--scheme", "psk", "--phase-offset", "1e308"],
        ["constellation", "--scheme", "oqpsk", "--m-ary", "8"],
        ["constellation", "--scheme", "7"],
        ["constellation", "--input-type", "3"],
        ["constellation", "--ordering", "0"],
        ["constellation", "--scheme", "1.9", "--m-ary", "4.7"],
        ["constellation", "--m-ary", "1,2;3"],
        ["constellation", "--m-ary", "abc"],
    ]
    return cases


def compile_cases():
    cases = []
    for scheme, sizes in SCHEMES:
        m = sizes[-1]
        k = bits_for(m)
        for frame in FRAMES:
            for dims in [[], ["--input-dims", str(2 * k)], ["--input-dims", "%dx1" % (2 * k)],
                         ["--output-dims", "6"], ["--input-dims", "1x%d" % k]]:
                cases.append(["compile"] + scheme_options(scheme, m) + [frame] + dims +
                             ["--samples-per-symbol", "3"])
            cases.append(["compile"] + scheme_options(scheme, m) +
                         ["--input-type", "integer", frame, "--input-dims", "5"])
    cases += [
        ["compile", "--sample-based", "--samples-per-symbol", "8", "--sample-time", "1"],
        ["compile", "--sample-based", "--samples-per-symbol", "8", "--output-sample-time", "0.25"],
        ["compile", "--scheme", "oqpsk", "--m-ary", "4", "--sample-based",
         "--samples-per-symbol", "2", "--output-sample-time", "0.25", "--offset", "0"],
        ["compile", "--sample-time", "inf"],
        ["compile", "--sample-time", "nan"],
        ["compile", "--samples-per-symbol", "1e10"],
        ["compile", "--input-dims", "1e9"],
        ["compile", "--output-dims", "5"],
        ["compile", "--input-type", "integer", "--output-dims", "4x3"],
        ["compile", "--m-ary", "4294967296"],
    ]
    return cases


def call_cases():
    defaults = ["16", "1", "2", "2", "2", "1", "1", "0", "1", "1,0,-1,0", "0,1,0,-1", "4"]
    cases = [
        ["call", "", "", "", "0"],
        ["call", "", "", ""],
        ["call", "", "", "", "1"],
        ["call", "", "", "", "0.5"],
        ["call", "--nlhs", "0", "", "", "", "0"],
        ["call", "--nlhs", "2", "", "", "", "0"],
        ["call", "--nlhs", "-1", "", "", "", "0"],
        ["call", "", "", "", "0", "16"],
        ["call", "", "", "", "0"] + defaults,
        ["call", "", "", "", "0"] + defaults[:-1] + ["5"],
        ["call", "", "", "", "0", "3", "1", "2", "2", "2", "1", "1", "0", "1", "1", "0", "1"],
        ["call", "", "0,5200229", "", "0"],
        ["call", "", "1;5200229", "", "0"],
        ["call", "", "", "", "0,0"],
        ["call", "", "", "", "-0"],
        ["call", "", "", "", "nan"],
        ["call", "1,2;3", "", "", "0"],
        ["call", "x", "", "", "0"],
    ]
    return cases


def plot_cases():
    return [
        ["plot", "--input", "bits.txt", "--svg", "out.svg"],
        ["plot", "--scheme", "oqpsk", "--m-ary", "4", "--samples-per-symbol", "4", "--random",
         "12", "--svg", "out.svg"],
        ["plot", "--scheme", "dpsk", "--m-ary", "8", "--sample-based", "--svg", "out.svg"],
        ["plot", "--scheme", "pam", "--m-ary", "4", "--input-type", "integer", "--ordering",
         "binary", "--symbols", "5", "--svg", "out.svg"],
        ["plot", "--scheme", "psk", "--m-ary", "3", "--svg", "out.svg"],
        ["plot", "--m-ary", "1e10", "--svg", "out.svg"],
        ["plot", "--scheme", "general", "--const-real", "1,2,3", "--const-imag", "0,0,0",
         "--svg", "out.svg"],
        ["plot", "--scheme", "qam", "--m-ary", "64", "--ordering", "gray", "--symbols", "3",
         "--svg", "out.svg"],
    ]


def help_cases():
    cases = [["--help"], ["--version"], [], ["frobnicate"]]
    for command in ["call", "compile", "constellation", "modulate", "plot"]:
        cases.append([command, "--help"])
    return cases


def all_cases():
    return (help_cases() + call_cases() + compile_cases() + constellation_cases() +
            modulate_cases() + plot_cases())


def write_inputs(folder):
    bits = "0 0 0 0  0 0 0 1  0 0 1 1  0 0 1 0\n0 1 1 0  0 1 1 1  0 1 0 1  0 1 0 0\n" \
           "1 1 0 0  1 1 0 1  1 1 1 1  1 1 1 0\n1 0 1 0  1 0 1 1  1 0 0 1  1 0 0 0\n"
    files = {
        "bits.txt": bits,
        "bad_bits.txt": "0 1 0 1  1 0 2 0\n",
        "odd_bits.txt": "0 1 0 1  1 0\n",
        "words.txt": "0 1 zero 1\n",
        "integers.txt": "0 1 2 3 4 5 6 7\n8 9 10 11 12 13 14 15\n",
        "fractions.txt": "0 1.5 2 3\n",
    }
    for name, text in files.items():
        with open(os.path.join(folder, name), "w") as stream:
            stream.write(text)
    with open(os.path.join(folder, "bits.bin"), "wb") as stream:
        stream.write(bytes([0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF]))
    with open(os.path.join(folder, "small.u8"), "wb") as stream:
        stream.write(bytes([0, 1, 2, 3, 4, 5, 6, 7]))
    with open(os.path.join(folder, "integers.f64"), "wb") as stream:
        stream.write(struct.pack("<8d", 0, 63, 1, 62, 17, 42, 5, 9))


def digest(data):
    return hashlib.sha256(data).hexdigest()[:16]


def line_of(args):
    return shlex.join(args) if args else "(no arguments)"


def run_case(qfmod, base, index, args):
    # Each run in a folder of its own holding the inputs, so names in messages stay relative.
    folder = os.path.join(base, "run%04d" % index)
    os.mkdir(folder)
    write_inputs(folder)
    result = subprocess.run([qfmod] + args, cwd=folder, stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=120)
    fields = [str(result.returncode), digest(result.stdout), digest(result.stderr)]
    svg = os.path.join(folder, "out.svg")
    if args and args[0] == "plot":
        fields.append(digest(open(svg, "rb").read()) if os.path.exists(svg) else "-")
    if "bits.txt" in args and "--output" in args:
        fields.append(digest(open(os.path.join(folder, "bits.txt"), "rb").read()))
    return " ".join(fields) + "  " + line_of(args)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--qfmod", required=True, help="the qfmod executable")
    parser.add_argument("--golden", default=GOLDEN, help="the golden file")
    parser.add_argument("--regenerate", action="store_true",
                        help="rewrite the golden file instead of checking it")
    options = parser.parse_args()
    regenerate = options.regenerate or os.environ.get("QF_GOLDEN_REGENERATE") == "1"
    qfmod = os.path.abspath(options.qfmod)

    cases = all_cases()
    commands = [line_of(args) for args in cases]
    assert len(set(commands)) == len(commands), "two runs of the same command"
    with tempfile.TemporaryDirectory(prefix="qfmod_golden.") as base:
        with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
            lines = list(pool.map(lambda item: run_case(qfmod, base, *item), enumerate(cases)))

    if regenerate:
        with open(options.golden, "w") as stream:
            stream.write("# status stdout-hash stderr-hash [file hashes]  qfmod arguments\n")
            stream.write("# Regenerate: QF_GOLDEN_REGENERATE=1 ctest --test-dir build -R golden\n")
            stream.writelines(line + "\n" for line in lines)
        print("golden: wrote %d runs to %s" % (len(lines), options.golden))
        return 0

    with open(options.golden) as stream:
        expected = [line.rstrip("\n") for line in stream if not line.startswith("#")]
    by_command = {line.split("  ", 1)[1]: line for line in expected}
    failures = 0
    for line in lines:
        command = line.split("  ", 1)[1]
        want = by_command.pop(command, None)
        if want != line:
            failures += 1
            print("CHANGED qfmod %s\n  expected %s\n  got      %s" %
                  (command, want.split("  ")[0] if want else "(no golden)", line.split("  ")[0]))
    for command in by_command:
        failures += 1
        print("MISSING qfmod %s (in the golden file, no longer run)" % command)
    print("golden: %d runs, %d differ" % (len(lines), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
