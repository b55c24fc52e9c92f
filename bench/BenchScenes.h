#pragma once
// Scenes for the benchmarks, generated in code: the node library's case and the plain Coin
// graph that stands for the same work, built side by side at any size.

#include <Inventor/fields/SoMFString.h>
#include <Inventor/fields/SoMFVec2f.h>
#include <Inventor/fields/SoSFString.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoSubNode.h>
#include <string>
#include <vrml/VrmlSFNode.h>

class SoNode;
class SoSeparator;
class KdMultiButton;
class KdTextGraph;

namespace bench {

/// Registers the toolkit, the VRML node library and the four node classes once.
void initToolkit();

/// The text of label i ("Button 17"): short, varied, like the labels of a real interface.
std::string label(int i);

/// Which text form node i shows (textType): VRML text and solid 3D text in turn.
int textTypeOf(int i);

/// A VRML 2.0 file of n text nodes with a FontStyle each: `KdTextGraph` nodes when
/// textGraph is true, else VRML `Text` nodes; both files are the same otherwise.
std::string vrmlFile(int n, bool textGraph);

/// The same in the Inventor format: `KdTextGraph` with `FontStyle`, or Coin's `VRMLText`
/// with `VRMLFontStyle`. The text graph reads its `FontStyle` there as a VRML one.
std::string inventorFile(int n, bool textGraph);

/// Reads a scene from memory; returns its root with one reference, or NULL.
SoNode *readBuffer(const std::string &text);

/// A text node for label i, its font style of size 24 centred.
KdTextGraph *makeTextGraph(int i);

/// The graph a KdTextGraph for label i builds for itself, put together by hand from plain
/// Coin nodes and the VRML node library's Text, under a plain group: the least a node that
/// owns such a graph adds to its traversal.
SoGroup *makeHandBuiltText(int i);

/// The four fields a text node's hidden graph is connected from, on a plain group that holds
/// the graph: the least a node that keeps such a graph in step with its fields adds.
class TextFields : public SoGroup {
  SO_NODE_HEADER(TextFields);

public:
  static void initClass();
  TextFields();
  SoMFString string;
  SoSFString fontName;
  SoMFVec2f bevelCoords;
  VrmlSFNode fontStyle;

protected:
  ~TextFields() override = default;
};

/// The same graph in a TextFields group, with the five connections a built KdTextGraph
/// keeps: `string` into the VRML text and the 3D text, `fontName` into the font's name
/// (through Coin's string-to-name converter), `bevelCoords` into the profile coordinates,
/// `fontStyle` into the VRML text's. Its font style: of `size`, centred.
TextFields *makeConnectedText(int i, float size);

/// A separator of n text nodes (built when built is true), or of their hand-built twins.
SoSeparator *textScene(int n, bool textGraph, bool built);

/// The graph of button variants: a transform and a switch of three boxes of aspect ratio
/// 1, 3 and 6.
SoSeparator *makeButtonGeometry();

/// A separator holding a button laid out over text node i: the button first, then the text.
/// *buttonOut and *textOut, when not NULL, receive the two nodes.
SoSeparator *makeButtonOverText(int i, KdMultiButton **buttonOut, KdTextGraph **textOut);

/// n buttons over texts in a grid, laid out, each under a translation. With textGraph false
/// the same scene by hand: each button's geometry graph as the layout left it, each text's
/// hidden graph built from plain nodes (makeHandBuiltText).
SoSeparator *buttonScene(int n, bool textGraph);

} // namespace bench
