#!/usr/bin/env bash
# The generated completion, sourced into bash, offers what each command line expects.
# Usage: bash_completion_test.sh COMPLETION_FILE
set -euo pipefail
source "$1"
failures=0
# compopt works only while bash itself runs a completion.
compopt() { :; }

# complete WORD... : the words offered for the last WORD, as bash would ask for them.
complete_line() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _qfmod qfmod "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  echo "${COMPREPLY[*]}"
}

# expect "OFFERED" WORD...
expect() {
  local want=$1
  shift
  local got
  got=$(complete_line "$@")
  if [[ $got != "$want" ]]; then
    echo "FAIL: '$*' offered '$got', expected '$want'" >&2
    failures=$((failures + 1))
  fi
}

expect "call compile constellation modulate plot demodulate receive channel ber" qfmod ""
expect "compile constellation" qfmod co
expect "modulate" qfmod --module x.so mo
expect "modulate" qfmod --module = x.so mo
expect "psk dpsk pam qam general oqpsk" qfmod modulate --scheme ""
expect "psk dpsk pam qam general oqpsk" qfmod modulate --scheme = ""
expect "psk pam" qfmod plot --m-ary 8 --scheme p
expect "min-distance" qfmod constellation --power-type m
expect "bit integer" qfmod compile --input-type ""
expect "text cf32 cf64 ci16 sc16 ci8 sc8" qfmod modulate --format ""
expect "ci16 ci8" qfmod modulate --format = ci
expect "text bits f64 packed u8" qfmod modulate --input-format ""
expect "packed" qfmod plot --input-format p
expect "--samples-per-symbol --sample-based --sample-time --sample-rate" qfmod modulate --sam
expect "--svg" qfmod plot --sv
expect "--symbol-rate --symbols" qfmod plot --sy
expect "--nlhs" qfmod call --n
expect "" qfmod call --sch
expect "" qfmod modulate --m-ary ""
expect "--module" qfmod modulate --mod
expect "--version" qfmod --vers

# File options complete file names.
cd "$(mktemp -d)"
touch bits.txt
expect "bits.txt" qfmod modulate --input b
rm bits.txt
rmdir "$PWD"

((failures == 0))
