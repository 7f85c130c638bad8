#!/usr/bin/env python3
"""Fails when a project #include runs against the direction of the layers:

  include/quarnelflux/  the contract: includes nothing of ours but itself
  host/                 include/
  block/rules/          include/
  block/params/, block/constellation/, block/mapping/ (kernels/ included), block/ports/
                        include/ and block/rules/
  block/output/         include/, block/rules/ and block/mapping/
  block/framework/      include/ and any block/ folder
  engine/               include/ and host/
  receiver/, shaping/, channel/
                        engine/, include/ and host/
  sync/                 shaping/, engine/, include/ and host/
  link/                 receiver/, sync/, shaping/, channel/, engine/, include/ and host/
  cli/, python/         link/, receiver/, sync/, shaping/, channel/, engine/, include/ and host/
  bench/                link/, receiver/, sync/, shaping/, channel/, engine/, include/ and host/

Each folder may also include its own headers. Tests and fuzz targets may include anything.

  tests/layout/include_direction.py [ROOT]     ROOT defaults to the tree this file is in
"""

import os
import re
import sys

BLOCK_LAYERS = ["framework", "rules", "params", "constellation", "mapping", "ports", "output"]

# Layer of a file -> layers it may include, besides its own.
ALLOWED = {
    "include": set(),
    "host": {"include"},
    "block/rules": {"include"},
    "block/params": {"include", "block/rules"},
    "block/constellation": {"include", "block/rules"},
    "block/mapping": {"include", "block/rules"},
    "block/ports": {"include", "block/rules"},
    "block/output": {"include", "block/rules", "block/mapping"},
    "block/framework": {"include"} | {"block/" + layer for layer in BLOCK_LAYERS},
    "engine": {"include", "host"},
    "receiver": {"include", "host", "engine"},
    "shaping": {"include", "host", "engine"},
    "channel": {"include", "host", "engine"},
    "sync": {"include", "host", "engine", "shaping"},
    "link": {"include", "host", "engine", "receiver", "sync", "shaping", "channel"},
    "cli": {"include", "host", "engine", "receiver", "sync", "shaping", "channel", "link"},
    "python": {"include", "host", "engine", "receiver", "sync", "shaping", "channel", "link"},
    "bench": {"include", "host", "engine", "receiver", "sync", "shaping", "channel", "link"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def layer_of(path):
    """The layer of a path relative to the root, or None when outside every layer."""
    parts = path.split("/")
    if parts[0] == "block" and len(parts) > 2:
        return "block/" + parts[1]
    return parts[0] if len(parts) > 1 else None


def target_layer(root, including, name):
    """The layer of an included name: a root-relative path, a contract header (found under
    include/), or a name relative to the including file's folder."""
    if os.path.exists(os.path.join(root, "include", name)):
        return "include"
    if os.path.exists(os.path.join(root, name)):
        return layer_of(name)
    local = os.path.normpath(os.path.join(os.path.dirname(including), name))
    if os.path.exists(os.path.join(root, local)):
        return layer_of(local)
    return None  # a system or generated header


def violations(root):
    found = []
    for folder in sorted(ALLOWED):
        for directory, _, names in os.walk(os.path.join(root, folder)):
            for name in sorted(names):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.relpath(os.path.join(directory, name), root)
                layer = layer_of(path)
                if layer != folder:
                    continue  # a deeper folder with a layer of its own is walked on its own
                with open(os.path.join(root, path), encoding="utf-8") as stream:
                    text = stream.read()
                for included in INCLUDE.findall(text):
                    target = target_layer(root, path, included)
                    if target is None or target == layer:
                        continue
                    if target not in ALLOWED[layer]:
                        found.append("%s includes \"%s\" (%s may not include %s)" %
                                     (path, included, layer, target))
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(
        os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    found = violations(root)
    for line in found:
        print(line)
    print("include direction: %d file(s) against the direction" % len(set(l.split()[0] for l in found)))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
