#pragma once
// Inside the library: IS references of nodes held in VrmlSFNode fields, handed over to the
// node that holds them (VrmlNode::readInstance, VrmlNode::getField, VrmlFontStyle::getField).

#include <Inventor/SbName.h>

class SoField;
class SoFieldContainer;
class SoInput;
class VrmlNode;

namespace VrmlProtoFields {
/// After `holder` has been read inside a PROTO body: every IS reference of a node held in
/// one of its VrmlSFNode fields is registered again on `holder`, under the name
/// "field.heldField", which VrmlNode::getField resolves. Coin's PROTO machinery walks only
/// plain SoSFNode fields and child lists to find a body node in an instance's copy, so it
/// finds the holder but never the held node.
void handOver(VrmlNode *holder, SoInput *in);

/// Whether the IS reference of `node`'s field `name` was handed over: the node then answers
/// getField(name) with NULL, so that Coin skips the reference it cannot resolve instead of
/// warning of it once per instance. Only a node of a PROTO body is ever marked; its copies
/// in the instances are not.
SbBool isHandedOver(const SoFieldContainer *node, const SbName &name);

/// Forgets a node that dies.
void forget(const SoFieldContainer *node);

/// The field that a "field.heldField" name stands for on `holder`, or NULL.
SoField *heldField(const SoFieldContainer *holder, const SbName &name);
} // namespace VrmlProtoFields
