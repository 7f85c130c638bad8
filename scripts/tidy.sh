#!/usr/bin/env bash
# Runs clang-tidy (the checks in the root .clang-tidy) over the sources of block/, engine/,
# host/, receiver/, sync/, channel/, shaping/, chain/, link/, recording/, cli/ and
# python/binding/ and the project headers they include, one process a core, with the compile
# commands that configuring the ci preset writes to build/. Any finding fails the script.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root="$(pwd -P)"

# Configuring alone writes build/compile_commands.json; no source is generated at build time.
cmake --preset ci >/dev/null

# The runner colours its output and echoes each command; the log keeps the findings alone.
run-clang-tidy-14 -quiet -p build -j "$(nproc)" -clang-tidy-binary clang-tidy-14 \
  -header-filter="^$root/(block|engine|host|receiver|sync|channel|shaping|chain|link|recording|cli|python/binding|include)/" \
  "^$root/(block|engine|host|receiver|sync|channel|shaping|chain|link|recording|cli|python/binding)/" 2>&1 |
  sed -E -e 's/\x1b\[[0-9;]*m//g' -e '/^[0-9]+ warnings? generated\.$/d' -e '/^clang-tidy-14 /d'
echo "tidy: no findings in block/, engine/, host/, receiver/, sync/, channel/, shaping/, chain/, link/," \
  "recording/, cli/ and python/binding/"
