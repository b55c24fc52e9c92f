/*
  The check of a graph read, before any action is applied to it: its nesting, the cycles Coin
  cannot traverse, and what Coin's VRML Text would use without a check.
*/

#include "GraphCheck.h"

#include "NodeNames.h"

#include <wtivhost/SceneReader.h>

#include <Inventor/VRMLnodes/SoVRMLFontStyle.h>
#include <Inventor/VRMLnodes/SoVRMLInline.h>
#include <Inventor/VRMLnodes/SoVRMLScript.h>
#include <Inventor/VRMLnodes/SoVRMLText.h>
#include <Inventor/misc/SoChildList.h>
#include <Inventor/nodes/SoFile.h>
#include <Inventor/nodes/SoGroup.h>
#include <vrml/VrmlHeldNodes.h>
#include <wtivnodes/KdMultiButton.h>
#include <wtivnodes/KdTextGraph.h>

#include <unordered_map>
#include <vector>

namespace wtivhost {

namespace {

// A node that traverses nothing when it is reached again inside its own traversal.
bool guardsReentry(const SoNode *node)
{
  return node->isOfType(KdTextGraph::getClassTypeId()) ||
         node->isOfType(KdMultiButton::getClassTypeId());
}

// What lies below `node` as a file nests it: a group's children, what an Inline or a File
// includes, and the values of node fields (a Script's fields are data). Other nodes' child
// lists mirror their fields or hold graphs of their own making.
void below(SoNode *node, std::vector<SoNode *> &out)
{
  out.clear();
  if (node->isOfType(SoGroup::getClassTypeId()) || node->isOfType(SoFile::getClassTypeId()) ||
      node->isOfType(SoVRMLInline::getClassTypeId())) {
    SoChildList *kids = node->getChildren();
    for (int i = 0; kids && i < kids->getLength(); ++i)
      out.push_back((*kids)[i]);
  }
  if (!node->isOfType(SoVRMLScript::getClassTypeId()))
    VrmlHeldNodes::append(node, out);
}

// Coin's VRML Text takes its fontStyle for a VRML FontStyle and reads the first family and
// style without looking.
void clearForeignFontStyle(SoVRMLText *text, std::vector<std::string> &warnings)
{
  SoNode *fs = text->fontStyle.getValue();
  if (!fs)
    return;
  if (!fs->isOfType(SoVRMLFontStyle::getClassTypeId())) {
    warnings.push_back("the fontStyle of " + describeNode(text) + " holds " + describeNode(fs) +
                       ", not a FontStyle: cleared");
    text->fontStyle.setValue(nullptr);
    return;
  }
  SoVRMLFontStyle *style = static_cast<SoVRMLFontStyle *>(fs);
  if (style->family.getNum() == 0) {
    warnings.push_back(describeNode(style) + " has no family: SERIF given");
    style->family.setValue("SERIF");
  }
  if (style->style.getNum() == 0) {
    warnings.push_back(describeNode(style) + " has no style: PLAIN given");
    style->style.setValue("PLAIN");
  }
}

std::string nestedTooDeep(const std::string &where)
{
  const std::string limit = std::to_string(kNestingLimit);
  return "the scene is nested more than " + limit + " levels deep (" + where +
         "); the reader acts on scenes nested up to " + limit + " levels";
}

} // namespace

std::string checkGraph(SoNode *root, std::vector<std::string> &warnings)
{
  if (!root)
    return std::string();
  // Depth-first without recursion; levels are counted below the root, which may be the
  // group Coin puts around a file's nodes. A node's depth is 1 + the deepest below it; a node
  // reached again while below itself closes a cycle, which is harmless only when a node on
  // it guards against being reached again.
  struct Frame {
    SoNode *node;
    std::vector<SoNode *> next;
    size_t at;
    int depth;   // the deepest below, so far
    int guarded; // guarding nodes on the stack up to and including this one
  };
  enum { OnStack = -1 };
  std::unordered_map<SoNode *, int> done; // depth, or OnStack with its stack index below
  std::unordered_map<SoNode *, size_t> stackIndex;
  std::vector<Frame> stack;
  auto push = [&](SoNode *node) {
    if (node->isOfType(SoVRMLText::getClassTypeId()))
      clearForeignFontStyle(static_cast<SoVRMLText *>(node), warnings);
    Frame f{
        node, {}, 0, 1, (stack.empty() ? 0 : stack.back().guarded) + (guardsReentry(node) ? 1 : 0)};
    below(node, f.next);
    done[node] = OnStack;
    stackIndex[node] = stack.size();
    stack.push_back(std::move(f));
  };
  push(root);
  while (!stack.empty()) {
    Frame &top = stack.back();
    if (top.at < top.next.size()) {
      SoNode *n = top.next[top.at++];
      auto it = done.find(n);
      if (it == done.end()) {
        if (static_cast<int>(stack.size()) > kNestingLimit) {
          return nestedTooDeep("at " + describeNode(n));
        }
        push(n);
      } else if (it->second == OnStack) {
        const size_t at = stackIndex[n];
        const int guardedBefore = at == 0 ? 0 : stack[at - 1].guarded;
        if (top.guarded == guardedBefore) {
          return describeNode(n) + " holds itself (through " + describeNode(top.node) +
                 "); Coin cannot act on such a scene";
        }
      } else if (top.depth < it->second + 1) {
        top.depth = it->second + 1;
        if (static_cast<int>(stack.size()) - 2 + top.depth > kNestingLimit) {
          return nestedTooDeep("below " + describeNode(top.node));
        }
      }
      continue;
    }
    const int depth = top.depth;
    SoNode *node = top.node;
    done[node] = depth;
    stackIndex.erase(node);
    stack.pop_back();
    if (!stack.empty() && stack.back().depth < depth + 1)
      stack.back().depth = depth + 1;
  }
  return std::string();
}

} // namespace wtivhost
