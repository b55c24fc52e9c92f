// The strict writer's graph walk. Every stage of a conversion walks the scene with
// postOrder(), so none of them recurses once per level of nesting.

#include "StrictGraphWalk.h"

#include <Inventor/VRMLnodes/SoVRMLFontStyle.h>
#include <Inventor/VRMLnodes/SoVRMLInline.h>
#include <Inventor/misc/SoChildList.h>
#include <Inventor/misc/SoProto.h>
#include <Inventor/nodes/SoBaseColor.h>
#include <Inventor/nodes/SoCamera.h>
#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoCoordinate4.h>
#include <Inventor/nodes/SoDirectionalLight.h>
#include <Inventor/nodes/SoInfo.h>
#include <Inventor/nodes/SoLabel.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoMaterialBinding.h>
#include <Inventor/nodes/SoMatrixTransform.h>
#include <Inventor/nodes/SoNode.h>
#include <Inventor/nodes/SoNormal.h>
#include <Inventor/nodes/SoNormalBinding.h>
#include <Inventor/nodes/SoRotation.h>
#include <Inventor/nodes/SoRotationXYZ.h>
#include <Inventor/nodes/SoScale.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoShape.h>
#include <Inventor/nodes/SoShapeHints.h>
#include <Inventor/nodes/SoTransform.h>
#include <Inventor/nodes/SoTranslation.h>
#include <vrml/Vrml.h>
#include <vrml/VrmlHeldNodes.h>
#include <vrml/VrmlNode.h>
#include <vrml/VrmlText.h>

#include <unordered_map>
#include <unordered_set>

namespace strictvrml {

bool isVrmlClass(const SoNode *node)
{
  return Vrml::isVrmlClass(node->getTypeId());
}

bool isStandardVrml(const SoNode *node)
{
  if (!isVrmlClass(node))
    return false;
  // These two are accepted before the VrmlNode test below, so its answer cannot rule them out.
  if (node->isOfType(VrmlText::getClassTypeId()) ||
      node->isOfType(SoVRMLFontStyle::getClassTypeId()))
    return true;
  return !node->isOfType(VrmlNode::getClassTypeId());
}

bool isPlainGroup(const SoNode *node)
{
  // Types are compared exactly because isOfType() would also accept subclasses such as SoSwitch,
  // which does more than order its children.
  const SoType t = node->getTypeId();
  return t == SoSeparator::getClassTypeId() || t == SoGroup::getClassTypeId();
}

bool isPlainTransformation(const SoNode *node)
{
  // The table is filled on the first call and kept, so Coin must be initialised before then: the
  // class types are only valid once registered.
  static const SoType types[] = {
      SoTransform::getClassTypeId(), SoTranslation::getClassTypeId(),
      SoRotation::getClassTypeId(),  SoRotationXYZ::getClassTypeId(),
      SoScale::getClassTypeId(),     SoMatrixTransform::getClassTypeId(),
  };
  const SoType t = node->getTypeId();
  for (const SoType &plain : types)
    if (t == plain)
      return true;
  return false;
}

bool carriesOver(const SoNode *node)
{
  if (isPlainTransformation(node))
    return true;
  if (node->isOfType(SoMaterial::getClassTypeId())) {
    const SoMaterial *m = static_cast<const SoMaterial *>(node);
    // An empty field passes like a single value. One diffuse colour with three transparencies
    // fails, since every field has to hold at most one.
    return m->ambientColor.getNum() <= 1 && m->diffuseColor.getNum() <= 1 &&
           m->specularColor.getNum() <= 1 && m->emissiveColor.getNum() <= 1 &&
           m->shininess.getNum() <= 1 && m->transparency.getNum() <= 1;
  }
  if (node->isOfType(SoBaseColor::getClassTypeId()))
    return static_cast<const SoBaseColor *>(node)->rgb.getNum() <= 1;
  // Any other binding is refused right here and never reaches the table below.
  if (node->isOfType(SoMaterialBinding::getClassTypeId()))
    return static_cast<const SoMaterialBinding *>(node)->value.getValue() ==
           SoMaterialBinding::OVERALL;
  static const SoType types[] = {
      SoShape::getClassTypeId(),
      SoCoordinate3::getClassTypeId(),
      SoCoordinate4::getClassTypeId(),
      SoNormal::getClassTypeId(),
      SoNormalBinding::getClassTypeId(),
      SoShapeHints::getClassTypeId(),
      SoDirectionalLight::getClassTypeId(),
      SoCamera::getClassTypeId(),
      SoInfo::getClassTypeId(),
      SoLabel::getClassTypeId(),
  };
  // Unlike the plain transformations, these match by isOfType(), so a SoCube passes as a SoShape
  // and a SoPerspectiveCamera as a SoCamera.
  for (const SoType &t : types)
    if (node->isOfType(t))
      return true;
  return isVrmlClass(node);
}

void childNodes(SoNode *node, std::vector<SoNode *> &out)
{
  SoChildList *kids = node->getChildren();
  for (int i = 0; kids && i < kids->getLength(); ++i)
    out.push_back((*kids)[i]);
}

SoNode *inlinedScene(const SoNode *node)
{
  if (!node->isOfType(SoVRMLInline::getClassTypeId()))
    return NULL;
  SoNode *scene = static_cast<const SoVRMLInline *>(node)->getChildData();
  if (!scene)
    return NULL;
  // Coin reads each file into an Inventor group of its own: its children are the file's.
  std::vector<SoNode *> stack;
  // The search starts at the children: the group around them is an Inventor node and would itself
  // fail the isStandardVrml() test.
  childNodes(scene, stack);
  std::unordered_set<SoNode *> seen;
  while (!stack.empty()) {
    SoNode *n = stack.back();
    stack.pop_back();
    // A node reached twice is examined once, which also ends the loop when scenes refer back to
    // themselves.
    if (!seen.insert(n).second)
      continue;
    // The outermost scene is returned even if the node was found in a nested Inline; walkedBelow()
    // asks again for that Inline when the walk gets to it.
    if (!isStandardVrml(n))
      return scene;
    if (n->isOfType(SoVRMLInline::getClassTypeId())) {
      // A nested Inline's contents join the same search, so one foreign node two files down is
      // enough to have the outer scene written out.
      if (SoNode *inner = static_cast<SoVRMLInline *>(n)->getChildData())
        childNodes(inner, stack);
      continue;
    }
    VrmlHeldNodes::append(n, stack);
  }
  return NULL;
}

bool isUnreadInline(const SoNode *node)
{
  if (!node->isOfType(SoVRMLInline::getClassTypeId()))
    return false;
  SoVRMLInline *in = const_cast<SoVRMLInline *>(static_cast<const SoVRMLInline *>(node));
  return !in->getChildData() && in->url.getNum() > 0 && in->getFullURLName().getLength() > 0;
}

void walkedBelow(SoNode *node, std::vector<SoNode *> &out)
{
  if (isVrmlClass(node)) {
    if (isStandardVrml(node))
      VrmlHeldNodes::append(node, out);
    // The scene's group is pushed whole; when the walk reaches it, it takes the childNodes()
    // branch below.
    if (SoNode *scene = inlinedScene(node))
      out.push_back(scene);
  } else if (!node->isOfType(SoProto::getClassTypeId())) {
    childNodes(node, out);
  }
}

// Each frame keeps its successor list and the position reached in it. With A above B and C, and B
// also above C, the calls to `post` come in the order C, B, A.
void postOrder(SoNode *root, const Successors &below, const std::function<void(SoNode *)> &post)
{
  struct Frame {
    SoNode *node;
    std::vector<SoNode *> next;
    size_t at;
  };
  std::unordered_map<SoNode *, bool> open; // true: open, false: done
  std::vector<Frame> stack;
  stack.push_back({root, {}, 0});
  open[root] = true;
  below(root, stack.back().next);
  while (!stack.empty()) {
    Frame &top = stack.back();
    if (top.at < top.next.size()) {
      SoNode *n = top.next[top.at++];
      // emplace() refuses a node that is already known, open or done, so shared nodes are entered
      // once and cycles end.
      if (open.emplace(n, true).second) {
        stack.push_back({n, {}, 0});
        below(n, stack.back().next);
      }
      // The push may have moved the frames, leaving `top` dangling; the next turn fetches it
      // afresh.
      continue;
    }
    // The node is copied out first because the pop destroys the frame `top` refers to.
    SoNode *done = top.node;
    stack.pop_back();
    open[done] = false;
    post(done);
  }
}

size_t depthOf(SoNode *root)
{
  std::unordered_map<SoNode *, size_t> depth;
  postOrder(root, walkedBelow, [&depth](SoNode *n) {
    std::vector<SoNode *> below;
    walkedBelow(n, below);
    size_t d = 0;
    for (SoNode *b : below) {
      auto it = depth.find(b);
      // A successor without an entry is one still open in a cycle, and adds no depth. A leaf gets
      // 1; a root over a leaf and a group holding a leaf gets 3.
      if (it != depth.end() && it->second > d)
        d = it->second;
    }
    depth[n] = d + 1;
  });
  return depth[root];
}

} // namespace strictvrml
