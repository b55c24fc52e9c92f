// StrictStillClock: the fields driven from the clock found by walking each connection back
// to its sources.

#include "StrictStillClock.h"

#include <Inventor/SoDB.h>
#include <Inventor/engines/SoEngine.h>
#include <Inventor/engines/SoEngineOutput.h>
#include <Inventor/engines/SoNodeEngine.h>
#include <Inventor/fields/SoField.h>
#include <Inventor/fields/SoFieldData.h>
#include <Inventor/lists/SoFieldList.h>
#include <Inventor/nodes/SoNode.h>
#include <vrml/VrmlRoute.h>

#include <unordered_map>

#include "StrictGraphWalk.h"

namespace strictvrml {

namespace {
// Whether a value reaches `field` from the clock, through field connections and through
// the inputs of the engines whose outputs it is connected from. Each field is judged once;
// a cycle of connections that meets no clock is not driven by it.
class ClockSearch {
public:
  bool drives(SoField *start)
  {
    std::vector<SoField *> stack{start};
    std::vector<SoField *> visited;
    bool found = false;
    while (!stack.empty() && !found) {
      SoField *f = stack.back();
      stack.pop_back();
      auto known = judged.find(f);
      if (known != judged.end()) {
        found = known->second;
        continue;
      }
      judged[f] = false;
      visited.push_back(f);
      if (f == clock) {
        found = true;
        break;
      }
      SoFieldList masters;
      f->getConnections(masters);
      for (int i = 0; i < masters.getLength(); ++i)
        stack.push_back(masters[i]);
      SoEngineOutput *output = NULL;
      if (f->getConnectedEngine(output) && output) {
        SoFieldContainer *engine = output->isNodeEngineOutput()
                                       ? static_cast<SoFieldContainer *>(output->getNodeContainer())
                                       : static_cast<SoFieldContainer *>(output->getContainer());
        // Every input, the eventIns of a node engine among them (getFields() leaves those out).
        const SoFieldData *inputs = engine ? engine->getFieldData() : NULL;
        for (int i = 0; inputs && i < inputs->getNumFields(); ++i)
          stack.push_back(inputs->getField(engine, i));
      }
    }
    // A search that met no clock settles every field it saw; one that met it settles the
    // start only (a field seen on the way may have led there or not).
    if (found) {
      for (SoField *f : visited)
        judged.erase(f);
      judged[start] = true;
    }
    return found;
  }

private:
  SoField *const clock = SoDB::getGlobalField("realTime");
  std::unordered_map<SoField *, bool> judged;
};

// Whether some connection into `field` is a node's wiring rather than a route or engine.
bool isWired(SoField *field)
{
  SoFieldList masters;
  field->getConnections(masters);
  for (int i = 0; i < masters.getLength(); ++i)
    if (VrmlRoute::isWiring(masters[i], field))
      return true;
  return false;
}
} // namespace

StrictStillClock::StrictStillClock(SoNode *root)
{
  if (!root)
    return;
  ClockSearch search;
  postOrder(root, walkedBelow, [&](SoNode *node) {
    const SoFieldData *fd = node->getFieldData();
    for (int i = 0; fd && i < fd->getNumFields(); ++i) {
      SoField *f = fd->getField(node, i);
      if (!f->isConnected() || !f->isConnectionEnabled() || isWired(f) || !search.drives(f))
        continue;
      held.push_back({f, f->getDirty() != FALSE});
      f->enableConnection(FALSE);
    }
  });
}

StrictStillClock::~StrictStillClock()
{
  for (auto it = held.rbegin(); it != held.rend(); ++it) {
    it->field->enableConnection(TRUE);
    it->field->setDirty(it->dirty);
  }
}

} // namespace strictvrml
