#pragma once
// StrictSceneState: the traversal state each node of a scene finds where it stands, taken
// before the scene is converted piece by piece.

#include <Inventor/SbColor.h>
#include <Inventor/SbMatrix.h>
#include <Inventor/elements/SoMaterialBindingElement.h>
#include <Inventor/elements/SoNormalBindingElement.h>
#include <Inventor/elements/SoShapeHintsElement.h>
#include <Inventor/elements/SoTextureCoordinateBindingElement.h>

#include <map>
#include <unordered_map>
#include <vector>

class SoCallbackAction;
class SoNode;

namespace strictvrml {

/*!
  The conversion takes a scene apart: a VRML sibling splits a group's Inventor children
  into runs that Coin converts one at a time, and a library node's replacement is written
  without the Inventor state around it. One callback traversal beforehand notes, for every
  node it reaches (the first time it reaches it), the material, the shape state and the
  directional lights in force there, and for each Switch the choice it inherits, so that each piece
  is converted with the state the whole scene gives it.
*/
class StrictSceneState {
public:
  /// The material the state gives a node, as a VRML Material.
  struct Material {
    SbColor ambient{0.2f, 0.2f, 0.2f};
    SbColor diffuse{0.8f, 0.8f, 0.8f};
    SbColor specular{0, 0, 0};
    SbColor emissive{0, 0, 0};
    float shininess = 0.2f;
    float transparency = 0;
    bool operator==(const Material &o) const
    {
      return ambient == o.ambient && diffuse == o.diffuse && specular == o.specular &&
             emissive == o.emissive && shininess == o.shininess && transparency == o.transparency;
    }
  };

  /// What the state gives a shape besides its material: the nodes that set its coordinates
  /// and normals (by node id; 0 where the state holds its default), and the bindings and
  /// shape hints in force.
  struct Shape {
    SbUniqueId coordinates = 0, normals = 0;
    int normalBinding = SoNormalBindingElement::PER_VERTEX_INDEXED;
    int materialBinding = SoMaterialBindingElement::OVERALL;
    int textureBinding = SoTextureCoordinateBindingElement::PER_VERTEX_INDEXED;
    SoShapeHintsElement::VertexOrdering ordering = SoShapeHintsElement::UNKNOWN_ORDERING;
    SoShapeHintsElement::ShapeType shapeType = SoShapeHintsElement::UNKNOWN_SHAPE_TYPE;
    SoShapeHintsElement::FaceType faceType = SoShapeHintsElement::CONVEX;
    float creaseAngle = 0;
  };

  /// Traverses `root` as a render does and notes the state at each node. The traversal
  /// does not enter VRML geometry (a KdTextGraph's hidden graph).
  void record(SoNode *root);

  /// The material at `node`; NULL when the traversal did not reach it. A node used in
  /// more than one place has the material of the first.
  const Material *materialAt(SoNode *node) const;
  /// Every value of the material at a VRML geometry node (a text whose parts a material
  /// binding other than OVERALL colours apart: front, sides, back), where the material
  /// holds more than one; NULL otherwise.
  const std::vector<Material> *partMaterialsAt(SoNode *node) const;
  /// Notes for `drawn`, a graph a library node draws in its place (its alternate image),
  /// the state at `node`, then the state below `drawn` as a traversal of it alone finds it.
  void recordInPlaceOf(SoNode *drawn, SoNode *node);
  /// The material at `node` where it stands as child `index` of `parent`.
  const Material *materialAt(SoNode *node, SoNode *parent, int index) const;
  /// The shape state at `node`; NULL when the traversal did not reach it.
  const Shape *shapeAt(SoNode *node) const;
  /// The node the traversal met with node id `id`; NULL if none.
  SoNode *nodeWithId(SbUniqueId id) const;
  /// The Inventor directional lights in force at `node` (before it), in the order they
  /// were met; empty when the traversal did not reach it.
  const std::vector<SoNode *> &lightsAt(SoNode *node) const;
  /// The model matrix in force at `node` (before it), noted for groups and directional
  /// lights; the identity for other nodes.
  SbMatrix matrixAt(SoNode *node) const;

  /// The choice a Switch whose `whichChild` is SO_SWITCH_INHERIT takes where it stands;
  /// SO_SWITCH_NONE when the traversal did not reach it.
  int inheritedChoice(SoNode *sw) const;

private:
  struct Placement {
    SoNode *parent;
    int index;
    bool operator==(const Placement &o) const { return parent == o.parent && index == o.index; }
  };
  struct PlacementHash {
    size_t operator()(const Placement &p) const
    {
      return std::hash<SoNode *>()(p.parent) ^ (size_t(p.index) * 0x9e3779b97f4a7c15ull);
    }
  };
  void notePlacement(SoNode *node, SoCallbackAction *action);
  void noteLights(SoNode *node, SoCallbackAction *action);
  void noteParts(SoNode *node, SoCallbackAction *action);

  std::unordered_map<SoNode *, Material> materials;
  std::unordered_map<SoNode *, std::vector<Material>> partMaterials;
  std::unordered_map<Placement, Material, PlacementHash> placements; // where it differs
  std::unordered_map<SoNode *, Shape> shapes;
  std::unordered_map<SbUniqueId, SoNode *> byNodeId; // nodes that may set a noted element
  std::unordered_map<SoNode *, int> inheritedSwitch;
  // The lists of lights in force, each once; every node reached names one by its index.
  std::vector<std::vector<SoNode *>> lightLists{{}};
  std::map<std::vector<SoNode *>, int> lightListIndex{{{}, 0}};
  std::unordered_map<SoNode *, int> lights;
  std::unordered_map<SoNode *, SbMatrix> matrices;
};

} // namespace strictvrml
