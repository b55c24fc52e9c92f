#pragma once
// The strict writer's graph walk: what lies below a node, and a post-order walk on an
// explicit stack.

#include <cstddef>
#include <functional>
#include <vector>

class SoNode;

namespace strictvrml {

/// Whether `node` is of a VRML class (Vrml::isVrmlClass).
bool isVrmlClass(const SoNode *node);

/// A node of the VRML 2.0 standard: Coin's own VRML nodes (their types are named "VRML" +
/// the node name), and the library's Text and FontStyle, which are written under the
/// standard names.
bool isStandardVrml(const SoNode *node);

/// An Inventor SoSeparator or SoGroup itself (no subclass): a group that only orders its
/// children, which the writer may convert child by child.
bool isPlainGroup(const SoNode *node);

/// An Inventor transformation that only multiplies the model matrix by its own (SoTransform,
/// SoTranslation, SoRotation, SoRotationXYZ, SoScale, SoMatrixTransform, no subclass): its
/// effect on the siblings after it is its matrix.
bool isPlainTransformation(const SoNode *node);

/// Whether the state an Inventor node (not a group) leaves for its siblings is all that a
/// run of Inventor siblings converted on its own starts with (StrictInventorRuns: one
/// material, coordinates, normals, bindings, shape hints, the model matrix, directional
/// lights), or none: shapes, plain transformations, one-valued materials, coordinates,
/// normals, shape hints, an OVERALL material binding, directional lights, cameras, infos.
/// A texture, a font or a material of several values is not.
bool carriesOver(const SoNode *node);

/// Appends the nodes of `node`'s child list, if it has one.
void childNodes(SoNode *node, std::vector<SoNode *> &out);

/// The scene an Inline has read, when it holds a node that is not standard VRML 2.0 (one of
/// the library's nodes, an Inventor node): a plain reader following the url would meet that
/// node, so the conversion writes the scene in the Inline's place. NULL for any other node,
/// and for an Inline whose file a plain reader can read as it is.
SoNode *inlinedScene(const SoNode *node);

/// An Inline whose file was found but holds no scene (the read refused it: a file that
/// includes itself, say, or one past a limit; or it could not be read): the scene shows
/// nothing there, and a plain reader following the url would meet the file's own nodes.
bool isUnreadInline(const SoNode *node);

/// What the conversion walks below a node: the nodes in a standard VRML node's fields (and
/// an inlined scene), an Inventor node's children. A VRML node of no standard type stands
/// alone, and so does a PROTO definition.
void walkedBelow(SoNode *node, std::vector<SoNode *> &out);

/// Appends a node's successors for postOrder().
using Successors = std::function<void(SoNode *, std::vector<SoNode *> &)>;

/// Post-order walk on an explicit stack, so the depth of the scene costs no stack of ours.
/// `below` lists a node's successors; `post` runs once per node after its successors. A
/// successor reached again while it is still open (a cycle) is skipped.
void postOrder(SoNode *root, const Successors &below, const std::function<void(SoNode *)> &post);

/// The nesting depth of the scene below `root` as the conversion walks it (walkedBelow),
/// `root` counting as one level.
size_t depthOf(SoNode *root);

} // namespace strictvrml
