#!/usr/bin/env python3
"""Writes AppShell.ico: a 32x32, 32-bit icon of a shaded cube on a dark tile."""
import struct
import sys

SIZE = 32


def pixel(x, y):
    # Dark rounded tile with a three-faced cube in the middle.
    if (x < 2 or x > 29 or y < 2 or y > 29) or ((x in (2, 29)) and (y in (2, 29))):
        return (0, 0, 0, 0)
    cx = x - 15.5
    cy = y - 15.5
    top = abs(cx) * 0.5 + cy < -1 and cy > -11
    left = cx < 0 and cx > -10 and cy >= -1 - abs(cx) * 0.5 and cy < 10 - abs(cx) * 0.5
    right = cx >= 0 and cx < 10 and cy >= -1 - abs(cx) * 0.5 and cy < 10 - abs(cx) * 0.5
    if top:
        return (90, 200, 255, 255)
    if left:
        return (30, 110, 200, 255)
    if right:
        return (20, 70, 140, 255)
    return (40, 40, 48, 255)


def main(path):
    rows = []
    for y in range(SIZE - 1, -1, -1):  # bottom-up rows
        row = b""
        for x in range(SIZE):
            r, g, b, a = pixel(x, y)
            row += bytes((b, g, r, a))
        rows.append(row)
    xor = b"".join(rows)
    and_mask = b"\x00" * (SIZE * SIZE // 8)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, len(xor) + len(and_mask), 0, 0, 0, 0)
    image = header + xor + and_mask
    icondir = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(icondir + entry + image)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "AppShell.ico")
