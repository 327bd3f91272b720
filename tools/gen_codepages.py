#!/usr/bin/env python3
"""Writes the character tables of the language library and the resource
compiler from Python's standard codecs (cp1251, cp866, koi8_r).

Run once from the repository root; the output is kept in the tree:
  language/codepages.rc             resources 50/1-4 and 51/1-3
  tools/rescomp/src/Cp1251Table.h   Windows-1251 -> Unicode for rescomp

Choices the codecs leave open:
  - A byte without a counterpart in the target code page becomes '?'.
  - The table-line codes 0x80-0x8F of our texts (bit 1 west, 2 east, 4 north,
    8 south) leave the system as single-line box-drawing characters in
    code page 866 (50/4, 51/3), as "-", "|" and "+" in KOI8-R and plain
    Windows-1251 text (51/1, 51/2); 0x80 itself (no line) as a blank. Box-
    drawing characters arriving in code page 866 become the line codes of
    their directions (50/3, 51/3 input), so tables survive a round trip.
"""
import unicodedata

QUESTION = ord('?')


def decode(codepage, byte):
    try:
        return bytes([byte]).decode(codepage)
    except UnicodeDecodeError:
        return None


def encode(codepage, ch):
    try:
        data = ch.encode(codepage)
        return data[0] if len(data) == 1 else None
    except UnicodeEncodeError:
        return None


def plain_map(source, target):
    out = []
    for b in range(256):
        ch = decode(source, b)
        t = encode(target, ch) if ch is not None else None
        out.append(QUESTION if t is None else t)
    return out


WEST, EAST, NORTH, SOUTH = 1, 2, 4, 8


def directions(ch):
    """Line bits of a box-drawing character, None for anything else."""
    if ch is None or not unicodedata.name(ch, '').startswith('BOX DRAWINGS'):
        return None
    name = unicodedata.name(ch)
    bits = 0
    if 'HORIZONTAL' in name:
        bits |= WEST | EAST
    if 'VERTICAL' in name:
        bits |= NORTH | SOUTH
    for word, bit in (('LEFT', WEST), ('RIGHT', EAST), ('UP', NORTH), ('DOWN', SOUTH)):
        if word in name.split(' '):
            bits |= bit
    return bits or None


def line_char_866(bits):
    if bits == 0:
        return ord(' ')
    # Half lines don't exist in code page 866: a lone west or east is drawn
    # as a horizontal line, a lone north or south as a vertical one.
    if bits & (WEST | EAST) and not bits & (NORTH | SOUTH):
        bits = WEST | EAST
    if bits & (NORTH | SOUTH) and not bits & (WEST | EAST):
        bits = NORTH | SOUTH
    for b in range(256):
        ch = decode('cp866', b)
        name = unicodedata.name(ch, '') if ch else ''
        if 'LIGHT' in name and 'DOUBLE' not in name and 'HEAVY' not in name and directions(ch) == bits:
            return b
    raise SystemExit('no code page 866 character for line bits %d' % bits)


def line_char_ascii(bits):
    if bits == 0:
        return ord(' ')
    horizontal = bits & (WEST | EAST)
    vertical = bits & (NORTH | SOUTH)
    return ord('+') if horizontal and vertical else ord('-') if horizontal else ord('|')


def ansi_to_oem():
    out = plain_map('cp1251', 'cp866')
    for code in range(0x80, 0x90):
        out[code] = line_char_866(code & 0x0F)
    return out


def oem_to_ansi():
    out = plain_map('cp866', 'cp1251')
    for b in range(256):
        bits = directions(decode('cp866', b))
        if bits is not None:
            out[b] = 0x80 | bits
    return out


def with_ascii_lines(table):
    table = list(table)
    for code in range(0x80, 0x90):
        table[code] = line_char_ascii(code & 0x0F)
    return table


def upper_case():
    out = list(range(256))
    for b in range(ord('a'), ord('z') + 1):
        out[b] = b - 32
    for b in range(0xE0, 0x100):   # а-я -> А-Я
        out[b] = b - 32
    out[0xB8] = 0xA8               # ё -> Ё
    return out


def letter_classes():
    word = set(range(ord('0'), ord('9') + 1)) | set(range(ord('A'), ord('Z') + 1)) | \
        set(range(ord('a'), ord('z') + 1)) | {ord('/'), ord('\\')}
    # Cyrillic letters with the Ukrainian, Belarusian and Serbian additions.
    word |= {0x80, 0x81, 0x83, 0x8A} | set(range(0x8C, 0x91)) | {0x9A} | set(range(0x9C, 0xA0))
    word |= set(range(0xA1, 0xA4)) | {0xA5, 0xA8, 0xAA, 0xAF} | set(range(0xB2, 0xB5))
    word |= {0xB8, 0xBA} | set(range(0xBC, 0x100))
    assert len(word) == 158
    return [1 if b in word else 0 for b in range(256)]


def rc_block(type_id, res_id, comment, data):
    lines = ['// %s' % comment, '%d %d' % (type_id, res_id), '{']
    for row in range(0, len(data), 16):
        lines.append('    BYTE ' + ' '.join('0x%02X' % b for b in data[row:row + 16]))
    lines.append('}')
    return '\n'.join(lines) + '\n'


def main():
    identity = list(range(256))
    blocks = [
        rc_block(50, 1, 'Upper case: Latin a-z, Cyrillic а-я and ё', upper_case()),
        rc_block(50, 2, 'Word characters (1) of Windows-1251 text', letter_classes()),
        rc_block(50, 3, 'Code page 866 -> Windows-1251', oem_to_ansi()),
        rc_block(50, 4, 'Windows-1251 -> code page 866', ansi_to_oem()),
        rc_block(51, 1, 'Windows-1251 -> KOI8-R, then KOI8-R -> Windows-1251',
                 with_ascii_lines(plain_map('cp1251', 'koi8_r')) + plain_map('koi8_r', 'cp1251')),
        rc_block(51, 2, 'Plain Windows-1251 text: out with visible table lines, in unchanged',
                 with_ascii_lines(identity) + identity),
        rc_block(51, 3, 'Windows-1251 -> code page 866, then code page 866 -> Windows-1251',
                 ansi_to_oem() + oem_to_ansi()),
    ]
    with open('language/codepages.rc', 'w', encoding='utf-8') as f:
        f.write('// Character tables of the language library. Generated by\n'
                '// tools/gen_codepages.py from the standard codecs; do not edit.\n\n')
        f.write('\n'.join(blocks))

    unicode = []
    for b in range(0x80, 0x100):
        ch = decode('cp1251', b)
        unicode.append(ord(ch) if ch is not None else 0)
    with open('tools/rescomp/src/Cp1251Table.h', 'w', encoding='utf-8') as f:
        f.write('// Windows-1251 bytes 0x80-0xFF as Unicode (0: no character). Generated by\n'
                '// tools/gen_codepages.py from the standard codec; do not edit.\n'
                '#pragma once\n\n#include <cstdint>\n\nnamespace rescomp {\n\n'
                'constexpr uint16_t kCp1251HighHalf[128] = {\n')
        for row in range(0, 128, 8):
            f.write('    ' + ' '.join('0x%04X,' % u for u in unicode[row:row + 8]) + '\n')
        f.write('};\n\n}  // namespace rescomp\n')


if __name__ == '__main__':
    main()
