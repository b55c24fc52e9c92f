// KdMultiButton's layout pass: measures the attached content and the font metrics of its
// first KdTextGraph, sizes the button, shows the variant that fits and writes the button
// transform so that the variant has the button's size and sits just behind the content,
// anchored by the text's justification. Single precision throughout, except the baseline
// arithmetic, which is done in double.
//
// A pass writes only values that change, and the node's observers (its parents, a button
// attached to it) hear of a pass once, at its end, and only when it changed something: a
// chain of buttons each attached to the one before costs one pass per button for an edit.

#include <wtivnodes/KdMultiButton.h>

#include <Inventor/SbMatrix.h>
#include <Inventor/SbVec2f.h>
#include <Inventor/nodes/SoSwitch.h>
#include <Inventor/nodes/SoTransform.h>
#include <Inventor/sensors/SoNodeSensor.h>
#include <cmath>
#include <wtivnodes/KdTextGraph.h>

#include "KdButtonMeasure.h"

namespace {
// Whether a computed size differs from the field's value. A NaN size equals the NaN already
// there: writing it again would schedule another delay-queue pass, and so on for ever.
bool differs(float computed, float current)
{
  return !(computed == current || (std::isnan(computed) && std::isnan(current)));
}

// Whether a value the pass computed is the one already written, NaN components equal to
// NaN: a transform of NaNs (a button scaled past the float range) would otherwise count
// as changed, and notify, on every pass.
bool same(float a, float b)
{
  return a == b || (std::isnan(a) && std::isnan(b));
}
bool same(const SbVec3f &a, const SbVec3f &b)
{
  return same(a[0], b[0]) && same(a[1], b[1]) && same(a[2], b[2]);
}
bool same(const SbRotation &a, const SbRotation &b)
{
  const float *p = a.getValue(), *q = b.getValue();
  return same(p[0], q[0]) && same(p[1], q[1]) && same(p[2], q[2]) && same(p[3], q[3]);
}

// The part of the font size that lies below the baseline.
const double kDescent = 0.16665;
// The gap between the content's back face and the button's front face, in font sizes.
const float kGap = -0.05f;

// The first KdTextGraph that normal traversal of `content` reaches (it may be `content`).
KdTextGraph *findText(kdbutton::PassActions &actions, SoNode *content)
{
  const SoType type = KdTextGraph::getClassTypeId();
  if (type == SoType::badType())
    return NULL; // the text class is not registered
  return static_cast<KdTextGraph *>(actions.findText(content, type));
}

// The four margins in length units: the fields count in font sizes.
struct Margins {
  float left, right, top, bottom;
  Margins(const KdMultiButton &button, float fontSize)
      : left(button.leftMargin.getValue() * fontSize),
        right(button.rightMargin.getValue() * fontSize),
        top(button.topMargin.getValue() * fontSize),
        bottom(button.bottomMargin.getValue() * fontSize)
  {
  }
};

// The button's size. Under "grow" the content plus its margins, written to `width` and
// `height` when it differs from them (an unchanged value is not written again, so the
// delay-queue pass that a new size schedules finds nothing to change); under any other
// policy the two fields as they stand.
SbVec2f sizeButton(KdMultiButton &button, const KdMultiButton::ContentMeasure &content,
                   const Margins &margins, SbBool &changed)
{
  if (button.resizePolicy.getValue() != resizeGrow)
    return SbVec2f(button.width.getValue(), button.height.getValue());
  const float contentWidth = content.max[0] - content.min[0];
  const float contentHeight = content.max[1] - content.min[1];
  const float width = (contentWidth + margins.left) + margins.right;
  const float height = (contentHeight + margins.top) + margins.bottom;
  if (differs(width, button.width.getValue())) {
    button.width.setValue(width);
    changed = TRUE;
  }
  if (differs(height, button.height.getValue())) {
    button.height.setValue(height);
    changed = TRUE;
  }
  return SbVec2f(width, height);
}

// Shows `variant` in the switch, writing `whichChild` only when it changes.
void showVariant(SoSwitch *variants, int variant, SbBool &changed)
{
  if (variants->whichChild.getValue() == variant)
    return;
  variants->whichChild.setValue(variant);
  kdbutton::PassActions::switchWritten(variants);
  changed = TRUE;
}

enum class Anchor { Begin, Middle, End };

// How the text's first justification anchors the button: a missing one is drawn as
// "BEGIN"; "MIDDLE" centres; every other value (FIRST among them) anchors at the end.
Anchor anchorOf(KdTextGraph *text)
{
  if (!text)
    return Anchor::Middle;
  const SbString *justify = text->getJustify();
  if (*justify == "BEGIN" || justify->getLength() == 0)
    return Anchor::Begin;
  if (*justify == "MIDDLE")
    return Anchor::Middle;
  return Anchor::End;
}

// The values of a transform's four fields that a pass writes.
struct TransformValues {
  SbVec3f translation, scaleFactor;
  SbRotation rotation, scaleOrientation;

  explicit TransformValues(const SoTransform *xf)
      : translation(xf->translation.getValue()), scaleFactor(xf->scaleFactor.getValue()),
        rotation(xf->rotation.getValue()), scaleOrientation(xf->scaleOrientation.getValue())
  {
  }
  bool operator==(const TransformValues &o) const
  {
    return same(translation, o.translation) && same(scaleFactor, o.scaleFactor) &&
           same(rotation, o.rotation) && same(scaleOrientation, o.scaleOrientation);
  }
};

template <class Field, class Value> void setIfChanged(Field &field, const Value &value)
{
  if (!same(field.getValue(), value))
    field.setValue(value);
}

bool positiveFinite(const SbVec3f &v)
{
  for (int i = 0; i < 3; i++)
    if (!(v[i] > 0.0f) || !std::isfinite(v[i]))
      return false;
  return true;
}

// Writes the button transform while the pass works on it: with the transform's own
// notification held back, so that its graph hears of the pass once, from `finish`, and
// only when a value changed. The translation is written twice (centred for the button's
// measurement, then moved into place): its field tells its own observers only once, at
// the end, and only when it ends up changed, so a pass that changes nothing notifies
// nothing at all.
class TransformWriter {
public:
  explicit TransformWriter(SoTransform *xf)
      : xf(xf), before(xf), notify(xf->enableNotify(FALSE)),
        translationNotify(xf->translation.enableNotify(FALSE))
  {
  }
  // The scale, then the move by -centre, as setMatrix(scale) and multRight(move) leave
  // them. Positive finite factors about a zero centre are written as they are; any other
  // case goes through Coin's matrix decomposition, so that a negative size keeps Coin's
  // form (a half turn with negative factors).
  void scaleAndCentre(const SbVec3f &scale, const SbVec3f &centre)
  {
    this->direct = positiveFinite(scale) && this->xf->center.getValue() == SbVec3f(0, 0, 0);
    const SbVec3f move = SbVec3f(0.0f, 0.0f, 0.0f) - centre;
    if (this->direct) {
      setIfChanged(this->xf->scaleFactor, scale);
      setIfChanged(this->xf->rotation, SbRotation::identity());
      setIfChanged(this->xf->scaleOrientation, SbRotation::identity());
      setIfChanged(this->xf->translation, move);
    } else {
      SbMatrix m;
      m.setScale(scale);
      this->xf->setMatrix(m);
      m.setTranslate(move);
      this->xf->multRight(m);
    }
  }
  // The final move, as multRight(move) leaves it.
  void move(const SbVec3f &t)
  {
    if (this->direct) {
      setIfChanged(this->xf->translation, this->xf->translation.getValue() + t);
    } else {
      SbMatrix m;
      m.setTranslate(t);
      this->xf->multRight(m);
    }
  }
  SoTransform *transform(void) const { return this->xf; }
  // Lets the transform notify again; one notification when a value changed.
  bool finish(void)
  {
    this->xf->translation.enableNotify(this->translationNotify);
    this->xf->enableNotify(this->notify);
    const TransformValues after(this->xf);
    const bool changed = !(after == this->before);
    const bool moved = !same(after.translation, this->before.translation);
    if (moved && this->translationNotify)
      this->xf->translation.touch(); // its observers, then the transform's graph
    else if (changed && this->notify)
      this->xf->touch();
    return changed;
  }

private:
  SoTransform *xf;
  const TransformValues before;
  const SbBool notify;
  const SbBool translationNotify;
  bool direct = true;
};
// The variant placed: scaled to the button's size (its depth by the height's factor) and
// moved so that its centre is at the origin. Returns the box of the whole button as it now
// stands; its graph has not heard of the writes yet, so no cache of it is read.
SbBox3f placeVariant(kdbutton::BoxAction &bbox, KdMultiButton *button, SoNode *variant,
                     const SbVec2f &size, TransformWriter &writer)
{
  // The variant's own box, nothing above it counted.
  SbVec3f vmin, vmax;
  bbox.measure(variant).getBounds(vmin, vmax);
  const SbVec3f extent = vmax - vmin;
  const SbVec3f centre = (vmax + vmin) * 0.5f;
  writer.scaleAndCentre(SbVec3f(size[0] / extent[0], size[1] / extent[1], size[1] / extent[1]),
                        centre);
  return bbox.measureUncached(button, writer.transform());
}

// The move that anchors the placed button to the content: the button's bottom less its
// bottom margin meets the content's bottom, its front face lies a gap of font sizes behind
// the content's back face, and in x the justification decides which edges, or the
// centres, meet.
SbVec3f anchorOffset(const KdMultiButton::ContentMeasure &content, const Margins &margins,
                     const SbBox3f &placed, Anchor anchor)
{
  const SbVec3f &cmin = content.min, &cmax = content.max;
  const SbVec3f &nmin = placed.getMin(), &nmax = placed.getMax();
  SbVec3f onButton, onContent;
  switch (anchor) {
  case Anchor::Begin:
    onButton.setValue(nmin[0] + margins.left, nmin[1] + margins.bottom, nmax[2]);
    onContent.setValue(cmin[0], cmin[1], cmin[2]);
    break;
  case Anchor::Middle: {
    const SbVec3f inner = ((nmin + SbVec3f(margins.left, margins.bottom, 0.0f)) +
                           (nmax - SbVec3f(margins.right, margins.top, 0.0f))) *
                          0.5f;
    onButton.setValue(inner[0], nmin[1] + margins.bottom, nmax[2]);
    onContent.setValue((cmin[0] + cmax[0]) * 0.5f, cmin[1], cmin[2]);
    break;
  }
  case Anchor::End:
    onButton.setValue(nmax[0] - margins.right, nmin[1] + margins.bottom, nmax[2]);
    onContent.setValue(cmax[0], cmin[1], cmin[2]);
    break;
  }
  return (onContent - onButton) + SbVec3f(0.0f, 0.0f, kGap * content.fontSize);
}

// How often one pass starts again when a host's sensor changed what it works on.
const int kPassAttempts = 4;

// One reference to a node for as long as a pass uses it.
class Held {
public:
  explicit Held(SoNode *node) : node(node)
  {
    if (node)
      node->ref();
  }
  ~Held()
  {
    if (this->node)
      this->node->unref();
  }
  Held(const Held &) = delete;
  Held &operator=(const Held &) = delete;
  SoNode *get(void) const { return this->node; }

private:
  SoNode *node;
};

// The nodes a pass works on: the button graph, the content, the variant switch and the
// transform, held until the pass ends.
struct PassInputs {
  Held geometry, content, variants, transform;
  PassInputs(SoNode *geometry, SoNode *content, SoNode *variants, SoNode *transform)
      : geometry(geometry), content(content), variants(variants), transform(transform)
  {
  }
  // Whether the button still holds them.
  bool are(SoNode *g, SoNode *c, SoNode *v, SoNode *t) const
  {
    return g == this->geometry.get() && c == this->content.get() && v == this->variants.get() &&
           t == this->transform.get();
  }
};
} // namespace

void KdMultiButton::reshape(void)
{
  // Content that holds this button notifies it of the pass's own writes: a pass started
  // from inside a pass is skipped, and the attached node is not watched while the pass
  // writes, so those writes start no further pass.
  if (this->reshaping)
    return;
  this->reshaping = TRUE;
  // This pass does what the read-time pass would have done for the node.
  this->leaveReadPass();
  this->attachedNodeSensor->detach();

  // The pass's writes reach the node's observers as one notification, after the pass.
  const SbBool notify = this->enableNotify(FALSE);
  const SbBool changed = this->layout();
  this->enableNotify(notify);
  if (changed && notify)
    kdbutton::PassActions::touchKeepingShared(this, this->attachTo.getValue());
  else if (changed)
    this->unheardChange = TRUE;

  SoNode *content = this->attachTo.getValue();
  if (content)
    this->attachedNodeSensor->attach(content);
  this->reshaping = FALSE;
  kdbutton::PassActions::passEnded(kdbutton::PassActions::FromImmediateQueue::active());
}

SbBool KdMultiButton::measureContent(ContentMeasure &measure)
{
  measure = ContentMeasure();
  SoNode *content = this->attachTo.getValue();
  if (!content)
    return FALSE;
  kdbutton::PassActions actions;
  measure.text = findText(actions, content);

  // Content may hold this button, its geometry or a separator above it: the button adds
  // nothing to this measurement, or each pass would grow it by the margins again. Once the
  // content is known to hold it (it was met before, or the content holds it among its
  // children), no cache is read either (a cache built by another traversal would hold the
  // button's box).
  bool holdsButton = false;
  const bool cached =
      !this->contentHoldsButton && !kdbutton::BoxAction::holdsDirectly(content, this);
  measure.inked =
      actions.box().measureWithout(content, this, this->geometry.getValue(), cached, holdsButton);
  this->contentHoldsButton = holdsButton;
  measure.min.setValue(0.0f, 0.0f, 0.0f);
  measure.max.setValue(0.0f, 0.0f, 0.0f);
  if (!(measure.inked.getMax()[0] < measure.inked.getMin()[0]))
    measure.inked.getBounds(measure.min, measure.max);

  // Font metrics; without a text the content's height stands for the font size.
  KdTextGraph *text = measure.text;
  if (!text) {
    measure.fontSize = measure.max[1] - measure.min[1];
    return TRUE;
  }
  measure.fontSize = text->getFontSize();
  measure.spacing = text->getSpacing();
  measure.lineCount = text->string.getNum();

  // "baseline": the lines' extent instead of the inked one, from the top of the first
  // line's em box down to the descent of the last line, in double precision.
  if (this->alignment.getValue() == alignBaseline) {
    const double descent = kDescent * (double)measure.fontSize;
    const double drop =
        (double)(((float)(measure.lineCount - 1) * measure.fontSize) * measure.spacing);
    measure.min[1] = (float)(0.0 - drop - descent);
    measure.max[1] = (float)((double)text->getFontSize() - descent);
  }
  return TRUE;
}

SbBool KdMultiButton::layout(void)
{
  // A write of the pass can run a host's priority-0 sensors (one on `width`, on the
  // variant switch, on the transform), which may take away or replace what the pass works
  // on. The pass holds those nodes while it uses them and, when they are no longer what the
  // button holds, starts again with what it holds now; a host that changed them on every
  // write would keep the pass going for ever, so it starts again a few times at most.
  SbBool changed = FALSE;
  for (int attempt = 0; attempt < kPassAttempts; attempt++)
    if (this->layoutOnce(changed))
      break;
  return changed;
}

SbBool KdMultiButton::layoutOnce(SbBool &changed)
{
  // The sensor on `geometry` brings the child list and the table up to a new graph at once;
  // a pass that runs before that sensor does the same here, so that it neither measures nor
  // writes the old graph.
  if (this->updateChildList())
    changed = TRUE;

  // The variant table, then the early stops (a pass with no content still builds it).
  if (!this->childrenSorted)
    this->sortChildren();
  if (!this->buttonSwitch || this->buttonSwitch->getNumChildren() == 0)
    return TRUE;
  if (!this->buttonTransform)
    return TRUE;
  const PassInputs inputs(this->geometry.getValue(), this->attachTo.getValue(), this->buttonSwitch,
                          this->buttonTransform);
  const auto current = [&inputs, this] {
    return this->childrenSorted && inputs.are(this->geometry.getValue(), this->attachTo.getValue(),
                                              this->buttonSwitch, this->buttonTransform);
  };
  ContentMeasure content;
  if (!this->measureContent(content))
    return TRUE;
  const Held text(content.text);

  const Margins margins(*this, content.fontSize);
  const SbVec2f size = sizeButton(*this, content, margins, changed);
  if (!current())
    return FALSE;
  const int variant = this->chooseVariant(size[0] / size[1]);
  showVariant(this->buttonSwitch, variant, changed);
  if (!current() || variant >= this->buttonSwitch->getNumChildren())
    return FALSE;

  kdbutton::PassActions actions;
  TransformWriter writer(this->buttonTransform);
  const SbBox3f placed =
      placeVariant(actions.box(), this, this->buttonSwitch->getChild(variant), size, writer);
  writer.move(anchorOffset(content, margins, placed, anchorOf(content.text)));
  if (writer.finish())
    changed = TRUE;
  return current();
}
