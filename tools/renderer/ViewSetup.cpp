/*!
  makeViewable() prepares a scene for an offscreen render the way a viewer would: a scene that
  brings no camera gets a perspective camera aimed at all of it, and a scene that brings no light
  gets a headlight. What the scene brings itself is kept and used.
*/

#include "ViewSetup.h"

#include <Inventor/SbBox3f.h>
#include <Inventor/SbMatrix.h>
#include <Inventor/SbXfBox3f.h>
#include <Inventor/SoFullPath.h>
#include <Inventor/VRMLnodes/SoVRMLLight.h>
#include <Inventor/VRMLnodes/SoVRMLViewpoint.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoGetMatrixAction.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/lists/SoActionMethodList.h>
#include <Inventor/misc/SoState.h>
#include <Inventor/nodes/SoCamera.h>
#include <Inventor/nodes/SoDirectionalLight.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoInfo.h>
#include <Inventor/nodes/SoLight.h>
#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoPerspectiveCamera.h>
#include <Inventor/nodes/SoSeparator.h>
#include <vector>
#include <wtivnodes/KdSceneSearch.h>
#include <wtivnodes/KdTextGraph.h>

#include <algorithm>
#include <cmath>

namespace {

// The first node of the given type that a render of scene reaches, or NULL.
SoNode *findFirst(SoNode *scene, SoType type)
{
  return KdSceneSearch::firstOfType(scene, type);
}

// A scene without a light of its own gets a headlight. Placed before any camera, the light is
// set while the viewing matrix is still the identity, so its direction is taken in eye space:
// it shines along the view direction of whichever camera follows, the scene's own included.
void addHeadlightUnlessLit(SoSeparator *root, SoNode *scene)
{
  if (scene && (findFirst(scene, SoLight::getClassTypeId()) ||
                findFirst(scene, SoVRMLLight::getClassTypeId())))
    return;
  SoDirectionalLight *light = new SoDirectionalLight;
  light->direction = SbVec3f(0, 0, -1);
  root->addChild(light);
}

} // namespace

SoSeparator *makeViewable(SoNode *scene, const SbViewportRegion &vp)
{
  SoSeparator *root = new SoSeparator;
  root->ref();
  // Searching and viewAll() apply actions, which would delete a scene nobody holds yet.
  if (scene)
    scene->ref();

  addHeadlightUnlessLit(root, scene);

  if (!scene || !findFirst(scene, SoCamera::getClassTypeId())) {
    SoPerspectiveCamera *camera = new SoPerspectiveCamera;
    root->addChild(camera);
    if (scene)
      camera->viewAll(scene, vp);
  }

  if (scene) {
    root->addChild(scene);
    scene->unref();
  }
  root->unrefNoDelete();
  return root;
}

namespace {

// The full path to the first node of the given type that a render of root reaches, or NULL;
// referenced: the caller unrefs it.
SoPath *pathToFirst(SoNode *root, SoType type)
{
  SoSearchAction search;
  search.setType(type);
  search.setInterest(SoSearchAction::FIRST);
  search.apply(root);
  SoPath *path = search.getPath();
  if (path)
    path->ref();
  return path;
}

// The path to node itself inside root (its first occurrence), referenced, or NULL.
SoPath *pathToNode(SoNode *root, SoNode *node)
{
  SoSearchAction search;
  search.setNode(node);
  search.setInterest(SoSearchAction::FIRST);
  search.apply(root);
  SoPath *path = search.getPath();
  if (path)
    path->ref();
  return path;
}

// The model matrix in force where the tail of path stands.
SbMatrix modelMatrixAt(SoPath *path, const SbViewportRegion &vp)
{
  SoGetMatrixAction matrixAction(vp);
  matrixAction.apply(path);
  return matrixAction.getMatrix();
}

// A bounding-box action that measures what a render draws. A text node set to render its
// alternate image keeps the text's box for every other action (a button is sized to the
// text), but a render draws the image: the clipping planes and a fitted camera must hold
// the image, or it is clipped away (an image with depth comes out black or not at all).
class DrawnBoundsAction : public SoGetBoundingBoxAction {
public:
  explicit DrawnBoundsAction(const SbViewportRegion &vp) : SoGetBoundingBoxAction(vp)
  {
    static SoActionMethodList *methods = [] {
      SoActionMethodList *list =
          new SoActionMethodList(SoGetBoundingBoxAction::getClassActionMethods());
      list->addMethod(KdTextGraph::getClassTypeId(), textS);
      return list;
    }();
    this->traversalMethods = methods;
    // Separator caches hold what plain bounding-box actions measured (the text's box): a
    // reset path that no traversal reaches keeps them from being read or built here.
    static SoPath *never = [] {
      SoPath *path = new SoPath(new SoInfo);
      path->ref();
      return path;
    }();
    this->setResetPath(never, TRUE, SoGetBoundingBoxAction::BBOX);
  }

private:
  static void textS(SoAction *action, SoNode *node)
  {
    KdTextGraph *text = static_cast<KdTextGraph *>(node);
    SoNode *image = text->alternateImage.getValue();
    static std::vector<const SoNode *> inside; // images being measured: one may hold its text
    const bool drawsImage = !text->renderAlternateImage.isIgnored() &&
                            text->renderAlternateImage.getValue() && image != NULL;
    if (drawsImage && std::find(inside.begin(), inside.end(), node) == inside.end()) {
      inside.push_back(node);
      action->getState()->push();
      action->traverse(image);
      action->getState()->pop();
      inside.pop_back();
      return;
    }
    (*SoGetBoundingBoxAction::getClassActionMethods())[SoNode::getActionMethodIndex(
        node->getTypeId())](action, node);
  }
};

// The world-space box of what a render of root draws; empty when it draws nothing.
SbXfBox3f boundsOf(SoNode *root, const SbViewportRegion &vp)
{
  DrawnBoundsAction bbox(vp);
  bbox.apply(root);
  return bbox.getXfBoundingBox();
}

// The tangents of half the horizontal and vertical view angles of a perspective camera in a
// viewport of the given aspect ratio (width / height). Coin's default viewport mapping
// (ADJUST_CAMERA) gives heightAngle to the vertical when the image is wider than high and
// to the horizontal when it is higher than wide.
void halfAngleTangents(float heightAngle, float aspect, float &tanH, float &tanV)
{
  const float t = std::tan(heightAngle / 2.0f);
  if (aspect >= 1.0f) {
    tanV = t;
    tanH = t * aspect;
  } else {
    tanH = t;
    tanV = t / aspect;
  }
}

// Share of each half of the image that a fitted view gives to the scene: 5% of the image
// stays free at every side.
const float kFillShare = 0.9f;

} // namespace

bool fitClippingPlanes(SoCamera *camera, SoNode *root, const SbViewportRegion &vp)
{
  if (!camera || !root)
    return false;
  root->ref();
  SbMatrix model = SbMatrix::identity();
  SoPath *path = pathToNode(root, camera);
  if (path) {
    model = modelMatrixAt(path, vp);
    path->unref();
  }
  SbXfBox3f box = boundsOf(root, vp);
  root->unrefNoDelete();
  if (box.isEmpty())
    return false;

  // Camera space: the camera's own placement, then the transforms above it.
  SbMatrix cameraToWorld;
  cameraToWorld.setTransform(camera->position.getValue(), camera->orientation.getValue(),
                             SbVec3f(1, 1, 1));
  cameraToWorld.multRight(model);
  box.transform(cameraToWorld.inverse());
  const SbBox3f inCamera = box.project();
  // The camera looks down its -Z axis: distances in front of it are -z.
  float nearValue = -inCamera.getMax()[2];
  float farValue = -inCamera.getMin()[2];
  if (!(farValue > 0.0f) || !std::isfinite(nearValue) || !std::isfinite(farValue))
    return false;

  // A little slack, so that a scene that touches its box (a face at the box's front) is not
  // clipped by rounding.
  const float slack = std::max(0.001f * (farValue - nearValue), 0.001f * farValue);
  nearValue -= slack;
  farValue += slack;
  if (!camera->isOfType(SoOrthographicCamera::getClassTypeId())) {
    // Perspective: the near plane must stay in front of the camera, and far / near bounded,
    // or the depth buffer loses its precision. With 24 depth bits, Coin's viewers keep near
    // at or above far / 2^9 (the default variable near plane, 0.6 of the bits spent).
    nearValue = std::max(nearValue, farValue / 512.0f);
  }
  if (camera->nearDistance.getValue() != nearValue)
    camera->nearDistance = nearValue;
  if (camera->farDistance.getValue() != farValue)
    camera->farDistance = farValue;
  return true;
}

bool fitCamera(SoCamera *camera, SoNode *scene, const SbViewportRegion &vp)
{
  if (!camera || !scene)
    return false;
  scene->ref();
  const SbXfBox3f xfBox = boundsOf(scene, vp);
  scene->unrefNoDelete();
  if (xfBox.isEmpty())
    return false;
  const SbBox3f box = xfBox.project();
  const SbVec3f lo = box.getMin(), hi = box.getMax();
  const SbVec3f center = (lo + hi) * 0.5f;
  const float aspect = vp.getViewportAspectRatio();
  const float halfW = (hi[0] - lo[0]) / 2.0f, halfH = (hi[1] - lo[1]) / 2.0f;

  float distance;
  if (camera->isOfType(SoOrthographicCamera::getClassTypeId())) {
    // The view's height, from whichever direction of the box binds at this aspect ratio.
    SoOrthographicCamera *ortho = static_cast<SoOrthographicCamera *>(camera);
    float needH = halfH, needW = halfW;
    // Coin widens the view for an image higher than wide: height then counts across.
    const float height =
        aspect >= 1.0f ? std::max(needH, needW / aspect) : std::max(needW, needH * aspect);
    ortho->height = std::max(2.0f * height / kFillShare, 1e-6f);
    distance = std::max(hi[2] - lo[2], 1.0f);
  } else {
    float heightAngle = float(M_PI / 4);
    if (camera->isOfType(SoPerspectiveCamera::getClassTypeId()))
      heightAngle = static_cast<SoPerspectiveCamera *>(camera)->heightAngle.getValue();
    float tanH, tanV;
    halfAngleTangents(heightAngle, aspect, tanH, tanV);
    // Each corner of the box must lie inside the view: for a corner at depth z, at a
    // sideways offset d from the view's axis, the camera stands at least d / tan + z.
    distance = 0.0f;
    for (int i = 0; i < 8; ++i) {
      const float x = (i & 1) ? hi[0] : lo[0];
      const float y = (i & 2) ? hi[1] : lo[1];
      const float z = (i & 4) ? hi[2] : lo[2];
      const float needX = std::fabs(x - center[0]) / (tanH * kFillShare);
      const float needY = std::fabs(y - center[1]) / (tanV * kFillShare);
      distance = std::max(distance, std::max(needX, needY) + (z - center[2]));
    }
    // A box with no width or height (a point) still needs the camera in front of it.
    distance =
        std::max(distance, (hi[2] - center[2]) + 1e-3f * std::max(1.0f, std::fabs(center[2])));
    if (!(distance > 0.0f))
      distance = 1.0f;
  }
  camera->orientation = SbRotation::identity();
  camera->position = SbVec3f(center[0], center[1], center[2] + distance);
  camera->focalDistance = distance;
  fitClippingPlanes(camera, scene, vp);
  return true;
}

PreparedView prepareView(SoNode *scene, const SbViewportRegion &vp, bool viewAll)
{
  PreparedView view;
  SoSeparator *root = new SoSeparator;
  root->ref();
  view.root = root;
  if (scene)
    scene->ref();

  addHeadlightUnlessLit(root, scene);

  SoCamera *sceneCamera =
      scene && !viewAll ? static_cast<SoCamera *>(findFirst(scene, SoCamera::getClassTypeId()))
                        : nullptr;
  SoPath *viewpointPath = scene && !viewAll && !sceneCamera
                              ? pathToFirst(scene, SoVRMLViewpoint::getClassTypeId())
                              : nullptr;
  if (sceneCamera) {
    view.camera = sceneCamera;
    view.source = ViewSource::SceneCamera;
    // Any later camera would set the view again over the first: the render looks through
    // the first alone, as a VRML viewer binds the first Viewpoint.
    view.exclusive = true;
  } else if (viewpointPath) {
    // The Viewpoint's place in world space: its own position and orientation, then the
    // transforms above it.
    SoVRMLViewpoint *viewpoint =
        static_cast<SoVRMLViewpoint *>(static_cast<SoFullPath *>(viewpointPath)->getTail());
    SbMatrix placement;
    // VRML 97 puts a Viewpoint that gives no position at 0 0 10; Coin's field default is the
    // origin.
    const SbVec3f position = viewpoint->position.isDefault() ? SbVec3f(0.0f, 0.0f, 10.0f)
                                                             : viewpoint->position.getValue();
    placement.setTransform(position, viewpoint->orientation.getValue(), SbVec3f(1, 1, 1));
    placement.multRight(modelMatrixAt(viewpointPath, vp));
    viewpointPath->unref();
    SbVec3f translation, scale;
    SbRotation rotation, scaleOrientation;
    placement.getTransform(translation, rotation, scale, scaleOrientation);
    SoPerspectiveCamera *camera = new SoPerspectiveCamera;
    camera->position = translation;
    camera->orientation = rotation;
    const float fov = viewpoint->fieldOfView.getValue();
    if (fov > 0.0f && fov < float(M_PI))
      camera->heightAngle = fov;
    root->addChild(camera);
    view.camera = camera;
    view.source = ViewSource::Viewpoint;
  } else {
    SoPerspectiveCamera *camera = new SoPerspectiveCamera;
    root->addChild(camera);
    if (scene)
      fitCamera(camera, scene, vp);
    view.camera = camera;
    view.source = ViewSource::Fitted;
    view.exclusive = viewAll;
  }

  if (scene) {
    root->addChild(scene);
    scene->unref();
  }
  fitClippingPlanes(view.camera, root, vp);
  return view;
}

CamerasPassedOver::CamerasPassedOver(SoNode *scene, const SoCamera *keep)
{
  SoSearchAction search;
  search.setType(SoCamera::getClassTypeId());
  search.setInterest(SoSearchAction::ALL);
  search.setSearchingAll(TRUE);
  search.apply(scene);
  const SoPathList &paths = search.getPaths();
  for (int i = 0; i < paths.getLength(); ++i) {
    const SoFullPath *path = static_cast<const SoFullPath *>(paths[i]);
    SoNode *camera = path->getTail();
    if (camera == keep || path->getLength() < 2)
      continue;
    SoNode *parent = path->getNodeFromTail(1);
    const int index = path->getIndexFromTail(0);
    if (!parent->isOfType(SoGroup::getClassTypeId()))
      continue;
    SoGroup *group = static_cast<SoGroup *>(parent);
    if (index >= group->getNumChildren() || group->getChild(index) != camera)
      continue;
    if (!standIn) {
      standIn = new SoInfo;
      standIn->ref();
    }
    group->ref();
    camera->ref();
    group->replaceChild(index, standIn);
    taken.push_back(Taken{group, index, camera});
  }
}

CamerasPassedOver::~CamerasPassedOver()
{
  for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
    it->group->replaceChild(it->index, it->camera);
    it->camera->unref();
    it->group->unref();
  }
  if (standIn)
    standIn->unref();
}
