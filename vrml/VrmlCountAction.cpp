/*!
  \class VrmlCountAction
  Counting traversal. Every node reached is counted once per visit under its exact type;
  getCount() with derived TRUE adds up the types derived from the one asked for.

  What is traversed:
    - groups: their children, once each, inside a state push and pop for separators and
      VRML groups (so a switch choice set inside one does not leak out); likewise a VRML
      Shape, whose appearance and geometry are its children. Groups that draw their
      children several times (SoArray, SoMultipleCopy) count them once;
    - SoSwitch (whichChild) and SoVRMLSwitch (whichChoice): the chosen child, every child
      for SO_SWITCH_ALL (-3), none for SO_SWITCH_NONE (-1) or an index out of range;
      SO_SWITCH_INHERIT (-2) takes the choice of the switch above, wrapped into range as
      Coin does, and chooses nothing in a switch without children;
    - level-of-detail groups (SoLOD, SoLevelOfDetail, SoVRMLLOD): every child, since the
      choice depends on a camera the action does not have;
    - VrmlNode: whatever its count() traverses (by default its children). A VrmlText is
      counted as one node: its private Coin text is an implementation detail.
  A node reached twice (a shared instance) is counted twice.
*/

#include <vrml/VrmlCountAction.h>

#include <vrml/Vrml.h>

#include <Inventor/VRMLnodes/SoVRMLGroup.h>
#include <Inventor/VRMLnodes/SoVRMLLOD.h>
#include <Inventor/VRMLnodes/SoVRMLShape.h>
#include <Inventor/VRMLnodes/SoVRMLSwitch.h>
#include <Inventor/elements/SoSwitchElement.h>
#include <Inventor/lists/SoEnabledElementsList.h>
#include <Inventor/misc/SoChildList.h>
#include <Inventor/misc/SoState.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoLOD.h>
#include <Inventor/nodes/SoLevelOfDetail.h>
#include <Inventor/nodes/SoNode.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSwitch.h>
#include <vrml/VrmlNode.h>

SoType VrmlCountAction::classTypeId;
SoEnabledElementsList *VrmlCountAction::enabledElements = NULL;
SoActionMethodList *VrmlCountAction::methods = NULL;

SoType VrmlCountAction::getClassTypeId(void)
{
  return classTypeId;
}
SoType VrmlCountAction::getTypeId(void) const
{
  return classTypeId;
}
const SoEnabledElementsList &VrmlCountAction::getEnabledElements(void) const
{
  return *enabledElements;
}
void VrmlCountAction::addMethod(const SoType type, SoActionMethod method)
{
  methods->addMethod(type, method);
}
void VrmlCountAction::enableElement(const SoType type, const int stackindex)
{
  enabledElements->enable(type, stackindex);
}

void VrmlCountAction::initClass(void)
{
  classTypeId = SoType::createType(SoAction::getClassTypeId(), "VrmlCountAction");
  enabledElements = new SoEnabledElementsList(NULL);
  methods = new SoActionMethodList(NULL);

  // A switch records its choice in SoSwitchElement; without it an INHERIT switch
  // misbehaves and an empty one divides by zero inside Coin.
  enableElement(SoSwitchElement::getClassTypeId(), SoSwitchElement::getClassStackIndex());

  addMethod(SoNode::getClassTypeId(), countNodeS);
  addMethod(SoGroup::getClassTypeId(), countGroupS);
  addMethod(SoVRMLShape::getClassTypeId(), countGroupS);
  addMethod(SoSwitch::getClassTypeId(), countSwitchS);
  addMethod(SoVRMLSwitch::getClassTypeId(), countSwitchS);
  addMethod(SoLOD::getClassTypeId(), countAllChildrenS);
  addMethod(SoLevelOfDetail::getClassTypeId(), countAllChildrenS);
  addMethod(SoVRMLLOD::getClassTypeId(), countAllChildrenS);
  addMethod(VrmlNode::getClassTypeId(), countVrmlNodeS);
}

VrmlCountAction::VrmlCountAction(void) : total(0)
{
  // Made before the library was started: its method table comes from the start-up.
  if (!methods)
    Vrml::init();
  this->traversalMethods = methods;
}

VrmlCountAction::~VrmlCountAction() {}

int VrmlCountAction::getCount(const SoType type, SbBool derived) const
{
  if (!derived) {
    auto it = counts.find(type.getKey());
    return it == counts.end() ? 0 : it->second;
  }
  int sum = 0;
  for (const auto &entry : counts) {
    if (SoType::fromKey(entry.first).isDerivedFrom(type))
      sum += entry.second;
  }
  return sum;
}

void VrmlCountAction::beginTraversal(SoNode *node)
{
  counts.clear();
  total = 0;
  this->traverse(node);
}

void VrmlCountAction::record(const SoNode *node)
{
  ++counts[node->getTypeId().getKey()];
  ++total;
}

void VrmlCountAction::countNodeS(SoAction *action, SoNode *node)
{
  static_cast<VrmlCountAction *>(action)->record(node);
}

// Other groups, and VRML shapes, traverse their children once, inside a state push and pop
// where the group is a separator (so a switch choice made inside does not leak out). A
// group's own doAction is not used: it may set elements this action does not carry (a
// TransformSeparator, an SoArray or a VRML Transform the model matrix).
void VrmlCountAction::countGroupS(SoAction *action, SoNode *node)
{
  static_cast<VrmlCountAction *>(action)->record(node);
  SoChildList *kids = node->getChildren();
  if (!kids || kids->getLength() == 0)
    return;
  const bool separates = node->isOfType(SoSeparator::getClassTypeId()) ||
                         node->isOfType(SoVRMLGroup::getClassTypeId());
  SoState *state = action->getState();
  if (separates)
    state->push();
  int numindices;
  const int *indices;
  if (action->getPathCode(numindices, indices) == SoAction::IN_PATH)
    kids->traverseInPath(action, numindices, indices);
  else
    kids->traverse(action);
  if (separates)
    state->pop();
}

void VrmlCountAction::countVrmlNodeS(SoAction *action, SoNode *node)
{
  VrmlCountAction *self = static_cast<VrmlCountAction *>(action);
  self->record(node);
  static_cast<VrmlNode *>(node)->count(self);
}

// Coin's own switch traversal divides by the number of children for an INHERIT choice, so
// an empty INHERIT switch would crash; the choice is made here instead, with Coin's rules.
void VrmlCountAction::countSwitchS(SoAction *action, SoNode *node)
{
  VrmlCountAction *self = static_cast<VrmlCountAction *>(action);
  self->record(node);

  const SoSFInt32 &which = node->isOfType(SoVRMLSwitch::getClassTypeId())
                               ? static_cast<SoVRMLSwitch *>(node)->whichChoice
                               : static_cast<SoSwitch *>(node)->whichChild;
  SoState *state = action->getState();
  const int n = node->getChildren()->getLength();
  int idx = which.isIgnored() ? SO_SWITCH_NONE : which.getValue();
  if (idx == SO_SWITCH_INHERIT) {
    idx = SoSwitchElement::get(state);
    if (idx >= n)
      idx = n > 0 ? idx % n : SO_SWITCH_NONE;
  } else {
    SoSwitchElement::set(state, idx);
  }

  int numindices;
  const int *indices;
  const SoAction::PathCode pathcode = action->getPathCode(numindices, indices);
  SoChildList *kids = node->getChildren();
  if (idx == SO_SWITCH_ALL) {
    if (pathcode == SoAction::IN_PATH)
      kids->traverseInPath(action, numindices, indices);
    else
      kids->traverse(action);
  } else if (idx >= 0 && idx < n) {
    if (pathcode == SoAction::IN_PATH) {
      for (int i = 0; i < numindices; ++i) {
        if (indices[i] == idx) {
          kids->traverse(action, idx);
          break;
        }
      }
    } else {
      kids->traverse(action, idx);
    }
  }
}

void VrmlCountAction::countAllChildrenS(SoAction *action, SoNode *node)
{
  static_cast<VrmlCountAction *>(action)->record(node);
  int numindices;
  const int *indices;
  SoChildList *kids = node->getChildren();
  if (action->getPathCode(numindices, indices) == SoAction::IN_PATH)
    kids->traverseInPath(action, numindices, indices);
  else
    kids->traverse(action);
}
