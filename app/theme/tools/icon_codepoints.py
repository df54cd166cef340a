#!/usr/bin/env python3
"""Writes a sorted C++ table of icon name -> code point from an icon font's ligature table.

The icon font draws an icon for the text of its name (ligature substitution in GSUB) and also
maps every icon to a private-use code point (cmap). Joining the two gives the table."""
import struct
import sys


def u16(d, o):
    return struct.unpack_from('>H', d, o)[0]


def u32(d, o):
    return struct.unpack_from('>I', d, o)[0]


def tables(d):
    out = {}
    for i in range(u16(d, 4)):
        tag, _, off, length = struct.unpack_from('>4sIII', d, 12 + 16 * i)
        out[tag.decode('latin-1')] = (off, length)
    return out


def cmap(d, base):
    best = None
    for i in range(u16(d, base + 2)):
        pid, eid, off = struct.unpack_from('>HHI', d, base + 4 + 8 * i)
        fmt = u16(d, base + off)
        if pid == 3 and fmt in (4, 12) and (best is None or fmt == 12):
            best = base + off
    glyph_of = {}
    fmt = u16(d, best)
    if fmt == 4:
        segs = u16(d, best + 6) // 2
        ends = best + 14
        starts = ends + 2 * segs + 2
        deltas = starts + 2 * segs
        ranges = deltas + 2 * segs
        for s in range(segs):
            end, start = u16(d, ends + 2 * s), u16(d, starts + 2 * s)
            delta, roff = u16(d, deltas + 2 * s), u16(d, ranges + 2 * s)
            for c in range(start, end + 1):
                if c == 0xFFFF:
                    continue
                if roff == 0:
                    g = (c + delta) & 0xFFFF
                else:
                    g = u16(d, ranges + 2 * s + roff + 2 * (c - start))
                    if g:
                        g = (g + delta) & 0xFFFF
                if g:
                    glyph_of[c] = g
    else:
        for i in range(u32(d, best + 12)):
            start, end, g0 = struct.unpack_from('>III', d, best + 16 + 12 * i)
            for c in range(start, end + 1):
                glyph_of[c] = g0 + c - start
    return glyph_of


def coverage(d, off):
    fmt = u16(d, off)
    if fmt == 1:
        return [u16(d, off + 4 + 2 * i) for i in range(u16(d, off + 2))]
    glyphs = []
    for i in range(u16(d, off + 2)):
        start, end, _ = struct.unpack_from('>HHH', d, off + 4 + 6 * i)
        glyphs.extend(range(start, end + 1))
    return glyphs


def ligatures(d, gsub):
    lookups = gsub + u16(d, gsub + 8)
    result = []
    for i in range(u16(d, lookups)):
        lookup = lookups + u16(d, lookups + 2 + 2 * i)
        kind = u16(d, lookup)
        for j in range(u16(d, lookup + 4)):
            sub = lookup + u16(d, lookup + 6 + 2 * j)
            k = kind
            if k == 7:  # extension
                k = u16(d, sub + 2)
                sub = sub + u32(d, sub + 4)
            if k != 4:
                continue
            first = coverage(d, sub + u16(d, sub + 2))
            for n in range(u16(d, sub + 4)):
                lset = sub + u16(d, sub + 6 + 2 * n)
                for m in range(u16(d, lset)):
                    lig = lset + u16(d, lset + 2 + 2 * m)
                    glyph, count = u16(d, lig), u16(d, lig + 2)
                    comps = [first[n]] + [u16(d, lig + 4 + 2 * c) for c in range(count - 1)]
                    result.append((comps, glyph))
    return result


def main():
    font, out = sys.argv[1], sys.argv[2]
    d = open(font, 'rb').read()
    t = tables(d)
    glyph_of = cmap(d, t['cmap'][0])
    char_of = {}
    point_of = {}
    for c, g in glyph_of.items():
        if 0x20 <= c < 0x7F:
            char_of.setdefault(g, chr(c))
        elif 0xE000 <= c <= 0xF8FF or c >= 0xF0000:
            point_of.setdefault(g, c)
    names = {}
    for comps, glyph in ligatures(d, t['GSUB'][0]):
        if glyph not in point_of or any(g not in char_of for g in comps):
            continue
        names.setdefault(''.join(char_of[g] for g in comps), point_of[glyph])
    with open(out, 'w') as f:
        f.write('// Generated from %s by icon_codepoints.py; do not edit.\n' % font.split('/')[-1])
        for name in sorted(names):
            f.write('{"%s", 0x%X},\n' % (name, names[name]))


if __name__ == '__main__':
    main()
