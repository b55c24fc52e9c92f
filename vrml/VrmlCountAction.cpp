/*!
  \class VrmlCountAction
  Counting traversal. Every node reached is counted once per visit under its exact type;
  getCount() with derived TRUE adds up the types derived from the one asked for.
*/

#include <vrml/VrmlCountAction.h>

#include <Inventor/elements/SoSwitchElement.h>
#include <Inventor/lists/SoEnabledElementsList.h>
#include <Inventor/misc/SoState.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoNode.h>
#include <vrml/VrmlNode.h>

SoType VrmlCountAction::classTypeId;
SoEnabledElementsList *VrmlCountAction::enabledElements = NULL;
SoActionMethodList *VrmlCountAction::methods = NULL;

SoType VrmlCountAction::getClassTypeId(void) { return classTypeId; }
SoType VrmlCountAction::getTypeId(void) const { return classTypeId; }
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
  addMethod(VrmlNode::getClassTypeId(), countVrmlNodeS);
}

VrmlCountAction::VrmlCountAction(void) : total(0)
{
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
    if (SoType::fromKey(entry.first).isDerivedFrom(type)) sum += entry.second;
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

// Groups (switches and separators included) run their own doAction, which pushes state
// where the group does and selects children as the group does.
void VrmlCountAction::countGroupS(SoAction *action, SoNode *node)
{
  static_cast<VrmlCountAction *>(action)->record(node);
  node->doAction(action);
}

void VrmlCountAction::countVrmlNodeS(SoAction *action, SoNode *node)
{
  VrmlCountAction *self = static_cast<VrmlCountAction *>(action);
  self->record(node);
  static_cast<VrmlNode *>(node)->count(self);
}
