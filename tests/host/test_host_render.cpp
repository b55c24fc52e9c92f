// The host library's headless render and PNG output, called as a C++ host calls them.

#include <wtivhost/Init.h>
#include <wtivhost/Png.h>
#include <wtivhost/Render.h>
#include <wtivhost/SceneReader.h>

#include <Inventor/nodes/SoSeparator.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "HostTest.h"
#include "PngImage.h"
#include "SceneIO.h"
#include "ToolRun.h"

using namespace hosttest;
using namespace wtivtest;

namespace {

const std::string kIv = "#Inventor V2.1 ascii\n";

// A red cube above a blue one, nothing else: a fitted camera shows red in the top half of
// the image and blue in the bottom half.
const std::string kTwoCubes = kIv + "Separator { Separator { Translation { translation 0 2 0 }"
                                    " BaseColor { rgb 1 0 0 } Cube { } }"
                                    " Separator { Translation { translation 0 -2 0 }"
                                    " BaseColor { rgb 0 0 1 } Cube { } } }";

const unsigned char *pixel(const wtivhost::RenderResult &image, int x, int y)
{
  return &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
}

class HostRender : public ::testing::Test {
protected:
  void SetUp() override
  {
    wtivhost::init();
    if (wtivhost::maxSamples() == 0)
      GTEST_SKIP() << "no EGL device to render with";
  }

  SoSeparator *read(const std::string &text)
  {
    const wtivhost::ReadResult r = wtivhost::readSceneText(text, "scene.iv");
    EXPECT_TRUE(r.ok()) << r.error;
    return r.root;
  }
};

} // namespace

// The pixels come top row first, each row from the left, opaque, the size asked for.
TEST_F(HostRender, PixelsTopRowFirst)
{
  SoSeparator *root = read(kTwoCubes);
  ASSERT_NE(root, nullptr);
  wtivhost::RenderRequest request;
  request.width = 64;
  request.height = 96;
  request.background = SbColor(0, 1, 0);
  const wtivhost::RenderResult image = wtivhost::renderScene(root, request);
  ASSERT_TRUE(image.ok()) << image.error;
  EXPECT_TRUE(image.warnings.empty()) << joined(image.warnings);
  ASSERT_EQ(image.width, 64);
  ASSERT_EQ(image.height, 96);
  ASSERT_EQ(image.rgba.size(), 64u * 96u * 4u);
  EXPECT_EQ(image.samples, std::min(wtivhost::kDefaultSamples, wtivhost::maxSamples()));
  const unsigned char *top = pixel(image, 32, 96 / 4), *bottom = pixel(image, 32, 96 * 3 / 4);
  EXPECT_GT(top[0], 100);
  EXPECT_LT(top[2], 50) << "the red cube is drawn in the top half";
  EXPECT_GT(bottom[2], 100);
  EXPECT_LT(bottom[0], 50) << "the blue cube is drawn in the bottom half";
  const unsigned char *corner = pixel(image, 0, 0);
  EXPECT_EQ(corner[0], 0);
  EXPECT_EQ(corner[1], 255) << "the background fills the corner";
  for (size_t i = 3; i < image.rgba.size(); i += 4)
    ASSERT_EQ(image.rgba[i], 255) << "opaque";
  root->unref();
}

// What the scene's KdBMRenderOptions asks for that cannot be had comes back as a warning,
// and the image is drawn all the same; a request that sets the word leaves the node's alone.
TEST_F(HostRender, WarnsWhereTheToolWarns)
{
  struct Row {
    const char *name;
    std::string options; // the fields of the scene's KdBMRenderOptions
    int samples;         // of the request
    bool blendingAsked;  // the request sets the blending
    std::string warning; // in the one warning; "" for none
  };
  const int most = wtivhost::maxSamples();
  const std::vector<Row> rows = {
      {"unknown blending", "blending \"glow\"", 0, false,
       "KdBMRenderOptions blending \"glow\" is not known"},
      {"unknown anti-aliasing", "aastring \"lots\"", 0, false,
       "KdBMRenderOptions aastring \"lots\" is not known"},
      {"a request beats the node's word", "blending \"glow\"", 0, true, ""},
      {"a request beats the node's samples", "aastring \"lots\"", 1, false, ""},
      {"more samples than offered", "", most + 1, false,
       "samples asks for " + std::to_string(most + 1) +
           " samples; this OpenGL context offers "
           "at most " +
           std::to_string(most)},
      {"known words", "aastring \"2X\" blending \"Add\"", 0, false, ""},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    SoSeparator *root =
        read(kIv + "Separator { KdBMRenderOptions { " + row.options + " } Cube { } }");
    ASSERT_NE(root, nullptr);
    wtivhost::RenderRequest request;
    request.width = request.height = 32;
    request.samples = row.samples;
    if (row.blendingAsked)
      request.blending = SoGLRenderAction::NONE;
    const wtivhost::RenderResult image = wtivhost::renderScene(root, request);
    ASSERT_TRUE(image.ok()) << image.error;
    EXPECT_EQ(image.rgba.size(), 32u * 32u * 4u);
    if (row.warning.empty()) {
      EXPECT_TRUE(image.warnings.empty()) << joined(image.warnings);
    } else {
      ASSERT_EQ(image.warnings.size(), 1u) << joined(image.warnings);
      EXPECT_TRUE(has(image.warnings[0], row.warning)) << image.warnings[0];
    }
    root->unref();
  }
}

// The options a render takes: the node's words, and the request's where it sets them.
TEST_F(HostRender, OptionsComeFromTheNodeUnlessAsked)
{
  SoSeparator *root = read(kIv + "Separator { KdBMRenderOptions { aastring \"8x\" blending "
                                 "\"screen_door\" shadowOn TRUE shadowOffset 3 4 } Cube { } }");
  ASSERT_NE(root, nullptr);
  const wtivhost::RenderOptions fromNode = wtivhost::renderOptions(root, {});
  EXPECT_EQ(fromNode.samples, 8);
  EXPECT_EQ(fromNode.transparency, SoGLRenderAction::SCREEN_DOOR);
  EXPECT_TRUE(fromNode.shadowOn);
  EXPECT_EQ(fromNode.shadowOffset, SbVec2f(3, 4));
  wtivhost::RenderRequest request;
  request.samples = 2;
  request.blending = SoGLRenderAction::NONE;
  request.shadow = false;
  const wtivhost::RenderOptions asked = wtivhost::renderOptions(root, request);
  EXPECT_EQ(asked.samples, 2);
  EXPECT_EQ(asked.transparency, SoGLRenderAction::NONE);
  EXPECT_FALSE(asked.shadowOn);
  EXPECT_EQ(asked.shadowOffset, SbVec2f(3, 4)) << "the offset is always the node's";
  root->unref();
}

// A request the renderer cannot take is an error, with no image.
TEST_F(HostRender, BadRequestsAreErrors)
{
  SoSeparator *root = read(kTwoCubes);
  ASSERT_NE(root, nullptr);
  struct Row {
    const char *name;
    SoNode *scene;
    int width, height, samples;
  };
  const Row rows[] = {
      {"no scene", nullptr, 10, 10, 0},
      {"no width", root, 0, 10, 0},
      {"too high", root, 10, wtivhost::kMaxImageSide + 1, 0},
      {"too many samples", root, 10, 10, wtivhost::kMaxSamples + 1},
      {"negative samples", root, 10, 10, -1},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    wtivhost::RenderRequest request;
    request.width = row.width;
    request.height = row.height;
    request.samples = row.samples;
    const wtivhost::RenderResult image = wtivhost::renderScene(row.scene, request);
    EXPECT_FALSE(image.ok());
    EXPECT_TRUE(image.rgba.empty());
    EXPECT_EQ(image.width, 0);
    EXPECT_FALSE(wtivhost::encodePng(image).ok()) << "no image, no PNG";
  }
  root->unref();
}

// The PNG holds the rendered pixels, and is what kdscene render writes for the same scene.
TEST_F(HostRender, PngHoldsThePixelsKdsceneWrites)
{
  TempDir tmp;
  const std::string scene = tmp.write("cubes.iv", kTwoCubes);
  SoSeparator *root = read(kTwoCubes);
  ASSERT_NE(root, nullptr);
  wtivhost::RenderRequest request;
  request.width = 40;
  request.height = 30;
  request.background = SbColor(1, 1, 1);
  const wtivhost::RenderResult image = wtivhost::renderScene(root, request);
  ASSERT_TRUE(image.ok()) << image.error;
  const wtivhost::PngResult png = wtivhost::encodePng(image);
  ASSERT_TRUE(png.ok()) << png.error;
  ASSERT_GT(png.bytes.size(), 8u);
  EXPECT_EQ(std::string(png.bytes.begin(), png.bytes.begin() + 4), "\x89PNG");

  ASSERT_TRUE(wtivhost::writePng(image, tmp.path("host.png")).ok());
  EXPECT_EQ(slurp(tmp.path("host.png")), std::string(png.bytes.begin(), png.bytes.end()));
  PngImage back;
  ASSERT_TRUE(back.read(tmp.path("host.png")));
  EXPECT_EQ(back.rgba, image.rgba);

  const ToolRun tool = kdscene(
      {"render", scene, "-o", tmp.path("tool.png"), "--size", "40x30", "--background", "white"});
  ASSERT_EQ(tool.status, 0) << tool.err;
  EXPECT_EQ(slurp(tmp.path("tool.png")), slurp(tmp.path("host.png")));

  const wtivhost::WriteResult nowhere = wtivhost::writePng(image, tmp.path("no/such/dir.png"));
  EXPECT_TRUE(has(nowhere.error, "no/such/dir.png")) << nowhere.error;
  root->unref();
}

namespace {
// How many pixels of the image are mostly red: what the scenes below draw in red.
int redPixels(const wtivhost::RenderResult &image)
{
  int n = 0;
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++) {
      const unsigned char *p = pixel(image, x, y);
      n += p[0] > 100 && p[1] < 80 && p[2] < 80;
    }
  return n;
}
} // namespace

// The view a render looks through, scene by scene, against a twin that shows the same thing
// plainly: the first of two cameras (a later one set the view again), a VRML Viewpoint that
// gives no position (VRML puts it at 0 0 10), and a text drawn as its alternate image, whose
// image has depth (the clipping planes were fitted to the flat text and cut it away).
TEST_F(HostRender, LooksThroughWhatTheSceneAsksAndClipsNothingItDraws)
{
  const std::string red = "Material { diffuseColor 1 0 0 emissiveColor 0.6 0 0 } ";
  struct Row {
    const char *name;
    std::string scene, twin;
  };
  const std::vector<Row> rows = {
      {"the first of two cameras",
       kIv +
           "Separator { PerspectiveCamera { position 0 0 10 } PerspectiveCamera { position 0 0 "
           "40 } " +
           red + "Cube { } }",
       kIv + "Separator { PerspectiveCamera { position 0 0 10 } " + red + "Cube { } }"},
      {"a Viewpoint with no position",
       std::string(kVrml2Header) +
           "\nViewpoint { description \"no position\" }\nShape { appearance "
           "Appearance { material Material { diffuseColor 1 0 0 "
           "emissiveColor 0.6 0 0 } } geometry Box { } }",
       std::string(kVrml2Header) +
           "\nViewpoint { position 0 0 10 }\nShape { appearance Appearance { "
           "material Material { diffuseColor 1 0 0 emissiveColor 0.6 0 0 } } "
           "geometry Box { } }"},
      {"a text drawn as its image, the image with depth",
       kIv +
           "Separator { OrthographicCamera { position 0 0 10 height 4 } KdTextGraph { string "
           "\"flat\" fontStyle FontStyle { size 0.5 } renderAlternateImage TRUE "
           "alternateImage Separator { " +
           red + "Cube { width 2 height 1 depth 1 } } } }",
       kIv + "Separator { OrthographicCamera { position 0 0 10 height 4 } " + red +
           "Cube { width 2 height 1 depth 1 } }"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    wtivhost::RenderRequest request;
    request.width = request.height = 64;
    request.samples = 1;
    SoSeparator *scene = read(row.scene);
    SoSeparator *twin = read(row.twin);
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(twin, nullptr);
    const wtivhost::RenderResult a = wtivhost::renderScene(scene, request);
    const wtivhost::RenderResult b = wtivhost::renderScene(twin, request);
    ASSERT_TRUE(a.ok() && b.ok()) << a.error << b.error;
    EXPECT_GT(redPixels(b), 100) << "the twin shows its red shape";
    EXPECT_NEAR(redPixels(a), redPixels(b), redPixels(b) / 50 + 2);
    scene->unref();
    twin->unref();
  }
}

// A drop shadow asked for on a black background cannot show, and the render says so.
TEST_F(HostRender, AShadowOnBlackIsWarnedOf)
{
  SoSeparator *root = read(kIv + "Separator { KdBMRenderOptions { shadowOn TRUE } Cube { } }");
  ASSERT_NE(root, nullptr);
  for (const bool black : {true, false}) {
    wtivhost::RenderRequest request;
    request.width = request.height = 32;
    request.samples = 1;
    if (!black)
      request.background = SbColor(0.5f, 0.5f, 0.5f);
    const wtivhost::RenderResult image = wtivhost::renderScene(root, request);
    ASSERT_TRUE(image.ok()) << image.error;
    EXPECT_EQ(has(joined(image.warnings), "cannot show on a black background"), black)
        << joined(image.warnings);
  }
  root->unref();
}

// A transparent background: the alpha is what the scene and its shadow cover, the colour
// that of what covers it, so that laid over any background the image is the render on it.
TEST_F(HostRender, TransparentBackgroundLaidOverAColourIsTheRenderOnIt)
{
  SoSeparator *root = read(
      kIv + "Separator { LightModel { model BASE_COLOR }"
            " KdBMRenderOptions { shadowOn TRUE shadowOffset 80 80 shadowFringe 0 "
            "shadowOpacity 0.5 }"
            " Separator { Translation { translation -2 0 0 } BaseColor { rgb 1 0 0 } Cube { } }"
            " Separator { Translation { translation 2 0 0 }"
            " Material { diffuseColor 0 0 1 transparency 0.5 } Cube { } } }");
  ASSERT_NE(root, nullptr);
  const SbColor background(0.2f, 0.6f, 0.4f);
  for (const bool shadow : {true, false}) {
    SCOPED_TRACE(shadow ? "with the drop shadow" : "without it");
    wtivhost::RenderRequest request;
    request.width = 120;
    request.height = 60;
    request.background = background;
    request.shadow = shadow;
    const wtivhost::RenderResult opaque = wtivhost::renderScene(root, request);
    request.transparentBackground = true;
    const wtivhost::RenderResult clear = wtivhost::renderScene(root, request);
    ASSERT_TRUE(opaque.ok()) << opaque.error;
    ASSERT_TRUE(clear.ok()) << clear.error;
    ASSERT_EQ(clear.width, 120);
    ASSERT_EQ(clear.rgba.size(), opaque.rgba.size());

    const unsigned char *corner = pixel(clear, 0, 0), *red = pixel(clear, 30, 30);
    EXPECT_EQ(corner[3], 0) << "nothing covers the corner";
    EXPECT_EQ(std::vector<int>(red, red + 4), (std::vector<int>{255, 0, 0, 255}));
    if (!shadow) {
      // Its back and front faces, each half transparent, leave a quarter of the background.
      const unsigned char *blue = pixel(clear, 90, 30);
      EXPECT_NEAR(blue[3], 191, 3);
      EXPECT_NEAR(blue[2], 255, 3);
      EXPECT_LE(blue[0], 3);
    }
    int shadowPixels = 0, worst = 0;
    for (size_t i = 0; i < clear.rgba.size(); i += 4) {
      const unsigned char *p = &clear.rgba[i];
      if (p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] > 100 && p[3] < 155)
        ++shadowPixels;
      for (int c = 0; c < 3; ++c) {
        const float over = (p[c] * p[3] + background[c] * 255 * (255 - p[3])) / 255.0f;
        worst =
            std::max(worst, static_cast<int>(std::lround(std::fabs(over - opaque.rgba[i + c]))));
      }
    }
    if (shadow)
      EXPECT_GT(shadowPixels, 100) << "the shadow is black at half opacity";
    else
      EXPECT_EQ(shadowPixels, 0);
    EXPECT_LE(worst, 2) << "laid over the background it is the render on that background";
  }
  root->unref();
}
