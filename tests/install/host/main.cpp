// A host program as a user of the installed package writes it: start-up in the documented
// order, then read a scene holding the library's nodes.
#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/nodes/SoSeparator.h>
#include <vrml/Vrml.h>
#include <vrml/VrmlCountAction.h>
#include <vrml/VrmlFontStyle.h>
#include <vrml/VrmlGeometry.h>
#include <vrml/VrmlNode.h>
#include <vrml/VrmlSFNode.h>
#include <wtivnodes/KdBMRenderOptions.h>
#include <wtivnodes/KdInfo.h>
#include <cstdio>
#include <cstring>

int main()
{
  SoDB::init();
  Vrml::init();
  KdInfo::initClass();
  KdBMRenderOptions::initClass();

  const char *scene = "#Inventor V2.1 ascii\nKdInfo { string \"installed\" }\nKdBMRenderOptions { }\n";
  SoInput in;
  in.setBuffer(scene, strlen(scene));
  SoSeparator *root = SoDB::readAll(&in);
  if (!root) return 1;
  root->ref();
  VrmlCountAction count;
  count.apply(root);
  const int info = count.getCount(KdInfo::getClassTypeId());
  std::printf("read %d nodes, %d KdInfo\n", count.getTotalCount(), info);
  root->unref();
  return info == 1 ? 0 : 1;
}
