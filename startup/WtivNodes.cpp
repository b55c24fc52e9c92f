// The library's start-up call and run-time version (wtivnodes.h).

#include <wtivnodes/wtivnodes.h>

#include <vrml/Vrml.h>

namespace wtivnodes {

void init(void)
{
  // Each call is guarded and starts what it stands on, so the order is free.
  Vrml::init();
  KdInfo::initClass();
  KdBMRenderOptions::initClass();
  KdTextGraph::initClass();
  KdMultiButton::initClass();
}

bool isInitialized(void)
{
  return Vrml::isInitialized() && KdInfo::getClassTypeId() != SoType::badType() &&
         KdBMRenderOptions::getClassTypeId() != SoType::badType() &&
         KdTextGraph::getClassTypeId() != SoType::badType() &&
         KdMultiButton::getClassTypeId() != SoType::badType();
}

const char *version(void)
{
  return WTIVNODES_VERSION_STRING;
}

int versionNumber(void)
{
  return WTIVNODES_VERSION;
}

} // namespace wtivnodes
