#pragma once
// Nodes in tests: a holder of one reference, the bounding box of a graph, the first node of
// a type and the layout a host runs after reading. (CountingButton.h: a button that counts
// its layout passes, kept apart so that a change of KdMultiButton.h rebuilds only the tests
// that use the button.)

#include <Inventor/SbBox3f.h>
#include <Inventor/SbViewportRegion.h>
#include <Inventor/SoType.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <vector>

namespace wtivtest {

/// Holds one reference to a node (a new T when none is given) until reset() or the end of
/// its scope.
template <class T> class Ref {
public:
  Ref() : Ref(new T) {}
  explicit Ref(T *node) : n(node)
  {
    if (n)
      n->ref();
  }
  ~Ref() { reset(); }
  Ref(const Ref &) = delete;
  Ref &operator=(const Ref &) = delete;
  void reset()
  {
    if (n)
      n->unref();
    n = nullptr;
  }
  T *operator->() const { return n; }
  T *get() const { return n; }

private:
  T *n;
};

/// The bounding box of a graph. The viewport matters only to what is sized in pixels on the
/// screen (Coin's 2D text and images).
inline SbBox3f boxOf(SoNode *node, const SbViewportRegion &viewport = SbViewportRegion(1, 1))
{
  SoGetBoundingBoxAction bba(viewport);
  bba.apply(node);
  return bba.getBoundingBox();
}

/// The first node of the type (or a derived one) that normal traversal of root reaches, as
/// the library's own search finds it (KdSceneSearch: the tail of the full path, so a text
/// inside a VRML Shape is the text, not the Shape); nullptr when there is none or root is
/// nullptr.
SoNode *findFirst(SoNode *root, SoType type);
template <class T> T *firstOf(SoNode *root)
{
  return static_cast<T *>(findFirst(root, T::getClassTypeId()));
}

/// Every node of the type (or a derived one) below root that a search reaches, in
/// traversal order, hidden children included (the full path's tail).
std::vector<SoNode *> findAll(SoNode *root, SoType type);
template <class T> std::vector<T *> allOf(SoNode *root)
{
  std::vector<T *> found;
  for (SoNode *node : findAll(root, T::getClassTypeId()))
    found.push_back(static_cast<T *>(node));
  return found;
}

/// Lays a graph out as a host does after reading: every button below root (inside node
/// fields too) is reshaped, then the delay queue runs until it is empty (100 rounds at most).
void layOutButtons(SoNode *root);

} // namespace wtivtest
