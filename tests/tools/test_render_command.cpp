// kdscene render and view as a user runs them: the built binary on small scenes, its PNG read
// back with libpng and looked at pixel by pixel: cameras and framing, anti-aliasing,
// KdBMRenderOptions and the flags that override it, output names.

#include <gtest/gtest.h>
#include <wtivhost/Render.h>

#include "PngImage.h"
#include "ToolRun.h"
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace wtivtest;

namespace {

const std::string kIv = "#Inventor V2.1 ascii\n";
const std::string kWrl = "#VRML V2.0 utf8\n";

// An image read back from a PNG, with what the tests look for in it.
struct Image : PngImage {
  bool inked(int x, int y) const
  {
    const unsigned char *p = at(x, y);
    return p[0] > 8 || p[1] > 8 || p[2] > 8;
  }
  // The box of pixels that are not (nearly) black; empty (x0 > x1) when there are none.
  void inkBox(int &x0, int &y0, int &x1, int &y1) const
  {
    x0 = width, y0 = height, x1 = -1, y1 = -1;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (inked(x, y)) {
          x0 = std::min(x0, x), x1 = std::max(x1, x);
          y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
  }
  // Pixels with a channel strictly between 0 and 255: on a scene of pure colours, the
  // blends that anti-aliasing leaves at edges.
  int intermediateCount() const
  {
    int n = 0;
    for (size_t i = 0; i < rgba.size(); i += 4)
      for (int c = 0; c < 3; ++c)
        if (rgba[i + c] != 0 && rgba[i + c] != 255) {
          ++n;
          break;
        }
    return n;
  }
  std::string colorAt(int x, int y) const
  {
    const unsigned char *p = at(x, y);
    return "(" + std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]) +
           ")";
  }
  int inkCount() const
  {
    int n = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        n += inked(x, y);
    return n;
  }
};

// Renders text (a scene) with the given extra arguments into an image; fails the test with the
// tool's messages when it cannot.
::testing::AssertionResult render(const TempDir &tmp, const std::string &scene,
                                  const std::vector<std::string> &extra, Image &image,
                                  ToolRun *run = nullptr)
{
  static int count = 0;
  const std::string name = "scene" + std::to_string(++count);
  const std::string file =
      tmp.write(name + (scene.compare(0, 5, "#VRML") == 0 ? ".wrl" : ".iv"), scene);
  std::vector<std::string> args = {"render", file, "-o", tmp.path(name + ".png")};
  args.insert(args.end(), extra.begin(), extra.end());
  ToolRun r = kdscene(args);
  if (run)
    *run = r;
  if (r.status != 0)
    return ::testing::AssertionFailure() << "kdscene exited " << r.status << ": " << r.err;
  if (!image.read(tmp.path(name + ".png")))
    return ::testing::AssertionFailure() << "the PNG cannot be read back";
  return ::testing::AssertionSuccess();
}

// Flat red content: a box of 4 x 2 x 1 at the origin, and a smaller one off to the side, so
// that a view of only part of the scene shows in the ink.
const std::string kContent = "  LightModel { model BASE_COLOR }\n"
                             "  BaseColor { rgb 1 0 0 }\n"
                             "  Cube { width 4 height 2 depth 1 }\n"
                             "  Translation { translation 5 3 0 }\n"
                             "  Cube { width 1 height 1 depth 1 }\n";

// ---------------------------------------------------------------------------------------
// --view-all

struct ViewAllRow {
  const char *name;
  std::string scene;
};

std::ostream &operator<<(std::ostream &out, const ViewAllRow &row)
{
  return out << row.name;
}

class ViewAll : public ::testing::TestWithParam<ViewAllRow> {};

// Whatever the scene's cameras show, --view-all shows the same picture as for the scene
// without any camera: the whole content.
TEST_P(ViewAll, IgnoresTheScenesCameras)
{
  TempDir tmp;
  Image bare, withCameras;
  ASSERT_TRUE(render(tmp, kIv + "Separator {\n" + kContent + "}\n",
                     {"--view-all", "--size", "200x120"}, bare));
  ASSERT_TRUE(render(tmp, GetParam().scene, {"--view-all", "--size", "200x120"}, withCameras));
  EXPECT_GT(bare.inkCount(), 200 * 120 / 10);
  EXPECT_TRUE(bare.rgba == withCameras.rgba)
      << "ink " << withCameras.inkCount() << " against " << bare.inkCount() << " without cameras";
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, ViewAll,
    ::testing::Values(
        ViewAllRow{"PerspectiveLookingAway",
                   kIv + "Separator {\n  PerspectiveCamera { position 0 0 -10 }\n" + kContent +
                       "}\n"},
        ViewAllRow{"OrthographicOnACorner",
                   kIv + "Separator {\n  OrthographicCamera { position 5 3 10 height 0.5 }\n" +
                       kContent + "}\n"},
        ViewAllRow{
            "CameraAfterSomeContent",
            kIv + "Separator {\n  LightModel { model BASE_COLOR }\n  BaseColor { rgb 1 0 0 }\n"
                  "  Cube { width 4 height 2 depth 1 }\n"
                  "  PerspectiveCamera { position 100 0 0 }\n"
                  "  Translation { translation 5 3 0 }\n  Cube { width 1 height 1 depth 1 }\n}\n"},
        ViewAllRow{"CamerasInsideGroupsAndSwitches",
                   kIv +
                       "Separator {\n  Switch { whichChild 1 PerspectiveCamera { } "
                       "Group { OrthographicCamera { position 0 0 -5 height 1 } } }\n" +
                       kContent + "}\n"}),
    [](const ::testing::TestParamInfo<ViewAllRow> &info) { return std::string(info.param.name); });

struct FramingRow {
  const char *name;
  int w, h;
};

std::ostream &operator<<(std::ostream &out, const FramingRow &row)
{
  return out << row.name;
}

class ViewAllFraming : public ::testing::TestWithParam<FramingRow> {};

// At any aspect ratio the whole content is in the picture with a small margin, and it fills
// the picture in the direction that binds.
TEST_P(ViewAllFraming, WholeSceneWithAMargin)
{
  const FramingRow &row = GetParam();
  TempDir tmp;
  Image image;
  ASSERT_TRUE(render(
      tmp, kIv + "Separator {\n  PerspectiveCamera { position 0 0 -10 }\n" + kContent + "}\n",
      {"--view-all", "--size", std::to_string(row.w) + "x" + std::to_string(row.h)}, image));
  int x0, y0, x1, y1;
  image.inkBox(x0, y0, x1, y1);
  ASSERT_LE(x0, x1) << "nothing drawn";
  // Nothing touches the border: at least 2% of the image stays free at each side.
  EXPECT_GE(x0, row.w * 2 / 100) << "left";
  EXPECT_GE(y0, row.h * 2 / 100) << "top";
  EXPECT_LT(x1, row.w - row.w * 2 / 100) << "right";
  EXPECT_LT(y1, row.h - row.h * 2 / 100) << "bottom";
  // ... and the margin stays small where the content binds.
  const double fillW = double(x1 - x0 + 1) / row.w, fillH = double(y1 - y0 + 1) / row.h;
  EXPECT_GE(std::max(fillW, fillH), 0.8) << "fills " << fillW << " x " << fillH;
}

INSTANTIATE_TEST_SUITE_P(
    AspectRatios, ViewAllFraming,
    ::testing::Values(FramingRow{"Wide", 600, 100}, FramingRow{"Tall", 100, 500},
                      FramingRow{"Square", 240, 240}, FramingRow{"Landscape", 640, 480}),
    [](const ::testing::TestParamInfo<FramingRow> &info) { return std::string(info.param.name); });

// A VRML Viewpoint is a camera too: --view-all passes over it.
TEST(ViewAllVrml, IgnoresTheViewpoint)
{
  TempDir tmp;
  const std::string shape =
      "Shape { appearance Appearance { material Material { emissiveColor 1 0 0 "
      "diffuseColor 0 0 0 } } geometry Box { size 4 2 1 } }\n";
  Image bare, withViewpoint;
  ASSERT_TRUE(render(tmp, kWrl + shape, {"--view-all", "--size", "160x100"}, bare));
  ASSERT_TRUE(render(tmp, kWrl + "Viewpoint { position 0 0 -30 }\n" + shape,
                     {"--view-all", "--size", "160x100"}, withViewpoint));
  EXPECT_GT(bare.inkCount(), 160 * 100 / 10);
  EXPECT_TRUE(bare.rgba == withViewpoint.rgba);
}

// ---------------------------------------------------------------------------------------
// Anti-aliasing: --samples and aastring

// White text of pure colour on black: with one sample every pixel is black or white, and
// edges that several samples share hold the blends in between.
std::string glyphScene(const std::string &options)
{
  return kIv + "Separator {\n  OrthographicCamera { position 0 0 10 height 2 }\n" + options +
         "\n  LightModel { model BASE_COLOR }\n  Material { diffuseColor 1 1 1 }\n"
         "  KdTextGraph { string \"Ag/\" fontStyle FontStyle { size 1 justify \"MIDDLE\" } }\n}\n";
}

struct SamplesRow {
  const char *name;
  std::string options;            // a KdBMRenderOptions for the scene, or ""
  std::vector<std::string> flags; // command-line flags
  bool smooth;                    // edges hold intermediate colours
  const char *warning;            // a word standard error must hold, or ""
};

std::ostream &operator<<(std::ostream &out, const SamplesRow &row)
{
  return out << row.name;
}

class Samples : public ::testing::TestWithParam<SamplesRow> {};

TEST_P(Samples, GlyphEdges)
{
  const SamplesRow &row = GetParam();
  TempDir tmp;
  Image image;
  ToolRun run;
  std::vector<std::string> flags = {"--size", "160x80"};
  flags.insert(flags.end(), row.flags.begin(), row.flags.end());
  ASSERT_TRUE(render(tmp, glyphScene(row.options), flags, image, &run));
  ASSERT_GT(image.inkCount(), 200) << "the text is not drawn";
  if (row.smooth) {
    EXPECT_GT(image.intermediateCount(), 40) << "edges are hard with " << run.err;
  } else {
    EXPECT_EQ(image.intermediateCount(), 0) << "one sample leaves no blends";
  }
  if (*row.warning) {
    EXPECT_NE(run.err.find(row.warning), std::string::npos) << run.err;
  } else {
    EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;
  }
}

const std::string kOptions = "KdBMRenderOptions { aastring ";

INSTANTIATE_TEST_SUITE_P(
    AntiAliasing, Samples,
    ::testing::Values(
        SamplesRow{"OneSample", "", {"--samples", "1"}, false, ""},
        SamplesRow{"TwoSamples", "", {"--samples", "2"}, true, ""},
        SamplesRow{"FourSamples", "", {"--samples", "4"}, true, ""},
        SamplesRow{"DefaultIsAntiAliased", "", {}, true, ""},
        SamplesRow{"NodeNone", kOptions + "\"none\" }", {}, false, ""},
        SamplesRow{"Node2x", kOptions + "\"2x\" }", {}, true, ""},
        SamplesRow{"Node4x", kOptions + "\"4x\" }", {}, true, ""},
        SamplesRow{"NodeWordsIgnoreCase", kOptions + "\"4X\" }", {}, true, ""},
        SamplesRow{
            "NodeUnknownWordKeepsTheDefault", kOptions + "\"smooth\" }", {}, true, "\"smooth\""},
        SamplesRow{"FlagBeatsTheNodeOff", kOptions + "\"4x\" }", {"--samples", "1"}, false, ""},
        SamplesRow{"FlagBeatsTheNodeOn", kOptions + "\"none\" }", {"--samples", "4"}, true, ""},
        SamplesRow{
            "FirstNodeCounts", kOptions + "\"none\" } " + kOptions + "\"4x\" }", {}, false, ""},
        SamplesRow{
            "NodeInsideASwitchCounts", "Switch { " + kOptions + "\"none\" } }", {}, false, ""},
        SamplesRow{"SortedLayersOneSample",
                   "",
                   {"--blending", "sorted_layers", "--samples", "1"},
                   false,
                   ""},
        SamplesRow{"SortedLayersAntiAliased",
                   "",
                   {"--blending", "sorted_layers", "--samples", "4"},
                   true,
                   ""}),
    [](const ::testing::TestParamInfo<SamplesRow> &info) { return std::string(info.param.name); });

// More samples than the context offers: the most it offers, with a warning that says so.
TEST(SamplesClamped, ToWhatTheContextOffers)
{
  const int most = wtivhost::maxSamples();
  ASSERT_GT(most, 0) << "no EGL rendering";
  if (most >= 16)
    GTEST_SKIP() << "this context offers " << most << " samples";
  TempDir tmp;
  for (const std::vector<std::string> &flags :
       {std::vector<std::string>{"--samples", "16"}, std::vector<std::string>{}}) {
    Image image;
    ToolRun run;
    const std::string options = flags.empty() ? kOptions + "\"16x\" }" : "";
    ASSERT_TRUE(render(tmp, glyphScene(options), flags, image, &run));
    EXPECT_NE(run.err.find("at most " + std::to_string(most)), std::string::npos) << run.err;
    EXPECT_GT(image.intermediateCount(), 40);
  }
}

// ---------------------------------------------------------------------------------------
// Cameras: the scene's, with its near and far planes fitted; a Viewpoint's

// A red unit cube at the origin, flat colour.
const std::string kRedCube = "  LightModel { model BASE_COLOR }\n  BaseColor { rgb 1 0 0 }\n"
                             "  Cube { width 1 height 1 depth 1 }\n";

struct CameraRow {
  const char *name;
  std::string camera;
  double inkHeight; // expected height of the cube in the image, as a share of it; 0: any
};

std::ostream &operator<<(std::ostream &out, const CameraRow &row)
{
  return out << row.name;
}

class SceneCamera : public ::testing::TestWithParam<CameraRow> {};

// The scene's camera keeps its kind, place and direction; content that its stored planes
// would clip is drawn.
TEST_P(SceneCamera, SeesItsContent)
{
  const CameraRow &row = GetParam();
  TempDir tmp;
  Image image;
  ASSERT_TRUE(render(tmp, kIv + "Separator {\n  " + row.camera + "\n" + kRedCube + "}\n",
                     {"--size", "200x200", "--samples", "1"}, image));
  EXPECT_EQ(image.colorAt(100, 100), "(255 0 0)") << "the cube is not in the middle";
  int x0, y0, x1, y1;
  image.inkBox(x0, y0, x1, y1);
  ASSERT_LE(x0, x1) << "nothing drawn";
  // Centred: the camera looks where it was pointed.
  EXPECT_NEAR((x0 + x1) / 2.0, 100, 2);
  EXPECT_NEAR((y0 + y1) / 2.0, 100, 2);
  if (row.inkHeight > 0) {
    EXPECT_NEAR((y1 - y0 + 1) / 200.0, row.inkHeight, 0.02);
  }
}

INSTANTIATE_TEST_SUITE_P(
    FarAndNear, SceneCamera,
    ::testing::Values(
        // Default far plane 10: the cube, 22 away, lies beyond it.
        CameraRow{"PerspectiveAt22", "PerspectiveCamera { position 0 0 22 }", 0},
        CameraRow{
            "PerspectiveFarAway",
            "PerspectiveCamera { position 0 0 500 nearDistance 1 farDistance 5 heightAngle 0.01 }",
            0},
        // The orthographic height stays: the cube is a quarter of the image high.
        CameraRow{"OrthographicFarAway",
                  "OrthographicCamera { position 0 0 300 height 4 nearDistance 1 farDistance 10 }",
                  0.25},
        CameraRow{"NearPlaneBeyondTheContent",
                  "OrthographicCamera { position 0 0 3 height 4 nearDistance 5 farDistance 10 }",
                  0.25},
        CameraRow{"LookingAlongX",
                  "PerspectiveCamera { position 40 0 0 orientation 0 1 0 1.5707963 farDistance 2 }",
                  0},
        CameraRow{"UnderATransform",
                  "Translation { translation 0 0 50 } PerspectiveCamera { position 0 0 0 "
                  "farDistance 1 }\n"
                  "  Translation { translation 0 0 -50 }",
                  0}),
    [](const ::testing::TestParamInfo<CameraRow> &info) { return std::string(info.param.name); });

// A red box at the origin and a green one at x = 20.
const std::string kTwoBoxes =
    "Shape { appearance Appearance { material Material { emissiveColor 1 0 0 diffuseColor 0 0 0 } "
    "}\n"
    "  geometry Box { size 2 2 2 } }\n"
    "Transform { translation 20 0 0 children Shape {\n"
    "  appearance Appearance { material Material { emissiveColor 0 1 0 diffuseColor 0 0 0 } }\n"
    "  geometry Box { size 2 2 2 } } }\n";

struct ViewpointRow {
  const char *name;
  std::string viewpoint;
  const char *centre; // the colour in the middle of the image
  double inkHeight;   // height of the box seen, as a share of the image; 0: any
};

std::ostream &operator<<(std::ostream &out, const ViewpointRow &row)
{
  return out << row.name;
}

class Viewpoint : public ::testing::TestWithParam<ViewpointRow> {};

TEST_P(Viewpoint, RendersTheViewItNames)
{
  const ViewpointRow &row = GetParam();
  TempDir tmp;
  Image image;
  ASSERT_TRUE(render(tmp, kWrl + row.viewpoint + "\n" + kTwoBoxes,
                     {"--size", "200x200", "--samples", "1"}, image));
  EXPECT_EQ(image.colorAt(100, 100), row.centre);
  int x0, y0, x1, y1;
  image.inkBox(x0, y0, x1, y1);
  ASSERT_LE(x0, x1) << "nothing drawn";
  // Only the box looked at: its ink is centred.
  EXPECT_NEAR((x0 + x1) / 2.0, 100, 2);
  if (row.inkHeight > 0) {
    EXPECT_NEAR((y1 - y0 + 1) / 200.0, row.inkHeight, 0.03);
  }
}

// The front face, 2 high, stands 9 from a viewpoint at z = 10: it fills 1 / (9 tan(fov / 2))
// of the image's height.
INSTANTIATE_TEST_SUITE_P(
    Places, Viewpoint,
    ::testing::Values(
        ViewpointRow{"Position", "Viewpoint { position 0 0 10 }", "(255 0 0)",
                     1 / (9 * std::tan(0.785398 / 2))},
        ViewpointRow{"PositionOnTheOtherBox", "Viewpoint { position 20 0 10 }", "(0 255 0)", 0},
        ViewpointRow{"FieldOfView", "Viewpoint { position 0 0 10 fieldOfView 0.3 }", "(255 0 0)",
                     1 / (9 * std::tan(0.15))},
        ViewpointRow{"Orientation", "Viewpoint { position 20 0 -10 orientation 0 1 0 3.14159265 }",
                     "(0 255 0)", 0},
        ViewpointRow{"UnderATransform",
                     "Transform { translation 20 0 0 children Viewpoint { position 0 0 10 } }",
                     "(0 255 0)", 0},
        ViewpointRow{"FirstOfTwo", "Viewpoint { position 20 0 10 } Viewpoint { position 0 0 10 }",
                     "(0 255 0)", 0}),
    [](const ::testing::TestParamInfo<ViewpointRow> &info) {
      return std::string(info.param.name);
    });

// ---------------------------------------------------------------------------------------
// Drop shadow

struct ShadowRow {
  const char *name;
  std::string options; // the scene's KdBMRenderOptions, or ""
  std::vector<std::string> flags;
  int height;  // of the image; the width is twice as much
  bool shadow; // a shadow shows
  bool soft;   // its edge fades
};

std::ostream &operator<<(std::ostream &out, const ShadowRow &row)
{
  return out << row.name;
}

class Shadow : public ::testing::TestWithParam<ShadowRow> {};

// A red square on white; the shadow's offset (50, 40) and fringe count in pixels of a
// 1000-pixel-high image.
TEST_P(Shadow, SitsAtTheOffsetUnderTheScene)
{
  const ShadowRow &row = GetParam();
  TempDir tmp;
  const std::string scene = kIv +
                            "Separator {\n  OrthographicCamera { position 0 0 10 height 4 }\n  " +
                            row.options + "\n" + kRedCube + "}\n";
  const int w = 2 * row.height, h = row.height;
  std::vector<std::string> flags = {"--size",       std::to_string(w) + "x" + std::to_string(h),
                                    "--background", "white",
                                    "--samples",    "1"};
  flags.insert(flags.end(), row.flags.begin(), row.flags.end());
  Image image;
  ASSERT_TRUE(render(tmp, scene, flags, image));
  // The square: a quarter of the image high, in the middle.
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (image.colorAt(x, y) == "(255 0 0)")
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  ASSERT_NEAR(y1 - y0 + 1, h / 4, 2) << "the square is not drawn as it should be";
  const int dx = 50 * h / 1000, dy = 40 * h / 1000;
  const std::string white = "(255 255 255)";
  // Up and to the left of the square, and beyond the shadow's reach: background.
  EXPECT_EQ(image.colorAt(x0 - dx / 2, y0 - dy / 2), white);
  EXPECT_EQ(image.colorAt(x1 + dx + 6, y1 + dy + 6), white);
  // Just right of and below the square, inside the moved square: shadow, or background.
  const unsigned char *p = image.at(x1 + dx / 2, y1 + dy / 2);
  if (row.shadow) {
    EXPECT_LT(p[0], 200) << image.colorAt(x1 + dx / 2, y1 + dy / 2);
    EXPECT_TRUE(p[0] == p[1] && p[1] == p[2])
        << "a shadow is grey: " << image.colorAt(x1 + dx / 2, y1 + dy / 2);
    // The square itself is drawn over its shadow.
    EXPECT_EQ(image.colorAt(x1 - 1, y1 - 1), "(255 0 0)");
  } else {
    EXPECT_EQ(image.colorAt(x1 + dx / 2, y1 + dy / 2), white);
  }
  // Along a row through the shadow, right of the square: hard or soft edge.
  int between = 0;
  for (int x = x1 + 1; x < w; ++x) {
    const unsigned char v = image.at(x, y1 + dy / 2)[0];
    if (v > 130 && v < 250)
      ++between;
  }
  if (row.shadow && row.soft) {
    EXPECT_GE(between, 3) << "the edge does not fade";
  } else if (row.shadow) {
    EXPECT_LE(between, 1) << "the edge fades without a fringe";
  }
}

const std::string kShadow =
    "KdBMRenderOptions { shadowOffset 50 40 shadowFringe 0 shadowOpacity 0.5 shadowOn ";

INSTANTIATE_TEST_SUITE_P(
    DropShadow, Shadow,
    ::testing::Values(
        ShadowRow{"On", kShadow + "TRUE }", {}, 200, true, false},
        ShadowRow{"Off", kShadow + "FALSE }", {}, 200, false, false},
        ShadowRow{"NoNode", "", {}, 200, false, false},
        ShadowRow{"ScalesWithTheImage", kShadow + "TRUE }", {}, 400, true, false},
        ShadowRow{"Fringe",
                  "KdBMRenderOptions { shadowOffset 50 40 shadowFringe 60 shadowOpacity 0.5 "
                  "shadowOn TRUE }",
                  {},
                  200,
                  true,
                  true},
        ShadowRow{"FlagTurnsItOff", kShadow + "TRUE }", {"--shadow", "off"}, 200, false, false},
        ShadowRow{"FlagTurnsItOn", kShadow + "FALSE }", {"--shadow", "on"}, 200, true, false},
        ShadowRow{"AntiAliased", kShadow + "TRUE }", {"--samples", "4"}, 200, true, false}),
    [](const ::testing::TestParamInfo<ShadowRow> &info) { return std::string(info.param.name); });

// The shadow darkens by shadowOpacity: 0.5 halves the white background, 1 makes it black.
TEST(ShadowOpacity, DarkensByTheOpacity)
{
  TempDir tmp;
  for (float opacity : {0.25f, 0.5f, 1.0f}) {
    SCOPED_TRACE(opacity);
    Image image;
    ASSERT_TRUE(render(
        tmp,
        kIv +
            "Separator {\n  OrthographicCamera { position 0 0 10 height 4 }\n"
            "  KdBMRenderOptions { shadowOn TRUE shadowFringe 0 shadowOffset 100 0 shadowOpacity " +
            std::to_string(opacity) + " }\n" + kRedCube + "}\n",
        {"--size", "200x100", "--background", "white", "--samples", "1"}, image));
    // The square spans 25 pixels around x = 100; the shadow is moved 10 pixels right.
    EXPECT_NEAR(image.at(120, 50)[0], 255 * (1 - opacity), 2) << image.colorAt(120, 50);
  }
}

// ---------------------------------------------------------------------------------------
// Blending

// A transparent green quad that leans back from left to right and a transparent blue
// square in front of its right half: the centre of the green quad's box is nearer than
// the blue square, but where they overlap the blue is in front.
const std::string kBlendScene =
    kIv +
    "Separator {\n  OrthographicCamera { position 0 0 10 height 4 }\n  LightModel { model "
    "BASE_COLOR }\n"
    "  OPTIONS\n"
    "  Separator { Material { diffuseColor 0 1 0 transparency 0.5 }\n"
    "    Coordinate3 { point [ -2 -1 1, 2 -1 -1, 2 1 -1, -2 1 1 ] } FaceSet { numVertices 4 } }\n"
    "  Separator { Material { diffuseColor 0 0 1 transparency 0.5 }\n"
    "    Coordinate3 { point [ 0.8 -0.5 -0.5, 1.8 -0.5 -0.5, 1.8 0.5 -0.5, 0.8 0.5 -0.5 ] }\n"
    "    FaceSet { numVertices 4 } }\n}\n";

// The pixels of a 6 x 6 block where the two overlap (image 200 x 100).
std::vector<std::string> overlapBlock(const Image &image)
{
  std::vector<std::string> block;
  for (int y = 47; y < 53; ++y)
    for (int x = 129; x < 135; ++x)
      block.push_back(image.colorAt(x, y));
  return block;
}

std::string sceneWithOptions(const std::string &options)
{
  std::string scene = kBlendScene;
  return scene.replace(scene.find("OPTIONS"), 7, options);
}

// Each word shows the overlap its own way, as the node's word and as the flag's.
TEST(Blending, EachWordShowsTheOverlapItsOwnWay)
{
  struct Row {
    const char *word;
    const char *expected; // the overlap's colour, or "" for a pattern
  };
  const Row rows[] = {
      {"solid", "(0 0 255)"},          // opaque: the blue square in front hides the green
      {"blend", "(0 128 64)"},         // objects sorted by their boxes: green over blue
      {"add", "(0 128 128)"},          // the two added
      {"screen_door", ""},             // a pattern of blue and the green behind
      {"sorted_layers", "(0 64 128)"}, // per pixel: blue over green
  };
  TempDir tmp;
  std::vector<std::vector<std::string>> seen;
  for (const Row &row : rows) {
    SCOPED_TRACE(row.word);
    Image byNode, byFlag;
    ASSERT_TRUE(render(
        tmp, sceneWithOptions(std::string("KdBMRenderOptions { blending \"") + row.word + "\" }"),
        {"--size", "200x100", "--samples", "1"}, byNode));
    ASSERT_TRUE(render(tmp, sceneWithOptions(""),
                       {"--size", "200x100", "--samples", "1", "--blending", row.word}, byFlag));
    const std::vector<std::string> block = overlapBlock(byNode);
    EXPECT_TRUE(block == overlapBlock(byFlag)) << "the flag and the node disagree";
    if (*row.expected) {
      for (const std::string &c : block) {
        EXPECT_EQ(c, row.expected);
      }
    } else {
      const long blue = std::count(block.begin(), block.end(), std::string("(0 0 255)"));
      EXPECT_GT(blue, 0);
      EXPECT_LT(blue, long(block.size()));
    }
    for (size_t i = 0; i < seen.size(); ++i)
      EXPECT_FALSE(seen[i] == block) << "shows the same as " << rows[i].word;
    seen.push_back(block);
  }
}

struct BlendingOverrideRow {
  const char *name;
  std::string options;
  std::vector<std::string> flags;
  const char *expected;
  const char *warning;
};

std::ostream &operator<<(std::ostream &out, const BlendingOverrideRow &row)
{
  return out << row.name;
}

class BlendingChoice : public ::testing::TestWithParam<BlendingOverrideRow> {};

TEST_P(BlendingChoice, FlagNodeAndDefault)
{
  const BlendingOverrideRow &row = GetParam();
  TempDir tmp;
  Image image;
  ToolRun run;
  std::vector<std::string> flags = {"--size", "200x100", "--samples", "1"};
  flags.insert(flags.end(), row.flags.begin(), row.flags.end());
  ASSERT_TRUE(render(tmp, sceneWithOptions(row.options), flags, image, &run));
  EXPECT_EQ(image.colorAt(131, 50), row.expected);
  if (*row.warning) {
    EXPECT_NE(run.err.find(row.warning), std::string::npos) << run.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Blending, BlendingChoice,
    ::testing::Values(BlendingOverrideRow{"DefaultBlends", "", {}, "(0 128 64)", ""},
                      BlendingOverrideRow{"NodeWithoutBlendingKeepsTheDefault",
                                          "KdBMRenderOptions { shadowOn FALSE }",
                                          {},
                                          "(0 128 64)",
                                          ""},
                      BlendingOverrideRow{"FlagBeatsTheNode",
                                          "KdBMRenderOptions { blending \"solid\" }",
                                          {"--blending", "add"},
                                          "(0 128 128)",
                                          ""},
                      BlendingOverrideRow{"UnknownWordKeepsTheDefault",
                                          "KdBMRenderOptions { blending \"glass\" }",
                                          {},
                                          "(0 128 64)",
                                          "\"glass\""}),
    [](const ::testing::TestParamInfo<BlendingOverrideRow> &info) {
      return std::string(info.param.name);
    });

// The README's picture scene asks for what it shows: drop shadows (grey pixels darker than the
// grey background, none with --shadow off) and anti-aliased edges.
TEST(PictureScene, ShowsShadowsAndSmoothEdges)
{
  TempDir tmp;
  const std::string scene = slurp(std::string(WTIV_EXAMPLES_DIR) + "/picture.iv");
  ASSERT_FALSE(scene.empty());
  auto shadowPixels = [](const Image &image) {
    int n = 0;
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
      const unsigned char *p = &image.rgba[i];
      n += p[0] == p[1] && p[1] == p[2] && p[0] < 110;
    }
    return n;
  };
  Image shadowed, plain;
  ASSERT_TRUE(render(tmp, scene, {"--size", "400x250", "--background", "grey"}, shadowed));
  ASSERT_TRUE(
      render(tmp, scene, {"--size", "400x250", "--background", "grey", "--shadow", "off"}, plain));
  EXPECT_GT(shadowPixels(shadowed), 400 * 250 / 100);
  EXPECT_EQ(shadowPixels(plain), 0);
  EXPECT_GT(plain.intermediateCount(), 500);
}

// ---------------------------------------------------------------------------------------
// Output

TEST(Output, DashWritesThePngToStandardOutput)
{
  TempDir tmp;
  const std::string file = tmp.write("s.iv", glyphScene(""));
  ToolRun r = kdscene({"render", file, "-o", "-", "--size", "64x32"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string png = tmp.write("out.png", r.out);
  Image image;
  ASSERT_TRUE(image.read(png)) << "standard output is not a PNG (" << r.out.size() << " bytes)";
  EXPECT_EQ(image.width, 64);
  EXPECT_EQ(image.height, 32);
  EXPECT_GT(image.inkCount(), 20);
  EXPECT_NE(access("-", F_OK), 0) << "a file named - was written";
}

TEST(Output, ANameThatIsNotPngIsAUsageError)
{
  TempDir tmp;
  const std::string file = tmp.write("s.iv", glyphScene(""));
  for (const char *name : {"x.jpg", "x", "x.png.gif", "png"}) {
    SCOPED_TRACE(name);
    ToolRun r = kdscene({"render", file, "-o", tmp.path(name)});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("PNG"), std::string::npos) << r.err;
    EXPECT_NE(access(tmp.path(name).c_str(), F_OK), 0) << "written anyway";
  }
  ToolRun upper = kdscene({"render", file, "-o", tmp.path("X.PNG"), "--size", "16x16"});
  EXPECT_EQ(upper.status, 0) << upper.err;
}

TEST(Output, BadValuesOfTheNewFlags)
{
  TempDir tmp;
  const std::string file = tmp.write("s.iv", glyphScene(""));
  const std::vector<std::vector<std::string>> rows = {{"--samples", "0"},
                                                      {"--samples", "four"},
                                                      {"--samples", "4x"},
                                                      {"--blending", "glass"},
                                                      {"--shadow", "maybe"}};
  for (const std::vector<std::string> &flags : rows) {
    SCOPED_TRACE(flags[0] + " " + flags[1]);
    std::vector<std::string> args = {"render", file, "-o", tmp.path("x.png")};
    args.insert(args.end(), flags.begin(), flags.end());
    ToolRun r = kdscene(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(flags[0]), std::string::npos) << r.err;
  }
}

// ---------------------------------------------------------------------------------------
// view, on a virtual X server when there is one

#if KDSCENE_HAS_VIEWER
// An Xvfb server of its own for the length of a test.
class VirtualDisplay {
public:
  VirtualDisplay()
  {
    if (access("/usr/bin/Xvfb", X_OK) != 0)
      return;
    for (int n = 90 + getpid() % 400; n < 1000 && pid <= 0; n += 7) {
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
      if (access(socket.c_str(), F_OK) == 0)
        continue;
      const std::string name = ":" + std::to_string(n);
      pid = fork();
      if (pid == 0) {
        execl("/usr/bin/Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
              "tcp", static_cast<char *>(nullptr));
        _exit(127);
      }
      for (int i = 0; i < 100 && access(socket.c_str(), F_OK) != 0; ++i)
        usleep(50000);
      if (access(socket.c_str(), F_OK) == 0)
        display = name;
    }
  }
  ~VirtualDisplay()
  {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  std::string display;

private:
  pid_t pid = -1;
};

// The viewer opens with the viewing area asked for, on the whole of a scene without a
// camera, and its first picture on the screen is drawn, not black.
TEST(View, OpensOnTheWholeSceneAtItsSize)
{
  VirtualDisplay x;
  if (x.display.empty())
    GTEST_SKIP() << "no Xvfb to open a window on";
  TempDir tmp;
  const std::string file = tmp.write("s.iv", kIv + "Separator {\n" + kContent + "}\n");
  const std::string png = tmp.path("view.png");
  const std::string cmd = "DISPLAY=" + x.display +
                          " LSAN_OPTIONS=\"${LSAN_OPTIONS}:print_suppressions=0\" timeout 60 " +
                          shellQuote(KDSCENE) + " view " + shellQuote(file) +
                          " --size 300x200 --snapshot " + shellQuote(png) + " >/dev/null 2>" +
                          shellQuote(tmp.path("err"));
  const int raw = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << slurp(tmp.path("err"));
  Image image;
  ASSERT_TRUE(image.read(png));
  EXPECT_EQ(image.width, 300);
  EXPECT_EQ(image.height, 200);
  int x0, y0, x1, y1;
  image.inkBox(x0, y0, x1, y1);
  ASSERT_LE(x0, x1) << "the first picture is black";
  EXPECT_GT(image.inkCount(), 300 * 200 / 10);
  EXPECT_GE(x0, 3);
  EXPECT_GE(y0, 2);
  EXPECT_LT(x1, 297);
  EXPECT_LT(y1, 198);
  EXPECT_GE(std::max(double(x1 - x0 + 1) / 300, double(y1 - y0 + 1) / 200), 0.8);
}
#endif

} // namespace
