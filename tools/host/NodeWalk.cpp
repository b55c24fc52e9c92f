#include "NodeWalk.h"

#include <Inventor/SoFullPath.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/lists/SoActionMethodList.h>
#include <Inventor/misc/SoState.h>
#include <Inventor/nodes/SoNode.h>
#include <vector>

namespace wtivhost {

namespace {
// A search that looks for nothing itself but sends the wanted types to `visit` on the way.
// Each path a search keeps audits every node on it: N paths through the scene's root make
// the root's child list hold N auditors, and adding and removing them costs time quadratic
// in N. The action's method table sends the wanted types to `found`, which hands over the
// traversal's own path and then runs the search's method for the type; every other type
// keeps the search action's own method.
class TypeVisitor : public SoSearchAction {
public:
  explicit TypeVisitor(SoActionMethodList *methods)
  {
    this->traversalMethods = methods;
    this->setSearchingAll(TRUE); // hidden switch children too; nothing else is looked for
  }

  static void found(SoAction *action, SoNode *node)
  {
    (*static_cast<TypeVisitor *>(action)->visit)(action->getCurPath());
    (*SoSearchAction::getClassActionMethods())[SoNode::getActionMethodIndex(node->getTypeId())](
        action, node);
  }

  static SoActionMethodList *methodsFor(const std::vector<SoType> &types)
  {
    // One table for each set of types, kept for the process (a table's set-up walks every
    // registered type). The list itself is never destroyed either, so the tables stay
    // reachable to the end.
    static auto *tables = new std::vector<std::pair<std::vector<SoType>, SoActionMethodList *>>;
    for (auto &t : *tables)
      if (t.first == types)
        return t.second;
    SoActionMethodList *list = new SoActionMethodList(SoSearchAction::getClassActionMethods());
    for (const SoType &type : types)
      list->addMethod(type, found);
    tables->emplace_back(types, list);
    return list;
  }

  const std::function<void(const SoPath *)> *visit = nullptr;
};
} // namespace

class TypeWalk::Visitor : public TypeVisitor {
public:
  using TypeVisitor::TypeVisitor;
};

TypeWalk::TypeWalk(const std::vector<SoType> &types)
    : visitor(new Visitor(TypeVisitor::methodsFor(types)))
{
}

TypeWalk::~TypeWalk() = default;

void TypeWalk::apply(SoNode *root, const std::function<void(const SoPath *path)> &visit)
{
  if (!root)
    return;
  this->visitor->visit = &visit;
  // The action keeps its state from one application to the next: a group at the top of one
  // root would leave its elements behind for the next.
  SoState *state = this->visitor->getState();
  if (state)
    state->push();
  this->visitor->apply(root);
  if (state)
    state->pop();
  this->visitor->visit = nullptr;
}

} // namespace wtivhost
