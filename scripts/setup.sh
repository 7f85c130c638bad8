#!/usr/bin/env bash
# Set-up shared by the demo and the tests: installs the Debian packages the project needs
# when run as root (as another user it lists what is missing and goes on), then configures
# and builds with the preset common.sh picks.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

packages=(
  g++ cmake make binutils
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev nlohmann-json3-dev libliquid-dev libfftw3-dev
  pybind11-dev python3-pybind11 python3-numpy python3-pytest python3-matplotlib
  librsvg2-bin clang-14 libclang-rt-14-dev clang-format-14 clang-tidy-14 valgrind gnuradio
  time
  python3-dev python3-venv python3-pip python3-setuptools python3-wheel python3-build
  man-db groff-base bash-completion
)

missing=()
if command -v dpkg-query >/dev/null 2>&1; then
  for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [[ "$status" == installed ]] || missing+=("$package")
  done
else
  echo "setup: dpkg-query not found; not checking Debian packages" >&2
fi

if ((${#missing[@]} > 0)); then
  if [[ $(id -u) -eq 0 ]]; then
    echo "setup: installing ${missing[*]}" >&2
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
  else
    echo "setup: missing Debian packages (run as root to install them): ${missing[*]}" >&2
  fi
fi

cmake --preset "$preset"
cmake --build --preset "$preset" -j "$(nproc)"

# The Python package quarnelflux (built when pybind11 is found), with the block module and the
# host library, into the user site-packages of /usr/bin/python3: `import quarnelflux` then
# works with no path set.
cmake --install build --component python
# GNU Radio Companion finds the block quarnelflux.gr.modulator in the user's ~/.grc_gnuradio.
install -D -m 644 build/share/gnuradio/grc/blocks/quarnelflux_modulator.block.yml -t "$HOME/.grc_gnuradio"
