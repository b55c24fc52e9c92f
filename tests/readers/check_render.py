#!/usr/bin/env python3
"""A scene and its strict VRML output drawn alike by kdscene and by view3dscene.

The scene is looked at through its own camera (an Inventor camera or a VRML Viewpoint) or,
when it brings none, through a fitted one: a perspective camera looking down -Z that frames
what the scene draws (`fit_camera`, the fit kdscene makes), put over the scene in an Inventor
file that reads it with a `File` node. That is converted with `kdscene convert --strict-vrml`
(the camera becomes a Viewpoint), and the original is rendered with `kdscene render`, the
output with both `kdscene render` and view3dscene (under xvfb-run). The pictures are compared
by what is drawn: a pixel counts as drawn when it differs from the picture's corner (the
background) in any channel by more than 24. The share of the pixels drawn in one picture and
not in the other must stay within the bound given for each reader.

Flat text (VRML Text) is drawn by each reader in its own font, and view3dscene's is wider
than Coin's. So the view3dscene comparison leaves out the pixels that flat text draws in
either reader's picture (found by drawing the output once more with every Text emptied), and
view3dscene's text is held to an allowance of its own: it must draw between TEXT_RATIO[0] and
TEXT_RATIO[1] times the pixels Coin's text draws, within the rows Coin's text fills
(TEXT_ROW_SLACK rows either side). Solid text is geometry in the output and is compared like
all the rest.

Usage: check_render.py KDSCENE FIT_CAMERA SCENE KDSCENE_BOUND VIEW3DSCENE_BOUND [--keep DIR]
(bounds as shares: 0.01 is 1% of the pixels; --keep DIR keeps the pictures and files there).
Exit status 0 when both outputs are drawn like the original, 1 otherwise.
"""

import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

WIDTH, HEIGHT = 400, 300
HEIGHT_ANGLE = 0.6
# view3dscene's text against Coin's: its glyphs are wider and heavier (measured on the
# examples: 1.36 and 1.76 times the pixels), in the same lines.
TEXT_RATIO = (1.0, 2.5)
# view3dscene sets its glyphs' tops up to 6 rows higher at lines 50 pixels high.
TEXT_ROW_SLACK = 10

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))

# Scenes whose strict output a reader draws unlike the original today, by reader, with what
# differs and the share measured. Such a reader's comparison passes while it exceeds its
# bound and fails once it keeps within it, so that the entry is removed and the bound holds.
KNOWN_FAULTS = {
    "tests/data/corpus/coin/oiv_compliance/directionallight.iv": {
        "view3dscene": "view3dscene draws a file without a Background on dark grey (26 of 255), "
                       "not black as kdscene does, and the cubes no light reaches (kdscene "
                       "draws them at 10 of 255) count as drawn against it (6.36%)",
    },
    "tests/data/corpus/coin/oiv_compliance/pointlight.iv": {
        "view3dscene": "a VRML PointLight lights the whole world, an Inventor one only what "
                       "follows it in its separator: every mesh is lit by all the scene's "
                       "lights (11.95%)",
    },
    "tests/data/corpus/coin/oiv_compliance/spotlight.iv": {
        "view3dscene": "as for pointlight.iv: every mesh is lit by all the scene's spot "
                       "lights, and the grey background (16.84%)",
    },
}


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



def pixels(path):
    """The rows of a picture, checked for its size."""
    width, height, rows = read_png(path)
    assert (width, height) == (WIDTH, HEIGHT), (path, width, height)
    return rows


def unlike(a, b):
    return max(abs(p - q) for p, q in zip(a, b)) > 24


def drawn(path):
    """The set of drawn pixels (x, y) of a picture: those unlike its corner."""
    rows = pixels(path)
    background = rows[0][0]
    return {(x, y) for y in range(HEIGHT) for x in range(WIDTH) if unlike(rows[y][x], background)}


def changed(path, other):
    """The set of pixels (x, y) unlike between two pictures."""
    a, b = pixels(path), pixels(other)
    return {(x, y) for y in range(HEIGHT) for x in range(WIDTH) if unlike(a[y][x], b[y][x])}


def run(args, **kwargs):
    """Standard output of a program that must succeed. Its standard error is kept apart, so what
    a sanitizer build prints there at exit never mixes with an answer read from the output."""
    result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            errors="replace", timeout=300, **kwargs)
    if result.returncode != 0:
        raise RuntimeError("%s failed (%d): %s%s" % (args[0], result.returncode, result.stdout,
                                                     result.stderr))
    return result.stdout


# The `string` value of a VRML Text node as Coin writes it: one quoted line or a list.
QUOTED = r'"(?:[^"\\]|\\.)*"'
TEXT_STRING = re.compile(r'(\bText\s*\{\s*string\s+)(%s|\[(?:\s*%s\s*,?)*\s*\])' % (QUOTED, QUOTED))


def without_text(vrml):
    """The VRML text with every Text node's lines emptied, and how many were emptied."""
    return TEXT_STRING.subn(lambda m: m.group(1) + "[ ]", vrml)


def share(pixels):
    return len(pixels) / float(WIDTH * HEIGHT)


def rows_of(pixels):
    return {y for _, y in pixels}


def frame(work, kdscene, fit_camera, scene):
    """The file to convert and render: the scene itself when it brings a camera, else the scene
    under a fitted camera. Returns (path, how the camera was found)."""
    answer = run([fit_camera, scene, str(WIDTH), str(HEIGHT), str(HEIGHT_ANGLE)]).split()
    if answer[0] == "own":
        return os.path.abspath(scene), "the scene's own camera"
    position = " ".join(answer[1:4])
    framed = os.path.join(work, "framed.iv")
    with open(framed, "w") as f:
        f.write("#Inventor V2.1 ascii\nSeparator {\n  PerspectiveCamera { position %s "
                "heightAngle %s }\n  File { name \"%s\" }\n}\n"
                % (position, HEIGHT_ANGLE, os.path.abspath(scene)))
    return framed, "a fitted camera at %s" % position


def render_all(work, kdscene, source):
    """Pictures of the original and of its strict output, and of that output with its flat
    text emptied when it has any: a dict name -> PNG path."""
    strict = os.path.join(work, "strict.wrl")
    run([kdscene, "convert", source, "--strict-vrml", "-o", strict])
    with open(strict, encoding="utf-8", errors="replace") as f:
        blank_text, texts = without_text(f.read())
    inputs = [("original", source), ("strict", strict)]
    if texts:
        blank = os.path.join(work, "strict-notext.wrl")
        with open(blank, "w", encoding="utf-8") as f:
            f.write(blank_text)
        inputs.append(("strict-notext", blank))
    size = "%dx%d" % (WIDTH, HEIGHT)
    pictures = {}
    for name, path in inputs:
        pictures["kdscene-" + name] = os.path.join(work, "kdscene-%s.png" % name)
        run([kdscene, "render", path, "-o", pictures["kdscene-" + name], "--size", size])
        if name != "original":
            pictures["view3dscene-" + name] = os.path.join(work, "view3dscene-%s.png" % name)
            run(["xvfb-run", "-a", "-s", "-screen 0 1024x768x24", "view3dscene", path,
                 "--geometry", size, "--screenshot", "0", pictures["view3dscene-" + name]],
                cwd=work)
    return pictures


def judge(failures, known, reader, figure, bound, what):
    """Adds a failure when the figure passes its bound, or when a known fault is gone."""
    fault = known.get(reader)
    if fault is None:
        if figure > bound:
            failures.append("%s: %.2f%% > %.2f%%" % (what, 100 * figure, 100 * bound))
    elif figure > bound:
        print("known fault of %s: %s" % (reader, fault))
    else:
        failures.append("%s now keeps within %.2f%% (%.2f%%): remove its entry from "
                        "KNOWN_FAULTS (%s)" % (reader, 100 * bound, 100 * figure, fault))


def compare(pictures, kd_bound, v3d_bound, known):
    """Prints the figures and returns the failures."""
    failures = []
    original = drawn(pictures["kdscene-original"])
    print("original draws %.2f%% of the pixels" % (100 * share(original)))
    if share(original) < 0.01:
        failures.append("the original draws %d pixels: the scene is not in view" % len(original))

    kd = drawn(pictures["kdscene-strict"])
    kd_share = share(original ^ kd)
    print("kdscene: %.2f%% of the pixels drawn in one picture only (bound %.2f%%)"
          % (100 * kd_share, 100 * kd_bound))
    judge(failures, known, "kdscene", kd_share, kd_bound,
          "kdscene draws the strict output unlike the original")

    v3d = drawn(pictures["view3dscene-strict"])
    mask = set()
    if "kdscene-strict-notext" in pictures:
        coin_text = changed(pictures["kdscene-strict"], pictures["kdscene-strict-notext"])
        v3d_text = changed(pictures["view3dscene-strict"], pictures["view3dscene-strict-notext"])
        mask = coin_text | v3d_text
        ratio = len(v3d_text) / float(max(1, len(coin_text)))
        rows = rows_of(coin_text)
        low, high = (min(rows) - TEXT_ROW_SLACK, max(rows) + TEXT_ROW_SLACK) if rows else (0, -1)
        strays = {p for p in v3d_text if not low <= p[1] <= high}
        print("flat text: Coin draws %.2f%%, view3dscene %.2f%% of the pixels (%.2f times), "
              "%d of view3dscene's outside Coin's rows" % (100 * share(coin_text),
                                                         100 * share(v3d_text), ratio,
                                                         len(strays)))
        if not TEXT_RATIO[0] <= ratio <= TEXT_RATIO[1]:
            failures.append("view3dscene's flat text draws %.2f times Coin's pixels, outside "
                            "%.1f..%.1f" % (ratio, TEXT_RATIO[0], TEXT_RATIO[1]))
        if strays:
            failures.append("view3dscene's flat text draws %d pixels outside the rows of Coin's"
                            % len(strays))
    v3d_share = share((original ^ v3d) - mask)
    print("view3dscene: %.2f%% of the pixels drawn in one picture only, flat text left out "
          "(%.2f%% with it; bound %.2f%%)" % (100 * v3d_share, 100 * share(original ^ v3d),
                                              100 * v3d_bound))
    judge(failures, known, "view3dscene", v3d_share, v3d_bound,
          "view3dscene draws the strict output unlike the original")
    return failures


def main():
    args = sys.argv[1:]
    keep = None
    if "--keep" in args:
        at = args.index("--keep")
        keep = args[at + 1]
        del args[at:at + 2]
    kdscene, fit_camera, scene, kd_bound, v3d_bound = args
    with tempfile.TemporaryDirectory() as work:
        source, camera = frame(work, kdscene, fit_camera, scene)
        print("%s through %s" % (scene, camera))
        pictures = render_all(work, kdscene, source)
        known = KNOWN_FAULTS.get(os.path.relpath(os.path.abspath(scene), SOURCE), {})
        failures = compare(pictures, float(kd_bound), float(v3d_bound), known)
        if keep:
            os.makedirs(keep, exist_ok=True)
            for name in os.listdir(work):
                if os.path.exists(os.path.join(keep, name)):
                    os.remove(os.path.join(keep, name))
                shutil.copy(os.path.join(work, name), keep)
    for failure in failures:
        print("FAILED " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
