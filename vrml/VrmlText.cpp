/*!
  \class VrmlText
  VrmlText shows lines of text in the font style held in `fontStyle`. All the work is done
  by a private Coin SoVRMLText, the node's only child: `string` and `length` are connected
  into it, and a sensor on `fontStyle` hands it a font style it can read. Rendering,
  bounding boxes, ray picks, callbacks and primitive counts traverse that child, so a pick
  path runs through the VrmlText into the private text. generatePrimitives() asks the
  private text directly.

  The bounding box is not Coin's text box, which puts the descent of every line at a depth
  taken from the font size of the state rather than the text's own size (at size 1, three
  times the depth that is drawn) and the top at the full size. It is the box of the
  triangles the private text generates, with the font name, font size and complexity of
  the caller's state. The box is measured again after any notification of the node (its
  fields, a change inside the held font style, a new choice for the private text) or when
  the caller's font state differs from the one it was measured under.

  A measurement keeps the ink of each line, placed as if it were the first line, with the
  string and length it was measured for. The next measurement takes over the box of every
  line that is still there unchanged (lines matched from the start and from the end, so an
  inserted or removed line moves the others without measuring them, and between those at
  their own index when the number of lines is the same), measures only the others, and
  places each box where Coin's text generates that line (the line's drop follows the
  spacing, size, vertical justification and direction, which therefore need no new
  measurement). A change of the caller's font state, of the size, horizontal
  justification, direction, family or style measures every line again.

  A line is measured from the glyphs of Coin's font cache (VrmlTextGlyphs): each glyph's
  triangle box, laid out as Coin's text lays the glyphs out, which gives the same floats as
  the triangles. For a font named in the "Family:Style" form it is measured through the
  triangles of a private one-line Coin text of the same font style with spacing 0, so
  that every line lies at y = 0. Vertical text, and a non-finite size or spacing, are
  measured as a whole, through the private text's own triangles.

  Coin's text reads the first `family` and `style` values of its font style, and takes any
  node it is given for an SoVRMLFontStyle. It is therefore given
    - the held node itself when that is a VRML FontStyle with at least one `family` and one
      `style` value,
    - a private copy of it with "SERIF" for an empty `family` and "PLAIN" for an empty
      `style` when one of them is empty,
    - no font style at all (Coin's defaults: size 1, BEGIN) for NULL or a node of another
      type (an Inventor FontStyle, a shape, ...).
  The choice is made again whenever `fontStyle` changes or the held node's fields change.

  A count action counts the VrmlText as one node and does not descend into the private
  text. The connections into the private text are the node's wiring: isVrmlRoute()
  answers FALSE for them, so route listings never show them; the private text is never
  written, so neither is that wiring.

  FILE FORMAT/DEFAULTS:
    Text {
        string    []
        fontStyle NULL
        length    []
    }
*/

#include <vrml/VrmlText.h>

#include <Inventor/SbBox2f.h>
#include <Inventor/SoPrimitiveVertex.h>
#include <Inventor/VRMLnodes/SoVRMLFontStyle.h>
#include <Inventor/VRMLnodes/SoVRMLText.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoGetPrimitiveCountAction.h>
#include <Inventor/actions/SoPickAction.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/details/SoTextDetail.h>
#include <Inventor/elements/SoCacheElement.h>
#include <Inventor/elements/SoComplexityElement.h>
#include <Inventor/elements/SoFontNameElement.h>
#include <Inventor/elements/SoFontSizeElement.h>
#include <Inventor/misc/SoState.h>
#include <Inventor/sensors/SoFieldSensor.h>
#include <vrml/VrmlCountAction.h>

#include "VrmlTextGlyphs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {
// SoShape::generatePrimitives is protected; this names it through a derived class, the one
// way C++ allows, so that VrmlText can forward to its private text's implementation.
struct ShapeAccess : public SoShape {
  static void generate(SoShape *shape, SoAction *action)
  {
    void (SoShape::*fn)(SoAction *) = &ShapeAccess::generatePrimitives;
    (shape->*fn)(action);
  }
};

// Coin's text lays its glyphs out from the font elements of the action's state and caches
// them through the cache element; an action without them (a count action, say) would make
// it read elements that are not there.
bool canLayOutText(SoAction *action)
{
  SoState *state = action ? action->getState() : NULL;
  return state && state->isElementEnabled(SoFontNameElement::getClassStackIndex()) &&
         state->isElementEnabled(SoFontSizeElement::getClassStackIndex()) &&
         state->isElementEnabled(SoComplexityElement::getClassStackIndex()) &&
         state->isElementEnabled(SoCacheElement::getClassStackIndex());
}

// The measuring action: made on first need and kept for the process, like Coin's own
// class-wide actions. A pre-callback on the text measured sets the font state it is to be
// measured under; every triangle extends the box, or, while lines are measured one by one,
// the box of the line its detail names.
struct InkMeasure {
  SoCallbackAction action;
  SbBox3f box;
  SbBox2f *lineBoxes = NULL; // the boxes of the lines on lineText, while they are measured
  int lineCount = 0;
  SbName font;
  float fontSize = 0.0f, complexity = 0.0f;
  // Lines are measured on this text, with lineStyle: the node's font style with spacing 0.
  SoVRMLText *lineText;
  SoVRMLFontStyle *lineStyle;

  InkMeasure() : lineText(new SoVRMLText), lineStyle(new SoVRMLFontStyle)
  {
    this->lineText->ref();
    this->lineText->fontStyle = this->lineStyle;
    this->action.addPreCallback(SoVRMLText::getClassTypeId(), setFontState, this);
    this->action.addTriangleCallback(SoVRMLText::getClassTypeId(), addTriangle, this);
  }
  static SoCallbackAction::Response setFontState(void *data, SoCallbackAction *action,
                                                 const SoNode *node)
  {
    InkMeasure *self = static_cast<InkMeasure *>(data);
    SoState *state = action->getState();
    SoNode *n = const_cast<SoNode *>(node);
    SoFontNameElement::set(state, n, self->font);
    SoFontSizeElement::set(state, n, self->fontSize);
    SoComplexityElement::set(state, n, self->complexity);
    return SoCallbackAction::CONTINUE;
  }
  static void addTriangle(void *data, SoCallbackAction *, const SoPrimitiveVertex *v1,
                          const SoPrimitiveVertex *v2, const SoPrimitiveVertex *v3)
  {
    InkMeasure *self = static_cast<InkMeasure *>(data);
    if (!self->lineBoxes) {
      self->box.extendBy(v1->getPoint());
      self->box.extendBy(v2->getPoint());
      self->box.extendBy(v3->getPoint());
      return;
    }
    // Coin's text gives every vertex the text detail of the line it lays out.
    const SoDetail *detail = v1->getDetail();
    if (!detail || !detail->isOfType(SoTextDetail::getClassTypeId()))
      return;
    const int line = static_cast<const SoTextDetail *>(detail)->getStringIndex();
    if (line < 0 || line >= self->lineCount)
      return;
    SbBox2f &b = self->lineBoxes[line];
    for (const SoPrimitiveVertex *v : {v1, v2, v3})
      b.extendBy(SbVec2f(v->getPoint()[0], v->getPoint()[1]));
  }
};

InkMeasure &inkMeasure(void)
{
  static InkMeasure *measure = new InkMeasure; // kept: Coin's types outlive static destructors
  return *measure;
}

unsigned long linesMeasured = 0;

// A justification word as Coin's text reads it; a word it does not know leaves its default.
enum class Justify { BEGIN, MIDDLE, END };
Justify justifyWord(const SbString &word)
{
  if (word == "MIDDLE")
    return Justify::MIDDLE;
  if (word == "END")
    return Justify::END;
  return Justify::BEGIN; // "BEGIN", "FIRST", "" and any other word
}

// The values Coin's text lays its lines out with: those of the font style it is handed, or
// its defaults for none.
struct TextStyle {
  float size = 1.0f, spacing = 1.0f;
  Justify major = Justify::BEGIN, minor = Justify::BEGIN;
  SbBool horizontal = TRUE, leftToRight = TRUE, topToBottom = TRUE;
  SbName family{"SERIF"}, style{"PLAIN"};

  explicit TextStyle(const SoVRMLFontStyle *fs)
  {
    if (!fs)
      return;
    this->size = fs->size.getValue();
    this->spacing = fs->spacing.getValue();
    if (fs->justify.getNum() > 0)
      this->major = justifyWord(fs->justify[0]);
    if (fs->justify.getNum() > 1)
      this->minor = justifyWord(fs->justify[1]);
    this->horizontal = fs->horizontal.getValue();
    this->leftToRight = fs->leftToRight.getValue();
    this->topToBottom = fs->topToBottom.getValue();
    this->family = fs->family[0];
    this->style = fs->style[0];
  }
  // Lines are measured apart only in horizontal text of a finite size and spacing.
  bool measuredByLine(void) const
  {
    return this->horizontal && std::isfinite(this->size) && std::isfinite(this->spacing);
  }
};

// What the ink of a line depends on besides its string and its length: the caller's font
// state and the values of the font style that shape a line in place.
struct LineShape {
  SbName font, family, style;
  float fontSize = 0.0f, complexity = 0.0f, size = 0.0f;
  Justify major = Justify::BEGIN;
  SbBool leftToRight = TRUE;
  bool operator==(const LineShape &o) const
  {
    return font == o.font && family == o.family && style == o.style && fontSize == o.fontSize &&
           complexity == o.complexity && size == o.size && major == o.major &&
           leftToRight == o.leftToRight;
  }
};

// Measures lines: each line's ink as Coin's text generates it as its first line. From the
// glyphs of Coin's font cache where they serve the font; otherwise with the measuring action
// on the line text, in the font style given (NULL: Coin's defaults) with spacing 0.
void measureLines(const LineShape &shape, const SoVRMLFontStyle *given, const SbString *lines,
                  const float *lengths, int count, SbBox2f *boxes)
{
  linesMeasured += (unsigned long)count;
  if (VrmlTextGlyphs::servesFont(shape.font)) {
    const VrmlTextGlyphs::LineFont font = {
        shape.font, shape.complexity, shape.size,
        shape.major == Justify::MIDDLE ? VrmlTextGlyphs::Across::MIDDLE
        : shape.major == Justify::END  ? VrmlTextGlyphs::Across::END
                                       : VrmlTextGlyphs::Across::BEGIN,
        shape.leftToRight != FALSE};
    for (int i = 0; i < count; ++i)
      boxes[i] = VrmlTextGlyphs::lineInk(font, lines[i], lengths[i]);
    return;
  }
  InkMeasure &m = inkMeasure();
  SoVRMLFontStyle *ls = m.lineStyle;
  if (given) {
    ls->size = given->size.getValue();
    ls->justify = given->justify;
    ls->horizontal = given->horizontal.getValue();
    ls->leftToRight = given->leftToRight.getValue();
    ls->topToBottom = given->topToBottom.getValue();
    ls->family = given->family;
    ls->style = given->style;
  } else {
    ls->setToDefaults();
  }
  ls->spacing = 0.0f;
  // Setting the lines drops the text's glyph layout, so it reads the font style anew.
  m.lineText->length.setValues(0, count, lengths);
  m.lineText->length.setNum(count);
  m.lineText->string.setValues(0, count, lines);
  m.lineText->string.setNum(count);
  for (int i = 0; i < count; ++i)
    boxes[i].makeEmpty();
  m.lineBoxes = boxes;
  m.lineCount = count;
  m.action.apply(m.lineText);
  m.lineBoxes = NULL;
  m.lineCount = 0;
  m.lineText->string.setNum(0); // holds no lines between measurements
  m.lineText->length.setNum(0);
}

// The box of the lines, each moved down (or up) to where Coin's text generates it: the
// drops follow its arithmetic step by step, so each box lands on the very floats its
// triangles have there.
SbBox3f placeLines(const std::vector<SbBox2f> &boxes, const TextStyle &st)
{
  SbBox3f box;
  const int n = (int)boxes.size();
  const float spacing = st.spacing * st.size;
  float ypos = 0.0f;
  for (int i = 0; i < n; ++i) {
    if (st.minor == Justify::MIDDLE)
      ypos = (i * spacing) + ((n - 1) * spacing) * 0.5f;
    else if (st.minor == Justify::END)
      ypos = (i * spacing) + ((n - 1) * spacing);
    const SbBox2f &b = boxes[i];
    if (!b.isEmpty()) {
      box.extendBy(SbVec3f(b.getMin()[0], b.getMin()[1] + ypos, 0.0f));
      box.extendBy(SbVec3f(b.getMax()[0], b.getMax()[1] + ypos, 0.0f));
    }
    // Coin's text steps by spacing times a glyph height it keeps at 1.
    if (st.topToBottom)
      ypos -= spacing * 1.0f;
    else
      ypos += spacing * 1.0f;
  }
  return box;
}
} // namespace

// The ink of each line of a VrmlText, with what it was measured for.
struct VrmlTextInk {
  bool valid = false; // the boxes hold the lines below, measured with shape
  LineShape shape;
  std::string chars;          // the lines measured, one after another
  std::vector<size_t> ends;   // where each line ends in chars
  std::vector<float> lengths; // each line's length value (0 where it has none)
  std::vector<SbBox2f> boxes; // each line's ink, placed as the first line

  bool sameLine(int i, const SbString &line, float length) const
  {
    const size_t begin = i > 0 ? this->ends[i - 1] : 0;
    const size_t bytes = (size_t)line.getLength();
    return this->ends[i] - begin == bytes &&
           std::memcmp(this->chars.data() + begin, line.getString(), bytes) == 0 &&
           std::memcmp(&this->lengths[i], &length, sizeof length) == 0;
  }
};

namespace {
bool readableByCoin(const SoVRMLFontStyle *fs)
{
  return fs->family.getNum() > 0 && fs->style.getNum() > 0;
}
} // namespace

VRML_NODE_SOURCE(VrmlText);

void VrmlText::initClass(void)
{
  VRML_NODE_INIT_CLASS(VrmlText, "VrmlText", VrmlGeometry, VrmlText::createInstance);
  // Coin's ray pick action calls pick() on node types it does not know; rayPick() is where
  // the private text is traversed with the ray.
  SoRayPickAction::addMethod(VrmlText::getClassTypeId(), SoNode::rayPickS);
}

VrmlText::VrmlText(void)
    : children(NULL), coinText(NULL), safeStyle(NULL), fontStyleSensor(NULL), inkFontSize(0.0f),
      inkComplexity(0.0f), inkValid(FALSE), styleMayLag(FALSE), lineInk(NULL)
{
  VRML_NODE_CONSTRUCTOR(VrmlText);
  VRML_NODE_ADD_EMPTY_MFIELD(string);
  VRML_NODE_ADD_FIELD(fontStyle, (NULL));
  VRML_NODE_ADD_EMPTY_MFIELD(length);
  // All three are exposed fields, as in VRML 97's Text: routes lead into and out of them.
  this->string.setFieldType(SoField::EXPOSED_FIELD);
  this->fontStyle.setFieldType(SoField::EXPOSED_FIELD);
  this->length.setFieldType(SoField::EXPOSED_FIELD);
  // A standard VRML node: written as "Text" without a field-description header.
  this->isBuiltIn = TRUE;

  this->coinText = new SoVRMLText;
  this->children = new SoChildList(this);
  this->children->append(this->coinText);
  this->coinText->string.connectFrom(&this->string);
  this->coinText->length.connectFrom(&this->length);

  this->fontStyleSensor = new SoFieldSensor(VrmlText::fontStyleChangedCB, this);
  this->fontStyleSensor->setPriority(0);
  this->fontStyleSensor->attach(&this->fontStyle);
}

VrmlText::~VrmlText()
{
  delete this->fontStyleSensor;
  this->coinText->fontStyle = NULL;
  this->coinText->string.disconnect(&this->string);
  this->coinText->length.disconnect(&this->length);
  delete this->children; // releases coinText
  if (this->safeStyle)
    this->safeStyle->unref();
  delete this->lineInk;
}

const char *VrmlText::getFileFormatName(void) const
{
  return "Text";
}

SoChildList *VrmlText::getChildren(void) const
{
  return this->children;
}

SbBool VrmlText::readInstance(SoInput *in, unsigned short flags)
{
  const SbBool ok = inherited::readInstance(in, flags);
  // The sensor normally follows the read value; settle the choice here as well, in case
  // the reader set the field with notification off.
  this->updateFontStyle();
  return ok;
}

void VrmlText::fontStyleChangedCB(void *data, SoSensor *)
{
  static_cast<VrmlText *>(data)->updateFontStyle();
}

// Chooses what the private text gets as its font style (see the class comment) and, for a
// font style with empty lists, refreshes the private copy from the held node.
void VrmlText::updateFontStyle(void)
{
  SoNode *held = this->fontStyle.getRealValue();
  SoNode *give = NULL;
  if (held && held->isOfType(SoVRMLFontStyle::getClassTypeId())) {
    SoVRMLFontStyle *fs = static_cast<SoVRMLFontStyle *>(held);
    if (readableByCoin(fs)) {
      give = fs;
    } else {
      if (!this->safeStyle) {
        this->safeStyle = new SoVRMLFontStyle;
        this->safeStyle->ref();
      }
      SoVRMLFontStyle *copy = this->safeStyle;
      const SbBool notify = copy->enableNotify(FALSE);
      copy->size = fs->size.getValue();
      copy->spacing = fs->spacing.getValue();
      copy->justify = fs->justify;
      copy->horizontal = fs->horizontal.getValue();
      copy->leftToRight = fs->leftToRight.getValue();
      copy->topToBottom = fs->topToBottom.getValue();
      copy->language = fs->language.getValue();
      if (fs->family.getNum() > 0)
        copy->family = fs->family;
      else
        copy->family.setValue("SERIF");
      if (fs->style.getNum() > 0)
        copy->style = fs->style;
      else
        copy->style.setValue("PLAIN");
      copy->enableNotify(notify);
      copy->touch(); // one notification for the whole copy: the private text re-lays out
      give = copy;
    }
  }
  if (this->coinText->fontStyle.getValue() != give)
    this->coinText->fontStyle = give;
}

SbBool VrmlText::isVrmlRoute(const SoField *from, const SoField *to) const
{
  const SoFieldContainer *mine = this->coinText;
  if ((from && from->getContainer() == mine) || (to && to->getContainer() == mine))
    return FALSE;
  return inherited::isVrmlRoute(from, to);
}

void VrmlText::count(VrmlCountAction *) {}

void VrmlText::settleFontStyle(void)
{
  // The flag lives in the node, which a traversal reads anyway; the sensor is looked at
  // only after a notification.
  if (!this->styleMayLag)
    return;
  this->styleMayLag = FALSE;
  if (!this->fontStyleSensor->isScheduled())
    return;
  this->fontStyleSensor->unschedule();
  this->updateFontStyle();
}

void VrmlText::doAction(SoAction *action)
{
  this->settleFontStyle();
  this->children->traverse(action);
}
void VrmlText::GLRender(SoGLRenderAction *action)
{
  this->settleFontStyle();
  this->children->traverse(action);
}
void VrmlText::callback(SoCallbackAction *action)
{
  this->settleFontStyle();
  this->children->traverse(action);
}
// The measured box, as any VRML geometry extends the action's box by computeBBox().
void VrmlText::getBoundingBox(SoGetBoundingBoxAction *action)
{
  inherited::getBoundingBox(action);
}
void VrmlText::pick(SoPickAction *action)
{
  this->children->traverse(action);
}
void VrmlText::rayPick(SoRayPickAction *action)
{
  this->settleFontStyle();
  this->children->traverse(action);
}
void VrmlText::getPrimitiveCount(SoGetPrimitiveCountAction *action)
{
  this->children->traverse(action);
}

void VrmlText::notify(SoNotList *list)
{
  this->inkValid = FALSE;
  this->styleMayLag = TRUE;
  inherited::notify(list);
}

void VrmlText::computeBBox(SoAction *action, SbBox3f &box, SbVec3f &center)
{
  this->settleFontStyle();
  // An action without the font elements measures with the defaults of a fresh state.
  SbName font = SoFontNameElement::getDefault();
  float fontSize = SoFontSizeElement::getDefault();
  float complexity = SoComplexityElement::getDefault();
  if (canLayOutText(action)) {
    SoState *state = action->getState();
    font = SoFontNameElement::get(state);
    fontSize = SoFontSizeElement::get(state);
    complexity = SoComplexityElement::get(state);
  }
  if (!this->inkValid || font != this->inkFontName || fontSize != this->inkFontSize ||
      complexity != this->inkComplexity)
    this->measureInk(font, fontSize, complexity);
  box = this->inkBox;
  center = box.isEmpty() ? SbVec3f(0.0f, 0.0f, 0.0f) : box.getCenter();
}

void VrmlText::measureInk(const SbName &font, float fontSize, float complexity)
{
  InkMeasure &measure = inkMeasure();
  measure.font = font;
  measure.fontSize = fontSize;
  measure.complexity = complexity;
  this->inkFontName = font;
  this->inkFontSize = fontSize;
  this->inkComplexity = complexity;
  this->inkValid = TRUE;

  const SoVRMLFontStyle *given =
      static_cast<const SoVRMLFontStyle *>(this->coinText->fontStyle.getValue());
  const TextStyle style(given);
  if (!style.measuredByLine()) {
    if (this->lineInk)
      this->lineInk->valid = false;
    this->measureWholeText();
    return;
  }
  if (!this->lineInk)
    this->lineInk = new VrmlTextInk;
  VrmlTextInk &ink = *this->lineInk;
  LineShape shape;
  shape.font = font;
  shape.family = style.family;
  shape.style = style.style;
  shape.fontSize = fontSize;
  shape.complexity = complexity;
  shape.size = style.size;
  shape.major = style.major;
  shape.leftToRight = style.leftToRight;

  // Each line's string and length, as the private text reads them.
  const int n = this->string.getNum();
  const SbString *lines = n > 0 ? this->string.getValues(0) : NULL;
  std::vector<float> lengths(n, 0.0f);
  for (int i = 0; i < n && i < this->length.getNum(); ++i)
    lengths[i] = this->length[i];

  // The lines kept: the longest run alike from the start, then from the end.
  const int old = ink.valid && ink.shape == shape ? (int)ink.boxes.size() : 0;
  const int alike = old < n ? old : n;
  int head = 0;
  while (head < alike && ink.sameLine(head, lines[head], lengths[head]))
    ++head;
  int tail = 0;
  while (tail < alike - head &&
         ink.sameLine(old - 1 - tail, lines[n - 1 - tail], lengths[n - 1 - tail]))
    ++tail;

  std::vector<SbBox2f> boxes(n);
  std::copy(ink.boxes.begin(), ink.boxes.begin() + head, boxes.begin());
  std::copy(ink.boxes.end() - tail, ink.boxes.end(), boxes.end() - tail);
  // Between them, with as many lines as before, a line alike at its own index is kept as
  // well: lines edited far apart cost only themselves.
  std::vector<int> changed;
  for (int i = head; i < n - tail; ++i) {
    if (old == n && ink.sameLine(i, lines[i], lengths[i]))
      boxes[i] = ink.boxes[i];
    else
      changed.push_back(i);
  }
  if (!changed.empty()) {
    const int first = changed.front(), count = (int)changed.size();
    if (changed.back() - first + 1 == count) {
      measureLines(shape, given, lines + first, lengths.data() + first, count,
                   boxes.data() + first);
    } else {
      std::vector<SbString> someLines(count);
      std::vector<float> someLengths(count);
      std::vector<SbBox2f> someBoxes(count);
      for (int k = 0; k < count; ++k) {
        someLines[k] = lines[changed[k]];
        someLengths[k] = lengths[changed[k]];
      }
      measureLines(shape, given, someLines.data(), someLengths.data(), count, someBoxes.data());
      for (int k = 0; k < count; ++k)
        boxes[changed[k]] = someBoxes[k];
    }
  }

  ink.chars.clear();
  ink.ends.resize(n);
  for (int i = 0; i < n; ++i) {
    ink.chars.append(lines[i].getString(), (size_t)lines[i].getLength());
    ink.ends[i] = ink.chars.size();
  }
  ink.lengths.swap(lengths);
  ink.boxes.swap(boxes);
  ink.shape = shape;
  ink.valid = true;
  this->inkBox = placeLines(ink.boxes, style);
}

// The box of every triangle of the private text at once.
void VrmlText::measureWholeText(void)
{
  // Coin's text drops its glyph layout after a font-style change from a priority-0 sensor
  // of its own, which has not run yet when the text is measured from an immediate sensor
  // that was scheduled before it (a button laid out around the text, say): the layout
  // would be that of the old font style. Touching its `string` drops the layout at once.
  // This node already knows it is being measured again, so the notification stops here.
  const SbBool notify = this->enableNotify(FALSE);
  this->coinText->string.touch();
  this->enableNotify(notify);

  InkMeasure &measure = inkMeasure();
  measure.box.makeEmpty();
  // Coin lays out no glyphs for a text without lines, and none is drawn.
  if (this->coinText->string.getNum() > 0)
    measure.action.apply(this->coinText);
  linesMeasured += (unsigned long)this->coinText->string.getNum();
  this->inkBox = measure.box;
}

unsigned long VrmlText::getLinesMeasured(void)
{
  return linesMeasured;
}

// An action without the font elements has no use for the triangles either: nothing is sent.
void VrmlText::generatePrimitives(SoAction *action)
{
  if (canLayOutText(action))
    ShapeAccess::generate(this->coinText, action);
}
