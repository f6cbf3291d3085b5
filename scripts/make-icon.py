#!/usr/bin/env python3
"""Draws QUILMO's program icon: one 32 x 32 image in 16 colours.

Three coloured tracks run in from the left and join into one white track
that ends in a note: several tracks become one. Usage: make-icon.py OUT.ico
"""
import struct
import sys

SIZE = 32
# The 16 colours of the standard Windows palette, as (blue, green, red).
PALETTE = [
    (0, 0, 0), (0, 0, 128), (0, 128, 0), (0, 128, 128),
    (128, 0, 0), (128, 0, 128), (128, 128, 0), (192, 192, 192),
    (128, 128, 128), (0, 0, 255), (0, 255, 0), (0, 255, 255),
    (255, 0, 0), (255, 0, 255), (255, 255, 0), (255, 255, 255),
]
NAVY, RED, GREEN, YELLOW, WHITE = 4, 9, 10, 11, 15


def draw():
    """Returns rows top to bottom of (colour index or None for transparent)."""
    img = [[None] * SIZE for _ in range(SIZE)]
    # A rounded square of navy.
    for y in range(SIZE):
        for x in range(SIZE):
            dx = max(0, abs(x - 15.5) - 11.5)
            dy = max(0, abs(y - 15.5) - 11.5)
            if dx * dx + dy * dy <= 16:
                img[y][x] = NAVY

    def put(x, y, c):
        if 0 <= x < SIZE and 0 <= y < SIZE and img[y][x] is not None:
            img[y][x] = c

    # Three tracks that meet at x = 15, y = 20.
    for colour, y0 in ((RED, 8), (YELLOW, 20), (GREEN, 28)):
        for x in range(2, 16):
            y = round(y0 + (20 - y0) * (x - 2) / 13)
            put(x, y, colour)
            put(x, y - 1 if y0 < 20 else y + 1 if y0 > 20 else y, colour)
    for x in range(15, 21):
        put(x, 20, WHITE)
        put(x, 21, WHITE)
    # The note: a head at (23, 21), a stem and a flag.
    for y in range(18, 25):
        for x in range(19, 28):
            if ((x - 23) / 4.2) ** 2 + ((y - 21) / 2.8) ** 2 <= 1:
                put(x, y, WHITE)
    for y in range(5, 21):
        put(26, y, WHITE)
        put(27, y, WHITE)
    for i in range(6):
        put(28 + i // 2, 6 + i, WHITE)
        put(28 + i // 2, 7 + i, WHITE)
    return img


def ico(img):
    xor_rows, and_rows = [], []
    for row in reversed(img):  # bitmaps run bottom-up
        packed = bytearray()
        for x in range(0, SIZE, 2):
            hi = row[x] or 0
            lo = row[x + 1] or 0
            packed.append(hi << 4 | lo)
        xor_rows.append(bytes(packed))
        bits = 0
        for x in range(SIZE):
            bits = bits << 1 | (1 if row[x] is None else 0)
        and_rows.append(struct.pack(">I", bits))
    palette = b"".join(struct.pack("BBBB", b, g, r, 0) for b, g, r in PALETTE)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0,
                         0, 0, 0, 16, 0)
    image = header + palette + b"".join(xor_rows) + b"".join(and_rows)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image),
                        6 + 16)
    return directory + entry + image


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make-icon.py OUT.ico")
    with open(sys.argv[1], "wb") as f:
        f.write(ico(draw()))


if __name__ == "__main__":
    main()
