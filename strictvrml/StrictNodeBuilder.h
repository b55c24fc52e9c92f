#pragma once
// StrictNodeBuilder: the standard VRML 2.0 nodes written for the nodes of a scene.

#include <cstddef>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "StrictSceneState.h"

class SoNode;
class SoSwitch;
class SoVRMLAppearance;
class SoVRMLGroup;

namespace strictvrml {

/// A VRML Appearance whose Material holds the diffuse and emissive colour and the
/// transparency of `m`; unreferenced.
SoVRMLAppearance *appearanceOf(const StrictSceneState::Material &m);

class StrictInventorRuns;
class StrictReport;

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

  /// Notes whether `node` is converted child by child (convertMixedGroup()) rather than
  /// by Coin as a whole: VRML nodes stand at or below it, or it is a plain Inventor group
  /// whose transformations Coin would nest (see StrictConversion).
  void setPiecewise(SoNode *node, bool inside) { byChild[node] = inside; }
  bool piecewise(SoNode *node) const
  {
    auto it = byChild.find(node);
    return it != byChild.end() && it->second;
  }

  /// Notes whether the runs of `group` end at its plain transformations: only where
  /// each run can start with all the state its siblings before it leave (carriesOver()).
  void setSplitsAtTransformations(SoNode *group, bool splits)
  {
    if (splits)
      splitting.insert(group);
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
  /// An Inventor group (or a node with a child list) converted child by child: a VRML
  /// Group of its children, runs of Inventor siblings converted together, each run and
  /// each VRML child under the transformation that the Inventor siblings before it set up.
  /// Where the group allows it (setSplitsAtTransformations()), a run also ends at each
  /// plain transformation, which then sets up the next one, so that siblings after it are
  /// written beside it rather than inside it. A piece that an
  /// Inventor directional light of an earlier sibling reaches gets a VRML copy of it
  /// beside it in a Group of its own, since a VRML light reaches only its own group.
  /// An Array or a MultipleCopy is written with its children again for each copy, each at
  /// the copy's offset.
  SoNode *convertMixedGroup(SoNode *group);
  /// `copy`, the copy of `original`, as it stands in a list of children: geometry, which
  /// VRML allows only in a Shape, goes into one (one per copy) whose appearance carries
  /// the material the state gives the original there.
  /// `parent` and `index` say where the original stands, when it is a child of an
  /// Inventor group: a node used in two places under different materials gets a Shape
  /// for each.
  SoNode *asChild(SoNode *original, SoNode *copy, SoNode *parent = NULL, int index = -1);

private:
  SoNode *convertMixedSwitch(SoSwitch *sw, int choice);
  SoNode *convertMixedCopies(SoNode *group);
  SoVRMLGroup *convertChildren(SoNode *group);

  const StrictSceneState &state;
  StrictInventorRuns &inventor;
  StrictReport &report;
  std::unordered_map<SoNode *, SoNode *> copies; // original -> copy (NULL: left out)
  std::unordered_map<SoNode *, bool> byChild;
  std::unordered_set<SoNode *> splitting;
  // geometry copy -> its Shapes, each with the material it was made for
  std::unordered_map<SoNode *, std::vector<std::pair<StrictSceneState::Material, SoNode *>>> shapes;
};

} // namespace strictvrml
