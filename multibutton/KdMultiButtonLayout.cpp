// KdMultiButton's layout pass: measures the attached content and the font metrics of its
// first KdTextGraph, sizes the button, shows the variant that fits and writes the button
// transform so that the variant has the button's size and sits just behind the content,
// anchored by the text's justification. Single precision throughout, except the baseline
// arithmetic, which is done in double.

#include <wtivnodes/KdMultiButton.h>

#include <Inventor/SbMatrix.h>
#include <Inventor/SbViewportRegion.h>
#include <Inventor/SoFullPath.h>
#include <cmath>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/nodes/SoSwitch.h>
#include <Inventor/nodes/SoTransform.h>
#include <Inventor/sensors/SoNodeSensor.h>
#include <wtivnodes/KdTextGraph.h>

namespace {
// Whether a computed size differs from the field's value. A NaN size equals the NaN already
// there: writing it again would schedule another delay-queue pass, and so on for ever.
bool differs(float computed, float current)
{
  return !(computed == current || (std::isnan(computed) && std::isnan(current)));
}

// One write of the button transform (setMatrix, or multRight when `multiply`). Each of these
// sets four fields of the transform; the node passes the write on as one notification
// instead of four, so a pass notifies the button's graph three times, not twelve.
void writeTransform(SoTransform *transform, const SbMatrix &m, bool multiply)
{
  const SbBool notify = transform->enableNotify(FALSE);
  if (multiply)
    transform->multRight(m);
  else
    transform->setMatrix(m);
  transform->enableNotify(notify);
  if (notify) transform->touch();
}

// The part of the font size that lies below the baseline.
const double kDescent = 0.16665;
// The gap between the content's back face and the button's front face, in font sizes.
const float kGap = -0.05f;

// The first KdTextGraph that normal traversal of `content` reaches (it may be `content`).
KdTextGraph *findText(SoNode *content)
{
  const SoType type = KdTextGraph::getClassTypeId();
  if (type == SoType::badType()) return NULL; // the text class is not registered
  SoSearchAction search;
  search.setType(type, TRUE);
  search.setInterest(SoSearchAction::FIRST);
  search.apply(content);
  // The full path: the public tail stops at a node that hides its children (a VRML Shape
  // holding the text as its geometry).
  SoFullPath *path = static_cast<SoFullPath *>(search.getPath());
  SoNode *tail = path ? path->getTail() : NULL;
  return (tail && tail->isOfType(type)) ? static_cast<KdTextGraph *>(tail) : NULL;
}

enum class Anchor { Begin, Middle, End };
} // namespace

void KdMultiButton::reshape(void)
{
  // Content that holds this button notifies it of the pass's own writes: a pass started
  // from inside a pass is skipped, and the attached node is not watched while the pass
  // writes, so those writes start no further pass.
  if (this->reshaping) return;
  this->reshaping = TRUE;
  this->attachedNodeSensor->detach();

  this->layout();

  SoNode *content = this->attachTo.getValue();
  if (content) this->attachedNodeSensor->attach(content);
  this->reshaping = FALSE;
}

void KdMultiButton::layout(void)
{
  // The sensor on `geometry` brings the child list and the table up to a new graph at once;
  // a pass that runs before that sensor does the same here, so that it neither measures nor
  // writes the old graph.
  geometryFieldChangedCB(this, NULL);

  // 1-2. The variant table, then the early stops.
  if (!this->childrenSorted) this->sortChildren();
  if (!this->buttonSwitch || this->buttonSwitch->getNumChildren() == 0) return;
  if (!this->buttonTransform) return;
  SoNode *content = this->attachTo.getValue();
  if (!content) return;

  // 3. The text.
  KdTextGraph *text = findText(content);

  // 4. The content box.
  SoGetBoundingBoxAction bbox(SbViewportRegion(1, 1));
  bbox.apply(content);
  SbBox3f box = bbox.getBoundingBox();
  SbVec3f cmin(0.0f, 0.0f, 0.0f), cmax(0.0f, 0.0f, 0.0f);
  if (!(box.getMax()[0] < box.getMin()[0])) box.getBounds(cmin, cmax);

  // 5. Font metrics; without a text the content's height stands for the font size.
  float F, S = 0.0f;
  int N = 0;
  if (text) {
    F = text->getFontSize();
    S = text->getSpacing();
    N = text->string.getNum();
  } else {
    F = cmax[1] - cmin[1];
  }

  // 6. "baseline": the lines' extent instead of the inked one, from the top of the first
  // line's em box down to the descent of the last line.
  if (text && this->alignment.getValue() == alignBaseline) {
    const double D = kDescent * (double)F;
    const double drop = (double)(((float)(N - 1) * F) * S);
    cmin[1] = (float)(0.0 - drop - D);
    cmax[1] = (float)((double)text->getFontSize() - D);
  }

  // 7-8. Content size and margins in length units.
  const float CW = cmax[0] - cmin[0];
  const float CH = cmax[1] - cmin[1];
  const float L = this->leftMargin.getValue() * F;
  const float R = this->rightMargin.getValue() * F;
  const float T = this->topMargin.getValue() * F;
  const float B = this->bottomMargin.getValue() * F;

  // 9. Button size. Unchanged values are not written again, so the delay-queue pass that a
  // new size schedules finds nothing to change.
  float W, H;
  if (this->resizePolicy.getValue() == resizeGrow) {
    W = (CW + L) + R;
    H = (CH + T) + B;
    if (differs(W, this->width.getValue())) this->width.setValue(W);
    if (differs(H, this->height.getValue())) this->height.setValue(H);
  } else {
    W = this->width.getValue();
    H = this->height.getValue();
  }
  const float A = W / H;

  // 10. The variant.
  const int K = this->chooseVariant(A);
  if (this->buttonSwitch->whichChild.getValue() != K) this->buttonSwitch->whichChild.setValue(K);

  // 11. The variant's own box, nothing above it counted.
  bbox.apply(this->buttonSwitch->getChild(K));
  SbVec3f vmin, vmax;
  bbox.getBoundingBox().getBounds(vmin, vmax);
  const SbVec3f V = vmax - vmin;
  const SbVec3f C = (vmax + vmin) * 0.5f;

  // 12. Scale to W x H (depth by the height's factor), then move by -C.
  SbMatrix m;
  m.setScale(SbVec3f(W / V[0], H / V[1], H / V[1]));
  writeTransform(this->buttonTransform, m, false);
  m.setTranslate(SbVec3f(0.0f, 0.0f, 0.0f) - C);
  writeTransform(this->buttonTransform, m, true);

  // 13. The button as it now stands.
  bbox.apply(this);
  SbVec3f nmin, nmax;
  bbox.getBoundingBox().getBounds(nmin, nmax);

  // 14. Justification class. A missing first justification is drawn as "BEGIN".
  Anchor anchor = Anchor::Middle;
  if (text) {
    const SbString *justify = text->getJustify();
    if (*justify == "BEGIN" || justify->getLength() == 0)
      anchor = Anchor::Begin;
    else if (*text->getJustify() == "MIDDLE")
      anchor = Anchor::Middle;
    else
      anchor = Anchor::End;
  }

  // 15. Anchor points: the button's bottom less its bottom margin meets the content's
  // bottom, and its front face meets the content's back face.
  SbVec3f P, Q;
  switch (anchor) {
  case Anchor::Begin:
    P.setValue(nmin[0] + L, nmin[1] + B, nmax[2]);
    Q.setValue(cmin[0], cmin[1], cmin[2]);
    break;
  case Anchor::Middle: {
    const SbVec3f inner = ((nmin + SbVec3f(L, B, 0.0f)) + (nmax - SbVec3f(R, T, 0.0f))) * 0.5f;
    P.setValue(inner[0], nmin[1] + B, nmax[2]);
    Q.setValue((cmin[0] + cmax[0]) * 0.5f, cmin[1], cmin[2]);
    break;
  }
  case Anchor::End:
    P.setValue(nmax[0] - R, nmin[1] + B, nmax[2]);
    Q.setValue(cmax[0], cmin[1], cmin[2]);
    break;
  }

  // 16. Final move, with the gap behind the content.
  const SbVec3f t = (Q - P) + SbVec3f(0.0f, 0.0f, kGap * F);
  m.setTranslate(t);
  writeTransform(this->buttonTransform, m, true);
}
