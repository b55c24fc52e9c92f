/*!
  \class VrmlNode
  The base of the library's VRML nodes. It has no fields of its own. In every action it
  behaves as Coin's SoNode; VrmlCountAction calls count(), which traverses the node's
  children when it has a child list.
*/

#include <vrml/VrmlNode.h>

#include <Inventor/actions/SoAction.h>
#include <Inventor/actions/SoWriteAction.h>
#include <Inventor/fields/SoField.h>
#include <Inventor/misc/SoChildList.h>
#include <vrml/VrmlCountAction.h>

#include "VrmlProtoFields.h"

VRML_NODE_ABSTRACT_SOURCE(VrmlNode);

void VrmlNode::initClass(void)
{
  VRML_NODE_INIT_CLASS(VrmlNode, "VrmlNode", SoNode, NULL);
}

VrmlNode::VrmlNode(void) : kidType(0)
{
  VRML_NODE_CONSTRUCTOR(VrmlNode);
  this->setNodeType(SoNode::VRML2);
}

VrmlNode::~VrmlNode()
{
  VrmlProtoFields::forget(this);
}

void VrmlNode::count(VrmlCountAction *action)
{
  SoChildList *kids = this->getChildren();
  if (kids && kids->getLength() > 0) {
    kids->traverse(action);
  }
}

int VrmlNode::getFieldType(const SoField *field)
{
  if (field && field->getFieldType() == SoField::EXPOSED_FIELD)
    return EXPOSED_FIELD;
  return PLAIN_FIELD;
}

SbBool VrmlNode::isVrmlRoute(const SoField *, const SoField *) const
{
  return TRUE;
}

SoNode *VrmlNode::strictVrmlReplacement(void)
{
  return NULL;
}

SoNode *VrmlNode::strictVrmlDrawing(SbBool &asTriangles)
{
  asTriangles = FALSE;
  return NULL;
}

void VrmlNode::write(SoWriteAction *action)
{
  // The node type is VRML2, so Coin writes it with VRML syntax and ROUTE lines for
  // connections into its fields.
  inherited::write(action);
}

SbBool VrmlNode::readInstance(SoInput *in, unsigned short flags)
{
  // Held while its fields are read: a node field given twice (`f Group { USE SELF } f NULL`)
  // frees the first value, which may be the only holder of this node so far.
  this->ref();
  const SbBool ok = inherited::readInstance(in, flags);
  this->unrefNoDelete();
  // In a PROTO body, IS references inside the nodes this node holds in VrmlSFNode fields
  // are registered on this node too, where Coin finds them for each instance.
  if (ok)
    VrmlProtoFields::handOver(this, in);
  return ok;
}

SoField *VrmlNode::getField(const SbName &name) const
{
  SoField *field = inherited::getField(name);
  if (field != NULL)
    return VrmlProtoFields::isHandedOver(this, name) ? NULL : field;
  // "fontStyle.size": a field of the node held in a VrmlSFNode field.
  return VrmlProtoFields::heldField(this, name);
}

void VrmlNode::notifyContainerOnly(void) {}
void VrmlNode::adjustPathForTransparency(SoPath *) {}
SbBool VrmlNode::isValidChildOfGroup(void) const
{
  return FALSE;
}
SbBool VrmlNode::shouldRenderBeforeOtherChildren(void) const
{
  return FALSE;
}
SbBool VrmlNode::isSpatial(void) const
{
  return TRUE;
}
SbBool VrmlNode::shouldCopyFieldConnection(const SoField *) const
{
  return TRUE;
}
SbBool VrmlNode::isOkayToAdd(const SoNode *) const
{
  return TRUE;
}
