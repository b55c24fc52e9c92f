#pragma once
// The layout pass a host runs over a scene it has read or built.

#include <wtivhost/Export.h>

class SoNode;

namespace wtivhost {

/// Runs a layout pass (reshape) of every KdMultiButton below root, hidden children included,
/// then processes the delay queue until no pass is pending (at most 100 rounds). readScene
/// does this after a read unless told not to.
WTIVHOST_API void layOutScene(SoNode *root);

/// Processes the delay queue until no layout pass is pending (at most 100 rounds): what
/// follows a host's own reshape() of a button.
WTIVHOST_API void processLayoutQueue();

} // namespace wtivhost
