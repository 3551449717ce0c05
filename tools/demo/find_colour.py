#!/usr/bin/python3
"""Prints the screen point at the middle of the lowest patch of one colour
(at least 20 rows tall) inside a rectangle of a screenshot, so the demo can
click a page's main button by its colour wherever the layout puts it (the
logo above it shares the colour; the ticked box below is smaller).

    find_colour.py SHOT.png RRGGBB X Y WIDTH HEIGHT   ->  "X Y" or nothing
"""
import subprocess
import sys


def main():
    shot, colour = sys.argv[1], int(sys.argv[2], 16)
    left, top, width, height = (int(v) for v in sys.argv[3:7])
    rgb = ((colour >> 16) & 255, (colour >> 8) & 255, colour & 255)
    # ImageMagick writes the cropped pixels as raw RGB bytes.
    raw = subprocess.run(["/usr/bin/convert", shot, "-crop", "%dx%d+%d+%d" % (width, height, left, top),
                          "+repage", "-depth", "8", "rgb:-"], stdout=subprocess.PIPE, check=True).stdout
    rows = {}
    for index in range(0, len(raw) - 2, 3):
        pixel = raw[index:index + 3]
        if all(abs(pixel[i] - rgb[i]) <= 12 for i in range(3)):
            y, x = divmod(index // 3, width)
            rows.setdefault(y, []).append(x)
    if not rows:
        return
    # Runs of consecutive rows holding the colour; the lowest tall one.
    runs, current = [], []
    for y in sorted(rows):
        if current and y != current[-1] + 1:
            runs.append(current)
            current = []
        current.append(y)
    runs.append(current)
    tall = [run for run in runs if len(run) >= 20]
    if not tall:
        return
    best = tall[-1]
    middle = best[len(best) // 2]
    xs = rows[middle]
    print(left + (min(xs) + max(xs)) // 2, top + middle)


if __name__ == "__main__":
    main()
