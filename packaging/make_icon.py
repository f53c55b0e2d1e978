#!/usr/bin/env python3
# Draws tpx.png, the default icon of TPX (and of games that bring none): a white star on a
# deep blue rounded square, 256 x 256 with alpha. Run it to remake the file:
#   python3 packaging/make_icon.py packaging/tpx.png
import math
import struct
import sys
import zlib

N = 256
SS = 4  # samples per pixel and axis


def inside_star(x, y):
    cx, cy, outer, inner = 128, 134, 92, 38
    pts = []
    for i in range(10):
        r = outer if i % 2 == 0 else inner
        a = -math.pi / 2 + i * math.pi / 5
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    hit = False
    j = len(pts) - 1
    for i in range(len(pts)):
        xi, yi = pts[i]
        xj, yj = pts[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            hit = not hit
        j = i
    return hit


def inside_square(x, y):
    m, r = 8, 44
    qx = min(max(x, m + r), N - m - r)
    qy = min(max(y, m + r), N - m - r)
    return (x - qx) ** 2 + (y - qy) ** 2 <= r * r


rows = []
for py in range(N):
    row = bytearray([0])
    for px in range(N):
        square = star = 0
        for sy in range(SS):
            for sx in range(SS):
                x, y = px + (sx + 0.5) / SS, py + (sy + 0.5) / SS
                if inside_square(x, y):
                    square += 1
                    star += inside_star(x, y)
        total = SS * SS
        t = py / N
        bg = (int(30 + 40 * t), int(40 + 30 * t), int(140 - 40 * t))
        a = square / total
        s = star / square if square else 0
        rgb = [int(bg[k] * (1 - s) + 255 * s) for k in range(3)]
        row += bytes(rgb + [int(round(255 * a))])
    rows.append(bytes(row))


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", N, N, 8, 6, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
