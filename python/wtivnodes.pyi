"""Type stubs of the wtivnodes module (the libwtivnodes nodes for pivy scenes)."""

import os
from typing import Any, Dict, List, Optional, Tuple, Union

import numpy
import PIL.Image
import pivy.coin

__version__: str

def family(text: pivy.coin.SoNode) -> str:
    """The text's first font family ('' when there is none)."""

def font_size(text: pivy.coin.SoNode) -> float:
    """The text's font size (its FontStyle's size)."""

def info(**fields: Any) -> pivy.coin.SoNode:
    """A new KdInfo; the keyword string sets its descriptive string."""

def is_info(obj: object) -> bool:
    """Whether obj is a pivy proxy of a KdInfo."""

def is_multi_button(obj: object) -> bool:
    """Whether obj is a pivy proxy of a KdMultiButton."""

def is_render_options(obj: object) -> bool:
    """Whether obj is a pivy proxy of a KdBMRenderOptions."""

def is_text_graph(obj: object) -> bool:
    """Whether obj is a pivy proxy of a KdTextGraph."""

def justify(text: pivy.coin.SoNode) -> str:
    """The text's first justification ('' when there is none)."""

def layout(root: pivy.coin.SoNode) -> Dict[str, List[Dict[str, Any]]]:
    """The layout report of every button and text node below root, as kdscene layout --json prints it: a dict with the lists 'buttons' and 'texts'."""

def multi_button(**fields: Any) -> pivy.coin.SoNode:
    """A new KdMultiButton."""

def render(root: pivy.coin.SoNode, width: int = 640, height: int = 480, samples: Optional[int] = None, background: Union[str, Tuple[float, float, float]] = (0, 0, 0), view_all: bool = False, transparent: bool = False) -> bytes:
    """Renders root headless (no X server) and returns the PNG file's bytes.

The view is kdscene render's: the scene's camera, else its first Viewpoint, else a camera that frames the whole scene (always so with view_all=True); a headlight when the scene has no light."""

def render_array(root: pivy.coin.SoNode, width: int = 640, height: int = 480, samples: Optional[int] = None, background: Union[str, Tuple[float, float, float]] = (0, 0, 0), view_all: bool = False, transparent: bool = False) -> numpy.ndarray:
    """Renders root as render() does and returns the pixels as a numpy array of height x width x 4 uint8 (red, green, blue, alpha), the top row first."""

def render_image(root: pivy.coin.SoNode, width: int = 640, height: int = 480, samples: Optional[int] = None, background: Union[str, Tuple[float, float, float]] = (0, 0, 0), view_all: bool = False, transparent: bool = False) -> PIL.Image.Image:
    """Renders root as render() does and returns a PIL image (mode 'RGBA')."""

def render_options(**fields: Any) -> pivy.coin.SoNode:
    """A new KdBMRenderOptions."""

def reshape(button: pivy.coin.SoNode) -> None:
    """Runs a layout pass of one KdMultiButton, then processes the delay queue."""

def reshape_all(root: pivy.coin.SoNode) -> None:
    """Lays out every KdMultiButton below root (hidden children included), then processes the delay queue: what kdscene does after reading a scene, and what a scene built or edited in code needs before it is measured."""

def set_family(text: pivy.coin.SoNode, value: str) -> None:
    """Sets the text's font family to one name ('SERIF', 'SANS', 'TYPEWRITER' or a font family)."""

def set_font_size(text: pivy.coin.SoNode, value: float) -> None:
    """Sets the text's font size, a finite number greater than 0."""

def set_justify(text: pivy.coin.SoNode, value: str) -> None:
    """Sets the text's justification to one word: 'BEGIN', 'FIRST', 'MIDDLE' or 'END'."""

def set_spacing(text: pivy.coin.SoNode, value: float) -> None:
    """Sets the text's line spacing, in font sizes: a finite number, 0 or more."""

def set_style(text: pivy.coin.SoNode, value: str) -> None:
    """Sets the text's font style: 'PLAIN', 'BOLD', 'ITALIC' or 'BOLDITALIC'."""

def spacing(text: pivy.coin.SoNode) -> float:
    """The text's line spacing, in font sizes."""

def style(text: pivy.coin.SoNode) -> str:
    """The text's font style (the first value of its FontStyle's style)."""

def text_graph(**fields: Any) -> pivy.coin.SoNode:
    """A new KdTextGraph."""

def to_inventor(root: pivy.coin.SoNode) -> str:
    """The scene as an Open Inventor file, as kdscene convert --inventor writes it: the scene as it stands (no layout runs), the four node names as they are, every string as it was read; it reads back to the same graph."""

def to_strict_vrml(root: pivy.coin.SoNode) -> Tuple[str, List[str]]:
    """The scene as VRML 2.0 that a plain VRML reader understands, as kdscene convert --strict-vrml writes it, and the list of what had no VRML equivalent and was left out (one entry per node: its type and name); each route left out is a UserWarning."""

def to_vrml(root: pivy.coin.SoNode) -> str:
    """The scene as a VRML 2.0 file, as kdscene convert --vrml writes it: the library's nodes as they are, an Inventor node whose name VRML also has written as SoSwitch and so on, so that kdscene and this module read it back to the same graph (pivy's own SoWriteAction writes VRML they cannot read back)."""

def write_png(root: pivy.coin.SoNode, path: Union[str, bytes, os.PathLike], width: int = 640, height: int = 480, samples: Optional[int] = None, background: Union[str, Tuple[float, float, float]] = (0, 0, 0), view_all: bool = False, transparent: bool = False) -> None:
    """Renders root as render() does and writes the PNG file at path, whose name must end in .png (any case).

The view is kdscene render's: the scene's camera, else its first Viewpoint, else a camera that frames the whole scene (always so with view_all=True); a headlight when the scene has no light."""
