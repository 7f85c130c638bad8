#!/usr/bin/env bash
# Checks that every tracked C++ file is formatted as the root .clang-format says; lists the
# files that are not and fails. To fix them: clang-format-14 -i FILE...
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
clang_format="${CLANG_FORMAT:-clang-format-14}"

mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
if ((${#files[@]} == 0)); then
  echo "format-check: no C++ files found" >&2
  exit 1
fi
"$clang_format" --dry-run --Werror "${files[@]}"
echo "format-check: ${#files[@]} files formatted"
