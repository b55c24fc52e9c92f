/*
  Holding the nodes a file brings in only as connection sources: each is referenced once, and
  released by a sensor on the field it feeds when that field's container goes away.
*/

#include "ConnectionSources.h"

#include <Inventor/VRMLnodes/SoVRMLInline.h>
#include <Inventor/engines/SoEngine.h>
#include <Inventor/engines/SoEngineOutput.h>
#include <Inventor/fields/SoField.h>
#include <Inventor/lists/SoFieldList.h>
#include <Inventor/misc/SoChildList.h>
#include <Inventor/nodes/SoFile.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/sensors/SoFieldSensor.h>
#include <vrml/VrmlHeldNodes.h>

#include <unordered_set>
#include <vector>

namespace wtivhost {

namespace {

// The reference taken on a source node, given back when the fed field's container dies.
struct Hold {
  SoNode *source;
  SoFieldSensor sensor;
};

void release(void *data, SoSensor *)
{
  Hold *hold = static_cast<Hold *>(data);
  SoNode *source = hold->source;
  delete hold; // the sensor is detached already: its field is going away
  source->unref();
}

void hold(SoNode *source, SoField *fed)
{
  source->ref();
  Hold *h = new Hold{source, SoFieldSensor()};
  // Priority 0 and no callback: a change of the field costs no scheduling and runs nothing.
  h->sensor.setPriority(0);
  h->sensor.setDeleteCallback(release, h);
  h->sensor.attach(fed);
}

} // namespace

void holdConnectionSources(SoNode *root)
{
  if (!root)
    return;
  std::unordered_set<const SoFieldContainer *> seen;
  std::vector<SoFieldContainer *> todo{root};
  std::vector<SoNode *> below;
  SoFieldList fields, masters;
  seen.insert(root);
  auto visit = [&](SoFieldContainer *c) {
    if (c && seen.insert(c).second)
      todo.push_back(c);
  };
  while (!todo.empty()) {
    SoFieldContainer *container = todo.back();
    todo.pop_back();
    if (container->isOfType(SoNode::getClassTypeId())) {
      SoNode *node = static_cast<SoNode *>(container);
      below.clear();
      if (node->isOfType(SoGroup::getClassTypeId()) || node->isOfType(SoFile::getClassTypeId()) ||
          node->isOfType(SoVRMLInline::getClassTypeId())) {
        SoChildList *kids = node->getChildren();
        for (int i = 0; kids && i < kids->getLength(); ++i)
          below.push_back((*kids)[i]);
      }
      VrmlHeldNodes::append(node, below);
      for (SoNode *n : below)
        visit(n);
    }
    fields.truncate(0);
    container->getFields(fields);
    for (int i = 0; i < fields.getLength(); ++i) {
      SoField *field = fields[i];
      if (!field->isConnected())
        continue;
      SoEngineOutput *output = NULL;
      if (field->getConnectedEngine(output) && output && output->getContainer())
        visit(output->getContainer());
      masters.truncate(0);
      field->getConnections(masters);
      for (int m = 0; m < masters.getLength(); ++m) {
        SoFieldContainer *source = masters[m]->getContainer();
        if (!source || seen.count(source))
          continue;
        if (source->isOfType(SoNode::getClassTypeId()) && source->getRefCount() == 0)
          hold(static_cast<SoNode *>(source), field);
        visit(source);
      }
    }
  }
}

} // namespace wtivhost
