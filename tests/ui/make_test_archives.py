#!/usr/bin/python3
"""Archives for the skin manager's tests, made from the drawn pictures.

    make_test_archives.py SKIN_FOLDER OUT_FOLDER

swapped.zip: the 15 pictures, but logo.png holds the 60 x 60 error icon, so
a test can tell which copy of the pictures the manager loaded.
unsafe.zip: entries whose names climb out of the folder or carry a folder
or a drive, before the pictures.
"""

import os
import sys
import zipfile


def main(skin, out):
    os.makedirs(out, exist_ok=True)
    names = sorted(n for n in os.listdir(skin) if n.endswith(".png"))
    with zipfile.ZipFile(os.path.join(out, "swapped.zip"), "w", zipfile.ZIP_DEFLATED) as z:
        for name in names:
            source = "error_icon.png" if name == "logo.png" else name
            z.write(os.path.join(skin, source), arcname=name)
    with zipfile.ZipFile(os.path.join(out, "unsafe.zip"), "w", zipfile.ZIP_STORED) as z:
        picture = open(os.path.join(skin, "error_icon.png"), "rb").read()
        for bad in ("../escaped.png", "..\\escaped.png", "sub/escaped.png", "C:escaped.png"):
            z.writestr(bad, picture)
        for name in names:
            z.write(os.path.join(skin, name), arcname=name)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
