"""Pictures from Python: PNG bytes from the headless renderer, looked at pixel by pixel and
against the C++ tool's picture of the same scene."""

import os
import subprocess
import sys

import pytest
import wtivnodes

from conftest import EXAMPLES, KDSCENE, decode_png, read_scene

BUTTON = """#Inventor V2.1 ascii
Separator {
  LightModel { model BASE_COLOR }
  BaseColor { rgb 1 1 1 }
  DEF Label KdTextGraph { string "Hello" fontStyle FontStyle { size 1 justify "MIDDLE" } }
  DEF Button KdMultiButton {
    leftMargin 1 rightMargin 1 topMargin 0.5 bottomMargin 0.5
    geometry Separator { Switch { Separator { BaseColor { rgb 1 0 0 } Cube { width 1 height 1 depth 0.1 } } } }
    attachTo USE Label
  }
}
"""


def near(pixel, rgb, tolerance=12):
    return all(abs(p - c) <= tolerance for p, c in zip(pixel, rgb))


def extent(image, test):
    """(count, x0, y0, x1, y1) of the pixels for which test holds."""
    xs, ys = [], []
    data = image.load()
    for y in range(image.height):
        for x in range(image.width):
            if test(data[x, y]):
                xs.append(x)
                ys.append(y)
    if not xs:
        return 0, None, None, None, None
    return len(xs), min(xs), min(ys), max(xs), max(ys)


@pytest.fixture
def button_scene():
    root = read_scene(BUTTON)
    wtivnodes.reshape_all(root)
    yield root
    root.unref()


def test_button_is_drawn_behind_the_text(button_scene):
    png = wtivnodes.render(button_scene, 320, 200, background="black")
    assert png[:8] == b"\x89PNG\r\n\x1a\n"
    image = decode_png(png)
    assert image.size == (320, 200)
    reds, rx0, ry0, rx1, ry1 = extent(image, lambda p: near(p, (255, 0, 0)))
    whites, wx0, wy0, wx1, wy1 = extent(image, lambda p: near(p, (255, 255, 255), 40))
    assert reds > 1000, "the button is drawn"
    assert whites > 50, "the text is drawn"
    # the text inside the button, button colour beyond it on every side, background outside
    assert rx0 < wx0 and wx1 < rx1 and ry0 < wy0 and wy1 < ry1
    data = image.load()
    mid_y = (wy0 + wy1) // 2
    assert near(data[(rx0 + wx0) // 2, mid_y], (255, 0, 0))
    assert near(data[(rx1 + wx1) // 2, mid_y], (255, 0, 0))
    assert near(data[rx0 // 2, mid_y], (0, 0, 0))


@pytest.mark.parametrize("background,rgb", [
    ((0.0, 0.0, 1.0), (0, 0, 255)),
    ([1, 1, 0], (255, 255, 0)),
    ("#00ff00", (0, 255, 0)),
    ("grey", (128, 128, 128)),
    ("white", (255, 255, 255)),
], ids=["tuple", "list", "hex", "grey", "white"])
def test_background_and_size(button_scene, background, rgb):
    image = decode_png(wtivnodes.render(button_scene, 64, 48, background=background))
    assert image.size == (64, 48)
    assert near(image.getpixel((0, 0)), rgb, 1), image.getpixel((0, 0))
    assert image.getpixel((0, 0))[3] == 255


def tool_render(tmp_path, text, size, *options):
    scene = tmp_path / "scene.iv"
    scene.write_text(text)
    out = tmp_path / "tool.png"
    run = subprocess.run([KDSCENE, "render", str(scene), "-o", str(out), "--size", size] +
                         list(options), check=True, capture_output=True, text=True)
    return decode_png(out.read_bytes()), run.stderr


def with_options(options):
    return BUTTON.replace("Separator {\n", "Separator {\n  KdBMRenderOptions { %s }\n" % options, 1)


PICTURES = [
    ("plain", BUTTON, {}, []),
    ("shadow", with_options("shadowOn TRUE shadowOffset 20 30 shadowFringe 10 shadowOpacity 0.8"),
     {}, []),
    ("no-aa-node", with_options('aastring "none"'), {}, []),
    ("argument-beats-node", with_options('aastring "none"'), {"samples": 2}, ["--samples", "2"]),
    ("blend", with_options('blending "add"'), {"samples": 1}, ["--samples", "1"]),
]


@pytest.mark.parametrize("text,kwargs,flags", [p[1:] for p in PICTURES], ids=[p[0] for p in PICTURES])
def test_pixels_match_the_cpp_tool(tmp_path, text, kwargs, flags):
    tool, _ = tool_render(tmp_path, text, "160x100", "--background", "#203040", *flags)
    root = read_scene(text)
    wtivnodes.reshape_all(root)
    ours = decode_png(wtivnodes.render(root, 160, 100, background="#203040", **kwargs))
    assert ours.size == tool.size
    assert list(ours.getdata()) == list(tool.getdata())
    root.unref()


def test_the_scene_render_options_change_the_picture(button_scene):
    plain = decode_png(wtivnodes.render(button_scene, 160, 100, background="white"))
    root = read_scene(with_options("shadowOn TRUE shadowOffset 20 30 shadowFringe 4 shadowOpacity 1"))
    wtivnodes.reshape_all(root)
    shadowed = decode_png(wtivnodes.render(root, 160, 100, background="white"))
    darker = sum(1 for a, b in zip(plain.getdata(), shadowed.getdata()) if sum(b[:3]) < sum(a[:3]) - 30)
    assert darker > 200, "the drop shadow darkens the background below and right of the button"
    root.unref()


def test_an_unknown_render_option_word_warns_and_keeps_the_default():
    root = read_scene(with_options('aastring "lots"'))
    wtivnodes.reshape_all(root)
    with pytest.warns(UserWarning, match="lots"):
        png = wtivnodes.render(root, 80, 50)
    assert png.startswith(b"\x89PNG")
    root.unref()


def test_write_png_writes_the_rendered_bytes(button_scene, tmp_path):
    path = tmp_path / "out.png"
    wtivnodes.write_png(button_scene, str(path), 100, 60, background="white")
    assert path.read_bytes() == wtivnodes.render(button_scene, 100, 60, background="white")
    # a path-like object works too
    other = tmp_path / "again.png"
    wtivnodes.write_png(button_scene, other, 100, 60, background="white")
    assert other.read_bytes() == path.read_bytes()


def test_write_png_into_a_missing_directory_raises_oserror(button_scene, tmp_path):
    with pytest.raises(OSError):
        wtivnodes.write_png(button_scene, str(tmp_path / "no" / "such" / "x.png"), 10, 10)


def test_example_buttons_show_their_variants():
    with open(os.path.join(EXAMPLES, "buttons.iv")) as f:
        root = read_scene(f.read())
    wtivnodes.reshape_all(root)
    image = decode_png(wtivnodes.render(root, 400, 250))
    green = purple = 0
    for r, g, b, _ in image.getdata():
        green += g > 2 * r and g > 2 * b and g > 60
        purple += r > 2 * g and b > 2 * g and r > 60
    assert green > 200 and purple > 200
    root.unref()


def test_render_of_an_unreferenced_scene_leaves_it_whole():
    # pivy hands back SoDB.readAll()'s result unreferenced; a render must not delete it.
    from pivy import coin
    inp = coin.SoInput()
    inp.setBuffer(BUTTON.encode())
    root = coin.SoDB.readAll(inp)
    assert root.getRefCount() == 0
    wtivnodes.reshape_all(root)
    wtivnodes.render(root, 32, 32)
    wtivnodes.layout(root)
    assert root.getRefCount() == 0
    assert root.getNumChildren() == 4
    root.ref()
    root.unref()


def test_view_all_passes_over_a_camera_that_looks_away():
    root = read_scene("""#Inventor V2.1 ascii
Separator {
  PerspectiveCamera { position 0 0 10 orientation 0 1 0 3.14159 }
  LightModel { model BASE_COLOR }
  BaseColor { rgb 1 0 0 }
  Cube { }
}""")
    def reds(png):
        return extent(decode_png(png), lambda p: near(p, (255, 0, 0)))[0]
    assert reds(wtivnodes.render(root, 80, 60)) == 0
    assert reds(wtivnodes.render(root, 80, 60, view_all=True)) > 500
    root.unref()


def test_samples_smooth_the_edges(button_scene):
    def blended(png):
        # pixels that are neither background, button red nor text white: edge blends
        colours = set(decode_png(png).getdata())
        return colours - {(0, 0, 0, 255), (255, 0, 0, 255), (255, 255, 255, 255)}
    assert blended(wtivnodes.render(button_scene, 160, 100, samples=1)) == set()
    # four samples: edge pixels a quarter, a half or three quarters covered
    assert len(blended(wtivnodes.render(button_scene, 160, 100, samples=4))) >= 3
    # the default is anti-aliased, as kdscene render's
    assert blended(wtivnodes.render(button_scene, 160, 100))


def test_more_samples_than_the_context_offers_warns_and_renders(button_scene):
    with pytest.warns(UserWarning, match="samples=64"):
        png = wtivnodes.render(button_scene, 40, 30, samples=64)
    assert decode_png(png).size == (40, 30)


def test_array_and_image_hold_the_pixels_of_the_png(button_scene):
    import numpy
    from PIL import Image

    png = decode_png(wtivnodes.render(button_scene, 60, 40, background="white"))
    array = wtivnodes.render_array(button_scene, 60, 40, background="white")
    image = wtivnodes.render_image(button_scene, 60, 40, background="white")
    assert isinstance(array, numpy.ndarray) and array.dtype == numpy.uint8
    assert array.shape == (40, 60, 4) and array.flags.writeable
    assert isinstance(image, Image.Image) and image.mode == "RGBA" and image.size == (60, 40)
    assert array.tobytes() == png.tobytes() == image.tobytes()
    assert (array[:, :, 3] == 255).all()


@pytest.mark.parametrize("background", ["white", (0.2, 0.6, 0.4)])
def test_a_transparent_picture_laid_over_the_background_is_the_picture_on_it(button_scene,
                                                                            background):
    import numpy

    clear = wtivnodes.render_array(button_scene, 80, 40, transparent=True).astype(float)
    opaque = wtivnodes.render_array(button_scene, 80, 40, background=background).astype(float)
    bg = numpy.array([255.0] * 3 if background == "white" else [c * 255 for c in background])
    alpha = clear[:, :, 3:] / 255
    over = clear[:, :, :3] * alpha + bg * (1 - alpha)
    assert numpy.abs(over - opaque[:, :, :3]).max() <= 2
    assert clear[0, 0, 3] == 0, "nothing covers the corner"
    assert (clear[:, :, 3] == 255).sum() > 100, "the button covers its pixels"
    png = decode_png(wtivnodes.render(button_scene, 80, 40, transparent=True))
    assert png.getpixel((0, 0))[3] == 0


def test_picture_functions_without_numpy_or_pillow_name_the_package(tmp_path):
    code = "\n".join([
        "import sys",
        "sys.modules['numpy'] = None; sys.modules['PIL'] = None; sys.modules['PIL.Image'] = None",
        "from pivy import coin",
        "import wtivnodes",
        "root = coin.SoSeparator()",
        "for f, package in [(wtivnodes.render_array, 'python3-numpy'),",
        "                   (wtivnodes.render_image, 'python3-pil')]:",
        "    try:",
        "        f(root, 4, 4)",
        "    except ImportError as e:",
        "        assert package in str(e), e",
        "    else:",
        "        raise AssertionError(f)",
        "print(len(wtivnodes.render(root, 4, 4)) > 0)",
    ])
    run = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    assert run.stdout.strip() == "True"
