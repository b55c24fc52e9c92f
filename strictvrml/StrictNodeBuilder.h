#pragma once
// StrictNodeBuilder: the standard VRML 2.0 nodes written for the nodes of a scene.

#include <cstddef>
#include <unordered_map>

class SoNode;
class SoSwitch;

namespace strictvrml {

class StrictInventorRuns;
class StrictReport;
class StrictSceneState;

/*!
  Builds the copy that stands for each node of the scene in the strict output, and keeps
  it: a copy of a standard VRML node, a WorldInfo for a library node without a
  replacement, a VRML Group (or Switch) for an Inventor group that holds VRML nodes, a
  Shape around geometry that stands in a list of children. The nodes a copy holds were
  built before it (the conversion walks the scene in post-order), so each builder finds
  them with copyOf().
*/
class StrictNodeBuilder {
public:
  StrictNodeBuilder(const StrictSceneState &state, StrictInventorRuns &inventor,
                    StrictReport &report);
  ~StrictNodeBuilder();
  StrictNodeBuilder(const StrictNodeBuilder &) = delete;
  StrictNodeBuilder &operator=(const StrictNodeBuilder &) = delete;

  /// Notes whether VRML nodes stand at or below `node` (through children).
  void setHoldsVrml(SoNode *node, bool inside) { vrmlInside[node] = inside; }
  bool holdsVrml(SoNode *node) const
  {
    auto it = vrmlInside.find(node);
    return it != vrmlInside.end() && it->second;
  }

  /// Keeps `copy` (NULL: the node is left out) as what stands for `original`.
  void setCopy(SoNode *original, SoNode *copy);
  /// What stands for `original`; NULL when it is left out or has not been built.
  SoNode *copyOf(SoNode *original) const
  {
    auto it = copies.find(original);
    return it == copies.end() ? NULL : it->second;
  }
  /// Lets go of every copy and Shape kept: those that stand in the result live on in it.
  void releaseCopies(void);

  /// A copy of a standard VRML node with the same field values, holding the copies of the
  /// nodes it holds; unreferenced. NULL (reported) when the type cannot be made.
  SoNode *copyStandardVrml(SoNode *node);
  /// A WorldInfo whose `info` holds the values of the node's string fields.
  SoNode *makeWorldInfo(SoNode *node);
  /// An Inventor group (or a node with a child list) below which VRML nodes stand: a VRML
  /// Group of its children, Inventor runs converted together, each VRML child under the
  /// transformation that the Inventor siblings before it set up.
  SoNode *convertMixedGroup(SoNode *group);
  /// `copy`, the copy of `original`, as it stands in a list of children: geometry, which
  /// VRML allows only in a Shape, goes into one (one per copy) whose appearance carries
  /// the material the state gives the original there.
  SoNode *asChild(SoNode *original, SoNode *copy);

private:
  SoNode *convertMixedSwitch(SoSwitch *sw, int choice);

  const StrictSceneState &state;
  StrictInventorRuns &inventor;
  StrictReport &report;
  std::unordered_map<SoNode *, SoNode *> copies; // original -> copy (NULL: left out)
  std::unordered_map<SoNode *, bool> vrmlInside;
  std::unordered_map<SoNode *, SoNode *> shapes; // geometry copy -> its Shape
};

} // namespace strictvrml
