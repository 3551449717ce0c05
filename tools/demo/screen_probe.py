#!/usr/bin/python3
"""Reads what a page shows from a screenshot of the screen, so the demo can
act on the page wherever the layout puts things and say what it saw.

    screen_probe.py button SHOT.png RRGGBB X Y WIDTH HEIGHT  ->  "X Y" or nothing
        the screen point at the middle of the lowest patch of that colour
        (at least 20 rows tall) inside the window's rectangle: a page's main
        button (the logo above it shares the colour; the ticked box below
        is smaller).
    screen_probe.py bar SHOT.png X Y WIDTH HEIGHT  ->  "PERCENT" or nothing
        the fill of the progress page's bar (48-552 x 352-360 of 600 x 400),
        when the window shows one.
"""
import subprocess
import sys

BAR_COLOUR = 0x06B663
TRACK_COLOUR = 0xEEEEEE


def window_pixels(shot, left, top, width, height):
    """The window's pixels as rows of (r, g, b); ImageMagick writes the
    cropped pixels as raw RGB bytes."""
    raw = subprocess.run(["/usr/bin/convert", shot, "-crop", "%dx%d+%d+%d" % (width, height, left, top),
                          "+repage", "-depth", "8", "rgb:-"], stdout=subprocess.PIPE, check=True).stdout
    pixels = [tuple(raw[i:i + 3]) for i in range(0, len(raw) - 2, 3)]
    return [pixels[y * width:(y + 1) * width] for y in range(len(pixels) // width)]


def near(pixel, colour, tolerance=12):
    rgb = ((colour >> 16) & 255, (colour >> 8) & 255, colour & 255)
    return all(abs(pixel[i] - rgb[i]) <= tolerance for i in range(3))


def button(rows, colour):
    """(x, y) in the window of the lowest tall patch of the colour, or None."""
    hits = {y: [x for x, p in enumerate(row) if near(p, colour)] for y, row in enumerate(rows)}
    runs, current = [], []
    for y in sorted(y for y, xs in hits.items() if xs):
        if current and y != current[-1] + 1:
            runs.append(current)
            current = []
        current.append(y)
    if current:
        runs.append(current)
    tall = [run for run in runs if len(run) >= 20]
    if not tall:
        return None
    middle = tall[-1][len(tall[-1]) // 2]
    xs = hits[middle]
    return (min(xs) + max(xs)) // 2, middle


def bar_row(height):
    """The middle row of the bar's place in a window of that height."""
    return int(356 * height / 400.0)


def bar_percent(row):
    """The bar's fill in percent when the row holds only bar and track
    colours from end to end, else None (another page)."""
    scale = len(row) / 600.0
    # The ends are rounded: judge the inner part, measure the whole.
    left, right = int(48 * scale), int(552 * scale)
    inner = row[left + 4:right - 4]
    if not inner or not all(near(p, BAR_COLOUR, 40) or near(p, TRACK_COLOUR, 8) for p in inner):
        return None
    filled = sum(1 for p in row[left:right] if near(p, BAR_COLOUR, 40))
    return round(100.0 * filled / (right - left))


def main():
    mode, shot = sys.argv[1], sys.argv[2]
    if mode == "button":
        colour = int(sys.argv[3], 16)
        left, top, width, height = (int(v) for v in sys.argv[4:8])
        point = button(window_pixels(shot, left, top, width, height), colour)
        if point:
            print(left + point[0], top + point[1])
    elif mode == "bar":
        left, top, width, height = (int(v) for v in sys.argv[3:7])
        rows = window_pixels(shot, left, top + bar_row(height), width, 1)
        percent = bar_percent(rows[0]) if rows else None
        if percent is not None:
            print(percent)
    else:
        sys.exit("screen_probe.py: unknown mode " + mode)


if __name__ == "__main__":
    main()
