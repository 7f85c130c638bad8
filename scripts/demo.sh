#!/usr/bin/env bash
# The main job: set up and build, then modulate the bundled example bits with the defaults
# (16-QAM, Gray labels, average power 1, one sample per symbol): one "re im" line per sample.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
scripts/setup.sh

qfmod=build/bin/qfmod
if [[ ! -x "$qfmod" ]]; then
  echo "demo: $qfmod was not built; nothing to run" >&2
  exit 0
fi
"$qfmod" modulate --input examples/bits.txt
