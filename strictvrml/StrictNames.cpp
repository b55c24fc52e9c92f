// The strict writer's naming.

#include "StrictNames.h"

#include <Inventor/misc/SoProtoInstance.h>
#include <Inventor/nodes/SoNode.h>
#include <vrml/VrmlHeldNodes.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace strictvrml {

void nameLike(SoNode *copy, const SoNode *node)
{
  if (node->getName().getLength()) {
    copy->setName(node->getName());
    return;
  }
  SoProtoInstance *instance = SoProtoInstance::findProtoInstance(node);
  if (instance && instance->getName().getLength())
    copy->setName(instance->getName());
}

namespace {
// A name as a VRML 2.0 identifier: Coin's names may hold characters VRML reserves, start
// with a digit or spell one of VRML's keywords, which a plain reader takes for what they
// say (`DEF ROUTE Transform`).
std::string vrmlIdentifier(const char *name)
{
  static const std::unordered_set<std::string> keywords = {
      "DEF", "EXTERNPROTO", "FALSE", "IS",      "NULL",     "PROTO",        "ROUTE",
      "TO",  "TRUE",        "USE",   "eventIn", "eventOut", "exposedField", "field"};
  std::string s(name);
  for (char &c : s)
    if (c == '#' || c == ',' || c == '[' || c == ']' || c == '.' || c == '{' || c == '}' ||
        c == '"' || c == '\'' || c == '\\' || static_cast<unsigned char>(c) <= ' ')
      c = '_';
  if (!s.empty() && ((s[0] >= '0' && s[0] <= '9') || s[0] == '+' || s[0] == '-'))
    s.insert(0, "_");
  if (keywords.count(s))
    s += "_";
  return s;
}
} // namespace

void nameUniquely(SoNode *result, const std::unordered_set<SoNode *> &routed)
{
  // The result in write order (fields first to last), with the number of references.
  std::vector<SoNode *> order;
  std::unordered_map<SoNode *, int> uses;
  {
    std::vector<SoNode *> stack{result};
    uses[result] = 1;
    while (!stack.empty()) {
      SoNode *n = stack.back();
      stack.pop_back();
      order.push_back(n);
      std::vector<SoNode *> held;
      VrmlHeldNodes::append(n, held);
      for (auto it = held.rbegin(); it != held.rend(); ++it)
        if (uses[*it]++ == 0)
          stack.push_back(*it);
    }
  }
  // Each name looked up once: Coin finds a node's name in a locked dictionary.
  std::vector<SbName> names;
  names.reserve(order.size());
  std::unordered_set<std::string> taken;
  for (SoNode *n : order) {
    names.push_back(n->getName());
    if (names.back().getLength())
      taken.insert(names.back().getString());
  }
  std::unordered_set<std::string> given;
  std::unordered_map<std::string, int> serial;
  for (size_t at = 0; at < order.size(); ++at) {
    SoNode *n = order[at];
    if (!names[at].getLength() && uses[n] < 2 && !routed.count(n))
      continue;
    const std::string name = names[at].getString();
    std::string wanted = name.empty() ? "_" : vrmlIdentifier(name.c_str());
    std::string unique = wanted;
    while (given.count(unique) || (unique != name && taken.count(unique)) || unique == "_")
      unique = wanted + "_" + std::to_string(++serial[wanted]);
    given.insert(unique);
    if (unique != name)
      n->setName(SbName(unique.c_str()));
  }
}

} // namespace strictvrml
