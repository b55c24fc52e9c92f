#include <wtivhost/Init.h>

#include <Inventor/SoDB.h>
#include <Inventor/SoInteraction.h>
#include <vrml/Vrml.h>
#include <wtivnodes/KdBMRenderOptions.h>
#include <wtivnodes/KdInfo.h>
#include <wtivnodes/KdMultiButton.h>
#include <wtivnodes/KdTextGraph.h>

namespace wtivhost {

void init()
{
  static bool done = false;
  if (done)
    return;
  done = true;
  SoDB::init();
  // Node kits, draggers and manipulators: Coin has them, but only SoInteraction::init()
  // makes their names known to the reader, and scene files use them (ShapeKit, AntiSquish,
  // the draggers' default geometry).
  SoInteraction::init();
  Vrml::init();
  KdInfo::initClass();
  KdBMRenderOptions::initClass();
  KdTextGraph::initClass();
  KdMultiButton::initClass();
}

} // namespace wtivhost
