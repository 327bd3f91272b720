#!/usr/bin/env python3
"""Copies a C++ source written in UTF-8 with every non-ASCII character
turned into an octal escape of its Windows-1251 byte, so that literals hold
the system's own text whatever the compiler's execution charset. A #line
keeps diagnostics pointing at the source, named as NAME (a path relative to
the source tree, so that clones of the tree share compiler caches).

usage: Cp1251Escape.py SOURCE OUTPUT NAME
"""
import os
import sys


def main():
    source, output, name = sys.argv[1], sys.argv[2], sys.argv[3]
    with open(source, encoding="utf-8") as f:
        text = f.read()
    out = []
    for ch in text:
        if ord(ch) < 0x80:
            out.append(ch)
        else:
            # Octal: always three digits, so a digit after it stays a digit.
            out.extend("\\%03o" % b for b in ch.encode("cp1251"))
    escaped = '#line 1 "%s"\n%s' % (name, "".join(out))
    # Written only when changed, so an unchanged result rebuilds nothing.
    try:
        with open(output, encoding="ascii") as f:
            if f.read() == escaped:
                return 0
    except OSError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    with open(output, "w", encoding="ascii") as f:
        f.write(escaped)
    return 0


if __name__ == "__main__":
    sys.exit(main())
