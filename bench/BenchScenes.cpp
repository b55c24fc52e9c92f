// Scene generators for the benchmarks: each makes the node library's case and its plain
// Coin twin from the same numbers, so that both sides of a benchmark do the same work.

#include "BenchScenes.h"

#include <Inventor/SbViewportRegion.h>
#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/nodes/SoComplexity.h>
#include <Inventor/nodes/SoCube.h>
#include <Inventor/nodes/SoFont.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoLinearProfile.h>
#include <Inventor/nodes/SoProfileCoordinate2.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoShapeHints.h>
#include <Inventor/nodes/SoSwitch.h>
#include <Inventor/nodes/SoText3.h>
#include <Inventor/nodes/SoTransform.h>
#include <Inventor/nodes/SoTranslation.h>
#include <Inventor/sensors/SoSensorManager.h>
#include <vrml/VrmlFontStyle.h>
#include <vrml/VrmlText.h>
#include <wtivnodes/KdMultiButton.h>
#include <wtivnodes/KdTextGraph.h>
#include <wtivnodes/wtivnodes.h>

namespace bench {

void initToolkit()
{
  static bool done = false;
  if (done)
    return;
  done = true;
  wtivnodes::init();
  TextFields::initClass();
}

std::string label(int i)
{
  return "Button " + std::to_string(i);
}

int textTypeOf(int i)
{
  return i % 2;
}

namespace {
// One text node of a scene file; `name` is the node type, `style` the font style type.
// The two files of a comparison differ in these names alone.
void appendText(std::string &out, int i, const char *name, const char *style,
                const char *styleFields)
{
  out += "  ";
  out += name;
  out += " { string \"" + label(i) + "\" fontStyle ";
  out += style;
  out += " { ";
  out += styleFields;
  out += " } }\n";
}

void processQueues()
{
  SoSensorManager *sm = SoDB::getSensorManager();
  sm->processTimerQueue();
  sm->processDelayQueue(FALSE);
}
} // namespace

std::string vrmlFile(int n, bool textGraph)
{
  std::string out = "#VRML V2.0 utf8\nGroup { children [\n";
  out.reserve(out.size() + (size_t)n * 80);
  for (int i = 0; i < n; i++)
    appendText(out, i, textGraph ? "KdTextGraph" : "Text", "FontStyle",
               "size 24 justify \"MIDDLE\"");
  out += "] }\n";
  return out;
}

std::string inventorFile(int n, bool textGraph)
{
  std::string out = "#Inventor V2.1 ascii\nSeparator {\n";
  out.reserve(out.size() + (size_t)n * 80);
  for (int i = 0; i < n; i++) {
    appendText(out, i, textGraph ? "KdTextGraph" : "VRMLText",
               textGraph ? "FontStyle" : "VRMLFontStyle", "size 24 justify \"MIDDLE\"");
  }
  out += "}\n";
  return out;
}

SoNode *readBuffer(const std::string &text)
{
  SoInput in;
  in.setBuffer(text.data(), text.size());
  SoNode *root = SoDB::readAll(&in);
  if (root)
    root->ref();
  return root;
}

KdTextGraph *makeTextGraph(int i)
{
  KdTextGraph *text = new KdTextGraph;
  text->string.setValue(label(i).c_str());
  text->textType.setValue(textTypeOf(i));
  // The font style the node holds from birth (size 24), centred: reached through the field,
  // so that the hidden graph stays unbuilt.
  VrmlFontStyle *style = static_cast<VrmlFontStyle *>(text->fontStyle.getValue());
  style->justify.setValue("MIDDLE");
  return text;
}

namespace {
// The hidden graph a KdTextGraph for label i builds, from plain nodes; `parts`, when not
// NULL, receives the nodes its connections lead into.
struct HandBuiltParts {
  VrmlText *vrmlText;
  SoFont *font;
  SoText3 *text3;
  SoProfileCoordinate2 *coords;
};
SoSwitch *makeHandBuiltGraph(int i, VrmlFontStyle *style, HandBuiltParts *parts)
{
  const SbString line(label(i).c_str());
  SoSwitch *typeSwitch = new SoSwitch;
  typeSwitch->whichChild.setValue(textTypeOf(i));

  SoSeparator *vrmlBranch = new SoSeparator;
  VrmlText *vrmlText = new VrmlText;
  vrmlText->fontStyle.setValue(style);
  vrmlText->string.setValue(line);
  vrmlText->length.setValue(0.0f);
  vrmlBranch->addChild(vrmlText);
  typeSwitch->addChild(vrmlBranch);

  SoSeparator *solidBranch = new SoSeparator;
  SoSwitch *bevelSwitch = new SoSwitch;
  bevelSwitch->whichChild.setValue(0);
  SoShapeHints *hints = new SoShapeHints;
  hints->vertexOrdering.setValue(SoShapeHints::UNKNOWN_ORDERING);
  bevelSwitch->addChild(hints);
  SoGroup *profileGroup = new SoGroup;
  SoProfileCoordinate2 *coords = new SoProfileCoordinate2;
  coords->point.setValue(0.0f, 0.0f);
  SoLinearProfile *profile = new SoLinearProfile;
  profile->index.setValue(0);
  profileGroup->addChild(coords);
  profileGroup->addChild(profile);
  bevelSwitch->addChild(profileGroup);
  solidBranch->addChild(bevelSwitch);
  SoComplexity *complexity = new SoComplexity;
  complexity->value.setValue(1.0f);
  solidBranch->addChild(complexity);
  SoFont *font = new SoFont;
  font->name.setValue("defaultFont");
  font->size.setValue(style->size.getValue());
  solidBranch->addChild(font);
  SoText3 *text3 = new SoText3;
  text3->string.setValue(line);
  text3->spacing.setValue(1.0f);
  text3->justification.setValue(SoText3::CENTER);
  text3->parts.setValue(SoText3::FRONT);
  solidBranch->addChild(text3);
  typeSwitch->addChild(solidBranch);
  if (parts)
    *parts = HandBuiltParts{vrmlText, font, text3, coords};
  return typeSwitch;
}

VrmlFontStyle *centredStyle(float size)
{
  VrmlFontStyle *style = new VrmlFontStyle;
  style->size.setValue(size);
  style->justify.setValue("MIDDLE");
  return style;
}
} // namespace

SoGroup *makeHandBuiltText(int i)
{
  // The least a node that owns a hidden graph adds: a plain group around the graph. (The
  // graph's own branches are separators, so no state leaks from one text to the next.)
  SoGroup *wrap = new SoGroup;
  wrap->addChild(makeHandBuiltGraph(i, centredStyle(24.0f), NULL));
  return wrap;
}

SO_NODE_SOURCE(TextFields);

void TextFields::initClass()
{
  SO_NODE_INIT_CLASS(TextFields, SoGroup, "Group");
}

TextFields::TextFields()
{
  SO_NODE_CONSTRUCTOR(TextFields);
  SO_NODE_ADD_FIELD(string, (""));
  SO_NODE_ADD_FIELD(fontName, ("defaultFont"));
  SO_NODE_ADD_FIELD(bevelCoords, (SbVec2f(0.0f, 0.0f)));
  SO_NODE_ADD_FIELD(fontStyle, (NULL));
}

TextFields *makeConnectedText(int i, float size)
{
  TextFields *fields = new TextFields;
  fields->string.setValue(label(i).c_str());
  fields->fontStyle.setValue(centredStyle(size));
  HandBuiltParts p;
  fields->addChild(
      makeHandBuiltGraph(i, static_cast<VrmlFontStyle *>(fields->fontStyle.getValue()), &p));
  // The five connections a built text node keeps, in its order; the name takes Coin's
  // string-to-name converter engine.
  p.vrmlText->string.connectFrom(&fields->string, FALSE, TRUE);
  p.font->name.connectFrom(&fields->fontName, FALSE, TRUE);
  p.text3->string.connectFrom(&fields->string, FALSE, TRUE);
  p.coords->point.connectFrom(&fields->bevelCoords, FALSE, TRUE);
  p.vrmlText->fontStyle.connectFrom(&fields->fontStyle, FALSE, TRUE);
  return fields;
}

SoSeparator *textScene(int n, bool textGraph, bool built)
{
  SoSeparator *root = new SoSeparator;
  root->ref();
  // A box cached at the root would answer every later action without reaching a text.
  root->boundingBoxCaching.setValue(SoSeparator::OFF);
  for (int i = 0; i < n; i++) {
    if (textGraph)
      root->addChild(makeTextGraph(i));
    else
      root->addChild(makeHandBuiltText(i));
  }
  if (built) {
    // The first traversal builds every hidden graph (and fills the caches of both scenes).
    SoGetBoundingBoxAction bbox(SbViewportRegion(640, 480));
    bbox.apply(root);
  }
  root->unrefNoDelete();
  return root;
}

SoSeparator *makeButtonGeometry()
{
  SoSeparator *graph = new SoSeparator;
  graph->addChild(new SoTransform);
  SoSwitch *variants = new SoSwitch;
  variants->whichChild.setValue(0);
  const float widths[] = {1.0f, 3.0f, 6.0f};
  for (float w : widths) {
    SoCube *box = new SoCube;
    box->width.setValue(w);
    box->height.setValue(1.0f);
    box->depth.setValue(0.2f);
    variants->addChild(box);
  }
  graph->addChild(variants);
  return graph;
}

SoSeparator *makeButtonOverText(int i, KdMultiButton **buttonOut, KdTextGraph **textOut)
{
  SoSeparator *pair = new SoSeparator;
  KdTextGraph *text = makeTextGraph(i);
  KdMultiButton *button = new KdMultiButton;
  button->leftMargin.setValue(0.5f);
  button->rightMargin.setValue(0.5f);
  button->topMargin.setValue(0.25f);
  button->bottomMargin.setValue(0.25f);
  button->geometry.setValue(makeButtonGeometry());
  button->attachTo.setValue(text);
  pair->addChild(button);
  pair->addChild(text);
  pair->ref();
  button->reshape();
  processQueues();
  pair->unrefNoDelete();
  if (buttonOut)
    *buttonOut = button;
  if (textOut)
    *textOut = text;
  return pair;
}

SoSeparator *buttonScene(int n, bool textGraph)
{
  SoSeparator *root = new SoSeparator;
  root->ref();
  int columns = 1;
  while (columns * columns < n)
    columns++;
  for (int i = 0; i < n; i++) {
    SoSeparator *cell = new SoSeparator;
    SoTranslation *at = new SoTranslation;
    at->translation.setValue(250.0f * (float)(i % columns), -60.0f * (float)(i / columns), 0.0f);
    cell->addChild(at);
    // The laid-out pair; its hand-built twin copies the button graph as the layout left it
    // and replaces the text node by its hidden graph made of plain nodes.
    KdMultiButton *button = NULL;
    SoSeparator *pair = makeButtonOverText(i, &button, NULL);
    if (textGraph) {
      cell->addChild(pair);
    } else {
      pair->ref();
      SoSeparator *twin = new SoSeparator;
      twin->addChild(button->geometry.getValue()->copy());
      twin->addChild(makeHandBuiltText(i));
      cell->addChild(twin);
      pair->unref();
    }
    root->addChild(cell);
  }
  root->unrefNoDelete();
  return root;
}

} // namespace bench
