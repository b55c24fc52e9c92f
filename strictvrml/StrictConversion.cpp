/*!
  \class StrictConversion
  The scene is walked in post-order on an explicit stack (postOrder): dependencies() says
  what must be built before a node, build() builds it from those. A library node is built
  from its replacement, which is asked for once, when the walk first reaches the node.
*/

#include "StrictConversion.h"

#include <Inventor/VRMLnodes/SoVRMLGroup.h>
#include <Inventor/misc/SoChildList.h>
#include <Inventor/misc/SoProto.h>
#include <Inventor/nodes/SoSeparator.h>
#include <vrml/VrmlHeldNodes.h>
#include <vrml/VrmlNode.h>
#include <vrml/VrmlRouteHandOver.h>

#include "StrictGraphWalk.h"
#include "StrictNames.h"
#include "StrictRoutes.h"
#include "StrictStillClock.h"

namespace strictvrml {

StrictConversion::StrictConversion(std::vector<std::string> &leftOut,
                                   std::vector<std::string> &lostRoutes)
    : report(leftOut, lostRoutes), inventor(state, report), builder(state, inventor, report)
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
    if (rep != replacementOf.end() && rep->second) {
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

// A VrmlNode's replacement, with the scene left as it was: the writer's half of the route
// hand-over puts back the routes and the name that handing out the replacement moved.
SoNode *StrictConversion::replace(VrmlNode *node)
{
  VrmlRouteHandOver handOver(node);
  SoNode *probe = node->strictVrmlReplacement();
  if (!probe || probe == node)
    return NULL;
  handOver.putBack(probe);
  return probe;
}

} // namespace strictvrml
