// IS references inside nodes held in VrmlSFNode fields, handed over to their holder.
//
// In a PROTO body, `KdTextGraph { fontStyle FontStyle { size IS size } }` registers the IS
// reference on the FontStyle. Coin resolves it for each instance by walking the body and
// its copy side by side through SoSFNode fields (of exactly that type) and child lists;
// a VrmlSFNode is not walked, so Coin never finds the FontStyle's copy and drops the value.
// The holder is found, so the reference is registered again on it, as "fontStyle.size".

#include "VrmlProtoFields.h"

#include <Inventor/SbString.h>
#include <Inventor/SoInput.h>
#include <Inventor/fields/SoFieldData.h>
#include <Inventor/lists/SoFieldList.h>
#include <Inventor/misc/SoProto.h>
#include <map>
#include <vector>
#include <vrml/VrmlNode.h>
#include <vrml/VrmlSFNode.h>

#include <cstring>

namespace {
// The fields of body nodes whose IS references a holder took over, by node.
std::map<const SoFieldContainer *, std::vector<SbName>> &handedOverFields(void)
{
  static std::map<const SoFieldContainer *, std::vector<SbName>> fields;
  return fields;
}
} // namespace

void VrmlProtoFields::handOver(VrmlNode *holder, SoInput *in)
{
  SoProto *proto = in->getCurrentProto();
  if (proto == NULL)
    return;
  SoFieldList fields;
  const int n = holder->getFields(fields);
  for (int i = 0; i < n; i++) {
    if (!fields[i]->isOfType(VrmlSFNode::getClassTypeId()))
      continue;
    SoNode *held = static_cast<VrmlSFNode *>(fields[i])->getValue();
    const SoFieldData *data = held ? held->getFieldData() : NULL;
    if (data == NULL)
      continue;
    SbName holderField;
    holder->getFieldName(fields[i], holderField);
    for (int j = 0; j < data->getNumFields(); j++) {
      const SbName &name = data->getFieldName(j);
      const SbName interfaceName = proto->findISReference(held, name);
      if (interfaceName.getLength() == 0 || isHandedOver(held, name))
        continue;
      SbString dotted(holderField.getString());
      dotted += ".";
      dotted += name.getString();
      proto->addISReference(holder, SbName(dotted.getString()), interfaceName);
      handedOverFields()[held].push_back(name);
    }
  }
}

SbBool VrmlProtoFields::isHandedOver(const SoFieldContainer *node, const SbName &name)
{
  const auto &all = handedOverFields();
  const auto found = all.find(node);
  if (found == all.end())
    return FALSE;
  for (const SbName &n : found->second)
    if (n == name)
      return TRUE;
  return FALSE;
}

void VrmlProtoFields::forget(const SoFieldContainer *node)
{
  handedOverFields().erase(node);
}

SoField *VrmlProtoFields::heldField(const SoFieldContainer *holder, const SbName &name)
{
  const char *dot = std::strchr(name.getString(), '.');
  if (dot == NULL)
    return NULL;
  const SbString head(name.getString(), 0, (int)(dot - name.getString()) - 1);
  const SoFieldData *data = holder->getFieldData();
  if (data == NULL)
    return NULL;
  for (int i = 0; i < data->getNumFields(); i++) {
    if (data->getFieldName(i) != SbName(head.getString()))
      continue;
    SoField *field = data->getField(holder, i);
    if (!field->isOfType(VrmlSFNode::getClassTypeId()))
      return NULL;
    // Looked up in the held node's field list, not through its getField: a body node
    // answers NULL there for the fields handed over, and Coin asks the body's holder first.
    SoNode *held = static_cast<VrmlSFNode *>(field)->getValue();
    const SoFieldData *heldData = held ? held->getFieldData() : NULL;
    if (heldData == NULL)
      return NULL;
    const SbName heldName(dot + 1);
    for (int j = 0; j < heldData->getNumFields(); j++)
      if (heldData->getFieldName(j) == heldName)
        return heldData->getField(held, j);
    return NULL;
  }
  return NULL;
}
