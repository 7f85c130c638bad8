#!/usr/bin/env bash
# A prefix install works from wherever the prefix is moved: qfmod finds the module beside
# itself and gives the build tree's samples, --module still overrides, and the Python
# package in the prefix's dist-packages loads the prefix's module.
# Usage: install_prefix_test.sh CMAKE BUILD_DIR SOURCE_DIR WITH_PYTHON(1 or 0)
set -euo pipefail
cmake=$1 build=$2 source=$3 python=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$work/first" >/dev/null
files=(bin/qfmod lib/quarnelflux.so lib/libqfhost.so share/man/man1/qfmod.1
  share/bash-completion/completions/qfmod)
((python)) && files+=(lib/python3/dist-packages/quarnelflux/__init__.py)
for file in "${files[@]}"; do
  [[ -f $work/first/$file ]] || fail "the install has no $file"
done
mv "$work/first" "$work/moved"
prefix=$work/moved

# The README's example, by the moved qfmod and by the build tree's.
cd "$source"
"$prefix/bin/qfmod" modulate --samples-per-symbol 4 --input examples/bits.txt \
  --format cf32 --output "$work/installed.cf32"
"$build/bin/qfmod" modulate --samples-per-symbol 4 --input examples/bits.txt \
  --format cf32 --output "$work/built.cf32"
[[ -s $work/installed.cf32 ]] || fail "the moved qfmod wrote no samples"
cmp "$work/installed.cf32" "$work/built.cf32" || fail "the moved qfmod's samples differ"

version=$("$prefix/bin/qfmod" --version)
[[ $version == "qfmod $(<"$source/VERSION")" ]] || fail "qfmod --version printed '$version'"

# Without the module beside it, qfmod names the path it looked for; --module overrides it.
mkdir "$work/other"
mv "$prefix/lib/quarnelflux.so" "$work/other/"
set +e
message=$("$prefix/bin/qfmod" constellation 2>&1 >/dev/null)
status=$?
set -e
[[ $status -eq 1 && $message == "qfmod: Cannot load block module $prefix/bin/../lib/quarnelflux.so: "* ]] ||
  fail "without its module, qfmod said (status $status): $message"
"$prefix/bin/qfmod" --module "$work/other/quarnelflux.so" constellation >/dev/null ||
  fail "qfmod --module other/quarnelflux.so failed"
mv "$work/other/quarnelflux.so" "$prefix/lib/"

# Nothing installed looks for libraries by an absolute path (the build tree's, say).
binaries=(bin/qfmod lib/quarnelflux.so)
((python)) && binaries+=(lib/python3/dist-packages/quarnelflux/_engine.*.so)
for file in "${binaries[@]}"; do
  runpath=$(readelf -d "$prefix"/$file | sed -n 's/.*R\(UN\)\?PATH.*\[\(.*\)\]/\2/p')
  [[ -n $runpath && $runpath != /* && $runpath != *:/* ]] || fail "$file has run path '$runpath'"
done

((python)) || exit 0
cd /
PYTHONPATH="$prefix/lib/python3/dist-packages" /usr/bin/python3 -c '
import sys, quarnelflux
module = quarnelflux.default_module_path()
assert module == sys.argv[1], module
samples = quarnelflux.Modulator().modulate([0, 0, 0, 0, 1, 1, 1, 1]).round(4)
assert samples.tolist() == [complex(-0.9487, 0.9487), complex(0.3162, -0.3162)], samples
' "$prefix/lib/quarnelflux.so" || fail "the prefix's Python package does not work"
