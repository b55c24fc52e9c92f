// Strict VRML through kdscene: deep files with every writer, and renders of each example
// scene and of scenes of our own before and after conversion.

#include <Inventor/SoDB.h>
#include <Inventor/SoFullPath.h>
#include <Inventor/SoOutput.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/nodes/SoPerspectiveCamera.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/sensors/SoSensorManager.h>
#include <gtest/gtest.h>
#include <vrml/VrmlStrictWriter.h>
#include <wtivnodes/KdMultiButton.h>

#include "HeadlessRenderer.h"
#include "SceneIO.h"
#include "TestNodes.h"
#include "ViewSetup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
struct ToolRun {
  int status = -1;
  std::string err, out;
};

std::string slurp(const std::string &path)
{
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class Scratch {
public:
  Scratch()
  {
    char name[] = "/tmp/wtiv-strictfiles-XXXXXX";
    dir = mkdtemp(name) ? name : "/tmp";
  }
  ~Scratch() { std::system(("rm -rf '" + dir + "'").c_str()); }
  std::string path(const std::string &name) const { return dir + "/" + name; }
  std::string write(const std::string &name, const std::string &text) const
  {
    std::ofstream(path(name)) << text;
    return path(name);
  }

private:
  std::string dir;
};

// Runs a program with its output kept in files; in the sanitizer build LeakSanitizer's
// list of used suppressions stays off standard error.
ToolRun run(const std::string &program, const std::vector<std::string> &args, const Scratch &tmp)
{
  std::string cmd = "LSAN_OPTIONS=\"${LSAN_OPTIONS}:print_suppressions=0\" " + program;
  for (const std::string &a : args)
    cmd += " '" + a + "'";
  cmd += " >" + tmp.path("run.out") + " 2>" + tmp.path("run.err");
  const int raw = std::system(cmd.c_str());
  ToolRun r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = slurp(tmp.path("run.out"));
  r.err = slurp(tmp.path("run.err"));
  return r;
}

struct Image {
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;
};

// The share of pixels whose colour differs by more than `tolerance` in any channel.
double differingShare(const Image &a, const Image &b, int tolerance = 24)
{
  if (a.width != b.width || a.height != b.height || a.rgba.empty())
    return 1.0;
  size_t differing = 0;
  for (size_t p = 0; p < a.rgba.size(); p += 4)
    for (int c = 0; c < 3; ++c)
      if (std::abs(int(a.rgba[p + c]) - int(b.rgba[p + c])) > tolerance) {
        ++differing;
        break;
      }
  return double(differing) / (a.rgba.size() / 4);
}

// Pixels that are not the background (black).
double drawnShare(const Image &a)
{
  size_t drawn = 0;
  for (size_t p = 0; p < a.rgba.size(); p += 4)
    drawn += a.rgba[p] + a.rgba[p + 1] + a.rgba[p + 2] > 24;
  return a.rgba.empty() ? 0 : double(drawn) / (a.rgba.size() / 4);
}

std::string nestedSeparators(int levels)
{
  std::string s = "#Inventor V2.1 ascii\n";
  for (int i = 0; i < levels; ++i)
    s += "Separator {\n";
  s += "Cube { }\n";
  for (int i = 0; i < levels; ++i)
    s += "}\n";
  return s;
}
} // namespace

// Ten thousand levels, the most kdscene reads: 9,999 Separators around a Cube.
TEST(StrictVrmlFiles, TenThousandNestedSeparatorsWithEveryWriter)
{
  Scratch tmp;
  const std::string in = tmp.write("deep.iv", nestedSeparators(9999));
  struct Row {
    const char *flag;
    const char *output; // named for the format, as convert wants
    const char *leaf;   // what the plain reader finds at the bottom
  };
  for (const Row &row :
       {Row{"--inventor", "out.iv", "node Cube "}, Row{"--vrml", "out.wrl", "node Cube "},
        Row{"--strict-vrml", "out.wrl", "node VRMLBox "}}) {
    SCOPED_TRACE(row.flag);
    const std::string out = tmp.path(row.output);
    ToolRun r = run(KDSCENE, {"convert", in, row.flag, "-o", out}, tmp);
    ASSERT_EQ(r.status, 0) << r.err;
    ToolRun plain = run(PLAIN_READER, {out}, tmp);
    EXPECT_EQ(plain.status, 0) << plain.err.substr(0, 2000);
    EXPECT_EQ(plain.err, "");
    EXPECT_NE(plain.out.find(row.leaf), std::string::npos);
    std::remove(out.c_str());
  }
}

namespace {
// Scenes of our own for the render comparison, beside the examples.
struct Scene {
  const char *name;
  const char *text;
};
const Scene kScenes[] = {
    {"text_in_shapes.wrl", R"(#VRML V2.0 utf8
Transform { translation -4 0 0 children Shape {
  appearance Appearance { material Material { diffuseColor 0.9 0.2 0.2 } }
  geometry KdTextGraph { string [ "Red", "text" ] fontStyle FontStyle { size 1.5 justify "MIDDLE" } } } }
Transform { translation 4 0 0 children Shape {
  appearance Appearance { material Material { diffuseColor 0.2 0.3 0.9 emissiveColor 0.1 0.1 0.3 } }
  geometry KdTextGraph { string "Blue" fontStyle FontStyle { size 2 justify "MIDDLE" } } } }
Shape { appearance Appearance { material Material { diffuseColor 0.4 0.8 0.4 } }
        geometry Box { size 1 1 0.2 } }
)"},
    {"inventor_buttons.iv", R"(#Inventor V2.1 ascii
Separator {
  Separator {
    Material { diffuseColor 1 1 1 }
    DEF First KdTextGraph { string "First button" fontStyle FontStyle { size 1 justify "MIDDLE" } }
    Material { diffuseColor 0.2 0.5 0.9 }
    KdMultiButton {
      leftMargin 0.5 rightMargin 0.5 topMargin 0.25 bottomMargin 0.25
      geometry Separator { Switch { Cube { width 1 height 1 depth 0.2 } Cube { width 4 height 1 depth 0.2 } } }
      attachTo USE First
    }
  }
  Translation { translation 0 -3 0 }
  Separator {
    Material { diffuseColor 1 0.9 0.3 emissiveColor 0.2 0.2 0 }
    DEF Second KdTextGraph { string [ "Two", "lines" ] fontStyle FontStyle { size 1 justify "BEGIN" } }
    KdMultiButton {
      leftMargin 0.5 rightMargin 0.5 topMargin 0.25 bottomMargin 0.25
      geometry Separator { Material { diffuseColor 0.7 0.2 0.2 }
        Switch { Cube { width 1 height 1 depth 0.2 } Cube { width 3 height 1 depth 0.2 } } }
      attachTo USE Second
    }
  }
}
)"},
    {"vrml_buttons.wrl", R"(#VRML V2.0 utf8
DEF Label KdTextGraph { string "VRML shapes" fontStyle FontStyle { size 1 justify "MIDDLE" } }
KdMultiButton {
  leftMargin 0.5 rightMargin 0.5 topMargin 0.25 bottomMargin 0.25
  geometry Separator { SoSwitch {
    Shape { appearance Appearance { material Material { diffuseColor 0.8 0.3 0.1 } } geometry Box { size 1 1 0.2 } }
    Shape { appearance Appearance { material Material { diffuseColor 0.1 0.6 0.3 } } geometry Box { size 4 1 0.2 } }
  } }
  attachTo USE Label
}
)"},
    {"nested_transforms.iv", R"(#Inventor V2.1 ascii
Separator {
  Transform { translation 1 1 0 rotation 0 0 1 0.3 }
  Material { diffuseColor 0.9 0.9 0.2 }
  KdTextGraph { string "outer" fontStyle FontStyle { size 1 } }
  Separator {
    Translation { translation 0 -2 0 }
    Scale { scaleFactor 1.5 1.5 1.5 }
    Material { diffuseColor 0.2 0.9 0.9 transparency 0.3 }
    KdTextGraph { string "inner" fontStyle FontStyle { size 1 } }
    Cube { width 0.5 height 0.5 depth 0.5 }
  }
  Translation { translation 0 2 0 }
  Sphere { radius 0.5 }
}
)"},
    {"routes.wrl", R"(#VRML V2.0 utf8
DEF Source KdTextGraph { string [ "Routed", "lines" ] fontStyle FontStyle { size 1 justify "MIDDLE" } }
Transform { translation 0 -3 0 children [
  DEF Label KdTextGraph { string "placeholder" fontStyle FontStyle { size 1 justify "MIDDLE" } }
  DEF T Transform { translation 3 0 0 children DEF T Transform { children Shape { geometry Sphere { radius 0.5 } } } }
] }
ROUTE Source.string TO Label.string
)"},
    {"light_scope.iv", R"(#Inventor V2.1 ascii
DirectionalLight { direction 0.3 -0.5 -1 }
Separator { Material { diffuseColor 0.9 0.6 0.2 } KdTextGraph { string "Lit" fontStyle FontStyle { size 2 } } }
Translation { translation 0 -3 0 }
Cube { width 4 height 1 depth 1 }
)"},
    {"text_used_twice.iv", R"(#Inventor V2.1 ascii
Separator {
  Material { diffuseColor 1 1 0 }
  DEF T KdTextGraph { string "OK" fontStyle FontStyle { size 2 } }
  Translation { translation 0 -3 0 }
  Material { diffuseColor 0 1 1 }
  USE T
}
)"},
    {"translation_in_group.iv", R"(#Inventor V2.1 ascii
Separator {
  Group { Translation { translation 3 0 0 } KdTextGraph { string "A" fontStyle FontStyle { size 2 } } }
  Cube { width 1 height 1 depth 1 }
  Translation { translation 0 -3 0 }
  Sphere { radius 0.5 }
}
)"},
};
} // namespace

namespace {
// Writes `root` with `writer` into `text`.
bool writeStrict(VrmlStrictWriter &writer, SoNode *root, std::string &text)
{
  SoOutput out;
  out.setBuffer(std::malloc(4096), 4096, std::realloc);
  const bool ok = writer.write(root, &out);
  void *buffer = nullptr;
  size_t size = 0;
  out.getBuffer(buffer, size);
  text.assign(static_cast<char *>(buffer), size);
  std::free(buffer);
  return ok;
}

// Reads a scene and lays out its buttons, as kdscene does after reading.
SoSeparator *readLaidOut(const std::string &text)
{
  std::string errors;
  SoSeparator *root = wtivtest::readScene(text, &errors);
  EXPECT_NE(root, nullptr) << errors;
  if (!root)
    return nullptr;
  wtivtest::layOutButtons(root);
  return root;
}

// Renders scene with a camera fitted to it, looking down -Z (the scene's own cameras passed
// over), or with the values of `like` when given. *fitted receives the camera's values.
bool renderScene(SoNode *scene, const SoCamera *like, Image &image, SoPerspectiveCamera *fitted,
                 bool viewAll = true)
{
  const int w = 320, h = 240;
  PreparedView view = prepareView(scene, SbViewportRegion(w, h), viewAll);
  if (like && view.camera->getTypeId() == like->getTypeId())
    view.camera->copyFieldValues(like);
  if (fitted && view.camera->getTypeId() == fitted->getTypeId())
    fitted->copyFieldValues(view.camera);
  HeadlessRenderer renderer;
  renderer.setViewCamera(view.camera);
  renderer.setAutoClipping(true);
  std::string error;
  const bool ok = renderer.render(view.root, w, h, SbColor(0, 0, 0), &error);
  EXPECT_TRUE(ok) << error;
  renderer.setViewCamera(nullptr);
  view.root->unref();
  if (!ok)
    return false;
  image.width = w;
  image.height = h;
  image.rgba = renderer.getPixels();
  return true;
}
} // namespace

// Each example scene and each scene of our own, rendered before and after strict
// conversion with the same camera (fitted to the scene as read), differ in at most 2% of
// their pixels. The camera is shared because Coin's own VRML Text, which stands for the
// text node in the strict file, measures a box deeper than the glyphs: a camera fitted to
// each scene on its own frames the two differently.
TEST(StrictVrmlFiles, RendersBeforeAndAfterDifferLittle)
{
  std::vector<std::pair<std::string, std::string>> inputs;
  for (const char *example : {"buttons.iv", "buttons.wrl", "datanodes.iv", "text3d.iv"})
    inputs.push_back({example, slurp(std::string(WTIV_EXAMPLES_DIR) + "/" + example)});
  for (const Scene &s : kScenes)
    inputs.push_back({s.name, s.text});
  for (const auto &input : inputs) {
    SCOPED_TRACE(input.first);
    SoSeparator *original = readLaidOut(input.second);
    ASSERT_NE(original, nullptr);
    VrmlStrictWriter writer;
    std::string strictText;
    ASSERT_TRUE(writeStrict(writer, original, strictText)) << writer.getError();
    EXPECT_EQ(writer.getLostRoutes(), std::vector<std::string>{});

    Image before, after;
    SoPerspectiveCamera *camera = new SoPerspectiveCamera;
    camera->ref();
    ASSERT_TRUE(renderScene(original, nullptr, before, camera));
    SoSeparator *strict = readLaidOut(strictText);
    ASSERT_NE(strict, nullptr);
    ASSERT_TRUE(renderScene(strict, camera, after, nullptr));
    const double share = differingShare(before, after);
    std::printf("%s: %.2f%% of pixels differ, %.1f%% drawn\n", input.first.c_str(), 100 * share,
                100 * drawnShare(before));
    EXPECT_GT(drawnShare(before), 0.01) << "the scene is in view";
    EXPECT_LE(share, 0.02);
    camera->unref();
    strict->unref();
    original->unref();
  }
}

// A route into the `string` of a solid text cannot follow it into its triangles: kdscene
// names it on standard error and writes the routes that can follow.
TEST(StrictVrmlFiles, RouteIntoSolidTextIsNamedOnStandardError)
{
  Scratch tmp;
  const std::string in = tmp.write("routes.wrl", R"(#VRML V2.0 utf8
DEF Source KdTextGraph { string "from" }
DEF Solid KdTextGraph { textType 1 string "solid" }
DEF Flat KdTextGraph { string "flat" }
ROUTE Source.string TO Solid.string
ROUTE Source.string TO Flat.string
)");
  const std::string out = tmp.path("out.wrl");
  ToolRun r = run(KDSCENE, {"convert", in, "--strict-vrml", "-o", out}, tmp);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("route left out: ROUTE Source.string TO Solid.string"), std::string::npos)
      << r.err;
  const std::string written = slurp(out);
  EXPECT_NE(written.find("ROUTE Source.string TO Flat.string"), std::string::npos) << written;
  EXPECT_EQ(written.find("TO Solid."), std::string::npos) << written;
}

// Each scene seen through its own camera, as kdscene renders it, before and after strict
// conversion: the file's camera becomes a Viewpoint that frames the same (an orthographic
// one far back, with a narrow field of view), so the two pictures differ in at most 2% of
// their pixels.
TEST(StrictVrmlFiles, ScenesThroughTheirOwnCamerasRenderAlike)
{
  const std::vector<std::pair<std::string, std::string>> inputs = {
      {"buttons.iv", slurp(std::string(WTIV_EXAMPLES_DIR) + "/buttons.iv")},
      {"turned_orthographic.iv", R"(#Inventor V2.1 ascii
Separator {
  OrthographicCamera { position 6 0 4 orientation 0 1 0 0.9 height 6 focalDistance 7 }
  Material { diffuseColor 0.9 0.8 0.2 }
  KdTextGraph { string "Side" fontStyle FontStyle { size 1.5 justify "MIDDLE" } }
  Translation { translation 0 -2 -1 }
  Cube { width 3 height 1 depth 1 }
}
)"},
      {"perspective.iv", R"(#Inventor V2.1 ascii
Separator {
  PerspectiveCamera { position 1 0 9 heightAngle 0.6 }
  Material { diffuseColor 0.3 0.8 0.9 }
  KdTextGraph { string "Near" fontStyle FontStyle { size 1 } }
  Translation { translation 0 -2 0 }
  Sphere { radius 0.7 }
}
)"},
  };
  for (const auto &input : inputs) {
    SCOPED_TRACE(input.first);
    SoSeparator *original = readLaidOut(input.second);
    ASSERT_NE(original, nullptr);
    VrmlStrictWriter writer;
    std::string strictText;
    ASSERT_TRUE(writeStrict(writer, original, strictText)) << writer.getError();
    EXPECT_NE(strictText.find("Viewpoint {"), std::string::npos) << strictText;
    const bool orthographic = input.second.find("OrthographicCamera") != std::string::npos;
    EXPECT_EQ(writer.getApproximated().size(), orthographic ? 1u : 0u);
    EXPECT_EQ(writer.getLeftOut(), std::vector<std::string>{});

    Image before, after;
    ASSERT_TRUE(renderScene(original, nullptr, before, nullptr, false));
    SoSeparator *strict = readLaidOut(strictText);
    ASSERT_NE(strict, nullptr);
    ASSERT_TRUE(renderScene(strict, nullptr, after, nullptr, false));
    const double share = differingShare(before, after);
    std::printf("%s: %.2f%% of pixels differ through the scene's camera, %.1f%% drawn\n",
                input.first.c_str(), 100 * share, 100 * drawnShare(before));
    EXPECT_GT(drawnShare(before), 0.01) << "the scene is in view";
    EXPECT_LE(share, 0.02);
    strict->unref();
    original->unref();
  }
}

// An Inline whose file kdscene did not read because it is being read already (a file that
// includes itself, or two that include each other) shows nothing in the scene, and its url
// leads to a file with the library's nodes: the strict file holds an empty group in its
// place, named on standard error, and no url a plain reader would follow into that file. A
// missing file keeps its url (the plain reader finds nothing there either).
TEST(StrictVrmlFiles, InlinesOfFilesBeingReadAreWrittenEmpty)
{
  const std::string wrl = "#VRML V2.0 utf8\n";
  const std::string text = "KdTextGraph { string \"inside\" fontStyle FontStyle { size 1 } }\n";
  struct Row {
    const char *name;
    std::vector<std::pair<std::string, std::string>> files; // the first is converted
    const char *urlKept;                                    // "" for none
    int emptied;                                            // Inlines written empty
  };
  const std::vector<Row> rows = {
      {"itself", {{"a.wrl", wrl + "DEF Self Inline { url \"a.wrl\" }\n" + text}}, "", 1},
      {"each other",
       {{"a.wrl", wrl + "Inline { url \"b.wrl\" }\n" + text},
        {"b.wrl", wrl + "DEF Back Inline { url \"a.wrl\" }\n" + text}},
       "",
       1},
      {"missing", {{"a.wrl", wrl + "Inline { url \"nosuch.wrl\" }\n" + text}}, "nosuch.wrl", 0},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    Scratch tmp;
    for (const auto &f : row.files)
      tmp.write(f.first, f.second);
    const std::string out = tmp.path("out.wrl");
    ToolRun r =
        run(KDSCENE, {"convert", tmp.path(row.files[0].first), "--strict-vrml", "-o", out}, tmp);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string file = slurp(out);
    EXPECT_EQ(file.find("a.wrl"), std::string::npos) << file;
    EXPECT_EQ(file.find("b.wrl"), std::string::npos) << file;
    if (*row.urlKept) {
      EXPECT_NE(file.find(row.urlKept), std::string::npos) << file;
    }
    int emptied = 0;
    for (size_t at = r.err.find("(its file was found but not read)"); at != std::string::npos;
         at = r.err.find("(its file was found but not read)", at + 1))
      ++emptied;
    EXPECT_EQ(emptied, row.emptied) << r.err;
    ToolRun plain = run(PLAIN_READER, {out}, tmp);
    EXPECT_EQ(plain.status, 0) << plain.err << file;
    EXPECT_EQ(plain.err.find("KdTextGraph"), std::string::npos) << plain.err;
    EXPECT_NE(plain.out.find("inside"), std::string::npos) << plain.out;
  }
}
