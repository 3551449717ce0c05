#!/usr/bin/python3
"""What each library and object adds to a program, from its GNU ld link map
(the build leaves one per shipped program in build/cross/maps/).

    size_map.py MAP [how many members to list, default 25]

Prints the bytes of every input file by library (debug sections left out,
as the shipped programs are stripped), then the largest archive members.
"""

import collections
import re
import sys

# " .text  0x... 0x... file" on one line, or the section name alone on its
# line and the address, size and file on the next.
ONE_LINE = re.compile(r"^ (\.\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S+)")
NAME_ONLY = re.compile(r"^ (\.\S+)\s*$")
CONTINUED = re.compile(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S+)")


def contributions(lines):
    """(section, size, input file) of every input section the link kept."""
    pending = None
    for line in lines:
        match = ONE_LINE.match(line)
        if match:
            pending = None
            yield match.group(1), int(match.group(3), 16), match.group(4)
            continue
        match = NAME_ONLY.match(line)
        if match:
            pending = match.group(1)
            continue
        match = CONTINUED.match(line)
        if match and pending:
            yield pending, int(match.group(2), 16), match.group(3)
        pending = None


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 25
    libraries, members = collections.Counter(), collections.Counter()
    with open(sys.argv[1], errors="replace") as f:
        for section, size, source in contributions(f):
            if section.startswith(".debug") or size == 0:
                continue
            member = source.rsplit("/", 1)[-1]
            libraries[re.sub(r"\(.*\)$", "", member)] += size
            members[member] += size
    total = sum(libraries.values())
    print("%9d bytes in all" % total)
    for name, size in libraries.most_common():
        print("%9d  %5.1f%%  %s" % (size, 100.0 * size / total, name))
    print("largest members:")
    for name, size in members.most_common(count):
        print("%9d  %s" % (size, name))
    return 0


if __name__ == "__main__":
    sys.exit(main())
