#pragma once
// makeViewable: gives a scene a camera and a light when it has none, for offscreen renders.

#include <Inventor/SbViewportRegion.h>
#include <vector>

class SoCamera;
class SoGroup;
class SoInfo;
class SoNode;
class SoSeparator;

/*!
  Returns a new separator (reference count 0: the caller refs and unrefs it) that holds, in
  order: a directional light shining along the view direction (a viewer's headlight) when the
  scene has no light, Inventor or VRML; a perspective camera aimed at the whole scene with
  viewAll() for the viewport vp when the scene has no Inventor camera (SoCamera: a VRML
  Viewpoint does not place Coin's camera); and the scene itself. A scene with its own camera
  keeps it. A NULL scene gives a separator with camera and light only.

  The headlight's direction is in eye space; that holds for renderers that start each render
  with identity matrices, as HeadlessRenderer does.
*/
SoSeparator *makeViewable(SoNode *scene, const SbViewportRegion &vp);

/// Where the camera of a prepared view comes from.
enum class ViewSource {
  SceneCamera, ///< the scene's first Inventor camera, as the scene has it
  Viewpoint,   ///< a camera standing where the scene's first VRML Viewpoint stands
  Fitted       ///< a perspective camera looking down -Z, fitted to the whole scene
};

/// A scene made ready to be looked at (prepareView()).
struct PreparedView {
  SoSeparator *root = nullptr; ///< holds the scene; referenced once, the caller unrefs it
  SoCamera *camera = nullptr;  ///< the camera that shows the view (inside root)
  ViewSource source = ViewSource::Fitted;
  /// TRUE when the scene's other cameras must be passed over (HeadlessRenderer::setViewCamera):
  /// the view was asked to ignore them all, or it looks through the first and a later one
  /// would set the view again.
  bool exclusive = false;
};

/*!
  Prepares scene for a render the way a viewer shows it. The camera is, in order: with
  viewAll, a fitted camera (fitCamera()) that replaces every camera of the scene; else the
  scene's first Inventor camera, unchanged; else, with no Inventor camera, a perspective
  camera at the first VRML Viewpoint's place (position and orientation in world space,
  heightAngle from fieldOfView); else a fitted camera. A headlight is added when the scene
  has no light, as makeViewable() does. The near and far planes of the camera are fitted
  to the scene (fitClippingPlanes()) before it is returned; a renderer keeps them fitted with
  HeadlessRenderer::setAutoClipping().
*/
PreparedView prepareView(SoNode *scene, const SbViewportRegion &vp, bool viewAll);

/*!
  Turns camera to look down -Z and places it so that the bounding box of scene fills the view for vp
  with a small margin: every corner of the box lies inside the central 90% of the image in both
  directions, whatever the aspect ratio (for a perspective camera its heightAngle counts; an
  orthographic one gets the height that frames the box). Sets orientation, position and
  focalDistance, and fits the near and far planes; the camera is taken to stand at the top of
  scene's space. Returns FALSE and leaves the camera as it was when the scene has an empty bounding
  box.
*/
bool fitCamera(SoCamera *camera, SoNode *scene, const SbViewportRegion &vp);

/*!
  Fits the near and far planes of camera to the bounding box of root (which holds the
  camera) as Coin's viewers do with automatic clipping planes: the box is taken into the
  camera's space (its model matrix in root included), the planes are set just around it, and
  for a perspective camera the near plane is kept at or above far / 512 so that the depth
  buffer keeps its precision. Nothing between the planes in front of the camera is clipped.
  Returns FALSE and leaves the camera as it was when the box is empty or lies wholly behind
  the camera.
*/
bool fitClippingPlanes(SoCamera *camera, SoNode *root, const SbViewportRegion &vp);

/*!
  While it lives, every camera of scene but keep is taken out of its group and an empty node
  stands in its place (so that child indices, a Switch's whichChild among them, stay as they
  are); the destructor puts the cameras back. A camera whose parent is not a group (hidden in
  a node's private children) stays. HeadlessRenderer uses it around a render with a view
  camera; a viewer holds one for as long as it shows the scene.
*/
class CamerasPassedOver {
public:
  CamerasPassedOver(SoNode *scene, const SoCamera *keep);
  ~CamerasPassedOver();
  CamerasPassedOver(const CamerasPassedOver &) = delete;
  CamerasPassedOver &operator=(const CamerasPassedOver &) = delete;

private:
  struct Taken {
    SoGroup *group;
    int index;
    SoNode *camera;
  };
  std::vector<Taken> taken;
  SoInfo *standIn = nullptr;
};
