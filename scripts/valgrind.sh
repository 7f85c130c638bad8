#!/usr/bin/env bash
# valgrind memcheck over the unit-test programs and over qfmod runs that load the module and
# drive the block through the engine. Any memcheck error or definite leak fails the run.
#
#   scripts/valgrind.sh            every test program and every qfmod run
#   scripts/valgrind.sh --subset   a representative subset that fits in CI's time
#
# Environment: QF_VALGRIND_BUILD_DIR, the build folder (default build/, built with the
# preset common.sh picks; memcheck needs a build without sanitizers); QF_VALGRIND_JOBS,
# programs checked at once (default: the number of cores).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
root="$(pwd)"
build="${QF_VALGRIND_BUILD_DIR:-$root/build}"
jobs="${QF_VALGRIND_JOBS:-$(nproc)}"
subset=0
[[ "${1:-}" == "--subset" ]] && subset=1

command -v valgrind >/dev/null || { echo "valgrind: not installed" >&2; exit 1; }
# Configured with the preset only when it is not yet: the options of an existing build stay.
[[ -f "$build/CMakeCache.txt" ]] || cmake --preset "$preset" -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

logs="$build/valgrind"
rm -rf "$logs"
mkdir -p "$logs"
# Exit code 99 is memcheck's own; the programs' exit codes (qfmod's 1 and 2 included) pass.
memcheck=(valgrind --tool=memcheck --error-exitcode=99 --leak-check=full
  --errors-for-leak-kinds=definite --show-leak-kinds=definite --num-callers=40 -q
  --child-silent-after-fork=yes --suppressions="$root/scripts/valgrind.supp")

# Statistical checks and nested numerical integrations: seconds of arithmetic in a plain
# build, tens of minutes under memcheck, over code that the programs' other tests run too.
heavy="FadingTheory.MgfAveragesMatchTheAverageOverTheDensity:FadingTheory.CountsThrough*"
heavy+=":Impairments.Fading*:Impairments.ClockOffsetGivesItsSampleCountAfterALongRun"
heavy+=":LargeConstellationTheory.*:Awgn.StreamIsThePlainZigguratsBitForBit"
heavy+=":PacketReceiverTest.NoiseAloneFindsNoPreamble:*ContinuousGridTest.*"

# Each case: a name, then the command. The test programs run whole in one process each.
cases=()
for program in "$build"/bin/*_tests; do
  name="$(basename "$program")"
  if ((subset)) && [[ "$name" == cli_tests ]]; then
    continue  # runs qfmod as child processes; the qfmod runs below cover it
  fi
  cases+=("$name|$program --gtest_brief=1 --gtest_filter=-$heavy")
done
qfmod="$build/bin/qfmod"
# The CLI tests run the built qfmod as child processes from this folder.
export QF_BUILD_DIR="$build"
examples="$root/examples"
cases+=(
  "qfmod-call|$qfmod call '' '' '' 0"
  "qfmod-call-refused|$qfmod call '' '' ''"
  "qfmod-modulate-qam16|$qfmod modulate --input $examples/bits.txt"
  "qfmod-modulate-oqpsk-sample|$qfmod modulate --scheme oqpsk --m-ary 4 --samples-per-symbol 2 --sample-based --input $examples/bits.txt --format cf32 --output $logs/oqpsk.cf32"
  "qfmod-modulate-dpsk-tuned|$qfmod modulate --scheme dpsk --m-ary 16 --input-type integer --input-dims 2 --input $examples/integers.txt --tune 3:phase-offset=0.5 --tune 6:phase-offset=-1"
  "qfmod-modulate-general|$qfmod modulate --scheme general --const-real 1,-1 --const-imag 0,0 --input-dims 4 --input $examples/bits.txt"
)
if ((!subset)); then
  cases+=(
    "qfmod-modulate-pam-frames|$qfmod modulate --scheme pam --m-ary 4 --power-type min-distance --input-dims 8 --samples-per-symbol 3 --input $examples/bits.txt"
    "qfmod-modulate-qam32-integers|$qfmod modulate --m-ary 32 --input-type integer --input-dims 4 --input $examples/integers.txt --format cf64 --output $logs/qam32.cf64"
    "qfmod-compile|$qfmod compile --scheme psk --m-ary 8"
  )
fi

# One case: memcheck's log must stay empty and its exit code unused.
check() {
  local name="${1%%|*}" command="${1#*|}" status=0
  eval "${memcheck[*]} --log-file=$logs/$name.memcheck $command" >"$logs/$name.out" 2>&1 ||
    status=$?
  if ((status == 99)) || [[ -s "$logs/$name.memcheck" ]]; then
    echo "FAILED $name (exit $status)"
    cat "$logs/$name.memcheck"
    return 1
  fi
  echo "ok     $name"
}

pids=()
for case in "${cases[@]}"; do
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done
  check "$case" >"$logs/${case%%|*}.result" 2>&1 &
  pids+=($!)
done
wait || true

passed=0
failed=0
for case in "${cases[@]}"; do
  result="$logs/${case%%|*}.result"
  cat "$result"
  if grep -q '^ok ' "$result"; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
done
echo "valgrind: $passed passed, $failed failed"
((failed == 0))
