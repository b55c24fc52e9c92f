#include "TestNodes.h"

#include <wtivnodes/KdMultiButton.h>
#include <wtivnodes/KdSceneSearch.h>

#include <Inventor/SoDB.h>
#include <Inventor/SoFullPath.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/lists/SoPathList.h>
#include <Inventor/sensors/SoSensorManager.h>

namespace wtivtest {

SoNode *findFirst(SoNode *root, SoType type)
{
  return KdSceneSearch::firstOfType(root, type);
}

void layOutButtons(SoNode *root)
{
  if (!root)
    return;
  SoSearchAction search;
  search.setType(KdMultiButton::getClassTypeId());
  search.setInterest(SoSearchAction::ALL);
  search.setSearchingAll(TRUE);
  search.apply(root);
  // The full path: its public tail stops at a node that hides its children.
  for (int i = 0; i < search.getPaths().getLength(); ++i) {
    SoNode *tail = static_cast<SoFullPath *>(search.getPaths()[i])->getTail();
    if (tail->isOfType(KdMultiButton::getClassTypeId()))
      static_cast<KdMultiButton *>(tail)->reshape();
  }
  SoSensorManager *sm = SoDB::getSensorManager();
  for (int round = 0; round < 100 && sm->isDelaySensorPending(); ++round)
    sm->processDelayQueue(FALSE);
}

} // namespace wtivtest
