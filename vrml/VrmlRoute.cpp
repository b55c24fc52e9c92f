/*!
  \class VrmlRoute
  Route listing and editing on top of SoField's connection lists. Listing filters out the
  connections that VrmlNode::isVrmlRoute() marks as wiring; add() follows what Coin does
  for a ROUTE read from a VRML 2.0 file (SoDB::createRoute), remove() cuts that one
  connection only.
*/

#include <vrml/VrmlRoute.h>

#include <Inventor/SoDB.h>
#include <Inventor/fields/SoField.h>
#include <Inventor/fields/SoFieldContainer.h>
#include <Inventor/lists/SoFieldList.h>
#include <vrml/VrmlNode.h>

namespace {
// The node at one end says the connection is its wiring.
SbBool calledWiringBy(const SoFieldContainer *end, const SoField *from, const SoField *to)
{
  if (!end || !end->isOfType(VrmlNode::getClassTypeId()))
    return FALSE;
  return !static_cast<const VrmlNode *>(end)->isVrmlRoute(from, to);
}
} // namespace

SbBool VrmlRoute::isConnected(const SoField *from, const SoField *to)
{
  SoFieldList masters;
  to->getConnections(masters);
  return masters.find(const_cast<SoField *>(from)) >= 0;
}

SbBool VrmlRoute::isWiring(const SoField *from, const SoField *to)
{
  return calledWiringBy(from->getContainer(), from, to) ||
         calledWiringBy(to->getContainer(), from, to);
}

void VrmlRoute::getIncoming(const SoField *field, SoFieldList &list)
{
  if (!field)
    return;
  SoFieldList masters;
  field->getConnections(masters);
  for (int i = 0; i < masters.getLength(); ++i) {
    if (!isWiring(masters[i], field))
      list.append(masters[i]);
  }
}

void VrmlRoute::getOutgoing(const SoField *field, SoFieldList &list)
{
  if (!field)
    return;
  SoFieldList slaves;
  field->getForwardConnections(slaves);
  for (int i = 0; i < slaves.getLength(); ++i) {
    if (!isWiring(field, slaves[i]))
      list.append(slaves[i]);
  }
}

void VrmlRoute::add(SoField *from, SoField *to, int)
{
  if (!from || !to || from == to)
    return;
  if (isConnected(from, to))
    return;
  if (from->getTypeId() != to->getTypeId() &&
      SoDB::getConverter(from->getTypeId(), to->getTypeId()) == SoType::badType())
    return;
  // An eventOut has no value to send at connection time.
  const SbBool notnotify = from->getFieldType() == SoField::EVENTOUT_FIELD;
  to->connectFrom(from, notnotify, TRUE);
}

void VrmlRoute::remove(SoField *from, SoField *to)
{
  if (!from || !to)
    return;
  if (isConnected(from, to))
    to->disconnect(from);
}
