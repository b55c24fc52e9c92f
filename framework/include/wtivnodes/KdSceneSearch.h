#pragma once
// KdSceneSearch: the first node of a type that normal traversal of a graph reaches.

#include <Inventor/SoType.h>
#include <wtivnodes/WtivExport.h>

class SoNode;
class SoSearchAction;

/*!
  The search the library and its tools share to find "the switch of a button's geometry",
  "the text of a button's content" or "the camera a render looks through": the first node of
  a type, or of a type derived from it, that normal traversal of a graph reaches (so only the
  shown child of a switch, and nothing below a node that a search does not enter).

  The node is the tail of the search's full path: the public path stops at a node that hides
  its children (a VRML Shape), which is not the node searched for.
*/
class WTIV_EXPORT KdSceneSearch {
public:
  /// The first node of `type` below (or at) `root`; NULL when there is none or `root` is
  /// NULL. `search`, when given, is an action the caller keeps for many searches: it is
  /// reset before and after, and its state pushed and popped around the apply, so that
  /// no result or state is left from one search to the next. Without it a fresh action
  /// is used.
  static SoNode *firstOfType(SoNode *root, SoType type, SoSearchAction *search = NULL);
};
