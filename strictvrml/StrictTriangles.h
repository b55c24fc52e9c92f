#pragma once
// StrictTriangles: what a library node draws, written as VRML IndexedFaceSets.

class SoNode;

namespace strictvrml {

class StrictSceneState;

/*!
  The triangles `node` generates in a callback traversal (a KdTextGraph's solid, bevelled
  text), with their normals, in the node's own space, for a node that asks to be written so
  (VrmlNode::strictVrmlDrawing). They are collected under the material binding and the
  number of material values the scene gives the node (StrictSceneState), so that a text
  whose front, sides and back take different values of the material keeps them apart.

  The result, unreferenced: one IndexedFaceSet when every triangle takes the same material
  (geometry: the writer puts it in a Shape with the material the state gives the node); a
  Group of Shapes, one per material part, each with that part's material, when they take
  several; NULL when the node draws no triangles.
*/
SoNode *drawnTriangles(SoNode *node, const StrictSceneState &state);

} // namespace strictvrml
