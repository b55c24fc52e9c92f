#include <wtivhost/Init.h>

#include <Inventor/SoDB.h>
#include <Inventor/SoInteraction.h>
#include <wtivnodes/wtivnodes.h>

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
  wtivnodes::init();
}

} // namespace wtivhost
