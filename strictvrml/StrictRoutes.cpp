// The strict writer's routes. Routes are looked for on the originals, where the route
// hand-over (VrmlRouteHandOver) has left them, and made again between the copies.

#include "StrictRoutes.h"

#include <Inventor/engines/SoEngine.h>
#include <Inventor/engines/SoEngineOutput.h>
#include <Inventor/engines/SoNodeEngine.h>
#include <Inventor/engines/SoOutputData.h>
#include <Inventor/fields/SoField.h>
#include <Inventor/fields/SoFieldData.h>
#include <Inventor/lists/SoFieldList.h>
#include <Inventor/misc/SoProtoInstance.h>
#include <Inventor/nodes/SoNode.h>
#include <vrml/VrmlHeldNodes.h>
#include <vrml/VrmlRoute.h>

#include <vector>

#include "StrictGraphWalk.h"
#include "StrictNodeBuilder.h"
#include "StrictReport.h"

namespace strictvrml {

namespace {
// PROTO instances nest at most this deep in the sources of one route.
const int kProtoRouteDepth = 64;

// The ends that routes into `to` come from: fields of nodes and engine outputs. A PROTO
// instance is not written (its body stands expanded in its place), so a route through one
// of its interface fields is followed to what feeds that field: the route into the
// instance's eventIn, or the body's field behind its eventOut (an IS connection). An
// interface field that nothing feeds was copied into the body as a value. realTime and
// the other global fields reach every copy the same way, and are left out.
void routeSources(SoField *to, std::vector<SoField *> &fields,
                  std::vector<SoEngineOutput *> &outputs, int depth)
{
  SoFieldList masters;
  VrmlRoute::getIncoming(to, masters);
  for (int m = 0; m < masters.getLength(); ++m) {
    SoField *from = masters[m];
    SoFieldContainer *fc = from->getContainer();
    if (!fc || !fc->isOfType(SoNode::getClassTypeId()))
      continue;
    if (fc->isOfType(SoProtoInstance::getClassTypeId())) {
      if (depth < kProtoRouteDepth)
        routeSources(from, fields, outputs, depth + 1);
      continue;
    }
    fields.push_back(from);
  }
  SoEngineOutput *output = NULL;
  if (to->getConnectedEngine(output)) {
    SoFieldContainer *engine = output->getFieldContainer();
    if (engine && !engine->isOfType(SoProtoInstance::getClassTypeId()))
      outputs.push_back(output);
  }
}
} // namespace

std::unordered_set<SoNode *> copyRoutes(SoNode *root, SoNode *result,
                                        const StrictNodeBuilder &copies, StrictReport &report)
{
  std::unordered_set<SoNode *> inResult;
  postOrder(result, VrmlHeldNodes::append, [&](SoNode *n) { inResult.insert(n); });
  std::unordered_set<SoNode *> routed;

  // The copy of an original that stands in the result, or NULL.
  auto written = [&](SoFieldContainer *fc) -> SoNode * {
    if (!fc->isOfType(SoNode::getClassTypeId()))
      return NULL;
    SoNode *copy = copies.copyOf(static_cast<SoNode *>(fc));
    return copy && inResult.count(copy) ? copy : NULL;
  };
  // The routes are looked for in every node the conversion reached, Inventor parts included.
  std::vector<SoNode *> originals;
  postOrder(root, walkedBelow, [&](SoNode *n) { originals.push_back(n); });
  for (SoNode *orig : originals) {
    const SoFieldData *fd = orig->getFieldData();
    SoNode *copy = written(orig);
    for (int i = 0; fd && i < fd->getNumFields(); ++i) {
      SoField *to = fd->getField(orig, i);
      // A route is a connection: a field without one has no route into it.
      if (!to->isConnected())
        continue;
      const SbName toName = fd->getFieldName(i);
      SoField *copyTo = copy ? copy->getField(toName) : NULL;
      std::vector<SoField *> fromFields;
      std::vector<SoEngineOutput *> fromOutputs;
      routeSources(to, fromFields, fromOutputs, 0);
      for (SoField *from : fromFields) {
        SoFieldContainer *fc = from->getContainer();
        SbName fromName;
        fc->getFieldName(from, fromName);
        SoNode *copyFc = written(fc);
        SoField *copyFrom = copyFc ? copyFc->getField(fromName) : NULL;
        if (!copyFrom || !copyTo) {
          report.lostRoute(fc, fromName, orig, toName,
                           !copyFc || !copy ? "an end is not written as a VRML node"
                                            : "the written node has no such field");
          continue;
        }
        VrmlRoute::add(copyFrom, copyTo, 1);
        if (VrmlRoute::isConnected(copyFrom, copyTo)) {
          routed.insert(copyFc);
          routed.insert(copy);
        } else {
          report.lostRoute(fc, fromName, orig, toName, "the written fields cannot be connected");
        }
      }
      // VRML sensors and interpolators send their events from engine outputs.
      for (SoEngineOutput *output : fromOutputs) {
        SbName outputName;
        if (!output->isNodeEngineOutput()) {
          SoEngine *engine = output->getContainer();
          engine->getOutputName(output, outputName);
          report.lostRoute(engine, outputName, orig, toName, "an engine is no VRML node");
          continue;
        }
        SoNodeEngine *engine = output->getNodeContainer();
        engine->getOutputName(output, outputName);
        SoNode *copyEngine = written(engine);
        SoEngineOutput *copyOutput =
            copyEngine && copyEngine->isOfType(SoNodeEngine::getClassTypeId())
                ? static_cast<SoNodeEngine *>(copyEngine)->getOutput(outputName)
                : NULL;
        if (!copyOutput || !copyTo) {
          report.lostRoute(engine, outputName, orig, toName,
                           !copyEngine || !copy ? "an end is not written as a VRML node"
                                                : "the written node has no such field");
          continue;
        }
        copyTo->connectFrom(copyOutput, FALSE, TRUE);
        routed.insert(copyEngine);
        routed.insert(copy);
      }
    }
  }
  return routed;
}

} // namespace strictvrml
