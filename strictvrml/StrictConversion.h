#pragma once
// StrictConversion: one conversion of a scene into standard VRML 2.0 nodes.

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "StrictInventorRuns.h"
#include "StrictNodeBuilder.h"
#include "StrictReport.h"
#include "StrictSceneState.h"

class SoNode;
class VrmlNode;

namespace strictvrml {

/*!
  The stages of one conversion, in order: note the traversal state at every node
  (StrictSceneState), note which nodes are converted child by child, build a copy of every node in
  post-order (replacements, standard VRML copies, Inventor runs: StrictNodeBuilder,
  StrictInventorRuns), copy the routes (copyRoutes) and make the names unique
  (nameUniquely). Each node is built once, after the nodes it holds, so DEF/USE sharing
  survives and a cycle through node fields ends at the second visit. Coin's conversion
  recurses per level, so run() belongs on a thread with a stack for the scene's depth.
*/
class StrictConversion {
public:
  /// Reports left-out nodes, approximated ones and lost routes into the three lists.
  StrictConversion(std::vector<std::string> &leftOut, std::vector<std::string> &approximated,
                   std::vector<std::string> &lostRoutes);

  /// The strict copy of `root`, referenced once (the caller unrefs it); never NULL.
  SoNode *run(SoNode *root);

private:
  void computePiecewise(SoNode *root);
  void dependencies(SoNode *node, std::vector<SoNode *> &out);
  void build(SoNode *node);
  SoNode *replace(VrmlNode *node);

  StrictReport report;
  StrictSceneState state;
  StrictInventorRuns inventor;
  StrictNodeBuilder builder;
  std::unordered_map<SoNode *, SoNode *> replacementOf;
  std::unordered_map<SoNode *, SoNode *> drawingOf; // a node -> the graph it draws instead
  std::unordered_set<SoNode *> drawnAsTriangles;
};

} // namespace strictvrml
