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
#include <vrml/VrmlHeldNodes.h>
#include <vrml/VrmlNode.h>
#include <vrml/VrmlRouteHandOver.h>

#include "StrictGraphWalk.h"
#include "StrictNames.h"
#include "StrictRoutes.h"

namespace strictvrml {

StrictConversion::StrictConversion(std::vector<std::string> &leftOut,
                                   std::vector<std::string> &lostRoutes)
    : report(leftOut, lostRoutes), inventor(state, report), builder(state, inventor, report)
{
}

SoNode *StrictConversion::run(SoNode *root)
{
  state.record(root);
  computeVrmlInside(root);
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

// Whether VRML nodes stand at or below each node, through children (every node the
// conversion may reach, the Inventor parts below VRML nodes included).
void StrictConversion::computeVrmlInside(SoNode *root)
{
  postOrder(root, walkedBelow, [this](SoNode *n) {
    bool inside = isVrmlClass(n);
    SoChildList *kids = inside ? NULL : n->getChildren();
    for (int i = 0; !inside && kids && i < kids->getLength(); ++i)
      inside = builder.holdsVrml((*kids)[i]);
    builder.setHoldsVrml(n, inside);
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
  if (builder.holdsVrml(node)) {
    std::vector<SoNode *> kids;
    childNodes(node, kids);
    for (SoNode *kid : kids)
      if (builder.holdsVrml(kid))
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
  } else if (builder.holdsVrml(node)) {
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
