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
  // Every button held anywhere in the scene, inner buttons first, in one batch (what a plain
  // Coin host gets from the read-time pass); then whatever the passes left in the queue.
  KdMultiButton::reshapeAll(root);
  processLayoutQueue();
}

void processLayoutQueue()
{
  // The passes' own writes schedule delay-queue passes; run them to the end.
  SoSensorManager *sm = SoDB::getSensorManager();
  for (int round = 0; round < 100 && sm->isDelaySensorPending(); ++round)
    sm->processDelayQueue(FALSE);
}

} // namespace wtivhost
