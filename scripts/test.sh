#!/usr/bin/env bash
# The whole test suite: set up and build, then run every test of the same preset.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
scripts/setup.sh

ctest --preset "$preset" -j "$(nproc)"
