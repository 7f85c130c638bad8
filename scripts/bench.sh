#!/usr/bin/env bash
# The benchmark suite: builds qf_bench with the bench preset (Release, in build-bench/, apart
# from the tests' build/), then runs every benchmark three times, the repetitions of different
# benchmarks interleaved at random so that a change in the machine's load spreads over all of
# them, and prints the medians and the table of ratios; then the Python calls
# (bench/python_bench.py) through the package built there, and qfmod against GNU Radio's own
# chain (bench/gnuradio_compare.py) on the first two cores the script may use, and last the
# default preset's qfmod against this build's (bench/preset_compare.py). Extra arguments
# go to qf_bench (for instance --benchmark_filter=W16). Installs the bench set of packages
# (scripts/setup.sh): Google Benchmark, liquid-dsp, the Python package's and GNU Radio.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
qf_setup bench "$@"
build="${QF_BENCH_BUILD:-build-bench}"

cmake --preset bench -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target qf_bench qfmod quarnelflux
if [[ ! -x "$build/bin/qf_bench" ]]; then
  echo "bench: qf_bench was not built (is libbenchmark-dev installed?)" >&2
  exit 1
fi
"$build/bin/qf_bench" --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true "$@"

# The Python calls, through the package of this Release build (there when pybind11 is found).
if cmake --build "$build" --target help | grep quarnelflux_python >/dev/null; then
  cmake --build "$build" -j "$(nproc)" --target quarnelflux_python
  PYTHONPATH="$build/python" /usr/bin/python3 bench/python_bench.py
else
  echo "bench: the Python package was not built (are python3-dev and pybind11-dev installed?)" >&2
fi

# The same two cores for qfmod and the flowgraph; the script says "did not run" without GNU Radio.
cores="$(/usr/bin/python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0))[:2])))')"
/usr/bin/python3 bench/gnuradio_compare.py --build "$build" --cores "$cores"

# qfmod as the set-up commands build it (the default preset, -O2) against this build's.
default_build="$build-default"
cmake --preset default -B "$default_build" -DQF_BUILD_TESTS=OFF -DQF_BUILD_BENCH=OFF \
  -DQF_BUILD_PYTHON=OFF >/dev/null
cmake --build "$default_build" -j "$(nproc)" --target qfmod >/dev/null
/usr/bin/python3 bench/preset_compare.py --default "$default_build" --bench "$build" \
  --cores "${cores%%,*}"
