#!/usr/bin/env bash
# The main job: set up and build, then modulate the bundled example bits with the defaults
# (16-QAM, Gray labels, average power 1) at 4 samples per symbol into a complex64 sample
# file, and draw its constellation and I/Q traces into a picture. Writes into build/demo/
# (QF_DEMO_DIR to change): bits.cf32, bits.svg and, when rsvg-convert is installed, bits.png.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
scripts/setup.sh

qfmod=build/bin/qfmod
if [[ ! -x "$qfmod" ]]; then
  echo "demo: $qfmod was not built; nothing to run" >&2
  exit 0
fi
out="${QF_DEMO_DIR:-build/demo}"
mkdir -p "$out"
model=(--samples-per-symbol 4)
"$qfmod" modulate "${model[@]}" --input examples/bits.txt --format cf32 --output "$out/bits.cf32"
"$qfmod" plot "${model[@]}" --pulse rrc --random 4096 --spectrum --eye --svg "$out/bits.svg"
pictures="$out/bits.svg"
if command -v rsvg-convert >/dev/null 2>&1; then
  rsvg-convert "$out/bits.svg" -o "$out/bits.png"
  pictures+=" and $out/bits.png"
fi
samples=$(($(stat -c %s "$out/bits.cf32") / 8))
echo "demo: $samples complex64 samples in $out/bits.cf32 (numpy: np.fromfile(path, np.complex64));"
echo "demo: the constellation and the I/Q traces in $pictures"
