/*!
  \class StrictConversion
  The scene is walked in post-order on an explicit stack (postOrder): dependencies() says
  what must be built before a node, build() builds it from those. A library node is built
  from its replacement, which is asked for once, when the walk first reaches the node.
*/

#include "StrictConversion.h"

#include <Inventor/VRMLnodes/SoVRMLGroup.h>
#include <Inventor/fields/SoField.h>
#include <Inventor/fields/SoFieldData.h>
#include <Inventor/lists/SoFieldList.h>
#include <Inventor/misc/SoChildList.h>
#include <Inventor/misc/SoProto.h>
#include <Inventor/nodes/SoSeparator.h>
#include <vrml/VrmlHeldNodes.h>
#include <vrml/VrmlNode.h>
#include <vrml/VrmlRoute.h>
#include <vrml/VrmlRouteHandOver.h>

#include "StrictGraphWalk.h"
#include "StrictHeadlight.h"
#include "StrictNames.h"
#include "StrictRoutes.h"
#include "StrictStillClock.h"
#include "StrictTriangles.h"

namespace strictvrml {

StrictConversion::StrictConversion(std::vector<std::string> &leftOut,
                                   std::vector<std::string> &approximated,
                                   std::vector<std::string> &lostRoutes)
    : report(leftOut, approximated, lostRoutes), inventor(state, report),
      builder(state, inventor, report)
{
}

SoNode *StrictConversion::run(SoNode *root)
{
  // The values the clock drives are written as the scene holds them.
  const StrictStillClock still(root);
  state.record(root);
  computePiecewise(root);
  postOrder(
      root, [this](SoNode *n, std::vector<SoNode *> &out) { dependencies(n, out); },
      [this](SoNode *n) { build(n); });
  SoNode *result = builder.asChild(root, builder.copyOf(root));
  if (!result)
    result = new SoVRMLGroup;
  result = withSceneHeadlight(root, result);
  result->ref();
  nameUniquely(result, copyRoutes(root, result, builder, report));
  // Each copy kept held one reference while the conversion ran; copies that ended up
  // outside the result go with it.
  builder.releaseCopies();
  return result;
}

// Which nodes are converted child by child: those at or below which VRML nodes stand
// (through children: every node the conversion may reach, the Inventor parts below VRML
// nodes included), and plain Inventor groups that hold a plain transformation followed by
// siblings, or such a group, through plain groups. Coin's conversion puts each sibling
// after a transformation inside the Transform made for it, so N side by side nest N deep,
// and Coin's conversion then takes time as N^2.
void StrictConversion::computePiecewise(SoNode *root)
{
  std::unordered_map<SoNode *, bool> vrml, split, carried;
  postOrder(root, walkedBelow, [&](SoNode *n) {
    bool inside = isVrmlClass(n), nests = false, kept = true, transforms = false;
    SoChildList *kids = inside ? NULL : n->getChildren();
    const bool plain = isPlainGroup(n);
    for (int i = 0; kids && i < kids->getLength(); ++i) {
      SoNode *kid = (*kids)[i];
      inside = inside || vrml[kid];
      nests = nests || split[kid];
      transforms = transforms || (isPlainTransformation(kid) && i + 1 < kids->getLength());
      kept = kept && (kid->isOfType(SoSeparator::getClassTypeId()) ? true
                      : kid->getChildren()                         ? carried[kid]
                                                                   : carriesOver(kid));
    }
    // A group whose children leave only state that a run converted apart starts with
    // (carriesOver) may be split at its transformations.
    carried[n] = plain && kept;
    const bool splits = carried[n] && transforms;
    builder.setSplitsAtTransformations(n, splits);
    nests = plain && (nests || splits);
    vrml[n] = inside;
    split[n] = nests;
    builder.setPiecewise(n, inside || nests);
  });
}

// What must be converted before `node`: its replacement, the nodes a VRML node holds, the
// children of an Inventor group that hold VRML nodes themselves.
void StrictConversion::dependencies(SoNode *node, std::vector<SoNode *> &out)
{
  if (isVrmlClass(node)) {
    if (node->isOfType(VrmlNode::getClassTypeId()) && !isStandardVrml(node)) {
      // A node that draws something other than its replacement is written as what it
      // draws: its triangles, or its drawing converted as the scene is.
      SbBool asTriangles = FALSE;
      SoNode *drawn = static_cast<VrmlNode *>(node)->strictVrmlDrawing(asTriangles);
      if (drawn && asTriangles) {
        drawnAsTriangles.insert(node);
        return;
      }
      if (drawn && drawn != node) {
        drawingOf[node] = drawn;
        state.recordInPlaceOf(drawn, node);
        computePiecewise(drawn);
        out.push_back(drawn);
        return;
      }
      SoNode *r = replace(static_cast<VrmlNode *>(node));
      replacementOf[node] = r;
      if (r)
        out.push_back(r);
      return;
    }
    if (isStandardVrml(node))
      VrmlHeldNodes::append(node, out);
    if (SoNode *scene = inlinedScene(node))
      out.push_back(scene);
    return;
  }
  // Children without VRML nodes are converted with their Inventor siblings, in runs.
  if (builder.piecewise(node)) {
    std::vector<SoNode *> kids;
    childNodes(node, kids);
    for (SoNode *kid : kids)
      if (builder.piecewise(kid))
        out.push_back(kid);
  }
}

void StrictConversion::build(SoNode *node)
{
  SoNode *copy = NULL;
  if (isVrmlClass(node)) {
    auto rep = replacementOf.find(node);
    auto drawing = drawingOf.find(node);
    if (drawnAsTriangles.count(node)) {
      copy = drawnTriangles(node, state);
      if (copy)
        nameLike(copy, node);
    } else if (drawing != drawingOf.end()) {
      copy = builder.copyOf(drawing->second);
    } else if (rep != replacementOf.end() && rep->second) {
      copy = builder.copyOf(rep->second);
      if (copy)
        nameLike(copy, node);
    } else if (SoNode *scene = inlinedScene(node)) {
      // The Inline's scene in its place, as a group.
      SoVRMLGroup *group = new SoVRMLGroup;
      group->ref();
      nameLike(group, node);
      if (SoNode *c = builder.asChild(scene, builder.copyOf(scene)))
        group->addChild(c);
      group->unrefNoDelete();
      copy = group;
    } else if (isUnreadInline(node)) {
      // Written as the scene shows it: an empty group.
      SoVRMLGroup *group = new SoVRMLGroup;
      nameLike(group, node);
      report.leftOutNode(node, "its file was found but not read");
      copy = group;
    } else if (isStandardVrml(node)) {
      copy = builder.copyStandardVrml(node);
    } else if (node->isOfType(VrmlNode::getClassTypeId())) {
      copy = builder.makeWorldInfo(node);
    } else {
      report.leftOutNode(node);
    }
  } else if (node->isOfType(SoProto::getClassTypeId())) {
    // A PROTO definition: its instances are written expanded where they stand.
  } else if (builder.piecewise(node)) {
    copy = builder.convertMixedGroup(node);
  } else {
    copy = inventor.convert({node});
  }
  builder.setCopy(node, copy);
}

namespace {
// The routes into and out of a node's fields, taken off while the node hands out its
// replacement and put back after, without a notification. Handing a replacement out moves
// the routes it shares with the node onto it, and Coin notifies a field at each connection
// made: a host's sensor on the node's field (or on a field a route leads to) would run in
// the middle of the conversion, and one that edits the scene would free nodes the walk
// holds. With no route on the node, the hand-out moves nothing; the routes come back in
// the order each field had its connections, which decides the value a field with several
// takes.
class RoutesAside {
public:
  explicit RoutesAside(SoNode *node)
  {
    const SoFieldData *fd = node->getFieldData();
    for (int i = 0; fd && i < fd->getNumFields(); ++i) {
      SoField *field = fd->getField(node, i);
      SoFieldList sources, destinations;
      VrmlRoute::getIncoming(field, sources);
      VrmlRoute::getOutgoing(field, destinations);
      if (sources.getLength())
        takeOff(field);
      for (int k = 0; k < destinations.getLength(); ++k)
        takeOff(destinations[k]);
    }
  }
  ~RoutesAside()
  {
    for (Taken &t : taken) {
      for (SoField *master : t.masters)
        if (VrmlRoute::isConnected(master, t.field))
          t.field->disconnect(master);
      for (SoField *master : t.masters)
        t.field->connectFrom(master, TRUE, TRUE);
    }
  }
  RoutesAside(const RoutesAside &) = delete;
  RoutesAside &operator=(const RoutesAside &) = delete;

private:
  struct Taken {
    SoField *field;
    std::vector<SoField *> masters; // every field connection, in order
  };
  // Takes off the routes into `field`, once, noting all its field connections.
  void takeOff(SoField *field)
  {
    for (const Taken &t : taken)
      if (t.field == field)
        return;
    Taken t{field, {}};
    SoFieldList masters;
    field->getConnections(masters);
    for (int k = 0; k < masters.getLength(); ++k)
      t.masters.push_back(masters[k]);
    for (SoField *master : t.masters)
      if (!VrmlRoute::isWiring(master, field))
        field->disconnect(master);
    taken.push_back(std::move(t));
  }
  std::vector<Taken> taken;
};
} // namespace

// A VrmlNode's replacement, with the scene left as it was and no host code run: the node's
// routes stand aside while it is asked, and the writer's half of the hand-over takes back
// the name (and any route the node moved all the same).
SoNode *StrictConversion::replace(VrmlNode *node)
{
  VrmlRouteHandOver handOver(node);
  SoNode *probe = NULL;
  {
    const RoutesAside aside(node);
    probe = node->strictVrmlReplacement();
  }
  if (!probe || probe == node)
    return NULL;
  handOver.putBack(probe);
  return probe;
}

} // namespace strictvrml
