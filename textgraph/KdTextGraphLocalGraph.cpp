/*!
  The hidden graph of KdTextGraph: how it is built on first need, how it follows the node's
  fields and how it is cut loose when the node dies.

    typeSwitch (SoSwitch, whichChild = textType, notification off for good)
      0 vrmlBranch (SoSeparator)
          vrmlText (VrmlText: string and fontStyle connected from the node, length [0])
      1 solidBranch (SoSeparator)
          bevelSwitch (SoSwitch: 1 while isBeveled, else 0)
            0 SoShapeHints (vertexOrdering UNKNOWN_ORDERING)
            1 SoGroup
                profileCoords (SoProfileCoordinate2, point connected from bevelCoords)
                KdLinearProfile (index [-1]: every coordinate in order)
          SoComplexity (value 1)
          fontNode (SoFont: name connected from fontName, size copied from the font style
                    while it is finite)
          text3 (SoText3: string connected from the node; spacing and justification copied
                 from the font style; parts FRONT, or ALL while isBeveled)
      2 the node held in alternateImage, while there is one

  A font size that is not finite (NaN, an infinity) never reaches Coin: its solid text,
  bevelled, would allocate without bound. While the size is not finite the switch shows
  neither text form (whichChild -1 for textType 0 and 1), so they draw nothing and their
  box is empty; the alternate image is shown as ever.

  Bulk data flows through five field connections. Four fields run code when they change,
  each through a priority-0 sensor: textType, isBeveled, alternateImage and fontStyle (the
  field itself and every field of the font-style node it holds).
*/

#include <wtivnodes/KdTextGraph.h>

#include <Inventor/lists/SoFieldList.h>
#include <Inventor/nodes/SoComplexity.h>
#include <Inventor/nodes/SoFont.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoProfileCoordinate2.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoShapeHints.h>
#include <Inventor/nodes/SoText3.h>
#include <Inventor/sensors/SoFieldSensor.h>
#include <vrml/VrmlFontStyle.h>
#include <vrml/VrmlText.h>

#include "KdLinearProfile.h"

#include <cmath>

namespace {
// Whether `to` takes a connection from `from`. A field of the hidden graph has at most the
// one connection from the node unless another node routed into it, so the list of masters
// is read only when there are several.
SbBool isConnectedFrom(const SoField &to, SoField &from)
{
  const int n = to.getNumConnections();
  if (n == 0)
    return FALSE;
  SoField *master = NULL;
  if (n == 1)
    return to.getConnectedField(master) && master == &from;
  SoFieldList masters;
  to.getConnections(masters);
  return masters.find(&from) >= 0;
}

// Connects `to` from `from` unless it already is, and gives it the source's value first:
// `Field` is the class of both. The connection is made without notification, since `to`
// then holds the value the connection would bring. Other connections into `to` (routes that
// other nodes made) are kept. Connected already, `to` follows `from` and nothing is done.
template <typename Field> void connectField(Field &to, Field &from)
{
  if (isConnectedFrom(to, from))
    return;
  if (!(to == from))
    to = from;
  to.connectFrom(&from, TRUE, TRUE);
}

// The font's name follows the node's font name through Coin's string-to-name converter.
void connectName(SoSFName &to, SoSFString &from)
{
  if (isConnectedFrom(to, from))
    return;
  const SbName name(from.getValue());
  if (to.getValue() != name)
    to.setValue(name);
  to.connectFrom(&from, TRUE, TRUE);
}

// Attaches `sensor` to `field` unless it already watches it.
void attachSensor(SoFieldSensor *sensor, SoField &field)
{
  if (sensor->getAttachedField() != &field)
    sensor->attach(&field);
}

// Sets `field` to `value` only when it holds another: a write of the same value would only
// notify the hidden graph of a change that is none.
template <typename Field, typename Value> void setIfChanged(Field &field, const Value &value)
{
  if (field.getValue() != value)
    field.setValue(value);
}
} // namespace

void KdTextGraph::setupLocalGraph(void)
{
  // Each node is given its values before it joins its parent, and each branch is filled
  // before it joins the root, so that building notifies no parent of each step.
  this->typeSwitch = new SoSwitch;
  this->typeSwitch->ref();
  this->typeSwitch->whichChild.setValue(-1);
  // What changes inside the graph follows from the node's own field changes, which reach
  // the node's parents themselves.
  this->typeSwitch->enableNotify(FALSE);

  this->vrmlBranch = new SoSeparator;
  SoSeparator *solidBranch = new SoSeparator;

  this->bevelSwitch = new SoSwitch;
  this->bevelSwitch->ref();
  SoShapeHints *hints = new SoShapeHints;
  hints->vertexOrdering.setValue(SoShapeHints::UNKNOWN_ORDERING);
  this->bevelSwitch->addChild(hints);

  SoGroup *profileGroup = new SoGroup;
  this->profileCoords = new SoProfileCoordinate2;
  this->profileCoords->point.setValues(0, this->bevelCoords.getNum(),
                                       this->bevelCoords.getValues(0));
  KdLinearProfile *profile = new KdLinearProfile;
  profile->index.set1Value(0, -1);
  profileGroup->addChild(this->profileCoords);
  profileGroup->addChild(profile);
  this->bevelSwitch->addChild(profileGroup);
  solidBranch->addChild(this->bevelSwitch);
  this->bevelSwitch->unref();

  this->vrmlText = new VrmlText;
  this->vrmlText->ref();
  this->vrmlText->string = this->string;
  this->vrmlText->length.setValue(0.0f);
  this->vrmlText->fontStyle.setValue(this->fontStyle.getValue());
  this->vrmlBranch->addChild(this->vrmlText);
  this->vrmlText->unref();

  SoComplexity *complexity = new SoComplexity;
  complexity->value.setValue(1.0f);
  solidBranch->addChild(complexity);

  const VrmlFontStyle *style = this->heldFontStyle();
  this->fontNode = new SoFont;
  this->fontNode->name.setValue(SbName(this->fontName.getValue()));
  if (std::isfinite(style->size.getValue()))
    this->fontNode->size.setValue(style->size.getValue());
  solidBranch->addChild(this->fontNode);

  this->text3 = new SoText3;
  this->text3->string = this->string;
  this->text3->spacing.setValue(style->spacing.getValue());
  solidBranch->addChild(this->text3);

  this->typeSwitch->addChild(this->vrmlBranch);
  this->typeSwitch->addChild(solidBranch);

  this->connectLocalGraph(TRUE);
}

void KdTextGraph::connectLocalGraph(SbBool update)
{
  // Each destination is given the source's value and connected, so that the value is in
  // place before the connection is first evaluated. A connection that is already there is
  // kept as it is: the destination follows its source through it. So when the graph is
  // connected again for a new font style, only the checks run.
  connectField(this->vrmlText->string, this->string);
  connectName(this->fontNode->name, this->fontName);
  connectField(this->text3->string, this->string);
  connectField(this->profileCoords->point, this->bevelCoords);
  connectField(this->vrmlText->fontStyle, this->fontStyle);

  attachSensor(this->typeSensor, this->textType);
  attachSensor(this->isBeveledSensor, this->isBeveled);
  attachSensor(this->alternateImageSensor, this->alternateImage);
  attachSensor(this->fontStyleSensor, this->fontStyle);

  if (update)
    this->updateAll();
}

void KdTextGraph::disconnectLocalGraph(void)
{
  this->typeSensor->detach();
  this->fontStyleSensor->detach();
  this->isBeveledSensor->detach();
  this->alternateImageSensor->detach();

  // One pass per source field (string feeds two of the five internal connections; one pass
  // cuts both). Each field that took a connection from a source loses that one connection
  // only; its routes from elsewhere stay.
  SoField *const sources[] = {&this->string, &this->fontName, &this->bevelCoords, &this->fontStyle};
  for (SoField *source : sources) {
    SoFieldList slaves;
    source->getForwardConnections(slaves);
    for (int i = 0; i < slaves.getLength(); i++)
      slaves[i]->disconnect(source);
  }
}

// A change of one of the four fields reaches the graph through a priority-0 sensor, but
// Coin runs immediate sensors in the order they were scheduled: a button laid out around
// this text hears of the same change through its own sensor, which may run first and would
// then measure the graph as it was. Traversals run a pending update themselves.
void KdTextGraph::runPendingUpdates(void)
{
  this->graphMayLag = FALSE;
  if (this->typeSensor->isScheduled()) {
    this->typeSensor->unschedule();
    this->updateTextType();
  }
  if (this->fontStyleSensor->isScheduled()) {
    this->fontStyleSensor->unschedule();
    this->updateFontStyle();
  }
  if (this->isBeveledSensor->isScheduled()) {
    this->isBeveledSensor->unschedule();
    this->updateIsBeveled();
  }
  if (this->alternateImageSensor->isScheduled()) {
    this->alternateImageSensor->unschedule();
    this->updateAlternateImage();
  }
}

void KdTextGraph::updateTextType(void)
{
  int shown = this->textType.getValue();
  if (shown != 2 && !std::isfinite(this->heldFontStyle()->size.getValue()))
    shown = -1;
  setIfChanged(this->typeSwitch->whichChild, shown);
}

void KdTextGraph::updateIsBeveled(void)
{
  this->solidInkValid = FALSE;
  const SbBool beveled = this->isBeveled.getValue();
  setIfChanged(this->bevelSwitch->whichChild, beveled ? 1 : 0);
  setIfChanged(this->text3->parts, beveled ? int(SoText3::ALL) : int(SoText3::FRONT));
}

void KdTextGraph::updateAlternateImage(void)
{
  SoNode *image = this->alternateImage.getValue();
  if (this->typeSwitch->getNumChildren() <= 2) {
    if (image != NULL)
      this->typeSwitch->addChild(image);
  } else if (image != NULL) {
    this->typeSwitch->replaceChild(2, image);
  } else {
    this->typeSwitch->removeChild(2);
  }
}

void KdTextGraph::updateFontStyle(void)
{
  this->updateTextType();
  SoNode *held = this->fontStyle.getValue();
  if (held == NULL || !held->isOfType(VrmlFontStyle::getClassTypeId()))
    return;
  const VrmlFontStyle *style = static_cast<const VrmlFontStyle *>(held);

  SoText3::Justification justification = SoText3::LEFT;
  if (style->justify.getNum() > 0) {
    const SbString &first = style->justify.getValues(0)[0];
    if (first == "MIDDLE")
      justification = SoText3::CENTER;
    else if (first == "END")
      justification = SoText3::RIGHT;
  }
  this->solidInkValid = FALSE;
  setIfChanged(this->text3->justification, int(justification));
  if (std::isfinite(style->size.getValue()))
    setIfChanged(this->fontNode->size, style->size.getValue());
  setIfChanged(this->text3->spacing, style->spacing.getValue());

  this->connectLocalGraph(FALSE);
}

void KdTextGraph::updateAll(void)
{
  this->updateTextType();
  this->updateIsBeveled();
  this->updateAlternateImage();
  this->updateFontStyle();
}

void KdTextGraph::typeSensorCB(void *data, SoSensor *)
{
  static_cast<KdTextGraph *>(data)->updateTextType();
}

void KdTextGraph::fontStyleSensorCB(void *data, SoSensor *)
{
  static_cast<KdTextGraph *>(data)->updateFontStyle();
}

void KdTextGraph::isBeveledSensorCB(void *data, SoSensor *)
{
  static_cast<KdTextGraph *>(data)->updateIsBeveled();
}

void KdTextGraph::alternateImageSensorCB(void *data, SoSensor *)
{
  static_cast<KdTextGraph *>(data)->updateAlternateImage();
}
