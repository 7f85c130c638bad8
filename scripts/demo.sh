#!/usr/bin/env bash
# The main job: installs what building qfmod needs, builds qfmod and the block module alone,
# then modulates the bundled example bits with the defaults (16-QAM, Gray labels, average
# power 1) at 4 samples per symbol into a complex64 sample file, and draws a picture of 4096
# random symbols with a root-raised-cosine pulse: constellation, I/Q traces, spectrum, eye. Writes into build/demo/ (QF_DEMO_DIR to change): bits.cf32,
# bits.svg and, when rsvg-convert is installed, bits.png.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
qf_setup demo "$@"

# An existing build keeps its test setting; a new one leaves the tests out, whose packages
# the demo does not install.
qf_run "configuring build/ ($preset preset)" \
  cmake --preset "$preset" -DQF_BUILD_TESTS="$(qf_cached_option QF_BUILD_TESTS OFF)"
qf_run "building qfmod and the block module ($jobs jobs)" \
  cmake --build --preset "$preset" -j "$jobs" --target qfmod

qfmod="$project_root/build/bin/qfmod"
out=$(realpath -m "${QF_DEMO_DIR:-build/demo}")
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
echo
echo "$samples complex64 samples of 16-QAM in $out/bits.cf32" \
  "(numpy: np.fromfile(path, np.complex64))"
echo "the constellation, the I/Q traces, the spectrum and the eye diagram (4096 random symbols," \
  "root-raised-cosine pulse) in $pictures"
echo
echo "Next: $qfmod --help"
echo "      scripts/test.sh, then /usr/bin/python3 -c 'import quarnelflux' (the Python package)"
