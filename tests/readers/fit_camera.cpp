// fit_camera SCENE WIDTH HEIGHT HEIGHT_ANGLE
//
// Prints the camera that the render comparison (check_render.py) puts over a scene that brings
// none: "fitted X Y Z", the position of a perspective camera of the given height angle that
// looks down -Z with the scene's drawn box in the central 90% of a WIDTH x HEIGHT picture (the
// fit kdscene render makes for such a scene). A scene with a camera of its own (an Inventor
// camera or a VRML Viewpoint) prints "own": it is rendered through that camera. The scene is
// read and laid out as kdscene reads it. Exit status 1 when the scene cannot be read or draws
// nothing.

#include <Inventor/SbViewportRegion.h>
#include <Inventor/VRMLnodes/SoVRMLViewpoint.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/nodes/SoCamera.h>
#include <Inventor/nodes/SoPerspectiveCamera.h>
#include <Inventor/nodes/SoSeparator.h>
#include <ViewSetup.h>
#include <wtivhost/Init.h>
#include <wtivhost/SceneReader.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool holds(SoNode *root, SoType type)
{
  SoSearchAction search;
  search.setType(type);
  search.setInterest(SoSearchAction::FIRST);
  search.setSearchingAll(TRUE);
  search.apply(root);
  return search.getPath() != nullptr;
}

} // namespace

int main(int argc, char **argv)
{
  if (argc != 5) {
    std::fprintf(stderr, "usage: fit_camera SCENE WIDTH HEIGHT HEIGHT_ANGLE\n");
    return 2;
  }
  wtivhost::init();
  wtivhost::ReadResult read = wtivhost::readSceneFile(argv[1]);
  if (!read.ok()) {
    std::fprintf(stderr, "fit_camera: %s\n", read.error.c_str());
    return 1;
  }
  SoSeparator *root = read.root;
  int status = 0;
  if (holds(root, SoCamera::getClassTypeId()) || holds(root, SoVRMLViewpoint::getClassTypeId())) {
    std::printf("own\n");
  } else {
    SoPerspectiveCamera *camera = new SoPerspectiveCamera;
    camera->ref();
    camera->heightAngle = static_cast<float>(std::atof(argv[4]));
    const SbViewportRegion vp(static_cast<short>(std::atoi(argv[2])),
                              static_cast<short>(std::atoi(argv[3])));
    if (fitCamera(camera, root, vp)) {
      const SbVec3f p = camera->position.getValue();
      std::printf("fitted %.6g %.6g %.6g\n", p[0], p[1], p[2]);
    } else {
      std::fprintf(stderr, "fit_camera: %s draws nothing\n", argv[1]);
      status = 1;
    }
    camera->unref();
  }
  root->unref();
  return status;
}
