#pragma once
// StrictSceneState: the traversal state each node of a scene finds where it stands, taken
// before the scene is converted piece by piece.

#include <Inventor/SbColor.h>
#include <Inventor/elements/SoMaterialBindingElement.h>
#include <Inventor/elements/SoNormalBindingElement.h>
#include <Inventor/elements/SoShapeHintsElement.h>
#include <Inventor/elements/SoTextureCoordinateBindingElement.h>

#include <unordered_map>

class SoNode;

namespace strictvrml {

/*!
  The conversion takes a scene apart: a VRML sibling splits a group's Inventor children
  into runs that Coin converts one at a time, and a library node's replacement is written
  without the Inventor state around it. One callback traversal beforehand notes, for every
  node it reaches (the first time it reaches it), the material and the shape state in
  force there, and for each Switch the choice it inherits, so that each piece is converted
  with the state the whole scene gives it.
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

  /// The material at `node`; NULL when the traversal did not reach it.
  const Material *materialAt(SoNode *node) const;
  /// The shape state at `node`; NULL when the traversal did not reach it.
  const Shape *shapeAt(SoNode *node) const;
  /// The node the traversal met with node id `id`; NULL if none.
  SoNode *nodeWithId(SbUniqueId id) const;
  /// The choice a Switch whose `whichChild` is SO_SWITCH_INHERIT takes where it stands;
  /// SO_SWITCH_NONE when the traversal did not reach it.
  int inheritedChoice(SoNode *sw) const;

private:
  std::unordered_map<SoNode *, Material> materials;
  std::unordered_map<SoNode *, Shape> shapes;
  std::unordered_map<SbUniqueId, SoNode *> byNodeId; // nodes that may set a noted element
  std::unordered_map<SoNode *, int> inheritedSwitch;
};

} // namespace strictvrml
