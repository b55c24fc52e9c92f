// StrictSceneState: one callback traversal that notes the state at every node.

#include "StrictSceneState.h"

#include <Inventor/SoFullPath.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/elements/SoCoordinateElement.h>
#include <Inventor/elements/SoCreaseAngleElement.h>
#include <Inventor/elements/SoLazyElement.h>
#include <Inventor/elements/SoLightElement.h>
#include <Inventor/elements/SoNormalElement.h>
#include <Inventor/nodes/SoDirectionalLight.h>
#include <Inventor/nodes/SoSwitch.h>
#include <vrml/VrmlGeometry.h>

namespace strictvrml {

namespace {
// Runs an SoCallbackAction over a graph and stores, under each node's pointer, the state found
// just before that node is traversed; the accessors then only look these maps up. Since emplace()
// never replaces an entry, what is noted first stays, and a later visit adds a placement where the
// material differs. recordInPlaceOf() relies on the same rule to seed a graph before traversing it
// on its own.
StrictSceneState::Material materialOf(SoCallbackAction *action)
{
  StrictSceneState::Material m;
  action->getMaterial(m.ambient, m.diffuse, m.specular, m.emissive, m.shininess, m.transparency);
  return m;
}

StrictSceneState::Shape shapeStateOf(SoState *state)
{
  StrictSceneState::Shape s;
  // Only the id of the node that set the element is kept; nodeWithId() finds the node again after
  // the traversal, when the state is gone.
  s.coordinates = SoCoordinateElement::getInstance(state)->getNodeId();
  s.normals = SoNormalElement::getInstance(state)->getNodeId();
  s.normalBinding = SoNormalBindingElement::get(state);
  s.materialBinding = SoMaterialBindingElement::get(state);
  s.textureBinding = SoTextureCoordinateBindingElement::get(state);
  SoShapeHintsElement::get(state, s.ordering, s.shapeType, s.faceType);
  s.creaseAngle = SoCreaseAngleElement::get(state);
  return s;
}
} // namespace

void StrictSceneState::record(SoNode *root)
{
  SoCallbackAction cb;
  // Every node: a run of Inventor siblings converted on its own starts with the material
  // its first node finds (set by siblings or ancestors converted elsewhere).
  cb.addPreCallback(
      SoNode::getClassTypeId(),
      [](void *data, SoCallbackAction *action, const SoNode *node) {
        auto *self = static_cast<StrictSceneState *>(data);
        SoNode *n = const_cast<SoNode *>(node);
        // A failed emplace() means the node was met before, perhaps through another parent, or was
        // seeded by recordInPlaceOf(); only then can its material here differ from the one kept.
        if (!self->materials.emplace(n, materialOf(action)).second)
          self->notePlacement(n, action);
        self->shapes.emplace(n, shapeStateOf(action->getState()));
        self->byNodeId.emplace(n->getNodeId(), n);
        self->noteLights(n, action);
        if (!node->isOfType(VrmlGeometry::getClassTypeId()))
          return SoCallbackAction::CONTINUE;
        self->noteParts(n, action);
        return SoCallbackAction::PRUNE;
      },
      this);
  // A Switch is a node too, so both callbacks run for it. This one also comes before the Switch
  // applies its own whichChild, so getSwitch() still gives the choice from above.
  cb.addPreCallback(
      SoSwitch::getClassTypeId(),
      [](void *data, SoCallbackAction *action, const SoNode *node) {
        auto *self = static_cast<StrictSceneState *>(data);
        self->inheritedSwitch.emplace(const_cast<SoNode *>(node), action->getSwitch());
        return SoCallbackAction::CONTINUE;
      },
      this);
  cb.apply(root);
}

const StrictSceneState::Material *StrictSceneState::materialAt(SoNode *node) const
{
  auto it = materials.find(node);
  return it == materials.end() ? NULL : &it->second;
}

// A text drawn as triangles takes a material per part (front, sides, back) from a material
// of several values under any binding but OVERALL.
void StrictSceneState::noteParts(SoNode *node, SoCallbackAction *action)
{
  SoState *state = action->getState();
  const int parts = SoLazyElement::getInstance(state)->getNumDiffuse();
  if (parts < 2 || SoMaterialBindingElement::get(state) == SoMaterialBindingElement::OVERALL ||
      partMaterials.count(node))
    return;
  std::vector<Material> &list = partMaterials[node];
  for (int i = 0; i < parts; ++i) {
    Material m;
    action->getMaterial(m.ambient, m.diffuse, m.specular, m.emissive, m.shininess, m.transparency,
                        i);
    list.push_back(m);
  }
}

const std::vector<StrictSceneState::Material> *StrictSceneState::partMaterialsAt(SoNode *node) const
{
  auto it = partMaterials.find(node);
  return it == partMaterials.end() ? NULL : &it->second;
}

void StrictSceneState::recordInPlaceOf(SoNode *drawn, SoNode *node)
{
  // The entries for `drawn` have to be made before record(): that traversal starts from a default
  // state, and its emplace() calls leave what is already there alone.
  if (const Material *m = materialAt(node))
    materials.emplace(drawn, *m);
  if (const Shape *s = shapeAt(node))
    shapes.emplace(drawn, *s);
  auto lit = lights.find(node);
  if (lit != lights.end())
    lights.emplace(drawn, lit->second);
  matrices.emplace(drawn, matrixAt(node));
  record(drawn);
}

const StrictSceneState::Shape *StrictSceneState::shapeAt(SoNode *node) const
{
  auto it = shapes.find(node);
  return it == shapes.end() ? NULL : &it->second;
}

SoNode *StrictSceneState::nodeWithId(SbUniqueId id) const
{
  auto it = byNodeId.find(id);
  return it == byNodeId.end() ? NULL : it->second;
}

// A node met again (used in two places): its material where it stands now, by the group
// and index that hold it there, when it is not the material it had where it was met first.
void StrictSceneState::notePlacement(SoNode *node, SoCallbackAction *action)
{
  const SoFullPath *path = static_cast<const SoFullPath *>(action->getCurPath());
  if (path->getLength() < 2)
    return;
  const Material m = materialOf(action);
  if (m == materials[node])
    return;
  // For example, a Cube met first as child 0 of A in red and then as child 2 of B in blue keeps
  // red in `materials`, and {B, 2} maps to blue; a lookup for {A, 0} finds no placement and falls
  // back to red.
  placements.emplace(Placement{path->getNodeFromTail(1), path->getIndexFromTail(0)}, m);
}

const StrictSceneState::Material *StrictSceneState::materialAt(SoNode *node, SoNode *parent,
                                                               int index) const
{
  auto it = placements.find(Placement{parent, index});
  return it == placements.end() ? materialAt(node) : &it->second;
}

void StrictSceneState::noteLights(SoNode *node, SoCallbackAction *action)
{
  if (lights.count(node))
    return;
  std::vector<SoNode *> inForce;
  const SoNodeList &all = SoLightElement::getLights(action->getState());
  for (int i = 0; i < all.getLength(); ++i)
    if (all[i]->isOfType(SoDirectionalLight::getClassTypeId()))
      inForce.push_back(all[i]);
  // The size before the push is the index the new list will have. Index 0 is the empty list, so
  // the first other list gets 1, and further nodes under the same lights in the same order find 1
  // again.
  auto known = lightListIndex.emplace(inForce, int(lightLists.size()));
  if (known.second)
    lightLists.push_back(inForce);
  lights.emplace(node, known.first->second);
  if (node->getChildren() || node->isOfType(SoDirectionalLight::getClassTypeId()))
    matrices.emplace(node, action->getModelMatrix());
}

const std::vector<SoNode *> &StrictSceneState::lightsAt(SoNode *node) const
{
  auto it = lights.find(node);
  // Index 0 stands for no lights. The reference points into `lightLists`, which can grow during
  // record(), so it must not be kept across another record() or recordInPlaceOf().
  return lightLists[it == lights.end() ? 0 : it->second];
}

SbMatrix StrictSceneState::matrixAt(SoNode *node) const
{
  auto it = matrices.find(node);
  return it == matrices.end() ? SbMatrix::identity() : it->second;
}

int StrictSceneState::inheritedChoice(SoNode *sw) const
{
  auto it = inheritedSwitch.find(sw);
  return it == inheritedSwitch.end() ? SO_SWITCH_NONE : it->second;
}

} // namespace strictvrml
