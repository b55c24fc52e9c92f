// StrictTriangles: a callback traversal of one node, its triangles gathered by material
// part into IndexedFaceSets.

#include "StrictTriangles.h"

#include <Inventor/SoPrimitiveVertex.h>
#include <Inventor/VRMLnodes/SoVRMLAppearance.h>
#include <Inventor/VRMLnodes/SoVRMLCoordinate.h>
#include <Inventor/VRMLnodes/SoVRMLGroup.h>
#include <Inventor/VRMLnodes/SoVRMLIndexedFaceSet.h>
#include <Inventor/VRMLnodes/SoVRMLNormal.h>
#include <Inventor/VRMLnodes/SoVRMLShape.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoMaterialBinding.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoShape.h>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "StrictNodeBuilder.h"
#include "StrictSceneState.h"

namespace strictvrml {

namespace {
// The triangles of one material part: each distinct point and normal once, and the three
// indices of every triangle.
struct Part {
  std::vector<SbVec3f> points, normals;
  std::vector<int32_t> coordIndex;
  std::map<std::array<float, 6>, int32_t> known;

  void add(const SbVec3f &p, const SbVec3f &n)
  {
    const std::array<float, 6> key{p[0], p[1], p[2], n[0], n[1], n[2]};
    auto it = known.emplace(key, int32_t(points.size())).first;
    if (it->second == int32_t(points.size())) {
      points.push_back(p);
      normals.push_back(n);
    }
    coordIndex.push_back(it->second);
  }
};

using Parts = std::map<int, Part>; // by material index

void collect(void *data, SoCallbackAction *action, const SoPrimitiveVertex *a,
             const SoPrimitiveVertex *b, const SoPrimitiveVertex *c)
{
  Parts &parts = *static_cast<Parts *>(data);
  const SbMatrix &m = action->getModelMatrix();
  const SbMatrix normalMatrix = m.inverse().transpose();
  Part &part = parts[a->getMaterialIndex()];
  for (const SoPrimitiveVertex *v : {a, b, c}) {
    SbVec3f p, n;
    m.multVecMatrix(v->getPoint(), p);
    normalMatrix.multDirMatrix(v->getNormal(), n);
    n.normalize();
    part.add(p, n);
  }
  part.coordIndex.push_back(-1);
}

SoVRMLIndexedFaceSet *faceSetOf(const Part &part)
{
  SoVRMLCoordinate *coord = new SoVRMLCoordinate;
  coord->point.setValues(0, int(part.points.size()), part.points.data());
  SoVRMLNormal *normal = new SoVRMLNormal;
  normal->vector.setValues(0, int(part.normals.size()), part.normals.data());
  SoVRMLIndexedFaceSet *faces = new SoVRMLIndexedFaceSet;
  faces->coord = coord;
  faces->normal = normal; // per vertex, indexed as the coordinates are
  faces->coordIndex.setValues(0, int(part.coordIndex.size()), part.coordIndex.data());
  // The text's faces are drawn from both sides, as Coin draws 3D text of unknown ordering.
  faces->solid = FALSE;
  return faces;
}
} // namespace

SoNode *drawnTriangles(SoNode *node, const StrictSceneState &state)
{
  // The node's triangles under the binding and the number of material values the scene
  // gives it: 3D text takes its material index per part from them.
  SoSeparator *holder = new SoSeparator;
  holder->ref();
  const std::vector<StrictSceneState::Material> *materials = state.partMaterialsAt(node);
  if (materials) {
    SoMaterial *material = new SoMaterial;
    material->diffuseColor.setNum(int(materials->size()));
    SoMaterialBinding *binding = new SoMaterialBinding;
    const StrictSceneState::Shape *shape = state.shapeAt(node);
    binding->value = shape ? shape->materialBinding : int(SoMaterialBinding::PER_PART);
    holder->addChild(material);
    holder->addChild(binding);
  }
  holder->addChild(node);
  Parts parts;
  SoCallbackAction cb;
  cb.addTriangleCallback(SoShape::getClassTypeId(), collect, &parts);
  cb.apply(holder);
  // The node leaves the holder before it goes, so its parents are those it had.
  holder->removeAllChildren();
  holder->unref();

  if (parts.empty())
    return NULL;
  if (!materials) { // one material: every part in one set
    Part all;
    for (const auto &entry : parts)
      for (int32_t k : entry.second.coordIndex)
        if (k < 0)
          all.coordIndex.push_back(-1);
        else
          all.add(entry.second.points[k], entry.second.normals[k]);
    return faceSetOf(all);
  }
  if (parts.size() == 1)
    return faceSetOf(parts.begin()->second);
  SoVRMLGroup *group = new SoVRMLGroup;
  for (const auto &entry : parts) {
    const size_t i = std::min(size_t(entry.first), materials->size() - 1);
    SoVRMLShape *shape = new SoVRMLShape;
    shape->appearance = appearanceOf((*materials)[i]);
    shape->geometry = faceSetOf(entry.second);
    group->addChild(shape);
  }
  return group;
}

} // namespace strictvrml
