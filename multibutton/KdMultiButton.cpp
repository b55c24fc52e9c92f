/*!
  \class KdMultiButton
  KdMultiButton draws a button and keeps it sized and placed around a piece of content, as
  a rule a KdTextGraph. The button is the graph in `geometry`: a switch whose children are
  variants of the same button with different aspect ratios, and a transform the node
  writes. The content is the node in `attachTo`; it is measured, never traversed here, so it
  must stand in the scene elsewhere too to be seen.

  A layout pass (reshape, in KdMultiButtonLayout.cpp) runs when the attached node changes
  (at once) and when `width`, `height` or `alignment` change (from the delay queue). It
  grows the button to the content plus margins counted in font sizes ("grow") or takes
  `width` and `height` as given, shows the last variant whose ratio does not exceed the
  button's, scales it to the button's size and puts it just behind the content, anchored by
  the text's justification. The variant table is in KdMultiButtonVariants.cpp.

  Rendering, callback, ray-pick and bounding-box actions traverse `geometry` only; event,
  matrix and search actions do not descend into it.

  FILE FORMAT/DEFAULTS:
    KdMultiButton {
        leftMargin 0
        rightMargin 0
        topMargin 0
        bottomMargin 0
        resizePolicy "grow"
        alignment "inked_area"
        width 1
        height 1
        aspectRatio 1
        interpolate TRUE
        geometry Separator { }
        attachTo Separator { }
    }
*/

#include <wtivnodes/KdMultiButton.h>
#include <wtivnodes/KdTextGraph.h>

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/misc/SoNotification.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSwitch.h>
#include <Inventor/nodes/SoTransform.h>
#include <Inventor/sensors/SoFieldSensor.h>
#include <Inventor/sensors/SoNodeSensor.h>
#include <Inventor/sensors/SoOneShotSensor.h>
#include <unordered_set>
#include <vector>
#include <vrml/Vrml.h>
#include <vrml/VrmlHeldNodes.h>

#include "KdButtonMeasure.h"

KD_NODE_SOURCE(KdMultiButton);
KD_NODE_GUARD_SOURCE(KdMultiButton);

namespace {
// The buttons read since the delay queue last ran, in the order they were read, and the one
// delay-queue sensor that lays them out. Coin inserts every delay-queue sensor with a scan
// of the whole queue, so a file of N buttons that scheduled each button's own field sensors
// would cost N^2; one sensor for all of them costs N. An entry is cleared when its button
// is laid out or dies before the pass; the sensor is unscheduled when no entry is left.
std::vector<KdMultiButton *> &readPassList(void)
{
  static std::vector<KdMultiButton *> list;
  return list;
}
size_t readPassPending = 0; // entries of the list that still name a button
SoOneShotSensor *readPassSensor(void (*cb)(void *, SoSensor *))
{
  // Never freed: a scheduled sensor must outlive every button, up to the end of the process.
  static SoOneShotSensor *sensor = new SoOneShotSensor(cb, NULL);
  return sensor;
}
} // namespace

void KdMultiButton::initClass(void)
{
  if (initialized)
    return;
  initialized = TRUE;
  // The layout searches the content for text nodes: without their type it would find none
  // and size every button from the content's height.
  KdTextGraph::initClass();
  KD_NODE_INIT_CLASS(KdMultiButton, "KdMultiButton", SoNode, NULL);
  // Coin sends ray picks to pick() unless the type has rayPickS registered; without this
  // the button's variants could never be hit.
  SoRayPickAction::addMethod(classTypeId, SoNode::rayPickS);
}

KdMultiButton::KdMultiButton(void)
{
  KD_NODE_CONSTRUCTOR(KdMultiButton);
  KD_NODE_ADD_FIELD(leftMargin, (0.0f));
  KD_NODE_ADD_FIELD(rightMargin, (0.0f));
  KD_NODE_ADD_FIELD(topMargin, (0.0f));
  KD_NODE_ADD_FIELD(bottomMargin, (0.0f));
  KD_NODE_ADD_FIELD(resizePolicy, (resizeGrow));
  KD_NODE_ADD_FIELD(alignment, (alignInkedArea));
  KD_NODE_ADD_FIELD(width, (1.0f));
  KD_NODE_ADD_FIELD(height, (1.0f));
  KD_NODE_ADD_FIELD(aspectRatio, (1.0f));
  KD_NODE_ADD_FIELD(interpolate, (TRUE));
  KD_NODE_ADD_FIELD(geometry, ((SoNode *)NULL));
  KD_NODE_ADD_FIELD(attachTo, ((SoNode *)NULL));

  this->geometry.setValue(new SoSeparator);
  this->attachTo.setValue(new SoSeparator);

  // Attached after the values above, so construction starts no layout pass.
  this->widthSensor = new SoFieldSensor(fieldChangedS, this);
  this->widthSensor->attach(&this->width);
  this->heightSensor = new SoFieldSensor(fieldChangedS, this);
  this->heightSensor->attach(&this->height);
  this->alignmentSensor = new SoFieldSensor(fieldChangedS, this);
  this->alignmentSensor->attach(&this->alignment);
  this->attachToSensor = new SoFieldSensor(attachToFieldChangedS, this);
  this->attachToSensor->attach(&this->attachTo);
  this->attachToSensor->setPriority(0);
  this->attachedNodeSensor = new SoNodeSensor(fieldChangedS, this);
  this->attachedNodeSensor->attach(this->attachTo.getValue());
  this->attachedNodeSensor->setPriority(0);
  this->geometrySensor = new SoFieldSensor(geometryFieldChangedS, this);
  this->geometrySensor->attach(&this->geometry);
  this->geometrySensor->setPriority(0);

  this->isBuiltIn = TRUE;

  this->childrenSorted = FALSE;
  this->buttonSwitch = NULL;
  this->buttonTransform = NULL;
  this->reshaping = FALSE;
  this->contentHoldsButton = FALSE;
  this->traversing = FALSE;

  this->children = new SoChildList(this);
  this->children->append(this->geometry.getValue());
}

KdMultiButton::~KdMultiButton()
{
  this->leaveReadPass();
  delete this->widthSensor;
  delete this->heightSensor;
  delete this->alignmentSensor;
  delete this->attachToSensor;
  delete this->attachedNodeSensor;
  delete this->geometrySensor;

  this->children->truncate(0);
  delete this->children;

  // The table's own references (see setButtonSwitch).
  this->setButtonSwitch(NULL);
  this->setButtonTransform(NULL);
}

SoNode *KdMultiButton::getChild(int index) const
{
  return (*this->children)[index];
}

SoChildList *KdMultiButton::getChildren(void) const
{
  return this->children;
}

void KdMultiButton::doAction(SoAction *action)
{
  // A button reached again inside its own geometry (a `geometry` graph that holds the
  // button) traverses nothing the second time, instead of recursing without end.
  if (this->traversing)
    return;
  // A button read from a file is laid out before anything sees it, even when the host
  // traverses the scene before it processes the delay queue. Inside a layout pass (a
  // measurement that meets the button) the read-time pass is left to serve it: passes
  // nested as deep as the buttons are would need a stack as deep.
  if (this->readPassSlot >= 0 && !kdbutton::PassActions::passRunning())
    this->reshapeForReadPass();
  if (this->children->getLength() == 0)
    return;
  this->traversing = TRUE;
  this->children->traverse(action, 0, 0);
  this->traversing = FALSE;
}

void KdMultiButton::notify(SoNotList *list)
{
  // A new node in either field changes which nodes a measurement leaves out (a change
  // inside the node held reaches the field too, with the records of the way it came).
  if ((list->getLastField() == &this->attachTo || list->getLastField() == &this->geometry) &&
      list->getFirstRec() == list->getLastRec())
    kdbutton::PassActions::buttonLinksChanged();
  // `attachTo` holds its node like any node field, so every change inside the content
  // would reach this node's observers as a change of the button, and a chain of buttons
  // each attached to the one before would hear one edit N times over. The content is
  // measured, never drawn here: the button changes only through what a layout pass writes,
  // and the pass notifies of that itself. A new node in `attachTo` (the sensor does not
  // watch it yet) is passed on.
  if (list->getLastField() == &this->attachTo && this->attachedNodeSensor &&
      this->attachTo.getValue() == this->attachedNodeSensor->getAttachedNode())
    return;
  inherited::notify(list);
}

void KdMultiButton::GLRender(SoGLRenderAction *action)
{
  KdMultiButton::doAction(action);
}

void KdMultiButton::callback(SoCallbackAction *action)
{
  KdMultiButton::doAction(action);
}

void KdMultiButton::getBoundingBox(SoGetBoundingBoxAction *action)
{
  KdMultiButton::doAction(action);
}

void KdMultiButton::rayPick(SoRayPickAction *action)
{
  KdMultiButton::doAction(action);
}

void KdMultiButton::generatePrimitives(SoAction *) {}

void KdMultiButton::computeBBox(SoAction *, SbBox3f &box, SbVec3f &center)
{
  box.setBounds(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  center.setValue(0.0f, 0.0f, 0.0f);
}

void KdMultiButton::fieldChangedCB(KdMultiButton *node, SoSensor *)
{
  node->reshape();
}

void KdMultiButton::attachToFieldChangedCB(KdMultiButton *node, SoSensor *)
{
  // A running pass re-attaches the sensor itself when it ends.
  if (node->reshaping)
    return;
  SoNode *content = node->attachTo.getValue();
  // The field sensor also fires for every change inside the attached node. Re-attaching to
  // the same node then would be wasted work and, with a toolkit that drops a pending trigger
  // on detach, would lose the layout pass that change asked for.
  if (content == node->attachedNodeSensor->getAttachedNode())
    return;
  node->attachedNodeSensor->detach();
  if (content)
    node->attachedNodeSensor->attach(content);
}

void KdMultiButton::geometryFieldChangedCB(KdMultiButton *node, SoSensor *)
{
  node->updateChildList();
}

SbBool KdMultiButton::updateChildList(void)
{
  SoNode *graph = this->geometry.getValue();
  SoChildList *list = this->children;
  // Changes inside the same graph (the pass's own writes among them) reach this sensor too;
  // the list already holds the graph then, and rewriting it would notify the node's parents
  // for nothing.
  if (graph && list->getLength() == 1 && (*list)[0] == graph)
    return FALSE;
  if (!graph && list->getLength() == 0)
    return FALSE;
  list->truncate(0);
  if (graph)
    list->append(graph);
  // A different graph: the table describes the old one, so the next pass builds it anew.
  this->clearVariantTable();
  return TRUE;
}

SbBool KdMultiButton::readInstance(SoInput *in, unsigned short flags)
{
  // The three field sensors would each be put into the delay queue by the read of their
  // field; the read-time pass does what they would have done, once per button. Every
  // button read joins it, whichever fields its file sets: a button whose file sets none of
  // the three would otherwise keep its default size until something changed.
  SoFieldSensor *const held[] = {this->widthSensor, this->heightSensor, this->alignmentSensor};
  SoField *const fields[] = {&this->width, &this->height, &this->alignment};
  for (SoFieldSensor *sensor : held)
    sensor->detach();
  // Held while its fields are read: a node field given twice (`attachTo Separator { USE B }
  // attachTo USE G`) frees the first value, which may be the only holder of this button.
  this->ref();
  const SbBool ok = inherited::readInstance(in, flags);
  this->unrefNoDelete();
  for (int i = 0; i < 3; i++)
    held[i]->attach(fields[i]);
  // In a PROTO body the variant table (and the transform it inserts into `geometry`) is
  // built at once. Coin makes each instance from a copy of the body and then finds the
  // copies of the body's IS nodes by walking body and copy side by side; the copy's first
  // layout pass runs inside that walk (an IS value reaching the content), and a transform
  // inserted into the copy alone would put every later node at another child index.
  if (ok && in->getCurrentProto() != NULL)
    this->sortChildren();
  this->joinReadPass();
  return ok;
}

void KdMultiButton::leaveReadPass(void)
{
  if (this->readPassSlot < 0)
    return;
  readPassList()[this->readPassSlot] = NULL;
  this->readPassSlot = -1;
  if (--readPassPending == 0) {
    readPassList().clear();
    readPassSensor(readPassS)->unschedule();
  }
}

void KdMultiButton::joinReadPass(void)
{
  if (this->readPassSlot >= 0)
    return;
  std::vector<KdMultiButton *> &list = readPassList();
  this->readPassSlot = (int)list.size();
  list.push_back(this);
  ++readPassPending;
  SoOneShotSensor *sensor = readPassSensor(readPassS);
  if (!sensor->isScheduled())
    sensor->schedule();
}

void KdMultiButton::readPassS(void *, SoSensor *)
{
  // The buttons of the batch, in the order their reads ended: a button's geometry and
  // content were read before it, so the buttons they hold come first, and each pass
  // measures content already laid out.
  std::vector<KdMultiButton *> batch;
  for (KdMultiButton *button : readPassList())
    if (button)
      batch.push_back(button);
  layOutBatch(batch);
}

void KdMultiButton::layOutBatch(const std::vector<KdMultiButton *> &batch)
{
  // `batch` names each button once.
  // Held for the batch: a host callback that drops a button's last reference during it
  // must not free it under the pass, and a button nobody references yet (a scene read and
  // not yet referenced) must survive it. Each button's notification is held back too, so
  // that a pass's change is not carried up through every button above it, one pass at a
  // time: N buttons nested in one another would cost N^2 notifications.
  std::vector<SbBool> notify;
  for (KdMultiButton *button : batch) {
    button->ref();
    notify.push_back(button->enableNotify(FALSE));
    button->unheardChange = FALSE;
  }
  // Each pass runs as one run from the immediate queue does: the sensors its writes reach
  // run when it has ended, not in the middle of it. What its ring test found then stays
  // for the next pass while those sensors notify nothing, so a chain of N buttons, each
  // attached to the one before, walks the chain once instead of once per button.
  for (KdMultiButton *button : batch) {
    SoDB::startNotify();
    {
      const kdbutton::PassActions::FromImmediateQueue asIfImmediate;
      button->reshapeForReadPass(); // takes it out of the read-time pass's list too
    }
    SoDB::endNotify();
  }
  // The changes are heard now, inner buttons first: the notification of each stops at the
  // next button of the batch above it, still held, which is then touched in turn if it
  // changed too. The touches go out as one round of notification: a sensor they reach
  // (another button's, on content that holds many of the batch) runs once, when the last
  // touch is done, not once for every button touched. N buttons attached to their common
  // parent would otherwise each be laid out again N times.
  // One time stamp for all of them, too: a node an earlier touch reached (their common
  // parent) does not tell its auditors again, so N buttons attached to the parent that
  // holds them cost N notifications of it, not N for every one.
  SoDB::startNotify();
  const SoNotList round;
  for (size_t i = 0; i < batch.size(); i++) {
    KdMultiButton *button = batch[i];
    button->enableNotify(notify[i]);
    if (button->unheardChange && notify[i])
      kdbutton::PassActions::touchKeepingShared(button, button->attachTo.getValue(), &round);
    button->unheardChange = FALSE;
  }
  SoDB::endNotify();
  for (KdMultiButton *button : batch)
    button->unrefNoDelete();
}

void KdMultiButton::reshapeForReadPass(void)
{
  // A pass that lays the button out for the read (or for a whole scene) writes the size it
  // computed into `width` and `height`; the own sensors on them would each put the button
  // into Coin's delay queue for one more pass, which finds the same size and writes nothing.
  // Coin inserts every delay-queue sensor with a scan of the whole queue, so 2N of them for
  // N buttons would make the layout of a scene quadratic. The pass writes them unwatched.
  this->widthSensor->detach();
  this->heightSensor->detach();
  this->reshape();
  this->widthSensor->attach(&this->width);
  this->heightSensor->attach(&this->height);
}

namespace {
// Every KdMultiButton reachable from `root` through child lists and node fields, each once,
// after the buttons reachable from it (post order). The walk keeps its own stack, so a deep
// scene needs no deep call stack. A text node's hidden graph is not entered (it holds no
// button of the scene), only its fields.
std::vector<KdMultiButton *> buttonsBelow(SoNode *root)
{
  std::vector<KdMultiButton *> found;
  if (!root)
    return found;
  struct Frame {
    SoNode *node;
    std::vector<SoNode *> below;
    size_t next;
  };
  std::unordered_set<SoNode *> visited;
  std::vector<Frame> stack;
  auto push = [&](SoNode *node) {
    if (!node || !visited.insert(node).second)
      return;
    Frame frame{node, {}, 0};
    if (!node->isOfType(KdTextGraph::getClassTypeId())) {
      SoChildList *children = node->getChildren();
      for (int i = 0; children && i < children->getLength(); i++)
        frame.below.push_back((*children)[i]);
    }
    VrmlHeldNodes::append(node, frame.below);
    stack.push_back(std::move(frame));
  };
  push(root);
  while (!stack.empty()) {
    Frame &top = stack.back();
    if (top.next < top.below.size()) {
      push(top.below[top.next++]); // may move `top`
      continue;
    }
    if (top.node->isOfType(KdMultiButton::getClassTypeId()))
      found.push_back(static_cast<KdMultiButton *>(top.node));
    stack.pop_back();
  }
  return found;
}
} // namespace

void KdMultiButton::reshapeAll(SoNode *root)
{
  if (!root)
    return;
  // The scene is held while its buttons are found and laid out: a host sensor run by a
  // pass may drop it.
  root->ref();
  std::vector<KdMultiButton *> buttons = buttonsBelow(root);
  layOutBatch(buttons);
  root->unrefNoDelete();
}

void KdMultiButton::fieldChangedS(void *data, SoSensor *sensor)
{
  KdMultiButton *node = static_cast<KdMultiButton *>(data);
  // The attached node's sensor has priority 0: Coin runs it from the immediate queue.
  if (sensor == node->attachedNodeSensor) {
    const kdbutton::PassActions::FromImmediateQueue immediate;
    fieldChangedCB(node, sensor);
    return;
  }
  fieldChangedCB(node, sensor);
}

void KdMultiButton::attachToFieldChangedS(void *data, SoSensor *sensor)
{
  attachToFieldChangedCB(static_cast<KdMultiButton *>(data), sensor);
}

void KdMultiButton::geometryFieldChangedS(void *data, SoSensor *sensor)
{
  geometryFieldChangedCB(static_cast<KdMultiButton *>(data), sensor);
}
