#!/usr/bin/env python3
"""Draws the toolbar picture strip (bitmap 3): one 16x16 cell per command of
the picture order (resource type 25 id 25), on magenta, which draws
transparent. Run it in this folder; toolbar.bmp is kept in the sources."""
from make_pictures import write_bmp

MAGENTA, BLACK, WHITE = (255, 0, 255), (0, 0, 0), (255, 255, 255)
GREY, DARK, BLUE, NAVY = (128, 128, 128), (64, 64, 64), (0, 0, 255), (0, 0, 128)
YELLOW, OLIVE, RED, GREEN, TEAL = (255, 255, 0), (128, 128, 0), (192, 0, 0), (0, 128, 0), (0, 128, 128)
SILVER = (192, 192, 192)


class Cell:
    def __init__(self):
        self.p = [[MAGENTA] * 16 for _ in range(16)]

    def put(self, x, y, c):
        if 0 <= x < 16 and 0 <= y < 16:
            self.p[y][x] = c

    def rect(self, x0, y0, x1, y1, fill=None, edge=BLACK):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                border = x in (x0, x1) or y in (y0, y1)
                if border and edge:
                    self.put(x, y, edge)
                elif fill:
                    self.put(x, y, fill)

    def hline(self, x0, x1, y, c=BLACK):
        for x in range(x0, x1 + 1):
            self.put(x, y, c)

    def vline(self, x, y0, y1, c=BLACK):
        for y in range(y0, y1 + 1):
            self.put(x, y, c)

    def circle(self, cx, cy, r, c=BLACK, fill=None):
        for y in range(16):
            for x in range(16):
                d = (x - cx) ** 2 + (y - cy) ** 2
                if fill and d < (r - 0.5) ** 2:
                    self.put(x, y, fill)
                if (r - 0.7) ** 2 <= d <= (r + 0.5) ** 2:
                    self.put(x, y, c)


def page(c, x0=3, y0=1, x1=12, y1=14):
    c.rect(x0, y0, x1, y1, WHITE)
    for y in range(y0 + 3, y1 - 1, 2):
        c.hline(x0 + 2, x1 - 2, y, GREY)


def open_folder():
    c = Cell()
    c.rect(1, 4, 12, 13, YELLOW)
    c.hline(2, 5, 3)
    c.hline(4, 15, 7, BLACK)
    for i in range(6):
        c.hline(4 - i // 2 + 1, 15 - i // 2, 8 + i, OLIVE)
    c.hline(1, 12, 13)
    return c


def new_page():
    c = Cell()
    page(c)
    c.put(12, 1, MAGENTA)
    c.put(11, 2, BLACK)
    return c


def printer():
    c = Cell()
    c.rect(4, 1, 11, 6, WHITE)
    c.rect(1, 6, 14, 11, SILVER)
    c.rect(3, 10, 12, 14, WHITE)
    c.put(12, 8, GREEN)
    return c


def exit_door():
    c = Cell()
    c.rect(3, 1, 11, 14, OLIVE)
    c.rect(5, 3, 9, 14, DARK)
    c.put(8, 8, YELLOW)
    for i in range(4):
        c.hline(11, 14 - i, 6 + i, RED)
    return c


def scissors():
    c = Cell()
    for i in range(7):
        c.put(4 + i, 1 + i, BLACK)
        c.put(11 - i, 1 + i, BLACK)
    c.circle(4, 11, 2.5, NAVY)
    c.circle(11, 11, 2.5, NAVY)
    return c


def copy_pages():
    c = Cell()
    page(c, 1, 1, 9, 10)
    page(c, 6, 5, 14, 14)
    return c


def paste():
    c = Cell()
    c.rect(1, 2, 10, 14, OLIVE)
    c.rect(4, 1, 7, 3, SILVER)
    page(c, 6, 6, 14, 15)
    return c


def magnifier(c, cx=6, cy=6):
    c.circle(cx, cy, 4, BLACK, (160, 224, 255))
    for i in range(5):
        c.put(cx + 3 + i, cy + 3 + i, DARK)
        c.put(cx + 4 + i, cy + 3 + i, DARK)


def find():
    c = Cell()
    magnifier(c)
    return c


def natural():
    c = Cell()
    c.rect(6, 1, 15, 7, WHITE)
    c.put(8, 8, BLACK)
    c.put(7, 9, BLACK)
    for x in (8, 10, 12):
        c.put(x, 4, BLUE)
    magnifier(c, 5, 9)
    return c


def context():
    c = Cell()
    page(c, 2, 1, 13, 14)
    for y in (5, 9):
        c.hline(4, 11, y, YELLOW)
        c.hline(4, 11, y + 1, YELLOW)
        c.hline(5, 9, y, BLACK)
    return c


def back():
    c = Cell()
    for i in range(6):
        c.vline(2 + i, 7 - i, 8 + i, GREEN)
    for y in range(5, 11):
        c.hline(8, 13, y, GREEN)
    return c


def settings():
    c = Cell()
    c.circle(7.5, 7.5, 5, DARK, SILVER)
    c.circle(7.5, 7.5, 2, DARK, WHITE)
    for x, y in ((7, 0), (8, 0), (7, 15), (8, 15), (0, 7), (0, 8), (15, 7), (15, 8), (2, 2), (13, 2), (2, 13), (13, 13)):
        c.put(x, y, DARK)
    return c


def cascade():
    c = Cell()
    for k in range(3):
        c.rect(1 + 3 * k, 1 + 3 * k, 8 + 3 * k, 8 + 3 * k, WHITE)
        c.hline(2 + 3 * k, 7 + 3 * k, 2 + 3 * k, NAVY)
    return c


def tile():
    c = Cell()
    for x0, y0 in ((1, 1), (8, 1), (1, 8), (8, 8)):
        c.rect(x0, y0, x0 + 6, y0 + 6, WHITE)
        c.hline(x0 + 1, x0 + 5, y0 + 1, NAVY)
    return c


def book():
    c = Cell()
    c.rect(2, 1, 13, 14, NAVY)
    c.vline(4, 2, 13, BLUE)
    c.rect(6, 4, 11, 6, YELLOW)
    return c


def help_mode():
    c = Cell()
    for i in range(9):
        c.hline(1, 1 + i // 2, 1 + i, BLACK)
    c.circle(11, 5, 3, BLUE)
    c.put(8, 5, MAGENTA)
    c.put(8, 4, MAGENTA)
    c.vline(11, 9, 11, BLUE)
    c.put(11, 13, BLUE)
    return c


def about():
    c = Cell()
    c.circle(7.5, 7.5, 6.5, NAVY, WHITE)
    c.put(7, 4, BLUE)
    c.put(8, 4, BLUE)
    c.vline(7, 6, 11, BLUE)
    c.vline(8, 6, 11, BLUE)
    return c


def print_document():
    c = Cell()
    page(c, 4, 0, 11, 6)
    c.rect(1, 6, 14, 11, SILVER)
    c.rect(3, 10, 12, 15, WHITE)
    c.hline(5, 10, 12, GREY)
    c.put(12, 8, GREEN)
    return c


def page_arrow(right):
    c = Cell()
    page(c, 1, 1, 10, 14)
    # The arrow stands out of the page toward the page it goes to.
    tip = 15 if right else 6
    step = -1 if right else 1
    for i in range(4):
        c.vline(tip + step * i, 8 - i, 8 + i, BLUE)
    for x in (range(tip + step * 4, tip + step * 8, step)):
        c.vline(x, 7, 9, BLUE)
    return c


def previous_page():
    return page_arrow(False)


def next_page():
    return page_arrow(True)


def info_bar():
    # A strip of text over a page: the document's information line.
    c = Cell()
    page(c, 2, 5, 13, 15)
    c.rect(0, 0, 15, 4, YELLOW)
    c.vline(3, 1, 3, NAVY)
    c.hline(6, 13, 2, NAVY)
    return c


def help_search():
    # The help's book with a magnifier over it: searching the help.
    c = Cell()
    c.rect(5, 1, 15, 12, NAVY)
    c.vline(7, 2, 11, BLUE)
    magnifier(c, 5, 9)
    return c


# The picture order of resource type 25 id 25, cell by cell.
CELLS = [open_folder, new_page, printer, exit_door, scissors, copy_pages, paste, find, natural, context,
         back, settings, cascade, tile, book, help_mode, about, print_document, previous_page, next_page,
         info_bar, help_search]

if __name__ == '__main__':
    cells = [f().p for f in CELLS]
    rows = [sum((cell[y] for cell in cells), []) for y in range(16)]
    write_bmp('toolbar.bmp', rows)
