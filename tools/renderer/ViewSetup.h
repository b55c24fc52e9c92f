#pragma once
// makeViewable: gives a scene a camera and a light when it has none, for offscreen renders.

#include <Inventor/SbViewportRegion.h>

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
