#include <wtivnodes/KdSceneSearch.h>

#include <Inventor/SoFullPath.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/misc/SoState.h>
#include <Inventor/nodes/SoNode.h>
#include <memory>

SoNode *KdSceneSearch::firstOfType(SoNode *root, SoType type, SoSearchAction *search)
{
  if (root == NULL)
    return NULL;
  // A fresh action only when the caller keeps none: making one costs more than the search.
  std::unique_ptr<SoSearchAction> fresh(search ? nullptr : new SoSearchAction);
  SoSearchAction &action = search ? *search : *fresh;
  action.reset();
  action.setType(type, TRUE);
  action.setInterest(SoSearchAction::FIRST);
  // A kept action keeps its state from one apply to the next: a Group at the top of one
  // graph would leave its elements behind for the next search.
  SoState *state = search ? action.getState() : NULL;
  if (state)
    state->push();
  action.apply(root);
  if (state)
    state->pop();
  SoFullPath *path = static_cast<SoFullPath *>(action.getPath());
  SoNode *tail = path ? path->getTail() : NULL;
  // The found path holds references to the graph: a kept action lets them go at once.
  if (search)
    action.reset();
  return (tail && tail->isOfType(type)) ? tail : NULL;
}
