#!/usr/bin/env python3
"""The document windows' icons: 2 a page for reading, 3 the page with a
pencil for edit mode; 6 the help viewer's, a blue disc with a question mark
(32 x 32, 24 bits, with a transparency mask)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write_ico(path, pixels, mask):
    size = 32
    xor = b""
    for y in range(size - 1, -1, -1):
        for x in range(size):
            r, g, b = pixels[y][x]
            xor += bytes((b, g, r))
    andm = b""
    for y in range(size - 1, -1, -1):
        bits = 0
        for x in range(size):
            if not mask[y][x]:
                bits |= 1 << (31 - x)
        andm += struct.pack(">I", bits)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 24, 0, len(xor) + len(andm), 0, 0, 0, 0)
    image = header + xor + andm
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, 1))
        f.write(struct.pack("<BBBBHHII", size, size, 0, 0, 1, 24, len(image), 22))
        f.write(image)


def page(pencil):
    px = [[(255, 255, 255)] * 32 for _ in range(32)]
    mask = [[False] * 32 for _ in range(32)]
    ink = (0, 0, 96)
    for y in range(2, 30):
        for x in range(6, 26):
            # The folded corner at the top right.
            if x - 19 > y - 2:
                continue
            mask[y][x] = True
            edge = x in (6, 25) or y in (2, 29) or x - 19 == y - 2
            px[y][x] = ink if edge else (255, 255, 240)
    for y in range(8, 27, 3):
        for x in range(9, 22 if y < 26 else 17):
            px[y][x] = (64, 64, 128)
    if pencil:
        for i in range(16):
            x, y = 12 + i, 28 - i
            for d in (-1, 0, 1):
                if 0 <= x + d < 32:
                    mask[y][x + d] = True
                    px[y][x + d] = (200, 40, 30) if d else (230, 170, 20)
        mask[29][11] = True
        px[29][11] = (0, 0, 0)
    return px, mask


for number, pencil in ((2, False), (3, True)):
    write_ico(os.path.join(HERE, "pictures", "icon%d.ico" % number), *page(pencil))


def help_disc():
    px = [[(255, 255, 255)] * 32 for _ in range(32)]
    mask = [[False] * 32 for _ in range(32)]
    for y in range(32):
        for x in range(32):
            d = (x - 15.5) ** 2 + (y - 15.5) ** 2
            if d <= 15 ** 2:
                mask[y][x] = True
                px[y][x] = (0, 0, 96) if d > 13.5 ** 2 else (40, 90, 200)
    # The question mark: an arc, a stem and a dot.
    white = (255, 255, 255)
    for y in range(6, 21):
        for x in range(8, 24):
            arc = 6 <= y <= 15 and 30 <= (x - 15.5) ** 2 + (y - 11.5) ** 2 <= 42 and not (y > 11 and x < 15)
            stem = 15 <= y <= 20 and 14 <= x <= 17
            if arc or stem:
                px[y][x] = white
    for y in range(23, 27):
        for x in range(14, 18):
            px[y][x] = white
    return px, mask


write_ico(os.path.join(HERE, "pictures", "icon6.ico"), *help_disc())
