#pragma once
// StrictNormals: face sets without the empty Normal node Coin's conversion gives them.

class SoNode;

namespace strictvrml {

/// Coin's conversion gives an IndexedFaceSet a Normal node whenever normals are not bound
/// OVERALL, also when the scene holds no normals (a shape whose VertexProperty has none): an
/// empty Normal. Coin then makes normals of its own; a plain reader lights the faces with
/// no normal and draws them nearly black. Each face set below `converted` that holds an
/// empty Normal holds none instead, and no normal indices, so every reader makes its own.
void dropEmptyNormals(SoNode *converted);

} // namespace strictvrml
