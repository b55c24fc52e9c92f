#pragma once
// StrictFlatSiblings: Inventor siblings that follow a transform, written side by side.

#include <functional>

class SoNode;

namespace strictvrml {

/*!
  Coin's conversion puts everything that follows an Inventor transform inside the VRML
  Transform made for it, so N Translation + Cube pairs side by side become N Transforms
  nested in one another: the file's indentation then grows as N^2 and Coin's recursive
  reader and writer need a level of stack per pair. This moves each Transform that stands
  in a Transform out beside it, under the product of the two transformations, until no
  Transform holds another: siblings stay siblings. A Transform whose children hold a
  DirectionalLight keeps its Transforms, which the light reaches only there (a VRML
  DirectionalLight lights its siblings and what is below them). A product that a VRML
  Transform cannot hold (a shear) stays nested.

  The nodes are changed in place: `converted` is what Coin has just made for one run.
  `keep` is given each node that is moved or dropped; it must hold it until the conversion
  ends (Coin's action knows the nodes it made by address).
*/
void flattenTransformChains(SoNode *converted, const std::function<void(SoNode *)> &keep);

} // namespace strictvrml
