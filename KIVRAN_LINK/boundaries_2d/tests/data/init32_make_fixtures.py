#!/usr/bin/env python3
"""Writes the 2D restart (.krf) and legacy geometry (.kgf) fixtures of the boundaries_2d
tests, independently of the engine's code. Run from this folder:  python3 init32_make_fixtures.py

Values encode where they belong, so a reader that misplaces one shows it:
  restart real field f (0 H2, 1 U2, 2 V2, 3 H1, 4 U1, 5 V1, 6 FRU, 7 FRV, 8 FRDU, 9 FRDV,
  10 UPU, 11 UPV) of domain d at padded cell (i, j): d*100000 + (f+1)*1000 + i*10 + j;
  restart flag g (0 CDRY, 1 CACT, 2 CWET, 3 UWET, 4 VWET): -1 when (i + 2j + g) % 3 == 0.
The wide file (a 6 by 9 domain, padded 10 by 13, for the stage-3 model of the stages tests)
writes d*1000000 + (f+1)*10000 + i*100 + j instead, so that no two cells share a value.
"""
import struct


def record(data):
    return struct.pack('<i', len(data)) + data + struct.pack('<i', len(data))


def reals(values, width):
    return struct.pack('<%d%s' % (len(values), 'd' if width == 8 else 'f'), *values)


def ints(values):
    return struct.pack('<%di' % len(values), *values)


def real_value(d, f, i, j, wide=False):
    if wide:
        return d * 1000000 + (f + 1) * 10000 + i * 100 + j
    return d * 100000 + (f + 1) * 1000 + i * 10 + j


def flag_value(g, i, j):
    return -1 if (i + 2 * j + g) % 3 == 0 else 0


def padded(nx, ny, fn):
    # first index fastest
    return [fn(i, j) for j in range(1, ny + 1) for i in range(1, nx + 1)]


def krf_v2(domains, width=8, wide=False):
    out = record(bytes(2000))
    for n, (rows, cols, hq) in enumerate(domains, start=1):
        nx, ny = rows + 4, cols + 4
        out += record(ints([nx, ny]))
        out += record(ints([2] + [0] * 19))
        if n == 1:
            out += record(reals([1.0], width))
        for group in ([0, 1, 2], [3, 4, 5], [6, 7, 8, 9]):
            vals = []
            for f in group:
                vals += padded(nx, ny, lambda i, j: real_value(n, f, i, j, wide))
            out += record(reals(vals, width))
        flags = []
        for g in range(5):
            flags += padded(nx, ny, lambda i, j: flag_value(g, i, j))
        out += record(ints(flags))
        vals = []
        for f in (10, 11):
            vals += padded(nx, ny, lambda i, j: real_value(n, f, i, j, wide))
        out += record(reals(vals, width))
        out += record(ints([len(hq)]))
        if hq:
            out += record(reals(hq, width))
    return out


def krf_v1(rows, cols):
    out = record(bytes(2000))
    out += record(ints([rows, cols]))
    out += record(ints([1] + [0] * 19))
    out += record(reals([12.5], 8))
    block = lambda fn: [fn(i, j) for j in range(3, cols + 3) for i in range(3, rows + 3)]
    for f in range(8):
        out += record(reals(block(lambda i, j: real_value(1, f, i, j)), 8))
    for g in range(5):
        out += record(ints(block(lambda i, j: flag_value(g, i, j))))
    return out


def kgf(width, detailed):
    # Window: padded rows 3..5, columns 3..4 (a 3 by 2 domain).
    win = [(i, j) for j in (3, 4) for i in (3, 4, 5)]
    grid = lambda fn: reals([fn(i, j) for i, j in win], width)
    out = record(b'Title line one'.ljust(80)) + record(b'Title line two'.ljust(80))
    out += record(ints([7])) + record(ints([8, 9]))
    wave, wind, iwl = (0, 1, 0) if detailed else (1, 0, 1)
    out += record(ints([wave, wind, iwl, 1 if detailed else 0, 0]))
    for k in range(6, 12):
        out += record(ints([k] * k))
    out += record(reals([2.0 if detailed else -1.0], width))
    out += record(ints([(1 if (i + j) % 2 else -1) for i, j in win]))
    if detailed:
        vals = []
        for i in (3, 4, 5):
            for j in (3, 4):
                vals += [1000 + i * 10 + j, 2000 + i * 10 + j]
            for j in (3, 4):
                vals += [3000 + i * 10 + j, 4000 + i * 10 + j]
        out += record(reals(vals, width))
    else:
        out += record(grid(lambda i, j: 100 + i * 10 + j))
    out += record(grid(lambda i, j: 0.03))
    out += record(grid(lambda i, j: 30 + i * 10 + j))
    if wave:
        out += record(ints([0]))
        for k in range(4):
            out += record(grid(lambda i, j: 500 * (k + 1) + i * 10 + j))
    if wind:
        out += record(ints([0]))
        for k in range(2):
            out += record(grid(lambda i, j: 700 * (k + 1) + i * 10 + j))
    if iwl:
        out += record(ints([0]))
        out += record(grid(lambda i, j: 50 + i * 10 + j))
    return out


def write(name, data):
    with open(name, 'wb') as f:
        f.write(data)


write('init32_restart_v2.krf', krf_v2([(3, 2, [5.5, 6.5]), (2, 3, [])]))
write('init32_restart_v2_r4.krf', krf_v2([(3, 2, [])], width=4))
write('init32_restart_v1.krf', krf_v1(3, 2))
write('init32_restart_v2_6x9.krf', krf_v2([(6, 9, [])], wide=True))
for width in (4, 8):
    write('init32_standard_r%d.kgf' % width, kgf(width, False))
    write('init32_detailed_r%d.kgf' % width, kgf(width, True))
