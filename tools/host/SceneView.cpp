/*
 * Prepares a scene for viewing and holds a reference to the resulting root until destruction.
 */
#include <wtivhost/SceneView.h>

#include "ViewSetup.h"

#include <Inventor/SbViewportRegion.h>
#include <Inventor/nodes/SoSeparator.h>

namespace wtivhost {

struct SceneView::PassedOver {
  PassedOver(SoNode *scene, const SoCamera *keep) : cameras(scene, keep) {}
  CamerasPassedOver cameras;
};

SceneView::SceneView(SoNode *scene, int width, int height, bool viewAll) : passedOver(nullptr)
{
  PreparedView view = prepareView(scene, SbViewportRegion(width, height), viewAll);
  root = view.root;
  camera = view.camera;
  if (view.exclusive)
    passedOver = new PassedOver(root, camera);
}

SceneView::~SceneView()
{
  // Goes first, while root is still referenced, since it was built on that graph; null unless the
  // view was exclusive.
  delete passedOver;
  root->unref();
}

} // namespace wtivhost
