// A host program as a user of the installed package writes it: start-up in the documented
// order, then read a scene holding the library's nodes; then the same through the host
// library: read a scene's text, lay it out, render it to pixels.
#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/nodes/SoSeparator.h>
#include <cstdio>
#include <cstring>
#include <vrml/Vrml.h>
#include <vrml/VrmlCountAction.h>
#include <vrml/VrmlFontStyle.h>
#include <vrml/VrmlGeometry.h>
#include <vrml/VrmlNode.h>
#include <vrml/VrmlRoute.h>
#include <vrml/VrmlSFNode.h>
#include <vrml/VrmlText.h>
#include <wtivhost/Init.h>
#include <wtivhost/Render.h>
#include <wtivhost/SceneLayout.h>
#include <wtivhost/SceneReader.h>
#include <wtivnodes/KdBMRenderOptions.h>
#include <wtivnodes/KdInfo.h>
#include <wtivnodes/KdMultiButton.h>
#include <wtivnodes/KdTextGraph.h>

// A button over its text on a black background, rendered 64 x 64: its middle is drawn.
int hostLibrary()
{
  wtivhost::init();
  wtivhost::ReadOptions asRead;
  asRead.layOut = false;
  const wtivhost::ReadResult read = wtivhost::readSceneText(
      "#Inventor V2.1 ascii\n"
      "Separator { DEF T KdTextGraph { string \"host\" }\n"
      "  KdMultiButton { geometry Separator { BaseColor { rgb 1 1 0 } Switch { Cube { } } }\n"
      "    attachTo USE T } }\n",
      "installed.iv", asRead);
  if (!read.ok()) {
    std::printf("host library: cannot read: %s\n", read.error.c_str());
    return 1;
  }
  wtivhost::layOutScene(read.root);
  if (wtivhost::maxSamples() == 0) {
    std::printf("host library: no EGL device here, render not checked\n");
    read.root->unref();
    return 0;
  }
  wtivhost::RenderRequest request;
  request.width = request.height = 64;
  const wtivhost::RenderResult image = wtivhost::renderScene(read.root, request);
  read.root->unref();
  if (!image.ok() || image.rgba.size() != 64u * 64u * 4u) {
    std::printf("host library: render failed: %s\n", image.error.c_str());
    return 1;
  }
  const unsigned char *middle = &image.rgba[(32 * 64 + 32) * 4];
  std::printf("host library: middle pixel %d %d %d\n", middle[0], middle[1], middle[2]);
  return middle[0] + middle[1] + middle[2] > 0 ? 0 : 1;
}

int main()
{
  SoDB::init();
  Vrml::init();
  KdInfo::initClass();
  KdBMRenderOptions::initClass();
  KdTextGraph::initClass();
  KdMultiButton::initClass();

  const char *scene =
      "#Inventor V2.1 ascii\n"
      "KdInfo { string \"installed\" }\nKdBMRenderOptions { }\n"
      "DEF T KdTextGraph { string \"hello\" }\n"
      "DEF B KdMultiButton { geometry Separator { Switch { Cube { } } } attachTo USE T }\n";
  SoInput in;
  in.setBuffer(scene, strlen(scene));
  SoSeparator *root = SoDB::readAll(&in);
  if (!root)
    return 1;
  root->ref();
  VrmlCountAction count;
  count.apply(root);
  const int info = count.getCount(KdInfo::getClassTypeId());
  KdMultiButton *button = static_cast<KdMultiButton *>(SoNode::getByName("B"));
  button->reshape();
  const float width = button->width.getValue();
  std::printf("read %d nodes, %d KdInfo, button width %g\n", count.getTotalCount(), info, width);
  root->unref();
  if (info != 1 || width <= 1.0f)
    return 1;
  return hostLibrary();
}
