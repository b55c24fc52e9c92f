#pragma once
// VrmlHeldNodes: the nodes a node holds in its node fields.

#include <vector>
#include <vrml/VrmlExport.h>

class SoNode;

/*!
  A VRML node holds the nodes below it in fields (a group's `children`, a Shape's
  `geometry`), not in a child list; an Inventor node may hold nodes in fields too (a
  KdMultiButton's `geometry`). Every walk of a scene that follows node fields takes them
  from here, in the order the fields are declared and, within an SoMFNode, in index
  order, so walks agree on what lies below a node.
*/
class VRML_EXPORT VrmlHeldNodes {
public:
  /// Appends to `out` every node that `node` holds in an SoSFNode or SoMFNode field, in
  /// field order; a field holding NULL adds nothing. A node held twice is appended twice.
  static void append(const SoNode *node, std::vector<SoNode *> &out);

private:
  VrmlHeldNodes() = delete;
};
