#pragma once
// The strict writer's routes: every route of the scene again between the written copies.

#include <unordered_set>

class SoNode;

namespace strictvrml {

class StrictNodeBuilder;
class StrictReport;

/// Makes every route of the scene below `root` (field connections that are not wiring, and
/// the event outputs of VRML sensors and interpolators) run again between the copies of its
/// two ends, when both stand in `result`; the report names every other route as lost. A
/// route through a PROTO instance's interface runs to what feeds that interface field in
/// the expanded body. Returns the copies that a route now reaches: they need a name.
std::unordered_set<SoNode *> copyRoutes(SoNode *root, SoNode *result,
                                        const StrictNodeBuilder &copies, StrictReport &report);

} // namespace strictvrml
