#!/usr/bin/env bash
# man shows the installed-to-be manual page without warnings, and each subcommand's part of
# it names every option that subcommand's --help lists.
# Usage: man_page_test.sh QFMOD MAN_PAGE
set -euo pipefail
qfmod=$1 page=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

warnings=$(groff -man -ww -z "$page" 2>&1)
[[ -z $warnings ]] || fail "groff warns: $warnings"
text=$(MANWIDTH=100 LC_ALL=C.UTF-8 man -l "$page")
[[ $text == *"qfmod - compile and run the quarnelflux baseband modulator block"* ]] ||
  fail "no NAME line"

options() { "$qfmod" "$@" --help | grep -oE '^  (-[a-z],)?--[a-z-]+' | sed 's/^ *//'; }

# The part of the page from the line "   qfmod SUB" to the next subcommand's heading.
section() {
  awk -v heading="   qfmod $1" '$0 == heading { on = 1; next } on && /^   qfmod / { exit } on' <<<"$text"
}

for option in $(options); do
  [[ $(sed -n '/^OPTIONS$/,/^SUBCOMMANDS$/p' <<<"$text") == *"$option"* ]] ||
    fail "OPTIONS lacks $option"
done
subcommands=$("$qfmod" --help | sed -n '/^Subcommands:/,/^$/p' | grep -oE '^  [a-z]+' | sed 's/^ *//')
[[ -n $subcommands ]] || fail "qfmod --help lists no subcommands"
for sub in $subcommands; do
  part=$(section "$sub")
  [[ -n $part ]] || fail "no section for qfmod $sub"
  for option in $(options "$sub"); do
    [[ $part == *"$option"* ]] || fail "the section of qfmod $sub lacks $option"
  done
done
