#!/usr/bin/env bash
# The Debian packages each set-up command needs, by purpose: the one place that lists them.
# common.sh sources this file for the lists; run, `scripts/setup.sh SET` installs the set of
# one command (demo, test, ci or bench) as the other commands do, for instance .ci/run's.

# qfmod and the block module (demo.sh): a compiler, the build tools, qfmod's libraries (the
# pulse shaping's FFTW found through pkg-config, the error-rate intervals' Boost.Math).
build_packages=(g++ cmake make pkg-config libcli11-dev nlohmann-json3-dev libfftw3-dev libboost-dev)
# The Python package: its binding and numpy.
python_packages=(pybind11-dev python3-pybind11 python3-dev python3-numpy)
# The GNU Radio block's flowgraphs and grcc: GNU Radio 3.10 (about 240 packages).
gnuradio_packages=(gnuradio)
# The test suite (test.sh) beyond the package and GNU Radio: GoogleTest, pytest, the
# example's plot, the PNG render, the pip/venv/wheel packaging test, the manual page and the
# bash completion tests, and Dask's distributed for ber(client=...) on a local cluster.
test_packages=(
  googletest libgtest-dev libgmock-dev python3-pytest python3-matplotlib librsvg2-bin
  python3-distributed
  python3-venv python3-pip python3-setuptools python3-wheel python3-build
  man-db groff-base bash-completion
)
# .ci/run beyond the tests: clang with its sanitizer and libFuzzer runtimes, the format and
# tidy checks, valgrind, the Python linter.
ci_packages=(clang-14 libclang-rt-14-dev clang-format-14 clang-tidy-14 valgrind pyflakes3)
# bench.sh beyond the build, the package and GNU Radio: Google Benchmark and the liquid-dsp peer.
bench_packages=(libbenchmark-dev libliquid-dev)

# qf_package_set demo|test|ci|bench: the packages of that command, one a line.
qf_package_set() {
  local -a packages
  case "$1" in
    demo) packages=("${build_packages[@]}") ;;
    test) packages=("${build_packages[@]}" "${python_packages[@]}" "${gnuradio_packages[@]}"
            "${test_packages[@]}") ;;
    ci) packages=("${build_packages[@]}" "${python_packages[@]}" "${gnuradio_packages[@]}"
          "${test_packages[@]}" "${ci_packages[@]}") ;;
    bench) packages=("${build_packages[@]}" "${python_packages[@]}" "${gnuradio_packages[@]}"
             "${bench_packages[@]}") ;;
    *) echo "qf_package_set: no set named $1" >&2; return 1 ;;
  esac
  printf '%s\n' "${packages[@]}"
}

# qf_package_purpose NAME: why that command installs its set, for its one line.
qf_package_purpose() {
  case "$1" in
    demo) echo "to build qfmod and the block module" ;;
    test) echo "for the tests, the Python package and the GNU Radio block" ;;
    ci) echo "for CI: the tests, sanitizers, fuzzing, valgrind, format and tidy checks" ;;
    bench) echo "for the benchmarks, the Python package and the peers they measure against" ;;
  esac
}

# Run rather than sourced (common.sh, sourced below, sources this file again).
if [[ "${BASH_SOURCE[0]}" == "$0" && -z "${qf_installing_a_set:-}" ]]; then
  set -euo pipefail
  qf_installing_a_set=1
  source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
  if [[ $# -ne 1 ]] || ! qf_package_set "$1" >/dev/null 2>&1; then
    qf_fail "usage: scripts/setup.sh demo|test|ci|bench"
  fi
  qf_setup "$1" "$@"
fi
