# Sourced by the scripts: work from the project root, and pick the preset (`ci`, warnings as
# errors, when CI is set; else `default`). Both build in build/.
cd "$(dirname "${BASH_SOURCE[0]}")/.."
if [[ -n "${CI:-}" ]]; then
  preset=ci
else
  preset=default
fi
