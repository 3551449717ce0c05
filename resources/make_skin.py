#!/usr/bin/python3
"""Draws the 15 skin pictures of the installer with ImageMagick and packs
them into Resource.zip, which the build embeds as resource BinarySystem 103.

    make_skin.py --out FOLDER --zip ARCHIVE

The pictures are flat artwork of our own in the product's colours: green
for the main actions, grey for secondary text, blue for questions and red
for errors. Pictures with round shapes keep transparent corners (real
alpha). The archive is flat; the large opaque pictures are deflated, the
small ones stored, so the installer's unpacking meets both methods.
"""

import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "build"))
import pack_zip  # noqa: E402

CONVERT = "/usr/bin/convert"  # Debian's ImageMagick, not whatever is first on PATH

GREEN = "#06B663"
GREEN_LIGHT = "#05CB6E"
GREEN_DARK = "#00954F"
GREY = "#4D4D4D"
GREY_LIGHT = "#999999"
BLUE = "#4197FF"
RED = "#FF4D4F"
WHITE = "#FFFFFF"

# Deflated entries; every other picture is stored.
DEFLATED = {"install_banner.png", "main_bg.png", "logo.png", "error_icon.png"}


def draw(path, size, background, *operations):
    """One picture: a canvas of size ("WxH") and background, then ImageMagick
    drawing operations; written as 32-bit RGBA PNG."""
    command = [CONVERT, "-size", size, background, *operations,
               "-define", "png:color-type=6", "-define", "png:exclude-chunks=date,time", "PNG32:" + path]
    subprocess.run(command, check=True)


def stroke(colour, width):
    return ["-fill", "none", "-stroke", colour, "-strokewidth", str(width)]


def fill(colour):
    return ["-stroke", "none", "-fill", colour]


def chevron(path, colour, points):
    """A 32 x 32 chevron with round ends, transparent around it."""
    draw(path, "32x32", "xc:none", *stroke(colour, 3.5), "-draw",
         "stroke-linecap round stroke-linejoin round polyline " + points)


def close_button(path, ring):
    """The window's close cross; the hover picture adds a red disc."""
    operations = []
    colour = GREY_LIGHT
    if ring:
        operations += [*fill(RED), "-draw", "circle 16,16 16,3"]
        colour = WHITE
    operations += [*stroke(colour, 2.5), "-draw",
                   "stroke-linecap round line 11,11 21,21", "-draw",
                   "stroke-linecap round line 21,11 11,21"]
    draw(path, "32x32", "xc:none", *operations)


def checkbox(path, selected):
    if selected:
        draw(path, "32x32", "xc:none", *fill(GREEN), "-draw", "roundrectangle 4,4 27,27 4,4",
             *stroke(WHITE, 3), "-draw",
             "stroke-linecap round stroke-linejoin round polyline 9,16 14,21 23,11")
    else:
        draw(path, "32x32", "xc:none", *fill(WHITE), "-draw", "roundrectangle 4,4 27,27 4,4",
             *stroke("#B3B3B3", 2), "-draw", "roundrectangle 5,5 26,26 3,3")


def error_icon(path):
    draw(path, "60x60", "xc:none", *fill(RED), "-draw", "circle 30,30 30,3",
         *stroke(WHITE, 5), "-draw", "stroke-linecap round line 20,20 40,40",
         "-draw", "stroke-linecap round line 40,20 20,40")


def inquire_icon(path):
    # A question mark of strokes: a hook, a short stem and a dot.
    draw(path, "60x60", "xc:none", *fill(BLUE), "-draw", "circle 30,30 30,3",
         *stroke(WHITE, 5), "-draw",
         "stroke-linecap round stroke-linejoin round path 'M 21,23 A 9,9 0 1 1 33,31 L 30,34 L 30,37'",
         *fill(WHITE), "-draw", "circle 30,45 30,42")


def platter(cx, cy, r, body, ring):
    """A drive platter seen from above: disc, track ring and hub."""
    return [*fill(body), "-draw", f"circle {cx},{cy} {cx},{cy - r}",
            *stroke(ring, max(2, r // 14)), "-draw", f"circle {cx},{cy} {cx},{cy - r * 2 // 3}",
            *fill(ring), "-draw", f"circle {cx},{cy} {cx},{cy - r // 6}"]


def logo(path):
    # A green tile with a white platter and a returning arrow around it.
    draw(path, "240x240", "xc:none",
         *fill(GREEN), "-draw", "roundrectangle 8,8 231,231 48,48",
         *platter(120, 120, 52, WHITE, GREEN_DARK),
         *stroke(WHITE, 12), "-draw",
         "stroke-linecap round path 'M 40,120 A 80,80 0 0 1 171,59'",
         *fill(WHITE), "-draw", "polygon 188,73 184,44 158,72")


def banner(path):
    # A wide band from green to blue with large platters and progress bars.
    # A vertical gradient turned on its side: green at the left.
    draw(path, "604x1200", f"gradient:{BLUE}-{GREEN}", "-rotate", "-90",
         *fill("#FFFFFF30"), "-draw", "circle 980,300 980,60",
         *fill("#FFFFFF20"), "-draw", "circle 160,520 160,330",
         *platter(980, 300, 180, "#FFFFFFE0", GREEN_DARK),
         *fill("#FFFFFF"), "-draw", "roundrectangle 120,220 640,250 15,15",
         *fill("#FFFFFF80"), "-draw", "roundrectangle 120,300 560,330 15,15",
         *fill("#FFFFFF50"), "-draw", "roundrectangle 120,380 480,410 15,15",
         # A white tab in the top-right corner under the "隐藏窗口" link,
         # whose grey and greens would not read on the band.
         *fill("#FFFFFF"), "-draw", "roundrectangle 990,12 1188,102 45,45")


def background(path):
    # Near-white with soft green shapes in two corners.
    draw(path, "1200x800", "xc:#FFFFFF",
         # The large circle ends clear of the custom page's path field.
         *fill("#EAF8F0"), "-draw", "circle 1160,40 1160,-200",
         *fill("#F3FBF7"), "-draw", "circle 40,800 40,560",
         *fill("#E1F4EA"), "-draw", "circle 1180,20 1180,-120")


def make_pictures(folder):
    chevron_back = "20,8 12,16 20,24"
    chevron_custom = "13,9 20,16 13,23"
    pictures = {
        "custom_btn_back_normal.png": lambda p: chevron(p, GREY, chevron_back),
        "custom_btn_back_hover.png": lambda p: chevron(p, GREEN, chevron_back),
        "custom_btn_back_press.png": lambda p: chevron(p, GREEN_DARK, chevron_back),
        "error_icon.png": error_icon,
        "inquire_icon.png": inquire_icon,
        "global_btn_close_normal.png": lambda p: close_button(p, False),
        "global_btn_close_hover.png": lambda p: close_button(p, True),
        "install_banner.png": banner,
        "logo.png": logo,
        "main_bg.png": background,
        "main_checkbox_deselect.png": lambda p: checkbox(p, False),
        "main_checkbox_select.png": lambda p: checkbox(p, True),
        "main_word_custom_normal.png": lambda p: chevron(p, GREY, chevron_custom),
        "main_word_custom_hover.png": lambda p: chevron(p, GREEN, chevron_custom),
        "main_word_custom_press.png": lambda p: chevron(p, GREEN_DARK, chevron_custom),
    }
    os.makedirs(folder, exist_ok=True)
    for name, painter in pictures.items():
        painter(os.path.join(folder, name))
    return sorted(pictures)


def pack(folder, names, archive):
    pack_zip.pack(archive, [(name, os.path.join(folder, name), name in DEFLATED) for name in names])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True, help="folder for the PNG files")
    parser.add_argument("--zip", required=True, help="the archive to write")
    args = parser.parse_args()
    pack(args.out, make_pictures(args.out), args.zip)
    return 0


if __name__ == "__main__":
    sys.exit(main())
