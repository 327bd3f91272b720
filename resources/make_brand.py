#!/usr/bin/env python3
"""Draws the product's brand pictures: the splash picture (bitmap 100 of the
QZM library, 300x120: a blue field with an open book and a gold rule) and the
About box's emblem (bitmap 1 of TAVI32.DLL, 64x64 on magenta, which draws
transparent). Run it in this folder; the .bmp files it writes are kept in the
sources."""
import struct

MAGENTA, WHITE, GOLD = (255, 0, 255), (255, 255, 255), (222, 178, 60)


def write_bmp(path, pixels):
    h, w = len(pixels), len(pixels[0])
    stride = (w * 3 + 3) & ~3
    rows = b''
    for row in reversed(pixels):
        r = b''.join(bytes((b, g, rr)) for rr, g, b in row)
        rows += r + b'\0' * (stride - len(r))
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    head = struct.pack('<2sIHHI', b'BM', 14 + len(info) + len(rows), 0, 0, 14 + len(info))
    open(path, 'wb').write(head + info + rows)


def book(put, cx, top, size, ink, page):
    """An open book: two pages rising to the spine, lines of text on them."""
    half = size // 2
    for side in (-1, 1):
        for dx in range(1, half):
            lift = dx * size // 8 // half  # pages rise towards the outer edge
            for y in range(top - lift, top + size * 3 // 4 - lift):
                put(cx + side * dx, y, page)
            put(cx + side * dx, top - lift - 1, ink)
            put(cx + side * dx, top + size * 3 // 4 - lift, ink)
        for line in range(3, size * 3 // 4 - 3, max(3, size // 10)):
            for dx in range(max(2, half // 6), half - max(2, half // 6)):
                lift = dx * size // 8 // half
                put(cx + side * dx, top + line - lift, ink)
    for y in range(top - 1, top + size * 3 // 4 + 1):
        put(cx, y, ink)


def splash():
    w, h = 300, 120
    px = [[(int(20 + 30 * y / h), int(50 + 60 * y / h), int(110 + 80 * y / h)) for x in range(w)] for y in range(h)]

    def put(x, y, c):
        if 0 <= x < w and 0 <= y < h:
            px[y][x] = c
    book(put, 70, 34, 72, (20, 40, 90), WHITE)
    for x in range(140, 280):
        for y in (70, 71):
            put(x, y, GOLD)
    for x in range(140, 240):
        put(x, 78, (180, 200, 230))
    return px


def emblem():
    w = h = 64
    px = [[MAGENTA] * w for _ in range(h)]

    def put(x, y, c):
        if 0 <= x < w and 0 <= y < h:
            px[y][x] = c
    for y in range(6, 58):
        for x in range(6, 58):
            if (x - 32) ** 2 + (y - 32) ** 2 <= 26 * 26:
                put(x, y, (30, 70, 150))
    book(put, 32, 22, 36, (20, 40, 90), WHITE)
    return px


write_bmp('splash.bmp', splash())
write_bmp('emblem.bmp', emblem())
