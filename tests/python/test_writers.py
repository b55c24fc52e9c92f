"""The three writers of kdscene convert, from Python: Inventor and VRML 2.0 text that pivy
and kdscene read back to the same graph."""

import subprocess

import pytest
from pivy import coin
import wtivnodes

from conftest import KDSCENE, kdscene_layout, read_scene

SCENE = """#Inventor V2.1 ascii
Separator {
  Transform { scaleFactor 2 2 2 }
  DEF Label KdTextGraph { string [ "Written", "twice" ] fontStyle FontStyle { size 1 justify "MIDDLE" } }
  DEF Button KdMultiButton {
    leftMargin 0.5 rightMargin 0.5
    geometry Separator { Switch { Cube { width 1 height 1 } Cube { width 2 height 1 } } }
    attachTo USE Label
  }
  KdInfo { string "about" }
  KdBMRenderOptions { aastring "2x" }
}
"""


def kdscene_convert(text, suffix):
    run = subprocess.run([KDSCENE, "convert", "-", "-o", "-", "--" + suffix],
                         input=text.encode(), capture_output=True, check=True)
    return run.stdout.decode()


@pytest.mark.parametrize("writer,flag,header", [
    (wtivnodes.to_inventor, "inventor", "#Inventor V2.1 ascii"),
    (wtivnodes.to_vrml, "vrml", "#VRML V2.0 utf8"),
])
def test_written_text_reads_back_to_the_same_scene(writer, flag, header):
    root = read_scene(SCENE)
    text = writer(root)
    assert text.startswith(header)
    assert text == kdscene_convert(SCENE, flag), "the same writer as kdscene convert"
    # kdscene lays out what it reads back as it lays out the original.
    assert kdscene_layout(text) == kdscene_layout(SCENE)
    back = read_scene(text)
    assert ([n.getTypeId().getName().getString() for n in
             (back.getChild(i) for i in range(back.getNumChildren()))] ==
            ["Transform", "KdTextGraph", "KdMultiButton", "KdInfo", "KdBMRenderOptions"])
    assert wtivnodes.justify(back.getChild(1)) == "MIDDLE"
    back.unref()
    root.unref()


def test_writing_changes_nothing_and_builds_no_text_graph():
    root = read_scene(SCENE)
    label = coin.SoNode.getByName("Label")
    before = label.getChildren().getLength() if label.getChildren() else 0
    wtivnodes.to_inventor(root)
    wtivnodes.to_vrml(root)
    assert (label.getChildren().getLength() if label.getChildren() else 0) == before
    root.unref()


def test_a_scene_with_proto_definitions_is_written_as_inventor_with_its_instances_expanded():
    root = read_scene("""#VRML V2.0 utf8
PROTO Boxed [ ] { Shape { geometry Box { } } }
Boxed { }
KdTextGraph { string "p" }
""")
    text = wtivnodes.to_inventor(root)
    assert "PROTO" not in text
    # The instance stands as its body: read back, the file holds the Box and the text.
    inp = coin.SoInput()
    inp.setBuffer(text.encode())
    back = coin.SoDB.readAll(inp)
    assert back is not None
    back.ref()
    for name in ("VRMLBox", "KdTextGraph"):
        search = coin.SoSearchAction()
        search.setType(coin.SoType.fromName(name))
        search.apply(back)
        assert search.getPath() is not None, name
    back.unref()
    assert "PROTO Boxed" in wtivnodes.to_vrml(root)
    root.unref()


def test_strict_vrml_warns_of_each_route_left_out():
    root = read_scene("""#VRML V2.0 utf8
DEF I KdInfo { string "a" }
DEF O KdBMRenderOptions { }
ROUTE I.string TO O.options
""")
    with pytest.warns(UserWarning, match="route left out: ROUTE I.string TO O.options"):
        text, left_out = wtivnodes.to_strict_vrml(root)
    assert left_out == ['KdBMRenderOptions "O"'] and "WorldInfo" in text
    root.unref()
