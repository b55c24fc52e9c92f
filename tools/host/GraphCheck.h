#pragma once
// The check of a graph read, before any action is applied to it.

#include <string>
#include <vector>

class SoNode;

namespace wtivhost {

/*!
  Checks a graph read before any action is applied to it. Returns why it is refused (empty
  when it is not): it nests deeper than kNestingLimit, or holds itself through nodes that do
  not guard against being reached again (Coin's groups do not). Clears, with a warning each,
  what Coin's VRML Text would use without a check: a `fontStyle` that holds some other node,
  a font style without a family or a style.
*/
std::string checkGraph(SoNode *root, std::vector<std::string> &warnings);

} // namespace wtivhost
