#!/usr/bin/env bash
# The main job: set up and build, then ask the block for its sizes the way a person does at
# the host console (38 entries, one per line).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
scripts/setup.sh

qfmod=build/bin/qfmod
if [[ ! -x "$qfmod" ]]; then
  echo "demo: $qfmod was not built; nothing to run" >&2
  exit 0
fi
"$qfmod" call '' '' '' 0
