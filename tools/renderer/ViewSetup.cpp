/*!
  makeViewable() prepares a scene for an offscreen render the way a viewer would: a scene that
  brings no camera gets a perspective camera aimed at all of it, and a scene that brings no light
  gets a headlight. What the scene brings itself is kept and used.
*/

#include "ViewSetup.h"

#include <Inventor/SoFullPath.h>

#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/nodes/SoCamera.h>
#include <Inventor/nodes/SoDirectionalLight.h>
#include <Inventor/nodes/SoLight.h>
#include <Inventor/nodes/SoPerspectiveCamera.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/VRMLnodes/SoVRMLLight.h>

namespace {

// The first node of the given type that a render of scene reaches, or NULL.
SoNode *findFirst(SoNode *scene, SoType type)
{
  SoSearchAction search;
  search.setType(type);
  search.setInterest(SoSearchAction::FIRST);
  search.apply(scene);
  // The full path: the public tail stops at a node that hides its children (a VRML Shape).
  SoFullPath *path = static_cast<SoFullPath *>(search.getPath());
  return path ? path->getTail() : nullptr;
}

} // namespace

SoSeparator *makeViewable(SoNode *scene, const SbViewportRegion &vp)
{
  SoSeparator *root = new SoSeparator;
  root->ref();
  // Searching and viewAll() apply actions, which would delete a scene nobody holds yet.
  if (scene) scene->ref();

  const bool hasLight = scene && (findFirst(scene, SoLight::getClassTypeId()) ||
                                  findFirst(scene, SoVRMLLight::getClassTypeId()));
  if (!hasLight) {
    // A headlight. Placed before any camera, the light is set while the viewing matrix is
    // still the identity, so its direction is taken in eye space: it shines along the view
    // direction of whichever camera follows, the scene's own included.
    SoDirectionalLight *light = new SoDirectionalLight;
    light->direction = SbVec3f(0, 0, -1);
    root->addChild(light);
  }

  if (!scene || !findFirst(scene, SoCamera::getClassTypeId())) {
    SoPerspectiveCamera *camera = new SoPerspectiveCamera;
    root->addChild(camera);
    if (scene) camera->viewAll(scene, vp);
  }

  if (scene) {
    root->addChild(scene);
    scene->unref();
  }
  root->unrefNoDelete();
  return root;
}
