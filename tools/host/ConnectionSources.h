#pragma once
// Ownership of the nodes a file brings in only as the source of a field connection.

class SoNode;

namespace wtivhost {

/*!
  Coin's reader makes the node of `width = Sphere { radius 2 }.radius` with nothing holding
  it: a field connection does not reference its source, so the Sphere outlives the scene,
  unreachable. This holds every such node below `root` (and the ones those feed from, and
  the ones feeding engines there) for as long as the field it feeds exists: it is released
  when that field's container is destroyed. Connections and values are left as they are.
*/
void holdConnectionSources(SoNode *root);

} // namespace wtivhost
