#!/usr/bin/env python3
"""Draws the program's own small pictures: the small-picture strip (bitmap 2,
ten 16x16 frames on magenta, which draws transparent), icon 5 (a diskette:
the prompt for the next disk of an update), bitmap 108 (two 16x16 frames:
move up, move down), the animation strip of
long operations (bitmap 105, six 32x32 frames: a page read by a magnifier
moving down its lines), the animation of printing (bitmap 107, six 32x32
frames: a page coming out of a printer), icon 7 (the print preview: a page
under a magnifier), the sheet of the format page (bitmap 103, two
32x32 frames: portrait, landscape), the face pictures of the fonts page (bitmap 101)
and the program cursors 1-7 and 9-16 (32x32, black
shapes with a white rim), and the attribute marks of the structure editor
(bitmap 102, four 16x16 frames), and the pictures of the volume list
(bitmaps 104 and 106, four 16x16 frames each). Run it in this folder; the .bmp and .cur
files it writes are kept in the sources."""
import struct

MAGENTA, BLACK, WHITE = (255, 0, 255), (0, 0, 0), (255, 255, 255)
GREY, DARK, BLUE, YELLOW = (128, 128, 128), (64, 64, 64), (0, 0, 128), (255, 255, 0)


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


# ---- the strip ----
def frame(draw):
    f = [[MAGENTA] * 16 for _ in range(16)]
    def put(x, y, c=BLACK):
        if 0 <= x < 16 and 0 <= y < 16:
            f[y][x] = c
    draw(put)
    return f


def check(put):
    for i, (x, y) in enumerate([(3, 7), (4, 8), (5, 9), (6, 10), (7, 9), (8, 8), (9, 7), (10, 6), (11, 5), (12, 4)]):
        for d in range(3):
            put(x, y + d)


def cross(put):
    for i in range(9):
        for d in (0, 1):
            put(3 + i + d, 3 + i)
            put(12 - i - d, 3 + i)


def ellipsis(put):
    for x in (3, 7, 11):
        for dx in (0, 1):
            for dy in (0, 1):
                put(x + dx, 10 + dy)


def triangle(put, direction):
    # A solid arrow head of 7, 5, 3, 1 pixels.
    for i in range(4):
        for j in range(-3 + i, 4 - i):
            a, b = 8 + j, 6 + i
            x, y = {'down': (a - 1, b), 'up': (a - 1, 15 - b - 1), 'right': (b, a - 1), 'left': (15 - b - 1, a - 1)}[direction]
            put(x, y)


def plus(put):
    for i in range(3, 12):
        for d in (0, 1):
            put(i, 7 + d)
            put(7 + d, i)


def minus(put):
    for i in range(3, 12):
        for d in (0, 1):
            put(i, 7 + d)


def folder(put):
    for x in range(1, 14):
        for y in range(5, 13):
            put(x, y, YELLOW)
    for x in range(1, 7):
        put(x, 3, DARK)
        put(x, 4, YELLOW)
    put(1, 3, DARK)
    for x in range(1, 14):
        put(x, 12, DARK)
        put(x, 5, DARK)
    for y in range(3, 13):
        put(0, y, DARK)
        put(14, y if y >= 5 else 5, DARK)
    put(7, 4, DARK)


def pointer(put):
    # The current-row pointer: a solid head pointing at the row's text.
    for i in range(5):
        for j in range(-4 + i, 5 - i):
            put(4 + i, 7 + j)


def pencil(put):
    # The edit-button glyph: a pencil lying from bottom left to top right.
    for i in range(8):
        for d in (-1, 0, 1):
            put(4 + i + d, 11 - i, BLUE if d else BLACK)
    put(3, 12)
    put(2, 13)
    for d in (0, 1):
        put(12 + d, 3)
        put(12, 3 + d)


# 0 the value mark, 5 the current-row pointer, 7 the edit-button glyph and
# 8 the partly-chosen mark serve the check-mark lists of the grids.
frames = [check, cross, ellipsis, lambda p: triangle(p, 'down'), lambda p: triangle(p, 'up'),
          pointer, lambda p: triangle(p, 'right'), pencil, minus, folder]
strip = [[None] * 160 for _ in range(16)]
for i, draw in enumerate(frames):
    f = frame(draw)
    for y in range(16):
        for x in range(16):
            strip[y][16 * i + x] = f[y][x]
assert strip[0][0] == MAGENTA
write_bmp('smallpictures.bmp', strip)

# ---- bitmap 108: the move-up and move-down buttons ----
updown = [sum((frame(lambda p, d=d: triangle(p, d))[y] for d in ('up', 'down')), []) for y in range(16)]
write_bmp('updown.bmp', updown)

# ---- bitmap 102: the structure editor's attribute marks ----
def key(put):
    for x in range(2, 8):
        for y in range(5, 11):
            if (x - 4.5) ** 2 + (y - 7.5) ** 2 <= 7:
                put(x, y, DARK)
    put(4, 7, MAGENTA)
    put(5, 8, MAGENTA)
    for x in range(8, 14):
        put(x, 7)
        put(x, 8)
    put(11, 9)
    put(13, 9)
    put(13, 10)


marks = [key, cross, lambda p: triangle(p, 'up'), lambda p: triangle(p, 'down')]
fieldmarks = [sum((frame(d)[y] for d in marks), []) for y in range(16)]
write_bmp('fieldmarks.bmp', fieldmarks)


# ---- bitmap 103: the sheet of the format page, upright and lying ----
def sheet(width, height):
    f = [[MAGENTA] * 32 for _ in range(32)]
    x0, y0 = (32 - width) // 2, (32 - height) // 2
    for y in range(y0, y0 + height):
        for x in range(x0, x0 + width):
            edge = x in (x0, x0 + width - 1) or y in (y0, y0 + height - 1)
            f[y][x] = BLACK if edge else WHITE
    for y in range(y0 + 4, y0 + height - 3, 3):  # lines of text
        for x in range(x0 + 3, x0 + width - 3):
            f[y][x] = GREY
    return f


orientation = [a + b for a, b in zip(sheet(20, 28), sheet(28, 20))]
write_bmp('pageorient.bmp', orientation)


# ---- the animation strip ----
def animation_frame(k):
    f = [[MAGENTA] * 32 for _ in range(32)]
    # The page: white with a black outline and grey lines of text.
    for y in range(3, 29):
        for x in range(6, 24):
            f[y][x] = BLACK if x in (6, 23) or y in (3, 28) else WHITE
    for line in range(6):
        y = 7 + 3 * line
        for x in range(9, 21 - (line % 2) * 4):
            f[y][x] = GREY
    # The magnifier over line k: a blue ring with a dark handle.
    cx, cy = 17, 7 + 3 * k
    for y in range(32):
        for x in range(32):
            d = (x - cx) ** 2 + (y - cy) ** 2
            if 9 <= d <= 20:
                f[y][x] = BLUE
    for i in range(5):
        for t in range(2):
            x, y = cx + 4 + i + t, cy + 4 + i
            if 0 <= x < 32 and 0 <= y < 32:
                f[y][x] = DARK
    return f


frames_anim = [animation_frame(k) for k in range(6)]
write_bmp('animation.bmp', [sum((fr[y] for fr in frames_anim), []) for y in range(32)])


# ---- cursors ----
class Canvas:
    def __init__(self):
        self.ink = set()

    def dot(self, x, y):
        if 0 <= x < 32 and 0 <= y < 32:
            self.ink.add((x, y))

    def hline(self, x0, x1, y):
        for x in range(min(x0, x1), max(x0, x1) + 1):
            self.dot(x, y)

    def vline(self, x, y0, y1):
        for y in range(min(y0, y1), max(y0, y1) + 1):
            self.dot(x, y)

    def rect(self, x0, y0, x1, y1):
        for y in range(y0, y1 + 1):
            self.hline(x0, x1, y)

    def head(self, x, y, dx, dy, size=4):
        # An arrow head whose tip is (x, y), pointing along (dx, dy).
        for i in range(size):
            for j in range(-i, i + 1):
                self.dot(x - dx * i + dy * j, y - dy * i + dx * j)

    def ring(self, cx, cy, r, width=2):
        for y in range(32):
            for x in range(32):
                d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
                if r - width < d <= r:
                    self.dot(x, y)

    def pointer(self, x=0, y=0):
        # The classic slanted arrow, tip at (x, y).
        for i in range(11):
            self.hline(x, x + i * 7 // 10, y + i)
        self.rect(x + 3, y + 10, x + 4, y + 15)


def updown(c, bars):
    c.vline(15, 4, 26)
    c.vline(16, 4, 26)
    c.head(15, 3, 0, -1)
    c.head(16, 3, 0, -1)
    c.head(15, 27, 0, 1)
    c.head(16, 27, 0, 1)
    if bars:
        c.rect(6, 13, 25, 13)
        c.rect(6, 17, 25, 17)


def leftright(c, bars):
    c.hline(4, 26, 15)
    c.hline(4, 26, 16)
    c.head(3, 15, -1, 0)
    c.head(3, 16, -1, 0)
    c.head(27, 15, 1, 0)
    c.head(27, 16, 1, 0)
    if bars:
        c.rect(13, 6, 13, 25)
        c.rect(17, 6, 17, 25)


def move(c):
    updown(c, False)
    leftright(c, False)


def drop(c):
    c.pointer()
    for x in range(10, 22):
        c.dot(x, 18)
        c.dot(x, 27)
    for y in range(18, 28):
        c.dot(10, y)
        c.dot(21, y)


def drop_many(c):
    drop(c)
    c.hline(13, 24, 15)
    c.vline(24, 15, 24)


def no_drop(c):
    c.ring(15.5, 15.5, 11, 3)
    for i in range(-7, 8):
        for d in (-1, 0, 1):
            c.dot(15 + i + d, 16 + i)


def help_(c):
    c.pointer()
    q = ["  ####  ", " ##  ## ", "     ## ", "    ##  ", "   ##   ", "   ##   ", "        ", "   ##   ", "   ##   "]
    for y, row in enumerate(q):
        for x, ch in enumerate(row):
            if ch == '#':
                c.dot(14 + x, 5 + y)


def crosshair(c):
    c.hline(4, 13, 15)
    c.hline(18, 27, 15)
    c.vline(15, 4, 13)
    c.vline(15, 18, 27)


def magnifier(c, sign):
    c.ring(12, 12, 8, 2)
    for i in range(8):
        for d in (0, 1, 2):
            c.dot(17 + i + d, 18 + i)
    c.hline(9, 15, 12)
    if sign > 0:
        c.vline(12, 9, 15)


def up_arrow(c):
    c.vline(15, 6, 27)
    c.vline(16, 6, 27)
    c.head(15, 4, 0, -1, 6)
    c.head(16, 4, 0, -1, 6)


def right_arrow(c):
    c.hline(4, 25, 15)
    c.hline(4, 25, 16)
    c.head(27, 15, 1, 0, 6)
    c.head(27, 16, 1, 0, 6)


def pick(c):
    # The pointer over a small letter A: pick a window's display style.
    c.pointer()
    for i in range(10):
        c.dot(20 - i // 2, 12 + i)
        c.dot(21 + i // 2, 12 + i)
    c.hline(18, 23, 18)


cursors = {
    1: (lambda c: updown(c, True), (15, 15)),      # row and splitter resize
    2: (lambda c: leftright(c, True), (15, 15)),   # column and divider resize
    3: (lambda c: updown(c, False), (15, 15)),
    4: (lambda c: leftright(c, False), (15, 15)),
    5: (move, (15, 15)),
    6: (drop, (0, 0)),                              # may drop
    7: (no_drop, (15, 15)),                         # may not drop
    10: (help_, (0, 0)),                            # help mode
    11: (crosshair, (15, 15)),
    12: (lambda c: magnifier(c, 1), (12, 12)),
    13: (lambda c: magnifier(c, -1), (12, 12)),
    14: (drop_many, (0, 0)),
    15: (up_arrow, (15, 4)),
    16: (right_arrow, (27, 15)),
    9: (pick, (0, 0)),                              # pick a display style
}


def write_cur(path, canvas, hot):
    ink = canvas.ink
    rim = set()
    for (x, y) in ink:
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                p = (x + dx, y + dy)
                if 0 <= p[0] < 32 and 0 <= p[1] < 32 and p not in ink:
                    rim.add(p)
    xor, and_ = b'', b''
    for y in reversed(range(32)):
        xr = ar = 0
        for x in range(32):
            bit = 1 << (31 - x)
            if (x, y) in rim:
                xr |= bit          # white
            elif (x, y) not in ink:
                ar |= bit          # transparent
        xor += struct.pack('>I', xr)
        and_ += struct.pack('>I', ar)
    info = struct.pack('<IiiHHIIiiII', 40, 32, 64, 1, 1, 0, len(xor) + len(and_), 0, 0, 2, 0)
    image = info + bytes((0, 0, 0, 0, 255, 255, 255, 0)) + xor + and_
    head = struct.pack('<HHH', 0, 2, 1) + struct.pack('<BBBBHHII', 32, 32, 2, 0, hot[0], hot[1], len(image), 22)
    open(path, 'wb').write(head + image)


for number, (draw, hot) in cursors.items():
    c = Canvas()
    draw(c)
    write_cur('cursor%d.cur' % number, c, hot)


# ---- bitmap 101: the face kinds of the fonts page (16x12 each, magenta
# draws transparent): 0 a scalable outline face, 1 a device face ----
def face_pictures():
    w, h = 32, 12
    p = [[MAGENTA] * w for _ in range(h)]
    # 0: a double-struck T in blue and grey.
    for x in range(1, 10):
        p[1][x] = BLUE
        p[2][x] = BLUE
    for y in range(1, 11):
        p[y][5] = BLUE
        p[y][4] = BLUE
    for x in range(6, 15):
        p[4][x] = GREY
    for y in range(4, 12):
        p[y][10] = GREY
    # 1: a small printer.
    for y in range(4, 9):
        for x in range(17, 31):
            p[y][x] = DARK
    for y in range(1, 4):
        for x in range(20, 28):
            p[y][x] = WHITE if y > 1 else BLACK
        p[y][19] = BLACK
        p[y][28] = BLACK
    for y in range(9, 12):
        for x in range(20, 28):
            p[y][x] = WHITE
        p[y][19] = BLACK
        p[y][28] = BLACK
    p[6][29] = YELLOW
    return p


write_bmp('facepictures.bmp', face_pictures())


# ---- icon 5: the prompt for the next disk of an update (a diskette) ----
def write_ico(path, pixels):
    """pixels: 32 rows of 32 (r, g, b) or None (transparent); 24-bit with an AND mask."""
    h, w = len(pixels), len(pixels[0])
    xor = b''
    for row in reversed(pixels):
        xor += b''.join(bytes((b, g, r)) if c else b'\0\0\0' for c in row for (r, g, b) in [c or (0, 0, 0)])
    and_ = b''
    for row in reversed(pixels):
        bits = 0
        for x, c in enumerate(row):
            if c is None:
                bits |= 1 << (31 - x)
        and_ += struct.pack('>I', bits)
    info = struct.pack('<IiiHHIIiiII', 40, w, h * 2, 1, 24, 0, len(xor) + len(and_), 0, 0, 0, 0)
    image = info + xor + and_
    head = struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHII', w, h, 0, 0, 1, 24, len(image), 22)
    open(path, 'wb').write(head + image)


def diskette():
    navy, steel, light = (24, 40, 120), (170, 175, 185), (250, 250, 245)
    p = [[None] * 32 for _ in range(32)]
    for y in range(3, 29):
        for x in range(3, 29):
            if (x, y) != (28, 3) and not (x >= 26 and y <= 5 and x - 26 > y - 3):
                p[y][x] = navy
    for y in range(3, 12):           # the shutter with its window
        for x in range(9, 23):
            p[y][x] = steel
    for y in range(5, 10):
        for x in range(17, 20):
            p[y][x] = navy
    for y in range(16, 28):          # the label
        for x in range(7, 25):
            p[y][x] = light
    for y in (19, 22, 25):           # lines on the label
        for x in range(9, 23):
            p[y][x] = (120, 120, 140)
    for y in range(3, 29):           # a dark rim
        for x in (3, 28):
            if p[y][x]:
                p[y][x] = BLACK
    for x in range(3, 29):
        for y in (3, 28):
            if p[y][x]:
                p[y][x] = BLACK
    return p


write_ico('icon5.ico', diskette())


# ---- bitmap 107: printing, a page rising out of a printer ----
def printing_frame(k):
    f = [[MAGENTA] * 32 for _ in range(32)]
    # The page leaves the slot line by line: its top rises with k.
    top = 16 - 2 * k
    for y in range(top, 18):
        for x in range(9, 23):
            f[y][x] = BLACK if x in (9, 22) or y == top else WHITE
    for line in range(k):
        y = top + 3 + 2 * line
        if y < 17:
            for x in range(11, 20 - (line % 2) * 3):
                f[y][x] = GREY
    # The printer: a grey body with a dark slot and a green light.
    for y in range(17, 28):
        for x in range(3, 29):
            f[y][x] = BLACK if x in (3, 28) or y in (17, 27) else SILVER_P
    for x in range(8, 24):
        f[18][x] = DARK
    for y in range(22, 24):
        for x in range(23, 26):
            f[y][x] = (0, 160, 0) if k % 2 == 0 else (0, 90, 0)
    return f


SILVER_P = (192, 192, 192)
frames_print = [printing_frame(k) for k in range(6)]
write_bmp('printing.bmp', [sum((fr[y] for fr in frames_print), []) for y in range(32)])


# ---- icon 7: the print preview, a page under a magnifier ----
def preview_icon():
    p = [[None] * 32 for _ in range(32)]
    for y in range(2, 30):
        for x in range(4, 24):
            p[y][x] = BLACK if x in (4, 23) or y in (2, 29) else WHITE
    for line in range(7):
        y = 6 + 3 * line
        for x in range(7, 20 - (line % 3) * 3):
            p[y][x] = GREY
    cx, cy = 18, 16
    for y in range(32):
        for x in range(32):
            d = (x - cx) ** 2 + (y - cy) ** 2
            if 25 <= d <= 42:
                p[y][x] = BLUE
            elif d < 25 and p[y][x] == WHITE:
                p[y][x] = (220, 235, 255)
    for i in range(8):
        for t in range(3):
            x, y = cx + 5 + i + t - 1, cy + 5 + i
            if 0 <= x < 32 and 0 <= y < 32:
                p[y][x] = DARK
    return p


write_ico('icon7.ico', preview_icon())


# ---- bitmaps 104 and 106: the volume list of the administration dialog ----
RED, GREEN = (200, 0, 0), (0, 150, 0)


def padlock(put, closed):
    # The body, and the shackle closed or swung open.
    for y in range(8, 15):
        for x in range(3, 13):
            put(x, y, YELLOW if 3 < x < 12 and 8 < y < 14 else DARK)
    put(8, 10)
    put(8, 11)
    for y in range(3, 8):
        put(5 if closed else 1, y)
        put(10 if closed else 6, y)
    for x in range(6 if closed else 2, 10 if closed else 6):
        put(x, 2)
    if not closed:
        for y in range(6, 8):
            put(6, y)


def pen(put):
    for i in range(9):
        for d in (-1, 0, 1):
            put(3 + i + d, 12 - i, GREEN if d else BLACK)
    put(2, 13)


def update_arrow(put):
    # A green arrow coming down onto a bar.
    for y in range(2, 10):
        for x in range(6, 10):
            put(x, y, GREEN)
    for i in range(5):
        for x in range(3 + i, 13 - i):
            put(x, 9 + i, GREEN)
    for x in range(2, 14):
        put(x, 14, DARK)


def blank(put):
    pass


def copying(put):
    # An hourglass: an unfinished copy.
    for x in range(4, 12):
        put(x, 2)
        put(x, 13)
    for i in range(5):
        put(4 + i, 3 + i)
        put(11 - i, 3 + i)
        put(4 + i, 12 - i)
        put(11 - i, 12 - i)
    for y in range(10, 13):
        for x in range(15 - y, y - 0):
            if 4 < x < 11:
                put(x, y, YELLOW)


def question(put):
    for x in range(5, 11):
        put(x, 2, BLUE)
    put(11, 3, BLUE)
    put(11, 4, BLUE)
    for x in range(8, 11):
        put(x, 5 + (10 - x), BLUE)
    put(8, 9, BLUE)
    put(8, 10, BLUE)
    put(8, 13, BLUE)


def error_mark(put):
    for i in range(10):
        for d in (0, 1):
            put(3 + i + d, 3 + i, RED)
            put(12 - i - d, 3 + i, RED)


def settings(put):
    # A spanner across the square.
    for i in range(9):
        for d in (-1, 0, 1):
            put(4 + i + d, 11 - i, GREY if d else DARK)
    for x, y in ((10, 1), (13, 4), (11, 2), (12, 3), (14, 5), (9, 2), (13, 6)):
        put(x, y, DARK)
    for x, y in ((2, 12), (3, 13), (1, 11), (4, 14)):
        put(x, y, DARK)


def strip_of(draws):
    frames = [frame(d) for d in draws]
    return [sum((f[y] for f in frames), []) for y in range(16)]


# 104: 0 none, 1 writable, 2 read-only, 3 update permitted.
write_bmp('volumeflags.bmp', strip_of([blank, lambda p: padlock(p, False), lambda p: padlock(p, True), update_arrow]))
# 106: 0 an unfinished copy, 1 unknown, 2 failed to attach, 3 in the settings.
write_bmp('volumestates.bmp', strip_of([copying, question, error_mark, settings]))
