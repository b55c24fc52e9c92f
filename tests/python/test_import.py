"""Importing the module registers the node classes with pivy's Coin, once."""

import subprocess
import sys

from pivy import coin
import wtivnodes

from conftest import read_scene


NODE_TYPES = ["KdTextGraph", "KdMultiButton", "KdInfo", "KdBMRenderOptions", "VrmlText",
              "VrmlFontStyle"]


def test_node_types_registered_with_pivys_coin():
    for name in NODE_TYPES:
        t = coin.SoType.fromName(name)
        assert not t.isBad(), name
        assert t.isDerivedFrom(coin.SoNode.getClassTypeId()), name
        assert t.canCreateInstance(), name


def test_nodes_created_by_pivy_are_ours():
    node = coin.SoType.fromName("KdTextGraph").createInstance()
    node.ref()
    wtivnodes.set_font_size(node, 3.5)
    assert wtivnodes.font_size(node) == 3.5
    node.unref()


def test_import_twice_and_without_pivy_first_in_a_fresh_interpreter():
    # The module imports pivy itself; a second import (even after it was dropped from
    # sys.modules) registers nothing again, and Coin reports nothing on either.
    code = "\n".join([
        "import sys",
        "import wtivnodes",
        "from pivy import coin",
        "first = coin.SoType.fromName('KdTextGraph')",
        "del sys.modules['wtivnodes']",
        "import wtivnodes",
        "assert coin.SoType.fromName('KdTextGraph') == first",
        "inp = coin.SoInput()",
        "inp.setBuffer(b'#Inventor V2.1 ascii\\nKdTextGraph { string \"a\" }')",
        "node = coin.SoDB.readAll(inp)",
        "print(node.getTypeId().getName().getString() if node.getTypeId().getName().getString() != 'Separator' else node.getChild(0).getTypeId().getName().getString())",
    ])
    run = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    assert run.stdout.strip() == "KdTextGraph"
    assert run.stderr == ""


def test_a_scene_with_every_node_reads_through_pivy():
    root = read_scene("""#Inventor V2.1 ascii
Separator {
  KdTextGraph { string "a" }
  KdMultiButton { }
  KdInfo { string "x" }
  KdBMRenderOptions { }
}""")
    names = [root.getChild(i).getTypeId().getName().getString() for i in range(root.getNumChildren())]
    assert names == ["KdTextGraph", "KdMultiButton", "KdInfo", "KdBMRenderOptions"]
    root.unref()


def test_a_python_without_pivy_is_told_what_is_missing(tmp_path):
    # A virtualenv without the system's site packages stands for another interpreter (a pyenv
    # build first on PATH): the module loads, pivy does not.
    subprocess.run([sys.executable, "-m", "venv", "--without-pip", str(tmp_path / "env")],
                   check=True)
    python = str(tmp_path / "env" / "bin" / "python")
    run = subprocess.run([python, "-c", "import wtivnodes"], capture_output=True, text=True)
    assert run.returncode == 1
    last = run.stderr.strip().splitlines()[-1]
    assert last.startswith("ImportError: wtivnodes needs pivy"), run.stderr
    for words in ["python3-pivy", "No module named 'pivy'", python, "--system-site-packages",
                  "was built for /"]:
        assert words in last, (words, last)
