"""Values the library would take but draw wrongly raise ValueError naming the value and what
is allowed, and change nothing; the colour forms of kdscene are taken in any case."""

import pytest
from pivy import coin
import wtivnodes

from conftest import decode_png, read_scene

SCENE = """#Inventor V2.1 ascii
Separator {
  DEF T KdTextGraph { string "x" fontStyle FontStyle { size 2 justify "MIDDLE" style "BOLD" } }
  DEF B KdMultiButton { geometry Separator { Switch { Cube { } } } attachTo USE T }
}
"""

# (setter, value, what the message names besides the value)
REFUSED = [
    ("set_font_size", -1, "greater than 0"),
    ("set_font_size", 0, "greater than 0"),
    ("set_font_size", -0.0, "greater than 0"),
    ("set_spacing", -0.5, "0 or more"),
    ("set_justify", "CENTER", "BEGIN, FIRST, MIDDLE or END"),
    ("set_justify", "middle", "BEGIN, FIRST, MIDDLE or END"),
    ("set_justify", "", "BEGIN, FIRST, MIDDLE or END"),
    ("set_style", "BOLDD", "PLAIN, BOLD, ITALIC or BOLDITALIC"),
    ("set_style", "bold", "PLAIN, BOLD, ITALIC or BOLDITALIC"),
]


@pytest.mark.parametrize("setter,value,allowed", REFUSED,
                         ids=["%s-%r" % (s, v) for s, v, _ in REFUSED])
def test_a_refused_font_value_names_itself_and_what_is_allowed(setter, value, allowed):
    root = read_scene(SCENE)
    text = coin.SoNode.getByName("T")
    getter = getattr(wtivnodes, setter[len("set_"):])
    before = getter(text)
    with pytest.raises(ValueError) as info:
        getattr(wtivnodes, setter)(text, value)
    message = str(info.value)
    assert message.startswith("wtivnodes.%s(): " % setter), message
    assert repr(value) in message and allowed in message, message
    assert getter(text) == before
    root.unref()


ACCEPTED = [
    ("set_font_size", 0.01), ("set_spacing", 0), ("set_justify", "BEGIN"),
    ("set_justify", "FIRST"), ("set_justify", "END"), ("set_style", "BOLDITALIC"),
    ("set_style", "PLAIN"), ("set_family", "TYPEWRITER"),
]


@pytest.mark.parametrize("setter,value", ACCEPTED, ids=["%s-%r" % a for a in ACCEPTED])
def test_the_allowed_values_are_set(setter, value):
    root = read_scene(SCENE)
    text = coin.SoNode.getByName("T")
    getattr(wtivnodes, setter)(text, value)
    assert getattr(wtivnodes, setter[len("set_"):])(text) == pytest.approx(value)
    root.unref()


def test_a_negative_font_size_no_longer_mirrors_the_button():
    root = read_scene(SCENE)
    wtivnodes.reshape_all(root)
    width = wtivnodes.layout(root)["buttons"][0]["width"]
    with pytest.raises(ValueError):
        wtivnodes.set_font_size(coin.SoNode.getByName("T"), -1)
    wtivnodes.reshape(coin.SoNode.getByName("B"))
    assert wtivnodes.layout(root)["buttons"][0]["width"] == width > 0
    root.unref()


SETTERS = [("set_font_size", 3), ("set_spacing", 2), ("set_justify", "END"),
           ("set_family", "SANS"), ("set_style", "ITALIC")]


@pytest.mark.parametrize("held", ["Material", None])
@pytest.mark.parametrize("setter,value", SETTERS, ids=[s for s, _ in SETTERS])
def test_setters_on_a_text_without_a_font_style_raise(setter, value, held):
    text = wtivnodes.text_graph(fontStyle=coin.SoMaterial() if held else None)
    text.setName("N")
    getter = getattr(wtivnodes, setter[len("set_"):])
    before = getter(text)
    with pytest.raises(ValueError) as info:
        getattr(wtivnodes, setter)(text, value)
    message = str(info.value)
    assert "KdTextGraph 'N'" in message, message
    assert ("a Material, not a FontStyle" if held else "holds no node") in message, message
    assert getter(text) == before


@pytest.mark.parametrize("value", ["#FFF", "pink", "grey50", "1,1", "2,0,0"])
def test_a_refused_colour_names_itself_and_the_forms(value):
    root = read_scene(SCENE)
    with pytest.raises(ValueError) as info:
        wtivnodes.render(root, 8, 8, background=value)
    message = str(info.value)
    assert repr(value) in message and "#RRGGBB" in message and "grey" in message, message
    root.unref()


@pytest.mark.parametrize("spellings", [
    ["grey", "GREY", "Gray", "gray", (0.5, 0.5, 0.5), "0.5,0.5,0.5"],
    ["#00FF80", "#00ff80", "0,1,0.502"],
    ["white", "WHITE", "#FFFFFF"],
])
def test_every_spelling_of_a_colour_gives_the_same_background(spellings):
    root = read_scene("#Inventor V2.1 ascii\nSeparator { }")
    corners = {decode_png(wtivnodes.render(root, 4, 4, background=s)).getpixel((0, 0))
               for s in spellings}
    assert len(corners) == 1, corners
    root.unref()


@pytest.mark.parametrize("name", ["x.jpg", "x.png.tmp", "png", "x"])
def test_write_png_writes_only_png_names(tmp_path, name):
    root = read_scene(SCENE)
    with pytest.raises(ValueError) as info:
        wtivnodes.write_png(root, str(tmp_path / name), 8, 8)
    assert ".png" in str(info.value) and name in str(info.value)
    assert list(tmp_path.iterdir()) == []
    wtivnodes.write_png(root, tmp_path / "X.PNG", 8, 8)
    assert (tmp_path / "X.PNG").read_bytes().startswith(b"\x89PNG")
    root.unref()
