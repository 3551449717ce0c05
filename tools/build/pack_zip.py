#!/usr/bin/python3
"""Writes a zip archive whose bytes depend only on its entries' contents:
entries in the order given, each with the same fixed time and attributes,
deflated at the best level unless it is to be stored.

    pack_zip.py ARCHIVE FILE...      (every FILE deflated, named by its base name)
"""

import os
import sys
import zipfile

# The earliest time a zip entry can carry: no clock or file time of the
# build machine reaches the archive.
FIXED_TIME = (1980, 1, 1, 0, 0, 0)


def pack(archive, entries):
    """entries: (name in the archive, path of the file, deflated?) in archive order."""
    temporary = archive + ".tmp"
    with zipfile.ZipFile(temporary, "w") as zip_file:
        for name, path, deflated in entries:
            info = zipfile.ZipInfo(name, date_time=FIXED_TIME)
            info.create_system = 0  # MS-DOS: no Unix permission bits
            info.external_attr = 0x20  # FILE_ATTRIBUTE_ARCHIVE
            info.compress_type = zipfile.ZIP_DEFLATED if deflated else zipfile.ZIP_STORED
            with open(path, "rb") as f:
                zip_file.writestr(info, f.read(), compresslevel=9 if deflated else None)
    os.replace(temporary, archive)


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    pack(sys.argv[1], [(os.path.basename(path), path, True) for path in sys.argv[2:]])
    return 0


if __name__ == "__main__":
    sys.exit(main())
