// A C++ host of the library: reads a scene, adds a text and a button built in code, lays
// every button out, renders the scene to a PNG file (no X server needed) and writes it.
//
//   example_host SCENE OUT.png OUT.iv
//
// Build it against an installed package with CMake (this folder's CMakeLists.txt) or with
// pkg-config: c++ -std=c++17 example_host.cpp $(pkg-config --cflags --libs wtivhost)

#include <wtivnodes/wtivnodes.h> // the node classes, wtivnodes::init() and the version

#include <wtivhost/Init.h>
#include <wtivhost/Png.h>
#include <wtivhost/Render.h>
#include <wtivhost/SceneReader.h>
#include <wtivhost/SceneWriter.h>

#include <Inventor/nodes/SoCube.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSwitch.h>
#include <Inventor/nodes/SoTranslation.h>
#include <vrml/VrmlFontStyle.h>

#include <cstdio>
#include <string>

namespace {

// One variant of the button: a flat box of the given aspect ratio in one colour.
SoSeparator *variant(float width, float r, float g, float b)
{
  SoSeparator *sep = new SoSeparator;
  SoMaterial *material = new SoMaterial;
  material->diffuseColor.setValue(r, g, b);
  sep->addChild(material);
  SoCube *cube = new SoCube;
  cube->width = width;
  cube->height = 1.0f;
  cube->depth = 0.2f;
  sep->addChild(cube);
  return sep;
}

void printAll(const std::vector<std::string> &lines)
{
  for (const std::string &line : lines)
    std::fprintf(stderr, "example_host: warning: %s\n", line.c_str());
}

} // namespace

int main(int argc, char **argv)
{
  if (argc != 4) {
    std::fprintf(stderr, "usage: example_host SCENE OUT.png OUT.iv\n");
    return 2;
  }
  // Coin, its node kits, the VRML node library and the four node classes, once.
  wtivhost::init();
  std::printf("libwtivnodes %s (headers %s)\n", wtivnodes::version(), WTIVNODES_VERSION_STRING);

  // Read with the tool's guards (nesting limit, Inline and File guards); laid out.
  wtivhost::ReadResult read = wtivhost::readSceneFile(argv[1]);
  printAll(read.warnings);
  if (!read.ok()) {
    std::fprintf(stderr, "example_host: %s\n", read.error.c_str());
    return 1;
  }
  SoSeparator *root = read.root; // referenced once for us

  // A text and a button around it, built in code, below the scene.
  SoSeparator *added = new SoSeparator;
  SoTranslation *below = new SoTranslation;
  below->translation.setValue(-1.0f, -6.3f, 0.0f);
  added->addChild(below);
  SoMaterial *white = new SoMaterial;
  white->diffuseColor.setValue(1.0f, 1.0f, 1.0f);
  added->addChild(white);
  KdTextGraph *text = new KdTextGraph;
  text->string.setValue("Built in code");
  VrmlFontStyle *style = new VrmlFontStyle;
  style->size = 1.0f;
  style->justify.setValue("MIDDLE");
  text->fontStyle.setValue(style);
  added->addChild(text);
  KdMultiButton *button = new KdMultiButton;
  button->leftMargin = 0.5f;
  button->rightMargin = 0.5f;
  button->topMargin = 0.25f;
  button->bottomMargin = 0.25f;
  SoSeparator *geometry = new SoSeparator;
  SoSwitch *variants = new SoSwitch;
  variants->addChild(variant(1.0f, 0.15f, 0.55f, 0.25f)); // square
  variants->addChild(variant(4.0f, 0.80f, 0.35f, 0.10f)); // long bar
  geometry->addChild(variants);
  button->geometry.setValue(geometry);
  button->attachTo.setValue(text);
  added->addChild(button);
  root->addChild(added);

  // A scene built or edited in code is laid out by one call.
  KdMultiButton::reshapeAll(root);
  std::printf("button around \"%s\": %g x %g, variant %d\n", text->string[0].getString(),
              button->width.getValue(), button->height.getValue(), variants->whichChild.getValue());

  // Headless render through the scene's first camera (or a fitted one), anti-aliased.
  wtivhost::RenderRequest request;
  request.width = 800;
  request.height = 500;
  wtivhost::parseColor("grey", request.background);
  wtivhost::RenderResult image = wtivhost::renderScene(root, request);
  printAll(image.warnings);
  int status = 0;
  if (!image.ok()) {
    std::fprintf(stderr, "example_host: render: %s\n", image.error.c_str());
    status = 1;
  } else {
    wtivhost::WriteResult png = wtivhost::writePng(image, argv[2]);
    if (!png.ok()) {
      std::fprintf(stderr, "example_host: %s\n", png.error.c_str());
      status = 1;
    }
  }

  // The scene as an Open Inventor file, the new nodes in it.
  wtivhost::WriteResult written = wtivhost::writeScene(root, wtivhost::Format::Inventor, argv[3]);
  if (!written.ok()) {
    std::fprintf(stderr, "example_host: %s\n", written.error.c_str());
    status = 1;
  }
  root->unref();
  return status;
}
