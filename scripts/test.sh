#!/usr/bin/env bash
# The whole test suite: installs the tests' packages (the Python package's and GNU Radio's
# included), builds everything with the tests on, installs the Python package into the user
# site and the GRC description into ~/.grc_gnuradio, runs every test, and ends with a line of
# what ran and one for each suite that could not run. With CI set, a skip fails the run.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
qf_setup test "$@"

qf_run "configuring build/ with the tests ($preset preset)" \
  cmake --preset "$preset" -DQF_BUILD_TESTS=ON
qf_run "building everything ($jobs jobs)" cmake --build --preset "$preset" -j "$jobs"

# The Python package, with the block module and the host library, into the user site-packages
# of /usr/bin/python3, so that `import quarnelflux` works with no path set; GNU Radio Companion
# finds the block's description in the user's ~/.grc_gnuradio.
python_built=
if [[ -d build/python/quarnelflux ]]; then
  python_built=1
  site=$(qf_cached_option QF_PYTHON_INSTALL_DIR "")
  qf_run "installing the Python package into $site" cmake --install build --component python
  grc_dir="$HOME/.grc_gnuradio"
  qf_run "installing the GRC description into $grc_dir" \
    install -D -m 644 build/share/gnuradio/grc/blocks/quarnelflux_modulator.block.yml \
      -t "$grc_dir"
fi

ctest_report="$project_root/build/ctest-report.xml"
pytest_report="$project_root/build/python/pytest-report.xml"
rm -f "$ctest_report" "$pytest_report"
qf_say "running the tests ($jobs at once)"
echo "== ctest" >>"$setup_log"
tests_passed=1
ctest --preset "$preset" -j "$jobs" --output-junit "$ctest_report" >>"$setup_log" 2>&1 ||
  tests_passed=
if [[ -z "$tests_passed" ]]; then
  # ctest's own list of the failed tests, then how to see their output.
  sed -n '/tests passed, /,$p' "$setup_log" >&2
  echo "test: each failed test's output is in $setup_log; again with" \
    "ctest --test-dir build --rerun-failed --output-on-failure" >&2
fi

skipped=
/usr/bin/python3 scripts/test_summary.py "$ctest_report" "$pytest_report" || skipped=1
if [[ -n "$python_built" ]]; then
  # The package installed above imports from anywhere with no path set.
  if (cd / && env -u PYTHONPATH /usr/bin/python3 -c "import quarnelflux"); then
    qf_say "the Python package is in $site (/usr/bin/python3 -c 'import quarnelflux')"
    qf_say "the GRC description is in $grc_dir/quarnelflux_modulator.block.yml"
  else
    qf_fail "the Python package installed into $site does not import"
  fi
else
  qf_say "the Python package was not built (pybind11-dev and python3-dev needed):" \
    "its tests did not run"
  skipped=1
fi

[[ -n "$tests_passed" ]] || exit 1
if [[ -n "$skipped" && -n "${CI:-}" ]]; then
  qf_fail "in CI every suite must run"
fi
