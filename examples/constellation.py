"""Draw a modulator's constellation and the I/Q traces of its output into a PNG.

    /usr/bin/python3 examples/constellation.py               # 16-QAM into constellation.png
    /usr/bin/python3 examples/constellation.py --scheme oqpsk --m-ary 4 --output oqpsk.png
"""

import argparse

import matplotlib

matplotlib.use("Agg")  # files only, no display needed
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import quarnelflux  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--scheme", default="qam", help="psk, dpsk, pam, qam, general or oqpsk")
    parser.add_argument("--m-ary", type=int, default=16, help="points of the constellation")
    parser.add_argument("--samples-per-symbol", type=int, default=8)
    parser.add_argument("--symbols", type=int, default=16, help="symbols in the I/Q traces")
    parser.add_argument("--output", default="constellation.png", help="the PNG to write")
    args = parser.parse_args()

    modulator = quarnelflux.Modulator(
        args.scheme, args.m_ary, samples_per_symbol=args.samples_per_symbol
    )
    bits_per_symbol = int(np.log2(args.m_ary))
    bits = np.random.default_rng(1).integers(0, 2, args.symbols * bits_per_symbol)
    iq = modulator.modulate(bits)

    # The block's table: complex points, PAM's amplitudes, or DPSK's phase steps.
    table = modulator.constellation
    points = np.exp(1j * table) if args.scheme == "dpsk" else table.astype(complex)
    figure, (left, right) = plt.subplots(1, 2, figsize=(11, 4.5), width_ratios=(1, 2))
    left.plot(points.real, points.imag, "o")
    for index, point in enumerate(points):
        left.annotate(str(index), (point.real, point.imag), textcoords="offset points",
                      xytext=(4, 4))
    left.set(title=f"{args.scheme}, M = {len(points)}: table index of each point",
             xlabel="I", ylabel="Q", aspect="equal")
    left.grid(True)
    per_symbol = len(iq) // args.symbols  # N, or 2N for OQPSK
    time = np.arange(len(iq)) / per_symbol
    right.step(time, iq.real, where="post", label="I")
    right.step(time, iq.imag, where="post", label="Q")
    right.set(title=f"I/Q, {per_symbol} samples per symbol", xlabel="symbol")
    right.legend(loc="upper left", bbox_to_anchor=(1.0, 1.0))
    right.grid(True)
    figure.tight_layout()
    figure.savefig(args.output, dpi=100)
    print(args.output)


if __name__ == "__main__":
    main()
