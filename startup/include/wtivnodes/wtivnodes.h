#pragma once
// wtivnodes.h: the library's one start-up call and its version, for hosts.

#include <wtivnodes/KdBMRenderOptions.h>
#include <wtivnodes/KdInfo.h>
#include <wtivnodes/KdMultiButton.h>
#include <wtivnodes/KdTextGraph.h>
#include <wtivnodes/WtivExport.h>

/// The version of the headers a host is compiled with. The build takes the library's own
/// version from these lines.
#define WTIVNODES_VERSION_MAJOR 1
#define WTIVNODES_VERSION_MINOR 1
#define WTIVNODES_VERSION_PATCH 0
#define WTIVNODES_VERSION_STRING "1.1.0"
/// MAJOR * 10000 + MINOR * 100 + PATCH, for `#if WTIVNODES_VERSION >= 10100`.
#define WTIVNODES_VERSION                                                                          \
  (WTIVNODES_VERSION_MAJOR * 10000 + WTIVNODES_VERSION_MINOR * 100 + WTIVNODES_VERSION_PATCH)

namespace wtivnodes {

/*!
  Starts the toolkit (SoDB::init, when the host has not) and the VRML node library, and
  registers the four node classes, so that scene files may hold them. Call it once before
  reading or making nodes; later calls do nothing. It stands for the five calls
  `Vrml::init()` and `KdInfo`, `KdBMRenderOptions`, `KdTextGraph`, `KdMultiButton::initClass()`,
  which remain available and may be made in any order.

  A node made before its class is registered registers the class itself (and what it stands
  on), so a forgotten start-up never leaves a node of no type.
*/
WTIV_EXPORT void init(void);

/// Whether init() (or every class's own initClass) has run.
WTIV_EXPORT bool isInitialized(void);

/// The version of the library loaded at run time, "MAJOR.MINOR.PATCH": compare it with
/// WTIVNODES_VERSION_STRING to find a host built against other headers.
WTIV_EXPORT const char *version(void);

/// The run-time version as MAJOR * 10000 + MINOR * 100 + PATCH.
WTIV_EXPORT int versionNumber(void);

} // namespace wtivnodes
