"""Layout from Python: buttons laid out through pivy, reported with the figures the C++ tool
gives for the same scene, and text accessors that change what the layout makes."""

import os

import pytest
from pivy import coin
import wtivnodes

from conftest import EXAMPLES, find_all, kdscene_layout, read_scene

SCENE = """#Inventor V2.1 ascii
Separator {
  DEF Label KdTextGraph {
    string [ "Two lines", "centred" ]
    fontStyle FontStyle { size 1 justify "MIDDLE" }
  }
  DEF Button KdMultiButton {
    leftMargin 0.5 rightMargin 0.5 topMargin 0.25 bottomMargin 0.25
    geometry Separator { Switch { Cube { width 1 height 1 } Cube { width 2 height 1 } } }
    attachTo USE Label
  }
  DEF Fixed KdMultiButton {
    resizePolicy "constant" width 7 height 3
    geometry Separator { Switch { Cube { width 1 height 1 } } }
    attachTo USE Label
  }
}
"""


def size_of(box):
    return [hi - lo for lo, hi in zip(box["min"], box["max"])]


def test_layout_matches_the_cpp_tool_on_the_same_text():
    root = read_scene(SCENE)
    wtivnodes.reshape_all(root)
    assert wtivnodes.layout(root) == kdscene_layout(SCENE)
    root.unref()


@pytest.mark.parametrize("example", ["buttons.iv", "buttons.wrl", "text3d.iv"])
def test_layout_of_each_example_matches_the_cpp_tool(example):
    with open(os.path.join(EXAMPLES, example)) as f:
        text = f.read()
    root = read_scene(text)
    wtivnodes.reshape_all(root)
    ours, tool = wtivnodes.layout(root), kdscene_layout(text)
    assert ours == tool
    assert ours["buttons"] or ours["texts"], "the example reports nothing"
    root.unref()


def test_grown_button_is_its_content_plus_margins_in_font_sizes():
    root = read_scene(SCENE)
    wtivnodes.reshape_all(root)
    report = {b["name"]: b for b in wtivnodes.layout(root)["buttons"]}
    grown, fixed = report["Button"], report["Fixed"]
    w, h, _ = size_of(grown["content"])
    assert w > 0 and h > 0
    assert grown["fontSize"] == 1
    assert grown["width"] == pytest.approx(w + 0.5 + 0.5, rel=1e-6)
    assert grown["height"] == pytest.approx(h + 0.25 + 0.25, rel=1e-6)
    assert grown["variants"] == 2 and grown["variant"] in (0, 1)
    assert (fixed["width"], fixed["height"]) == (7, 3)
    root.unref()


def test_layout_before_reshape_reports_the_scene_as_read():
    root = read_scene(SCENE)
    before = {b["name"]: b for b in wtivnodes.layout(root)["buttons"]}
    wtivnodes.reshape_all(root)
    after = {b["name"]: b for b in wtivnodes.layout(root)["buttons"]}
    assert before["Button"]["width"] != after["Button"]["width"]
    root.unref()


def test_reshape_of_one_button_lays_it_out():
    root = read_scene(SCENE)
    grown, fixed = find_all(root, "KdMultiButton")
    wtivnodes.reshape(fixed)
    report = {b["name"]: b for b in wtivnodes.layout(root)["buttons"]}
    assert report["Fixed"]["transform"]["scale"][:2] == [7, 3]
    wtivnodes.reshape(grown)
    assert wtivnodes.layout(root) == kdscene_layout(SCENE)
    root.unref()


ACCESSORS = [
    # name, setter value, what the getter gives back
    ("font_size", 2.5, 2.5),
    ("spacing", 1.75, 1.75),
    ("justify", "END", "END"),
    ("family", "TYPEWRITER", "TYPEWRITER"),
    ("style", "BOLD", "BOLD"),
]


@pytest.mark.parametrize("name,value,expected", ACCESSORS, ids=[a[0] for a in ACCESSORS])
def test_text_accessors_read_and_write_the_font_style(name, value, expected):
    root = read_scene(SCENE)
    text = coin.SoNode.getByName("Label")
    getattr(wtivnodes, "set_" + name)(text, value)
    assert getattr(wtivnodes, name)(text) == expected
    # the same value through pivy's own view of the font style's fields
    style = text.getField("fontStyle").getValue()
    field = {"font_size": "size", "spacing": "spacing", "justify": "justify",
             "family": "family", "style": "style"}[name]
    f = style.getField(field)
    got = f.getValue() if hasattr(f, "getValue") and name in ("font_size", "spacing") else f[0]
    assert got == expected
    # and through the C++ report
    report = wtivnodes.layout(root)["texts"][0]
    key = {"font_size": "fontSize", "spacing": "spacing", "justify": "justify",
           "family": "family", "style": "style"}[name]
    assert report[key] == expected
    root.unref()


def test_text_getters_on_a_text_without_font_style_give_the_defaults():
    root = read_scene('#Inventor V2.1 ascii\nSeparator { KdTextGraph { string "x" } }')
    text = root.getChild(0)
    text.getField("fontStyle").setValue(None)
    assert wtivnodes.justify(text) == "BEGIN"
    assert wtivnodes.family(text) == "SERIF"
    assert wtivnodes.style(text) == "PLAIN"
    assert wtivnodes.spacing(text) == 1.0
    root.unref()


def test_a_larger_font_grows_the_button_after_reshape():
    root = read_scene(SCENE)
    wtivnodes.reshape_all(root)
    before = wtivnodes.layout(root)["buttons"][0]
    wtivnodes.set_font_size(coin.SoNode.getByName("Label"), 2)
    wtivnodes.reshape(coin.SoNode.getByName("Button"))
    after = wtivnodes.layout(root)["buttons"][0]
    assert after["fontSize"] == 2
    # twice the text, and margins counted in the new font size
    w, h, _ = size_of(after["content"])
    assert w == pytest.approx(2 * size_of(before["content"])[0], rel=1e-4)
    assert after["width"] == pytest.approx(w + 2 * (0.5 + 0.5), rel=1e-6)
    assert after["height"] == pytest.approx(h + 2 * (0.25 + 0.25), rel=1e-6)
    assert after["width"] > 1.9 * before["width"]
    root.unref()


def thousand_buttons():
    parts = ["#Inventor V2.1 ascii", "Separator {"]
    for i in range(1000):
        lines = ", ".join('"line %d of %d"' % (k, i) for k in range(1 + i % 3))
        parts.append(
            'Separator { Translation { translation %d %d 0 } '
            'DEF T%d KdTextGraph { string [ %s ] fontStyle FontStyle { size %g justify "%s" } } '
            'DEF B%d KdMultiButton { leftMargin %g rightMargin 0.5 topMargin 0.25 bottomMargin %g '
            'alignment "%s" geometry Separator { Transform {} Switch { Cube { width 1 height 1 } '
            'Cube { width 3 height 1 } Cube { width 6 height 1 } } } attachTo USE T%d } }'
            % (12 * (i % 40), 4 * (i // 40), i, lines, 0.5 + (i % 7) * 0.25,
               ["BEGIN", "MIDDLE", "END"][i % 3], i, 0.25 * (i % 5), 0.1 * (i % 4),
               ["inked_area", "baseline"][i % 2], i))
    parts.append("}")
    return "\n".join(parts)


def test_a_thousand_buttons_match_the_cpp_layout_figure_for_figure():
    text = thousand_buttons()
    root = read_scene(text)
    wtivnodes.reshape_all(root)
    ours, tool = wtivnodes.layout(root), kdscene_layout(text)
    assert len(ours["buttons"]) == 1000 and len(ours["texts"]) == 1000
    for mine, theirs in zip(ours["buttons"], tool["buttons"]):
        assert mine == theirs, mine["name"]
    assert ours == tool
    root.unref()


def test_layout_warns_as_the_cpp_tool_does():
    scene = """#Inventor V2.1 ascii
Separator {
  DEF Alone KdMultiButton { geometry Separator { Switch { Cube { } } } }
  DEF NoSwitch KdMultiButton { geometry Separator { Cube { } } attachTo KdTextGraph { string "x" } }
}
"""
    root = read_scene(scene)
    wtivnodes.reshape_all(root)
    with pytest.warns(UserWarning) as caught:
        report = wtivnodes.layout(root)
    messages = [str(w.message) for w in caught]
    assert any(m.startswith("wtivnodes: button Alone: ") for m in messages), messages
    assert any(m.startswith("wtivnodes: button NoSwitch: ") for m in messages), messages
    assert [b["name"] for b in report["buttons"]] == ["Alone", "NoSwitch"]
    root.unref()

    # A scene the layout can use raises none.
    root = read_scene(SCENE)
    wtivnodes.reshape_all(root)
    import warnings

    with warnings.catch_warnings():
        warnings.simplefilter("error")
        wtivnodes.layout(root)
    root.unref()
