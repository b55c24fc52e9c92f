#pragma once
// A walk to every node of some types, for the layout report.

#include <Inventor/SoType.h>
#include <functional>
#include <memory>
#include <vector>

class SoNode;
class SoPath;

namespace wtivhost {

/// Walks to every node of some types (derived types too) below a root, in the order a
/// search with searchingAll finds them (a node once for every path to it), and calls
/// `visit` with the path to it: a path of the traversal, valid during the call only. Unlike
/// a search it keeps no paths, so it stays linear in the size of the scene. One walk may be
/// applied to many roots; it makes its traversal's action once.
class TypeWalk {
public:
  explicit TypeWalk(const std::vector<SoType> &types);
  ~TypeWalk();
  TypeWalk(const TypeWalk &) = delete;
  TypeWalk &operator=(const TypeWalk &) = delete;

  void apply(SoNode *root, const std::function<void(const SoPath *path)> &visit);

private:
  class Visitor;
  std::unique_ptr<Visitor> visitor;
};

} // namespace wtivhost
