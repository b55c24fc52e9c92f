"""Nodes made from Python: factories with fields as keywords, type tests that tell the four
classes apart, and proxies that hold their node as pivy's own constructors do."""

import pytest
from pivy import coin
import wtivnodes

from conftest import kdscene_layout, read_scene

FACTORIES = {
    "KdTextGraph": (wtivnodes.text_graph, wtivnodes.is_text_graph),
    "KdMultiButton": (wtivnodes.multi_button, wtivnodes.is_multi_button),
    "KdInfo": (wtivnodes.info, wtivnodes.is_info),
    "KdBMRenderOptions": (wtivnodes.render_options, wtivnodes.is_render_options),
}


def test_each_factory_makes_its_class_and_only_its_test_says_so():
    for type_name, (make, _) in FACTORIES.items():
        node = make()
        assert node.getTypeId().getName().getString() == type_name
        for other, (_, test) in FACTORIES.items():
            assert test(node) == (other == type_name), (type_name, other)
    for thing in [None, 3, "KdTextGraph", coin.SoSeparator(), coin.SoVRMLText(), object()]:
        assert not any(test(thing) for _, test in FACTORIES.values()), thing


def test_nodes_read_from_a_file_pass_the_tests_too():
    root = read_scene('#Inventor V2.1 ascii\nSeparator { KdTextGraph { } KdInfo { } }')
    assert wtivnodes.is_text_graph(root.getChild(0)) and wtivnodes.is_info(root.getChild(1))
    root.unref()


def test_fields_as_keywords_give_the_node_of_the_same_file():
    text = wtivnodes.text_graph(string=["Two", "lines"], font_size=1, justify="MIDDLE",
                                style="BOLD", textType=0, bevelCoords=[(0, 0), (0.1, 0.1)])
    text.setName("Label")
    button = wtivnodes.multi_button(leftMargin=0.5, rightMargin=0.5, topMargin=0.25,
                                    bottomMargin=0.25, attachTo=text)
    geometry = read_scene("#Inventor V2.1 ascii\nSeparator { Switch { Cube { width 1 height 1 }"
                          " Cube { width 2 height 1 } } }")
    button.geometry = geometry
    root = coin.SoSeparator()
    root.addChild(text)
    root.addChild(button)
    wtivnodes.reshape_all(root)
    assert [text.string[i] for i in range(text.string.getNum())] == ["Two", "lines"]
    assert text.bevelCoords.getNum() == 2
    assert wtivnodes.style(text) == "BOLD"
    ours = wtivnodes.layout(root)["buttons"][0]
    tool = kdscene_layout("""#Inventor V2.1 ascii
Separator {
  DEF Label KdTextGraph { string [ "Two", "lines" ] fontStyle FontStyle { size 1 justify "MIDDLE" style "BOLD" } }
  KdMultiButton {
    leftMargin 0.5 rightMargin 0.5 topMargin 0.25 bottomMargin 0.25
    geometry Separator { Switch { Cube { width 1 height 1 } Cube { width 2 height 1 } } }
    attachTo USE Label
  }
}""")["buttons"][0]
    for key in ["width", "height", "variant"]:
        assert ours[key] == pytest.approx(tool[key]), key
    geometry.unref()


def test_render_options_made_in_code_are_read_by_render():
    root = coin.SoSeparator()
    root.addChild(wtivnodes.render_options(aastring="9x"))
    root.addChild(coin.SoCube())
    with pytest.warns(UserWarning, match="9x"):
        wtivnodes.render(root, 8, 8)


BAD_FIELDS = [
    (wtivnodes.text_graph, {"strng": "x"}, TypeError, "has no field 'strng'"),
    (wtivnodes.text_graph, {"string": 3}, TypeError, "string"),
    (wtivnodes.text_graph, {"string": ["a", 3]}, TypeError, "string items"),
    (wtivnodes.text_graph, {"textType": 1.5}, TypeError, "textType"),
    (wtivnodes.text_graph, {"isBeveled": 1}, TypeError, "isBeveled"),
    (wtivnodes.text_graph, {"bevelCoords": [(0, 0, 0)]}, TypeError, "bevelCoords"),
    (wtivnodes.text_graph, {"alternateImage": "Cube"}, TypeError, "alternateImage"),
    (wtivnodes.text_graph, {"font_size": -2}, ValueError, "greater than 0"),
    (wtivnodes.text_graph, {"justify": "LEFT"}, ValueError, "BEGIN"),
    (wtivnodes.text_graph, {"fontStyle": None, "font_size": 2}, ValueError, "FontStyle"),
    (wtivnodes.multi_button, {"leftMargin": float("nan")}, ValueError, "finite"),
    (wtivnodes.multi_button, {"leftMargin": "1"}, TypeError, "leftMargin"),
    (wtivnodes.multi_button, {"font_size": 2}, TypeError, "has no field 'font_size'"),
    (wtivnodes.render_options, {"shadowOffset": (1,)}, TypeError, "shadowOffset"),
    (wtivnodes.info, {"string": "a\0b"}, ValueError, "NUL"),
]


@pytest.mark.parametrize("make,fields,error,words", BAD_FIELDS,
                         ids=["%s-%s" % (m.__name__, ",".join(f)) for m, f, _, _ in BAD_FIELDS])
def test_a_bad_field_value_raises_naming_the_field(make, fields, error, words):
    with pytest.raises(error) as info:
        make(**fields)
    assert words in str(info.value) and make.__name__ in str(info.value), str(info.value)


def test_positional_arguments_are_refused():
    with pytest.raises(TypeError):
        wtivnodes.text_graph("x")


def test_the_proxy_holds_a_reference_until_it_goes():
    text = wtivnodes.text_graph(string="kept")
    assert text.getRefCount() == 1
    group = coin.SoSeparator()
    group.addChild(text)
    assert text.getRefCount() == 2
    del text
    kept = group.getChild(0)
    assert kept.getRefCount() == 1
    assert kept.string[0] == "kept"
    # Many made and dropped leave pivy and Coin working.
    for i in range(200):
        wtivnodes.multi_button(attachTo=wtivnodes.text_graph(string=str(i)))
    assert coin.SoType.fromName("KdInfo").createInstance() is not None
