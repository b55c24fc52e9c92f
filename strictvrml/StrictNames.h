#pragma once
// The strict writer's naming: each written node under its original's name, and every DEF
// name of the output unique.

#include <unordered_set>

class SoNode;

namespace strictvrml {

/// Gives `copy` the name of `node`. An unnamed node leaves the copy unnamed (Coin turns an
/// empty name into "_"), unless it is the root of a named PROTO instance: it stands for
/// the instance in the expanded output, and the routes written to it name it as the file
/// named the instance.
void nameLike(SoNode *copy, const SoNode *node);

/// Every named node of `result`, and every unnamed one that is used more than once or is
/// in `routed`, gets a name no other node of the result bears: the original spelling, made
/// a VRML 2.0 identifier, the first time; "T_1", "T_2", ... after. Coin would otherwise
/// write a second "T" as "T+0", a name its reader does not find again.
void nameUniquely(SoNode *result, const std::unordered_set<SoNode *> &routed);

} // namespace strictvrml
