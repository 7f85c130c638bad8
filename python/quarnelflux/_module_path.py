"""Where the package finds the block module it loads."""

from pathlib import Path

_PACKAGE = Path(__file__).resolve().parent

# A self-contained package holds the module in its lib/ folder; in the build tree, the
# package is build/python/quarnelflux and the module build/lib/quarnelflux.so; in a prefix,
# the package is P/lib/python3/dist-packages/quarnelflux and the module P/lib/quarnelflux.so.
_CANDIDATES = (
    _PACKAGE / "lib" / "quarnelflux.so",
    _PACKAGE.parent.parent / "lib" / "quarnelflux.so",
    _PACKAGE.parent.parent.parent / "quarnelflux.so",
)


def default_module_path():
    """The block module that Modulator loads when it is given none.

    The first of these that exists: ``lib/quarnelflux.so`` inside the package folder (where
    ``cmake --install build --component python`` and the wheel put it), then
    ``../../lib/quarnelflux.so`` from the package folder (the build tree,
    ``build/python/quarnelflux`` beside ``build/lib``), then ``../../../quarnelflux.so``
    (a prefix's ``P/lib/quarnelflux.so``, three folders up from
    ``P/lib/python3/dist-packages/quarnelflux``).

    >>> import quarnelflux
    >>> quarnelflux.default_module_path().endswith("quarnelflux.so")
    True
    """
    for candidate in _CANDIDATES:
        if candidate.is_file():
            return str(candidate)
    looked = " and ".join(str(c) for c in _CANDIDATES)
    raise OSError(f"Cannot find the block module quarnelflux.so: looked for {looked}")
