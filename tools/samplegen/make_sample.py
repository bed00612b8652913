#!/usr/bin/env python3
"""Writes the bundled sample scene: a small OGF model, its textures as DDS,
TGA and PNG under a texture root named by Corvex.cfg, and a sky cube map.

    make_sample.py OUT_DIR          write the sample
    make_sample.py --check OUT_DIR  exit 1 when OUT_DIR differs from what it would write
"""
import math
import struct
import sys
import zlib
from pathlib import Path


def chunk(chunk_id, payload):
    return struct.pack("<II", chunk_id, len(payload)) + payload


def ogf_header(lo, hi):
    centre = [(a + b) * 0.5 for a, b in zip(lo, hi)]
    radius = 0.5 * math.dist(lo, hi)
    return struct.pack("<BBH3f3f3ff", 4, 1, 0, *lo, *hi, *centre, radius)


def ogf_visual(texture, shader, vertices, indices):
    """One child: vertices are (position, normal, uv) in the 32-byte format 0x112."""
    xs = [v[0] for v in vertices]
    lo = [min(p[i] for p in xs) for i in range(3)]
    hi = [max(p[i] for p in xs) for i in range(3)]
    records = b"".join(struct.pack("<3f3f2f", *p, *n, *uv) for p, n, uv in vertices)
    return (chunk(1, ogf_header(lo, hi))
            + chunk(2, texture.encode() + b"\0" + shader.encode() + b"\0")
            + chunk(3, struct.pack("<II", 0x112, len(vertices)) + records)
            + chunk(4, struct.pack("<I", len(indices)) + struct.pack(f"<{len(indices)}H", *indices)))


def box(cx, cy, cz, half, uv_scale=1.0):
    """A cube as six quads with their own vertices, wound clockwise seen from outside."""
    faces = [
        ((1, 0, 0), (0, 0, -1), (0, 1, 0)), ((-1, 0, 0), (0, 0, 1), (0, 1, 0)),
        ((0, 1, 0), (1, 0, 0), (0, 0, -1)), ((0, -1, 0), (1, 0, 0), (0, 0, 1)),
        ((0, 0, 1), (1, 0, 0), (0, 1, 0)), ((0, 0, -1), (-1, 0, 0), (0, 1, 0)),
    ]
    vertices, indices = [], []
    for n, u, v in faces:
        base = len(vertices)
        for su, sv in ((-1, 1), (1, 1), (-1, -1), (1, -1)):
            p = tuple(c + half * (n[i] + su * u[i] + sv * v[i])
                      for i, c in enumerate((cx, cy, cz)))
            vertices.append((p, n, ((su + 1) * 0.5 * uv_scale, (1 - sv) * 0.5 * uv_scale)))
        # Corners 0..3 are top-right, top-left, bottom-right, bottom-left seen from outside.
        indices += [base, base + 2, base + 1, base + 2, base + 3, base + 1]
    return vertices, indices


def ground(half, height, repeat):
    n = (0.0, 1.0, 0.0)
    vertices = [((-half, height, half), n, (0, 0)), ((half, height, half), n, (repeat, 0)),
                ((-half, height, -half), n, (0, repeat)), ((half, height, -half), n, (repeat, repeat))]
    return vertices, [0, 1, 2, 2, 1, 3]


def ogf_model():
    visuals = [
        ("sample\\crate", "models\\model", *box(-1.25, 1.0, 2.0, 1.0)),
        ("sample\\glass", "effects\\window", *box(1.5, 1.0, 3.5, 1.0)),
        ("sample\\terrain_grass", "default", *ground(30.0, 0.0, 8.0)),
    ]
    children = b"".join(chunk(i, ogf_visual(*v)) for i, v in enumerate(visuals))
    root = ogf_header((-30.0, 0.0, -30.0), (30.0, 2.0, 30.0))
    return chunk(1, root) + chunk(9, children)


def pattern(width, height, colour_a, colour_b, cells=4, alpha=255):
    """BGRA rows, top row first: a two-colour checker board."""
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            a = ((x * cells // width) + (y * cells // height)) % 2 == 0
            r, g, b = colour_a if a else colour_b
            row += bytes((b, g, r, alpha))
        rows.append(bytes(row))
    return rows


DDS_CAPS_TEXTURE, DDS_CAPS_COMPLEX = 0x1000, 0x8
DDS_CUBEMAP_ALL = 0x200 | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x4000 | 0x8000


def dds(width, height, faces):
    """Uncompressed A8R8G8B8, one level; six faces make a cube map."""
    cube = len(faces) == 6
    pixel_format = struct.pack("<II4sIIIII", 32, 0x41, b"\0\0\0\0", 32,
                               0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    header = struct.pack("<IIIIIII", 124, 0x1 | 0x2 | 0x4 | 0x1000 | 0x8, height, width, width * 4, 0, 1)
    header += b"\0" * 44 + pixel_format
    header += struct.pack("<IIIII", DDS_CAPS_TEXTURE | (DDS_CAPS_COMPLEX if cube else 0),
                          DDS_CUBEMAP_ALL if cube else 0, 0, 0, 0)
    return b"DDS " + header + b"".join(b"".join(rows) for rows in faces)


def tga(width, height, rows):
    """32-bit uncompressed, top-left origin."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 0x28)
    return header + b"".join(rows)


def png(width, height, rows):
    """8-bit RGB."""
    def png_chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + bytes(c for i in range(width) for c in (row[4 * i + 2], row[4 * i + 1], row[4 * i]))
                   for row in rows)
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr)
            + png_chunk(b"IDAT", zlib.compress(raw, 9)) + png_chunk(b"IEND", b""))


def sample_files():
    size = 64
    sky_faces = [
        pattern(32, 32, (90, 140, 215), (120, 165, 230), 2),  # +X
        pattern(32, 32, (90, 140, 215), (120, 165, 230), 2),  # -X
        pattern(32, 32, (60, 110, 200), (70, 120, 210), 2),   # +Y
        pattern(32, 32, (150, 175, 205), (150, 175, 205), 1),  # -Y: gives the clear colour
        pattern(32, 32, (90, 140, 215), (120, 165, 230), 2),  # +Z
        pattern(32, 32, (90, 140, 215), (120, 165, 230), 2),  # -Z
    ]
    return {
        "demo.ogf": ogf_model(),
        # One root, NUL-terminated; the empty entry after it ends the list.
        "Corvex.cfg": b"textures\\\0",
        "textures/sample/crate.dds": dds(size, size, [pattern(size, size, (200, 120, 40), (120, 60, 20))]),
        "textures/sample/glass.tga": tga(size, size, pattern(size, size, (60, 200, 230), (30, 120, 200), 2, 128)),
        "textures/sample/terrain_grass.png": png(size, size, pattern(size, size, (70, 150, 50), (50, 120, 40), 8)),
        "textures/sky/sky_hdr_test_cube.dds": dds(32, 32, sky_faces),
    }


def main(argv):
    check = "--check" in argv
    args = [a for a in argv if a != "--check"]
    if len(args) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    out = Path(args[0])
    stale = []
    for name, data in sample_files().items():
        path = out / name
        if check:
            if not path.is_file() or path.read_bytes() != data:
                stale.append(name)
            continue
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
    if stale:
        print("sample out of date: " + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
