#pragma once
// SceneView: a scene made ready to be looked at the way renderScene looks at it, for a
// host's own viewer.

#include <wtivhost/Export.h>

class SoCamera;
class SoNode;
class SoSeparator;

namespace wtivhost {

/*!
  Holds the scene under a root with the camera renderScene would look through (see
  RenderRequest::viewAll) for a viewing area of width x height, near and far planes fitted,
  and a headlight when the scene has no light. With viewAll, the scene's own cameras are
  taken out of their groups while the view lives (an empty node stands in for each, so that
  child indices stay), and put back when it ends. The scene is held by a reference.
*/
class WTIVHOST_API SceneView {
public:
  SceneView(SoNode *scene, int width, int height, bool viewAll);
  ~SceneView();
  SceneView(const SceneView &) = delete;
  SceneView &operator=(const SceneView &) = delete;

  /// What a viewer shows: the scene, its camera and headlight.
  SoSeparator *getRoot() const { return root; }
  /// The camera that shows the view (inside getRoot()).
  SoCamera *getCamera() const { return camera; }

private:
  struct PassedOver;
  SoSeparator *root;
  SoCamera *camera;
  PassedOver *passedOver;
};

} // namespace wtivhost
