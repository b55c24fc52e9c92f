/*!
  \class StrictInventorRuns
  Each run goes into a holder Separator behind the state its first node finds in the scene:
  a Material, the nodes that set its coordinates and normals, the bindings and the shape
  hints. Coin converts the holder; what Coin marks as unsupported is replaced (cameras) or
  dropped, and so are the empty groups that leaves.
*/

#include "StrictInventorRuns.h"

#include <Inventor/SoFullPath.h>
#include <Inventor/VRMLnodes/SoVRMLAppearance.h>
#include <Inventor/VRMLnodes/SoVRMLGroup.h>
#include <Inventor/VRMLnodes/SoVRMLImageTexture.h>
#include <Inventor/VRMLnodes/SoVRMLPixelTexture.h>
#include <Inventor/VRMLnodes/SoVRMLTexture.h>
#include <Inventor/VRMLnodes/SoVRMLViewpoint.h>
#include <Inventor/VRMLnodes/SoVRMLWorldInfo.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/actions/SoToVRML2Action.h>
#include <Inventor/lists/SoPathList.h>
#include <Inventor/misc/SoChildList.h>
#include <Inventor/misc/SoProto.h>
#include <Inventor/nodes/SoBaseColor.h>
#include <Inventor/nodes/SoCamera.h>
#include <Inventor/nodes/SoComplexity.h>
#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoCoordinate4.h>
#include <Inventor/nodes/SoDrawStyle.h>
#include <Inventor/nodes/SoFont.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoInfo.h>
#include <Inventor/nodes/SoLabel.h>
#include <Inventor/nodes/SoLight.h>
#include <Inventor/nodes/SoLightModel.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoMaterialBinding.h>
#include <Inventor/nodes/SoNormal.h>
#include <Inventor/nodes/SoNormalBinding.h>
#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoPackedColor.h>
#include <Inventor/nodes/SoPerspectiveCamera.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoShape.h>
#include <Inventor/nodes/SoShapeHints.h>
#include <Inventor/nodes/SoTexture2.h>
#include <Inventor/nodes/SoTextureCoordinate2.h>
#include <Inventor/nodes/SoTextureCoordinateBinding.h>
#include <Inventor/nodes/SoTransformation.h>
#include <Inventor/nodes/SoUnits.h>
#include <Inventor/nodes/SoWWWAnchor.h>
#include <Inventor/nodes/SoWWWInline.h>
#include <vrml/VrmlHeldNodes.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "StrictFlatSiblings.h"
#include "StrictGraphWalk.h"
#include "StrictNames.h"
#include "StrictNormals.h"
#include "StrictReport.h"
#include "StrictSceneState.h"

namespace strictvrml {

namespace {
// Node types whose meaning Coin's Inventor-to-VRML conversion carries over (cameras through
// this writer's own Viewpoints).
bool isConvertibleInventor(const SoNode *node)
{
  static const SoType types[] = {
      SoShape::getClassTypeId(),
      SoGroup::getClassTypeId(),
      SoTransformation::getClassTypeId(),
      SoMaterial::getClassTypeId(),
      SoBaseColor::getClassTypeId(),
      SoPackedColor::getClassTypeId(),
      SoLight::getClassTypeId(),
      SoPerspectiveCamera::getClassTypeId(),
      SoOrthographicCamera::getClassTypeId(),
      SoCoordinate3::getClassTypeId(),
      SoCoordinate4::getClassTypeId(),
      SoNormal::getClassTypeId(),
      SoNormalBinding::getClassTypeId(),
      SoMaterialBinding::getClassTypeId(),
      SoTexture2::getClassTypeId(),
      SoTextureCoordinate2::getClassTypeId(),
      SoShapeHints::getClassTypeId(),
      SoDrawStyle::getClassTypeId(),
      SoComplexity::getClassTypeId(),
      SoFont::getClassTypeId(),
      SoInfo::getClassTypeId(),
      SoLabel::getClassTypeId(),
      SoUnits::getClassTypeId(),
      SoWWWInline::getClassTypeId(),
      SoLightModel::getClassTypeId(),
  };
  // Coin marks these with a WorldInfo saying "Unsupported node"; the writer drops it.
  if (node->isOfType(SoWWWAnchor::getClassTypeId()))
    return false;
  for (const SoType &t : types)
    if (node->isOfType(t))
      return true;
  return false;
}

const char *const cameraMarker = "KdStrictVrmlViewpoint_";

// How far behind an orthographic camera its Viewpoint stands, in camera heights: the view
// then narrows to about 0.6 degrees, and the size of what stands one height before or
// behind the focal plane differs from the camera's by 1%.
const float orthographicBackOff = 100.0f;

// The Viewpoint that frames what `camera` frames: a perspective camera at its place with
// its height angle; an orthographic one far back along its view direction, with the field
// of view that covers its height at its focal distance (approximated: a perspective view
// can match a parallel one at one depth only).
SoVRMLViewpoint *viewpointFor(SoCamera *camera)
{
  SoVRMLViewpoint *vp = new SoVRMLViewpoint;
  vp->orientation = camera->orientation.getValue();
  if (camera->isOfType(SoOrthographicCamera::getClassTypeId())) {
    const float height = std::fabs(static_cast<SoOrthographicCamera *>(camera)->height.getValue());
    const float back = orthographicBackOff * std::max(height, 1e-3f);
    SbVec3f view;
    camera->orientation.getValue().multVec(SbVec3f(0, 0, -1), view);
    vp->position = camera->position.getValue() - view * back;
    const float distance = back + std::max(camera->focalDistance.getValue(), 0.0f);
    vp->fieldOfView = 2.0f * std::atan(0.5f * height / distance);
  } else {
    vp->position = camera->position.getValue();
    vp->fieldOfView = static_cast<SoPerspectiveCamera *>(camera)->heightAngle.getValue();
  }
  return vp;
}
} // namespace

namespace {
// Adds a binding node of type T (its `value` field) to `holder`.
template <class T> void addBinding(SoSeparator *holder, int value)
{
  T *binding = new T;
  binding->value = value;
  holder->addChild(binding);
}
} // namespace

StrictInventorRuns::StrictInventorRuns(const StrictSceneState &state, StrictReport &report)
    : state(state), report(report)
{
}

StrictInventorRuns::~StrictInventorRuns()
{
  toVrml.reset();
  for (SoNode *n : kept)
    n->unref();
}

void StrictInventorRuns::keep(SoNode *node)
{
  node->ref();
  kept.push_back(node);
}

// The coordinates, normals, bindings and shape hints that the state gives `first` where
// the scene holds it, put into `holder` ahead of a run that is converted apart from the
// siblings and ancestors that set them (a VRML sibling splits a group's Inventor children
// into runs). Without them a face set after a VRML Normal would be converted with no
// coordinates. Property nodes convert to nothing by themselves.
void StrictInventorRuns::addShapeState(SoSeparator *holder, SoNode *first)
{
  const StrictSceneState::Shape *recorded = state.shapeAt(first);
  if (!recorded)
    return;
  const StrictSceneState::Shape &s = *recorded;
  for (SbUniqueId id : {s.coordinates, s.normals}) {
    if (id == 0)
      continue;
    SoNode *setter = state.nodeWithId(id);
    // A VRML node sets these only inside its own geometry.
    if (setter && !isVrmlClass(setter) && holder->findChild(setter) < 0)
      holder->addChild(setter);
  }
  addBinding<SoNormalBinding>(holder, s.normalBinding);
  addBinding<SoMaterialBinding>(holder, s.materialBinding);
  addBinding<SoTextureCoordinateBinding>(holder, s.textureBinding);
  SoShapeHints *hints = new SoShapeHints;
  hints->vertexOrdering = s.ordering;
  hints->shapeType = s.shapeType;
  hints->faceType = s.faceType;
  hints->creaseAngle = s.creaseAngle;
  holder->addChild(hints);
}

SoNode *StrictInventorRuns::convert(const std::vector<SoNode *> &run)
{
  SoSeparator *holder = new SoSeparator;
  holder->ref();
  if (const StrictSceneState::Material *recorded = state.materialAt(run[0])) {
    const StrictSceneState::Material &m = *recorded;
    SoMaterial *material = new SoMaterial;
    material->ambientColor = m.ambient;
    material->diffuseColor = m.diffuse;
    material->specularColor = m.specular;
    material->emissiveColor = m.emissive;
    material->shininess = m.shininess;
    material->transparency = m.transparency;
    holder->addChild(material);
  }
  addShapeState(holder, run[0]);
  for (SoNode *n : run) {
    holder->addChild(copies.spelledOut(n));
    reportUnconvertible(n);
  }
  // Coin names each WorldInfo after the node it stands for: cameras get marker names for
  // the time of the conversion.
  SoSearchAction search;
  search.setType(SoCamera::getClassTypeId());
  search.setInterest(SoSearchAction::ALL);
  search.setSearchingAll(TRUE);
  search.apply(holder);
  std::vector<std::pair<SoCamera *, SbName>> cameras;
  for (int i = 0; i < search.getPaths().getLength(); ++i) {
    auto *cam = static_cast<SoCamera *>(static_cast<SoFullPath *>(search.getPaths()[i])->getTail());
    if (!cam->isOfType(SoPerspectiveCamera::getClassTypeId()) &&
        !cam->isOfType(SoOrthographicCamera::getClassTypeId()))
      continue;
    bool seen = false;
    for (auto &c : cameras)
      seen = seen || c.first == cam;
    if (seen)
      continue;
    cameras.push_back({cam, cam->getName()});
    cam->setName(SbName((cameraMarker + std::to_string(cameras.size() - 1)).c_str()));
  }
  search.reset();

  if (!toVrml)
    toVrml.reset(new SoToVRML2Action);
  toVrml->apply(holder);
  SoNode *group = toVrml->getVRML2SceneGraph();
  if (group)
    group->ref();
  for (auto &c : cameras)
    c.first->setName(c.second);
  // The action knows groups by address: a holder freed now could come back at the same
  // address and be taken for this one. It is kept empty: the state nodes made for it go
  // now, and the run's nodes are held by the scene.
  holder->removeAllChildren();
  keep(holder);
  holder->unref();
  if (!group)
    return NULL;

  // Replace or drop the WorldInfos Coin made for what it cannot convert.
  postOrder(
      group, [](SoNode *n, std::vector<SoNode *> &out) { childNodes(n, out); },
      [&](SoNode *n) {
        if (!n->isOfType(SoGroup::getClassTypeId()))
          return;
        SoGroup *g = static_cast<SoGroup *>(n);
        for (int i = g->getNumChildren() - 1; i >= 0; --i) {
          SoNode *kid = g->getChild(i);
          // What was left out can leave empty groups behind.
          if (kid->isOfType(SoVRMLGroup::getClassTypeId()) &&
              static_cast<SoGroup *>(kid)->getNumChildren() == 0) {
            keep(kid);
            g->removeChild(i);
            continue;
          }
          if (!kid->isOfType(SoVRMLWorldInfo::getClassTypeId()))
            continue;
          const SbString title = static_cast<SoVRMLWorldInfo *>(kid)->title.getValue();
          if (title.find("Unsupported node: ") != 0)
            continue;
          const std::string name = kid->getName().getString();
          SoNode *instead = NULL;
          if (name.rfind(cameraMarker, 0) == 0) {
            const size_t at = std::stoul(name.substr(std::strlen(cameraMarker)));
            if (at < cameras.size()) {
              SoCamera *cam = cameras[at].first;
              SoVRMLViewpoint *vp = viewpointFor(cam);
              if (cam->isOfType(SoOrthographicCamera::getClassTypeId()))
                report.approximated(cam, "as a Viewpoint far back along its view direction, "
                                         "with a narrow field of view that frames its height");
              if (cameras[at].second.getLength())
                vp->setName(cameras[at].second);
              instead = vp;
            }
          }
          keep(kid);
          if (instead)
            g->replaceChild(i, instead);
          else
            g->removeChild(i);
        }
      });
  flattenTransformChains(group, [this](SoNode *n) { keep(n); });
  shareTextures(group);
  dropEmptyNormals(group);
  if (group->isOfType(SoVRMLGroup::getClassTypeId()) &&
      static_cast<SoGroup *>(group)->getNumChildren() == 0) {
    keep(group);
    group->unref();
    return NULL;
  }
  // A lone node names the group that stands for it, unless Coin gave its name to a node
  // inside already.
  if (run.size() == 1 && run[0]->getName().getLength()) {
    bool named = false;
    postOrder(
        group, [](SoNode *n, std::vector<SoNode *> &out) { childNodes(n, out); },
        [&](SoNode *n) { named = named || (n != group && n->getName() == run[0]->getName()); });
    if (!named)
      nameLike(group, run[0]);
  }
  group->unrefNoDelete();
  return group;
}

// Coin's conversion makes a texture node for every shape a texture reaches; the shapes share
// one node for each texture instead (as DEF/USE in the file), across all runs: a plain reader
// then loads each image once, and a missing one gives one error, as in the scene.
void StrictInventorRuns::shareTextures(SoNode *group)
{
  postOrder(
      group, [](SoNode *n, std::vector<SoNode *> &out) { VrmlHeldNodes::append(n, out); },
      [this](SoNode *n) {
        if (!n->isOfType(SoVRMLAppearance::getClassTypeId()))
          return;
        SoSFNode &field = static_cast<SoVRMLAppearance *>(n)->texture;
        SoNode *texture = field.getValue();
        if (!texture)
          return;
        std::string key;
        if (texture->isOfType(SoVRMLImageTexture::getClassTypeId())) {
          const SoVRMLImageTexture *image = static_cast<SoVRMLImageTexture *>(texture);
          key = "url";
          for (int i = 0; i < image->url.getNum(); ++i)
            key += std::string(1, '\0') + image->url[i].getString();
        } else if (texture->isOfType(SoVRMLPixelTexture::getClassTypeId())) {
          SbVec2s size;
          int components = 0;
          const unsigned char *pixels =
              static_cast<SoVRMLPixelTexture *>(texture)->image.getValue(size, components);
          key = "pixels " + std::to_string(size[0]) + " " + std::to_string(size[1]) + " " +
                std::to_string(components) + " ";
          if (pixels && size[0] > 0 && size[1] > 0 && components > 0)
            key.append(reinterpret_cast<const char *>(pixels),
                       size_t(size[0]) * size_t(size[1]) * size_t(components));
        } else {
          return;
        }
        const SoVRMLTexture *t = static_cast<SoVRMLTexture *>(texture);
        key += t->repeatS.getValue() ? " S" : " -";
        key += t->repeatT.getValue() ? "T" : "-";
        auto found = textures.emplace(key, texture);
        if (found.second) {
          keep(texture);
        } else if (found.first->second != texture) {
          keep(texture);
          field.setValue(found.first->second);
        }
      });
}

// Names each node at or below `root` that Coin's conversion cannot carry over (and that
// is no group, whose children speak for it), once per conversion.
void StrictInventorRuns::reportUnconvertible(SoNode *root)
{
  if (reported.count(root))
    return;
  postOrder(
      root,
      [this](SoNode *n, std::vector<SoNode *> &out) {
        if (!reported.count(n))
          childNodes(n, out);
      },
      [this](SoNode *n) {
        if (!reported.insert(n).second)
          return;
        if (!isVrmlClass(n) && !isConvertibleInventor(n) &&
            !n->isOfType(SoProto::getClassTypeId()) &&
            (!n->getChildren() || n->isOfType(SoWWWAnchor::getClassTypeId())))
          report.leftOutNode(n);
      });
}

} // namespace strictvrml
