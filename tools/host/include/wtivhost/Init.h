#pragma once
// Start-up of everything a host of the library's scenes needs, in the order it needs it.

#include <wtivhost/Export.h>

namespace wtivhost {

/// Starts Coin (SoDB), its node kits, draggers and manipulators (SoInteraction), the VRML
/// node library and the four node classes (KdInfo, KdBMRenderOptions, KdTextGraph,
/// KdMultiButton). Every call after the first does nothing. Call it before any other call
/// of this library.
WTIVHOST_API void init();

} // namespace wtivhost
