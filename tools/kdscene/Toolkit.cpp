#include "Toolkit.h"

#include <Inventor/SoDB.h>
#include <vrml/Vrml.h>
#include <wtivnodes/KdBMRenderOptions.h>
#include <wtivnodes/KdInfo.h>

namespace kdscene {
void initToolkit()
{
  static bool done = false;
  if (done) return;
  done = true;
  SoDB::init();
  Vrml::init();
  KdInfo::initClass();
  KdBMRenderOptions::initClass();
}
} // namespace kdscene
