"""Strict VRML from Python: the text a plain VRML reader understands, and what was left out."""

import subprocess

import wtivnodes

from conftest import PLAIN_READER, read_scene

SCENE = """#Inventor V2.1 ascii
Separator {
  DEF Title KdTextGraph { string [ "Strict", "text" ] }
  DEF Note KdInfo { string "about this scene" }
  DEF Opts KdBMRenderOptions { }
  KdBMRenderOptions { }
  KdMultiButton {
    geometry Separator { Switch { Cube { width 1 height 1 } } }
    attachTo USE Title
  }
}
"""


def plain_read(text, tmp_path):
    path = tmp_path / "strict.wrl"
    path.write_text(text)
    run = subprocess.run([PLAIN_READER, str(path)], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    return run.stdout.splitlines()


def test_strict_text_reads_with_plain_coin(tmp_path):
    root = read_scene(SCENE)
    wtivnodes.reshape_all(root)
    text, left_out = wtivnodes.to_strict_vrml(root)
    assert isinstance(text, str) and text.startswith("#VRML V2.0 utf8")
    lines = plain_read(text, tmp_path)
    assert "text Title Strict" in lines and "text Title text" in lines
    assert "info about this scene" in lines
    assert not any("Kd" in line for line in lines if line.startswith("node ")), lines
    # each render-options node is named once, with its name where it has one
    assert len(left_out) == 2 and all("KdBMRenderOptions" in item for item in left_out)
    assert any("Opts" in item for item in left_out)
    root.unref()


def test_scene_with_nothing_left_out():
    root = read_scene('#Inventor V2.1 ascii\nSeparator { KdTextGraph { string "x" } }')
    text, left_out = wtivnodes.to_strict_vrml(root)
    assert left_out == []
    assert "Text" in text
    root.unref()


def test_strings_that_are_not_utf8_keep_their_bytes():
    root = read_scene(b'#Inventor V2.1 ascii\nSeparator { KdTextGraph { string "caf\xe9" } }')
    text, _ = wtivnodes.to_strict_vrml(root)
    assert "caf\udce9" in text
    assert text.encode("utf-8", "surrogateescape").count(b"caf\xe9") == 1
    report = wtivnodes.layout(root)
    assert report["texts"][0]["lines"] == ["caf\udce9"]
    root.unref()


def test_a_scene_the_writer_refuses_raises():
    # Nested one level deeper than strict VRML output takes. Building and releasing such a
    # graph recurses once a level in Coin: it runs on a thread with a large stack.
    import threading

    from pivy import coin

    outcome = {}

    def run():
        # Built from the inside out: a node added to a parent that has none notifies no one.
        root = coin.SoSeparator()
        for _ in range(100001):
            parent = coin.SoSeparator()
            parent.addChild(root)
            root = parent
        root.ref()
        try:
            wtivnodes.to_strict_vrml(root)
        except ValueError as error:
            outcome["error"] = str(error)
        root.unref()

    old = threading.stack_size(1 << 30)
    try:
        worker = threading.Thread(target=run)
        worker.start()
        worker.join()
    finally:
        threading.stack_size(old)
    assert "nested" in outcome.get("error", ""), outcome
