// KdMultiButton's variant table: the switch of button variants and the transform found in
// (or inserted into) the `geometry` graph, the aspect ratio of every variant measured once,
// and the rule that picks a variant for a target ratio.

#include <wtivnodes/KdMultiButton.h>

#include <Inventor/VRMLnodes/SoVRMLLOD.h>
#include <Inventor/VRMLnodes/SoVRMLSwitch.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoLOD.h>
#include <Inventor/nodes/SoLevelOfDetail.h>
#include <Inventor/nodes/SoSwitch.h>
#include <Inventor/nodes/SoTransform.h>

#include "KdButtonMeasure.h"

// A group whose children are all traversed, in order: a transform inserted first applies to
// everything after it. A switch or a level of detail shows one child, so a transform
// inserted there would become a child of its own (a variant, in the variant switch).
SbBool KdMultiButton::takesTransform(const SoNode *graph)
{
  if (!graph->isOfType(SoGroup::getClassTypeId()))
    return FALSE;
  const SoType oneChild[] = {SoSwitch::getClassTypeId(), SoVRMLSwitch::getClassTypeId(),
                             SoLOD::getClassTypeId(), SoLevelOfDetail::getClassTypeId(),
                             SoVRMLLOD::getClassTypeId()};
  for (const SoType &t : oneChild)
    if (graph->isOfType(t))
      return FALSE;
  return TRUE;
}

namespace {
// A variant's width over its height. Each variant is measured in a state of its own (the
// action pushes and pops it): a variant that is a Group with a transform at its top does
// not move the next one.
float aspectRatioOf(kdbutton::BoxAction &bbox, SoNode *variant)
{
  float xmin, ymin, zmin, xmax, ymax, zmax;
  bbox.measure(variant).getBounds(xmin, ymin, zmin, xmax, ymax, zmax);
  // Unguarded on purpose: an empty box gives NaN, which the selection rule never picks.
  return (xmax - xmin) / (ymax - ymin);
}
} // namespace

void KdMultiButton::setButtonSwitch(SoSwitch *sw)
{
  if (sw)
    sw->ref();
  if (this->buttonSwitch)
    this->buttonSwitch->unref();
  this->buttonSwitch = sw;
}

void KdMultiButton::setButtonTransform(SoTransform *xf)
{
  if (xf)
    xf->ref();
  if (this->buttonTransform)
    this->buttonTransform->unref();
  this->buttonTransform = xf;
}

void KdMultiButton::clearVariantTable(void)
{
  this->childrenSorted = FALSE;
  this->setButtonSwitch(NULL);
  this->setButtonTransform(NULL);
}

void KdMultiButton::sortChildren(void)
{
  SoNode *graph = this->geometry.getValue();
  if (!graph)
    return;

  // The pass's kept actions serve the two searches and every variant's measurement: an
  // action made for one apply builds its traversal state anew, which costs more than the
  // measurement itself.
  kdbutton::PassActions actions;
  SoSwitch *sw = static_cast<SoSwitch *>(actions.findFirst(graph, SoSwitch::getClassTypeId()));
  if (!sw)
    return; // nothing changes; the next caller searches again
  this->setButtonSwitch(sw);

  SoTransform *xf =
      static_cast<SoTransform *>(actions.findFirst(graph, SoTransform::getClassTypeId()));
  if (xf) {
    this->setButtonTransform(xf);
  } else if (takesTransform(graph)) {
    xf = new SoTransform;
    this->setButtonTransform(xf);
    static_cast<SoGroup *>(graph)->insertChild(xf, 0);
  } else {
    // A switch reached below a node that is not a group (a node kit, say), or a group that
    // shows one child at a time (the variant switch itself): there is nowhere to put a
    // transform that applies to every variant, so the table stays unbuilt.
    this->setButtonTransform(NULL);
    return;
  }

  const int n = sw->getNumChildren();
  if (n == 0)
    return; // a later call finds the same switch and transform again

  for (int i = 0; i < n; i++)
    this->aspectRatios.set1Value(i, aspectRatioOf(actions.box(), sw->getChild(i)));
  // A table rebuilt for another graph keeps no entries of the old one.
  this->aspectRatios.setNum(n);
  this->childrenSorted = TRUE;
}

int KdMultiButton::chooseVariant(float target) const
{
  int limit = this->aspectRatios.getNum();
  // Variants removed from the switch since the table was built are never chosen.
  if (this->buttonSwitch && this->buttonSwitch->getNumChildren() < limit)
    limit = this->buttonSwitch->getNumChildren();
  int choice = 0;
  for (int i = 0; i < limit; i++) {
    if (this->aspectRatios[i] <= target)
      choice = i;
  }
  return choice;
}

float KdMultiButton::variantAspectRatio(SoNode *variant)
{
  kdbutton::BoxAction bbox;
  return aspectRatioOf(bbox, variant);
}

void KdMultiButton::aspectFieldChangedCB(KdMultiButton *node, SoSensor *)
{
  if (!node->childrenSorted)
    node->sortChildren();
  if (!node->buttonSwitch || node->buttonSwitch->getNumChildren() == 0)
    return;
  node->buttonSwitch->whichChild.setValue(node->chooseVariant(node->aspectRatio.getValue()));
}
