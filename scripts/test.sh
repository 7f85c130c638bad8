#!/usr/bin/env bash
# The whole test suite: set up and build, then run every test of the same preset.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
scripts/setup.sh

ctest --preset "$preset" -j "$(nproc)"

# ctest ran the Python tests (python.pytest, which fails when pytest finds none) if the package
# was built: CI requires that it was, and that the package setup.sh installed imports from
# anywhere with no path set.
if [[ -d build/python/quarnelflux ]]; then
  (cd / && env -u PYTHONPATH /usr/bin/python3 -c "import quarnelflux")
elif [[ -n "${CI:-}" ]]; then
  echo "test: the Python package was not built (pybind11-dev and python3-dev needed)" >&2
  exit 1
fi
