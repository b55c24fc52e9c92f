#!/usr/bin/env python3
"""A scene and its strict VRML output drawn alike by kdscene and by view3dscene.

Puts the scene under a camera of its own (an Inventor `File` node reads it), converts that
with `kdscene convert --strict-vrml` (the camera becomes a Viewpoint), and renders the
original with `kdscene render` and the output with both `kdscene render` and view3dscene
(under xvfb-run). The pictures are compared by what is drawn: a pixel counts as drawn when
it differs from the picture's corner (the background) in any channel by more than 24. The
share of pixels drawn in one picture and not in the other must stay within the limit.

Usage: check_render.py KDSCENE SCENE "X Y Z" HEIGHT_ANGLE [LIMIT]
Exit status 0 when both outputs are drawn like the original, 1 otherwise.
"""

import os
import struct
import subprocess
import sys
import tempfile
import zlib

WIDTH, HEIGHT = 400, 300


def read_png(path):
    """(width, height, rows): rows of (r, g, b) tuples of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, (path, depth, colour)
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - channels] if x >= channels else 0
            up = previous[x]
            corner = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + left) & 255
            elif kind == 2:
                line[x] = (line[x] + up) & 255
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[x] = (line[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append([tuple(line[i:i + 3]) for i in range(0, stride, channels)])
        previous = line
    return width, height, rows


def drawn(path):
    """The set of drawn pixels (x, y) of a picture."""
    width, height, rows = read_png(path)
    assert (width, height) == (WIDTH, HEIGHT), (path, width, height)
    background = rows[0][0]
    return {(x, y) for y in range(height) for x in range(width)
            if max(abs(a - b) for a, b in zip(rows[y][x], background)) > 24}


def run(args, **kwargs):
    result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            errors="replace", timeout=300, **kwargs)
    if result.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (args[0], result.returncode, result.stdout))
    return result.stdout


def main():
    kdscene, scene, position, angle = sys.argv[1:5]
    limit = float(sys.argv[5]) if len(sys.argv) > 5 else 0.02
    failures = []
    with tempfile.TemporaryDirectory() as work:
        framed = os.path.join(work, "framed.iv")
        with open(framed, "w") as f:
            f.write("#Inventor V2.1 ascii\nSeparator {\n  PerspectiveCamera { position %s "
                    "heightAngle %s }\n  File { name \"%s\" }\n}\n"
                    % (position, angle, os.path.abspath(scene)))
        strict = os.path.join(work, "strict.wrl")
        run([kdscene, "convert", framed, "--strict-vrml", "-o", strict])
        size = "%dx%d" % (WIDTH, HEIGHT)
        pictures = {}
        for name, source in (("original", framed), ("kdscene", strict)):
            pictures[name] = os.path.join(work, name + ".png")
            run([kdscene, "render", source, "-o", pictures[name], "--size", size])
        pictures["view3dscene"] = os.path.join(work, "view3dscene.png")
        run(["xvfb-run", "-a", "-s", "-screen 0 1024x768x24", "view3dscene", strict,
             "--geometry", size, "--screenshot", "0", pictures["view3dscene"]], cwd=work)
        original = drawn(pictures["original"])
        if len(original) < 0.01 * WIDTH * HEIGHT:
            failures.append("the original draws %d pixels: the scene is not in view" % len(original))
        for name in ("kdscene", "view3dscene"):
            share = len(original ^ drawn(pictures[name])) / float(WIDTH * HEIGHT)
            print("%s: %.2f%% of the pixels drawn in one picture only (original draws %.1f%%)"
                  % (name, 100 * share, 100.0 * len(original) / (WIDTH * HEIGHT)))
            if share > limit:
                failures.append("%s draws the strict output unlike the original: %.2f%% > %.2f%%"
                                % (name, 100 * share, 100 * limit))
    for failure in failures:
        print("FAILED " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
