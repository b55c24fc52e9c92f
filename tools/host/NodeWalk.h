#pragma once
// A walk to every node of some types, for the layout pass and the layout report.

#include <Inventor/SoType.h>
#include <functional>
#include <vector>

class SoNode;
class SoPath;

namespace wtivhost {

/// Calls `visit` for every node of one of `types` (derived types too) below root, in the
/// order a search with searchingAll finds them (a node once for every path to it), with
/// the path to it: a path of the traversal, valid during the call only. Unlike a search it
/// keeps no paths, so it stays linear in the size of the scene.
void forEachOfType(SoNode *root, const std::vector<SoType> &types,
                   const std::function<void(const SoPath *path)> &visit);

} // namespace wtivhost
