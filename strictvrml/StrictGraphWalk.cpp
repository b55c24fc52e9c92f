// The strict writer's graph walk. Every stage of a conversion walks the scene with
// postOrder(), so none of them recurses once per level of nesting.

#include "StrictGraphWalk.h"

#include <Inventor/VRMLnodes/SoVRMLFontStyle.h>
#include <Inventor/VRMLnodes/SoVRMLInline.h>
#include <Inventor/misc/SoChildList.h>
#include <Inventor/misc/SoProto.h>
#include <Inventor/nodes/SoNode.h>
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
  if (node->isOfType(VrmlText::getClassTypeId()) ||
      node->isOfType(SoVRMLFontStyle::getClassTypeId()))
    return true;
  return !node->isOfType(VrmlNode::getClassTypeId());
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
  childNodes(scene, stack);
  std::unordered_set<SoNode *> seen;
  while (!stack.empty()) {
    SoNode *n = stack.back();
    stack.pop_back();
    if (!seen.insert(n).second)
      continue;
    if (!isStandardVrml(n))
      return scene;
    if (n->isOfType(SoVRMLInline::getClassTypeId())) {
      if (SoNode *inner = static_cast<SoVRMLInline *>(n)->getChildData())
        childNodes(inner, stack);
      continue;
    }
    VrmlHeldNodes::append(n, stack);
  }
  return NULL;
}

void walkedBelow(SoNode *node, std::vector<SoNode *> &out)
{
  if (isVrmlClass(node)) {
    if (isStandardVrml(node))
      VrmlHeldNodes::append(node, out);
    if (SoNode *scene = inlinedScene(node))
      out.push_back(scene);
  } else if (!node->isOfType(SoProto::getClassTypeId())) {
    childNodes(node, out);
  }
}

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
      if (open.emplace(n, true).second) {
        stack.push_back({n, {}, 0});
        below(n, stack.back().next);
      }
      continue;
    }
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
      if (it != depth.end() && it->second > d)
        d = it->second;
    }
    depth[n] = d + 1;
  });
  return depth[root];
}

} // namespace strictvrml
