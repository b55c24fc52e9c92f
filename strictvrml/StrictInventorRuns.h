#pragma once
// StrictInventorRuns: Coin's Inventor-to-VRML conversion of runs of Inventor siblings.

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "StrictCopies.h"

class SoNode;
class SoSeparator;
class SoToVRML2Action;

namespace strictvrml {

class StrictReport;
class StrictSceneState;

/*!
  Converts consecutive Inventor siblings together with Coin's SoToVRML2Action, so that the
  state one leaves for the next (transforms, materials) is kept, and each run starts with
  the material and shape state the scene gives its first node. Perspective cameras become
  Viewpoints where Coin leaves a WorldInfo for them; the other WorldInfos Coin makes for
  nodes it cannot convert are dropped, and the report names those nodes. Shapes that show
  the same texture share one texture node.

  One action serves every run of a conversion: it is costly to make. It remembers what it
  made for each Inventor group and hands that out again when the group comes back (so an
  Inventor group used in two places is converted once, with the state of the first), so
  everything it made or was given stays alive until this object goes.
*/
class StrictInventorRuns {
public:
  StrictInventorRuns(const StrictSceneState &state, StrictReport &report);
  ~StrictInventorRuns();
  StrictInventorRuns(const StrictInventorRuns &) = delete;
  StrictInventorRuns &operator=(const StrictInventorRuns &) = delete;

  /// The VRML conversion of `run` (not empty), unreferenced; NULL when nothing of it can
  /// be written.
  SoNode *convert(const std::vector<SoNode *> &run);

private:
  void addShapeState(SoSeparator *holder, SoNode *first);
  void reportUnconvertible(SoNode *root);
  void shareTextures(SoNode *group);
  void keep(SoNode *node);

  const StrictSceneState &state;
  StrictReport &report;
  // Arrays and MultipleCopies with one Separator per copy, for the action.
  StrictCopies copies;
  std::unique_ptr<SoToVRML2Action> toVrml;
  std::vector<SoNode *> kept;
  std::unordered_set<SoNode *> reported;
  // One texture node for each image (url or pixels) and wrapping, across the runs.
  std::unordered_map<std::string, SoNode *> textures;
};

} // namespace strictvrml
