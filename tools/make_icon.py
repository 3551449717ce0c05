#!/usr/bin/env python3
"""Draws the installer's program icon (a blue disc with a white arrow into a
tray) at 16, 32, 48, 64 and 256 pixels (the large sizes for high-DPI taskbars,
Alt+Tab and Explorer's large views) and writes it as a 32-bit .ico file. The
256-pixel image is stored as PNG, as Windows allows for it since Vista: as a
bitmap it would be 270 KB of the installer."""
import struct
import sys
import zlib


def coverage(size, x, y):
    """Fraction of pixel (x, y) inside the drawing, by 4x4 supersampling."""
    inside_disc = inside_mark = 0
    for sy in range(4):
        for sx in range(4):
            u = (x + (sx + 0.5) / 4) / size * 2 - 1  # -1 .. 1
            v = (y + (sy + 0.5) / 4) / size * 2 - 1
            if u * u + v * v <= 0.94:
                inside_disc += 1
                shaft = abs(u) <= 0.12 and -0.62 <= v <= 0.1
                head = v >= 0.0 and v <= 0.42 and abs(u) <= 0.42 - v
                tray = 0.52 <= v <= 0.66 and abs(u) <= 0.5
                if shaft or head or tray:
                    inside_mark += 1
    return inside_disc / 16, inside_mark / 16


def pixels(size):
    """Rows of (b, g, r, a) pixels, top row first."""
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            disc, mark = coverage(size, x, y)
            blue = (0xE8, 0x6B, 0x24)  # BGR of #246BE8
            b, g, r = (int(c + (255 - c) * (mark / disc if disc else 0)) for c in blue)
            row.append((b, g, r, int(255 * disc)))
        rows.append(row)
    return rows


def bitmap(size):
    rows = pixels(size)
    data = b"".join(bytes(c for p in row for c in p) for row in reversed(rows))  # bottom-up
    mask_row = ((size + 31) // 32) * 4
    mask = bytes(mask_row * size)  # alpha decides; the AND mask stays clear
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0,
                         len(data) + len(mask), 0, 0, 0, 0)
    return header + data + mask


def png(size):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    # Filter type 0 on each row, RGBA at 8 bits a channel.
    raw = b"".join(b"\0" + bytes(c for b, g, r, a in row for c in (r, g, b, a))
                   for row in pixels(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main(path):
    sizes = (16, 32, 48, 64, 256)
    images = [png(s) if s == 256 else bitmap(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, data in zip(sizes, images):
        side = s % 256  # a directory entry says 256 as 0
        out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "resources/brisol.ico")
