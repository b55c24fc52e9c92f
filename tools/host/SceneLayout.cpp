#include <wtivhost/SceneLayout.h>

#include "NodeWalk.h"

#include <Inventor/SoDB.h>
#include <Inventor/SoFullPath.h>
#include <Inventor/sensors/SoSensorManager.h>
#include <wtivnodes/KdMultiButton.h>

#include <vector>

namespace wtivhost {

void layOutScene(SoNode *root)
{
  std::vector<KdMultiButton *> buttons;
  forEachOfType(root, {KdMultiButton::getClassTypeId()}, [&buttons](const SoPath *path) {
    buttons.push_back(
        static_cast<KdMultiButton *>(static_cast<const SoFullPath *>(path)->getTail()));
  });
  for (KdMultiButton *button : buttons) {
    button->reshape();
    // The delay-queue passes this pass scheduled run now: Coin inserts each delay sensor
    // into a sorted queue by a linear scan, so letting 2N of them pile up before running
    // any would make the layout of N buttons quadratic.
    processLayoutQueue();
  }
}

void processLayoutQueue()
{
  // The passes' own writes schedule delay-queue passes; run them to the end.
  SoSensorManager *sm = SoDB::getSensorManager();
  for (int round = 0; round < 100 && sm->isDelaySensorPending(); ++round)
    sm->processDelayQueue(FALSE);
}

} // namespace wtivhost
