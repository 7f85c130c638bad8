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
  chain/                receiver/, sync/, shaping/, engine/, include/ and host/
  link/                 chain/, receiver/, sync/, shaping/, channel/, engine/, include/ and host/
  recording/            sync/, shaping/, engine/, include/ and host/
  cli/, python/         link/, chain/, recording/, receiver/, sync/, shaping/, channel/,
                        engine/, include/ and host/
  bench/                link/, chain/, receiver/, sync/, shaping/, channel/, engine/, include/ and host/

Inside cli/, the rooms include one another only so (and each room itself):

  cli/pictures/         no other part of cli/
  cli/options/          cli/files/ and cli/'s top
  cli/files/            cli/options/
  cli/generated/        cli/options/ and cli/'s top
  cli/'s top            cli/options/, cli/files/ and cli/generated/
  cli/commands/         every other room and cli/'s top; nothing else in cli/ includes it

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
    "chain": {"include", "host", "engine", "receiver", "sync", "shaping"},
    "link": {"include", "host", "engine", "receiver", "sync", "shaping", "channel", "chain"},
    "recording": {"include", "host", "engine", "shaping", "sync"},
    "cli": {"include", "host", "engine", "receiver", "sync", "shaping", "channel", "chain", "link",
            "recording"},
    "python": {"include", "host", "engine", "receiver", "sync", "shaping", "channel", "chain", "link",
               "recording"},
    "bench": {"include", "host", "engine", "receiver", "sync", "shaping", "channel", "chain", "link"},
}

# Room of a file in cli/ -> rooms it may include, besides its own ("cli" is cli/'s top).
CLI_ROOMS = {
    "cli": {"cli/options", "cli/files", "cli/generated"},
    "cli/commands": {"cli", "cli/options", "cli/files", "cli/pictures", "cli/generated"},
    "cli/options": {"cli", "cli/files"},
    "cli/files": {"cli/options"},
    "cli/pictures": set(),
    "cli/generated": {"cli", "cli/options"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def layer_of(path):
    """The layer of a path relative to the root, or None when outside every layer."""
    parts = path.split("/")
    if parts[0] == "block" and len(parts) > 2:
        return "block/" + parts[1]
    return parts[0] if len(parts) > 1 else None


def cli_room_of(path):
    """The room of a path in cli/: "cli/ROOM" for a file in a subfolder, "cli" at the top."""
    parts = path.split("/")
    return "/".join(parts[:2]) if len(parts) > 2 else parts[0]


def target_path(root, including, name):
    """The root-relative path of an included project name, or None for a system header."""
    if os.path.exists(os.path.join(root, "include", name)):
        return os.path.join("include", name)
    if os.path.exists(os.path.join(root, name)):
        return name
    local = os.path.normpath(os.path.join(os.path.dirname(including), name))
    if os.path.exists(os.path.join(root, local)):
        return local
    return None


def target_layer(root, including, name):
    """The layer of an included name: a root-relative path, a contract header (found under
    include/), or a name relative to the including file's folder; None for a system or
    generated header."""
    path = target_path(root, including, name)
    return None if path is None else layer_of(path)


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
                    if target is None:
                        continue
                    if target == "cli" and layer == "cli":
                        room = cli_room_of(path)
                        included_room = cli_room_of(target_path(root, path, included))
                        if included_room != room and included_room not in CLI_ROOMS[room]:
                            found.append("%s includes \"%s\" (%s may not include %s)" %
                                         (path, included, room, included_room))
                        continue
                    if target == layer:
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
