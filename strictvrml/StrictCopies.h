#pragma once
// StrictCopies: Inventor Arrays and MultipleCopies spelled out for Coin's conversion.

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <Inventor/SbMatrix.h>

class SoNode;

namespace strictvrml {

/// Whether `node` is an Array or a MultipleCopy: a group that traverses its children once
/// per copy.
bool isCopies(const SoNode *node);
/// What each copy of an Array or a MultipleCopy does to the model matrix before its
/// children are traversed, in the order the node traverses its copies (Coin's
/// SoArray::doAction, SoMultipleCopy::doAction).
std::vector<SbMatrix> copyMatrices(SoNode *node);

/*!
  Coin's Inventor-to-VRML conversion meets each copy of an Array or a MultipleCopy as its
  traversal does, but writes no transform for the copy's offset: every copy lands where the
  first stands. A graph handed to the conversion has each such node replaced by a group that
  holds, for every copy, a Separator with the copy's Translation (an Array) or MatrixTransform
  (a MultipleCopy) before the node's children: the same state, pushed and popped per copy, so
  each copy is converted inside a Transform of its own.

  The groups above such a node are made again around the stand-in; the scene itself is never
  changed. A Separator is made once and shared wherever the original is (Coin converts a
  separator it has seen once and hands that out again); any other group is made again at
  each place it is reached, as Coin converts it again there with the state it finds.
  Everything made stays alive until this object goes: Coin's action knows groups by address.
*/
class StrictCopies {
public:
  StrictCopies() = default;
  ~StrictCopies();
  StrictCopies(const StrictCopies &) = delete;
  StrictCopies &operator=(const StrictCopies &) = delete;

  /// `node` itself when no Array or MultipleCopy is below it (or is it), else its stand-in.
  SoNode *spelledOut(SoNode *node);

private:
  bool holdsCopies(SoNode *node);
  SoNode *rebuilt(SoNode *node);
  SoNode *copiesOf(SoNode *node);
  SoNode *made(SoNode *node);

  std::unordered_map<SoNode *, bool> holds;
  std::unordered_map<SoNode *, SoNode *> separators; // an original Separator -> its stand-in
  std::vector<SoNode *> kept;
};

} // namespace strictvrml
