#!/usr/bin/env bash
# Builds the fuzz preset and runs each libFuzzer target for a bounded time, after replaying
# the saved regression inputs. Any crash, sanitizer report, leak, timeout or broken
# invariant fails the run; the input that caused it is kept in the build's artifacts folder.
#
#   fuzz/run.sh [SECONDS_PER_TARGET]      default 60
#
# Environment:
#   QF_FUZZ_BUILD_DIR  build folder (default: build-fuzz/ in the tree, as the preset says)
#   QF_FUZZ_JOBS       parallel fuzzing processes per target (default 1)
#   QF_FUZZ_TARGETS    targets to run (default: all five)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
build="${QF_FUZZ_BUILD_DIR:-$root/build-fuzz}"
jobs="${QF_FUZZ_JOBS:-1}"
targets="${QF_FUZZ_TARGETS:-fuzz_console_call fuzz_model fuzz_frame_kernels fuzz_qfmod_layer
  fuzz_sample_reader fuzz_recording_reader}"

cmake --preset fuzz -B "$build" >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" -j "$(nproc)" --target $targets

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"

passed=0
failed=0
for target in $targets; do
  binary="$build/bin/$target"
  seeds="$root/fuzz/corpus/$target"
  corpus="$build/fuzz-corpus/$target"      # grows from run to run
  artifacts="$build/fuzz-artifacts/$target"
  regressions="$root/tests/fuzz_regressions/$target"
  mkdir -p "$corpus" "$artifacts"

  if [[ -d "$regressions" ]] && compgen -G "$regressions/*" >/dev/null; then
    echo "== $target: replaying $(ls "$regressions" | wc -l) regression inputs =="
    if "$binary" -runs=1 "$regressions"/* >"$artifacts/regressions.log" 2>&1; then
      echo "ok"
    else
      tail -40 "$artifacts/regressions.log"
      echo "FAILED: $target regression inputs"
      failed=$((failed + 1))
      continue
    fi
  fi

  echo "== $target: fuzzing for ${seconds}s with $jobs process(es) =="
  log="$artifacts/fuzz.log"
  mode=()
  if ((jobs > 1)); then mode=(-fork="$jobs"); fi
  if "$binary" "${mode[@]}" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=3072 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" "$seeds" >"$log" 2>&1; then
    grep -E '^#[0-9]+.*(DONE|pulse)|stat::number_of_executed_units|cov:' "$log" | tail -2 || true
    if compgen -G "$artifacts/crash-*" >/dev/null || compgen -G "$artifacts/leak-*" >/dev/null ||
      compgen -G "$artifacts/timeout-*" >/dev/null || compgen -G "$artifacts/oom-*" >/dev/null; then
      echo "FAILED: $target left artifacts in $artifacts"
      failed=$((failed + 1))
    else
      passed=$((passed + 1))
    fi
  else
    tail -60 "$log"
    echo "FAILED: $target found a fault; inputs in $artifacts"
    failed=$((failed + 1))
  fi
done

echo "fuzz: $passed passed, $failed failed"
((failed == 0))
