#!/usr/bin/env bash
# From a copy of the source tree, offline: pip installs the distribution into a fresh venv
# (no build isolation, no index), the package imports from another folder with the version
# qfmod prints, pip and importlib.metadata know that version, and a wheel builds that
# carries the extension with the block module and the host library.
# Usage: pip_venv_test.sh SOURCE_DIR QFMOD
set -euo pipefail
source=$1 qfmod=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The tree as a clean clone has it: no build folders, no caches.
mkdir "$work/source"
tar -C "$source" --exclude='./build*' --exclude=./dist --exclude=./.git --exclude=./.cache \
  --exclude='*.egg-info' --exclude=__pycache__ -cf - . | tar -C "$work/source" -xf -

/usr/bin/python3 -m venv --system-site-packages "$work/venv"
python=$work/venv/bin/python
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-4}
export PIP_DISABLE_PIP_VERSION_CHECK=1
(cd "$work/source" && "$python" -m pip install --quiet --no-build-isolation --no-index .) ||
  fail "pip install failed"

version=$("$qfmod" --version)
version=${version#qfmod }
cd /
imported=$(env -u PYTHONPATH "$python" -c '
import importlib.metadata, quarnelflux
assert quarnelflux.__file__.startswith(__import__("sys").prefix), quarnelflux.__file__
assert quarnelflux.Modulator().modulate([0, 0, 0, 0]).size == 1
print(quarnelflux.__version__, importlib.metadata.version("quarnelflux"))
') || fail "the installed package does not import from /"
[[ $imported == "$version $version" ]] || fail "versions '$imported', qfmod says $version"
shown=$("$python" -m pip show quarnelflux | sed -n 's/^Version: //p')
[[ $shown == "$version" ]] || fail "pip show says version '$shown', qfmod says $version"

# The wheel, from the same tree (CMake's build folder from the install is reused).
(cd "$work/source" && "$python" -m build --wheel --no-isolation --outdir "$work/dist" >/dev/null) ||
  fail "building the wheel failed"
wheel=$(echo "$work"/dist/quarnelflux-"$version"-*.whl)
[[ -f $wheel ]] || fail "no wheel quarnelflux-$version-*.whl in $(ls "$work/dist")"
contents=$("$python" -m zipfile -l "$wheel")
for file in quarnelflux/__init__.py quarnelflux/_engine. quarnelflux/lib/quarnelflux.so \
  quarnelflux/lib/libqfhost.so; do
  [[ $contents == *"$file"* ]] || fail "the wheel lacks $file"
done
