// VrmlText rendered headlessly: where the ink falls for each kind of font style, against
// the box the node measures, and that odd font styles draw as Coin's defaults.

#include <Inventor/VRMLnodes/SoVRMLFontStyle.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/nodes/SoBaseColor.h>
#include <Inventor/nodes/SoCube.h>
#include <Inventor/nodes/SoFontStyle.h>
#include <Inventor/nodes/SoLightModel.h>
#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoSeparator.h>
#include <gtest/gtest.h>
#include <vrml/VrmlFontStyle.h>
#include <vrml/VrmlText.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "HeadlessRenderer.h"
#include "WtivTestEnv.h"

using namespace wtivtest;

namespace {
const int kSize = 256;

// Columns and rows that hold red ink, as pixel ranges; empty when there is none.
struct Ink {
  int left = kSize, right = -1, top = kSize, bottom = -1, pixels = 0;
  bool empty() const { return pixels == 0; }
};

Ink redInk(const HeadlessRenderer &r)
{
  Ink ink;
  for (int y = 0; y < r.getHeight(); ++y)
    for (int x = 0; x < r.getWidth(); ++x) {
      const SbColor c = r.getPixel(x, y);
      if (c[0] > 0.5f && c[1] < 0.3f && c[2] < 0.3f) {
        ++ink.pixels;
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
      }
    }
  return ink;
}

// Flat red text seen by an orthographic camera centred on x = 0 whose view is `span`
// units high and wide; y is centred on half the font size.
struct TextScene {
  explicit TextScene(float span, float size) : span(span)
  {
    root = new SoSeparator;
    root->ref();
    SoOrthographicCamera *cam = new SoOrthographicCamera;
    cam->position.setValue(0, size / 2, 10 * size);
    cam->height = span;
    cam->nearDistance = size;
    cam->farDistance = 20 * size;
    root->addChild(cam);
    SoLightModel *lm = new SoLightModel;
    lm->model = SoLightModel::BASE_COLOR;
    root->addChild(lm);
    SoBaseColor *red = new SoBaseColor;
    red->rgb.setValue(1, 0, 0);
    root->addChild(red);
    text = new VrmlText;
    text->string.setValue("Hello");
    root->addChild(text);
    centreY = size / 2;
  }
  ~TextScene() { root->unref(); }
  // World x of a pixel column's centre, world y of a row's centre.
  float xOf(int column) const { return (column + 0.5f - kSize / 2.0f) * span / kSize; }
  float yOf(int row) const { return centreY - (row + 0.5f - kSize / 2.0f) * span / kSize; }
  float pixel() const { return span / kSize; }

  SoSeparator *root;
  VrmlText *text;
  float span, centreY;
};

VrmlFontStyle *vrmlStyle(float size, const char *justify)
{
  VrmlFontStyle *fs = new VrmlFontStyle;
  fs->size = size;
  fs->justify.setValue(justify);
  return fs;
}

class VrmlTextRender : public ::testing::Test {
protected:
  static void SetUpTestSuite() { initAll(); }
  void SetUp() override { ASSERT_TRUE(renderer.init(&error)) << "no EGL rendering: " << error; }
  HeadlessRenderer renderer;
  std::string error;
};
} // namespace

TEST_F(VrmlTextRender, InkFollowsSizeAndJustification)
{
  struct Row {
    const char *name;
    std::function<SoNode *()> make;
    float size;          // the size the text is drawn at
    const char *justify; // and its justification
  };
  const Row rows[] = {
      {"size 1", [] { return vrmlStyle(1.0f, "BEGIN"); }, 1.0f, "BEGIN"},
      {"size 24", [] { return vrmlStyle(24.0f, "BEGIN"); }, 24.0f, "BEGIN"},
      {"size 24 MIDDLE", [] { return vrmlStyle(24.0f, "MIDDLE"); }, 24.0f, "MIDDLE"},
      {"size 24 END", [] { return vrmlStyle(24.0f, "END"); }, 24.0f, "END"},
      {"size 1 END", [] { return vrmlStyle(1.0f, "END"); }, 1.0f, "END"},
      {"empty family, size 24 END",
       [] {
         VrmlFontStyle *fs = vrmlStyle(24.0f, "END");
         fs->family.setNum(0);
         return fs;
       },
       24.0f, "END"},
      {"empty style, size 24 MIDDLE",
       [] {
         VrmlFontStyle *fs = vrmlStyle(24.0f, "MIDDLE");
         fs->style.setNum(0);
         return fs;
       },
       24.0f, "MIDDLE"},
      {"NULL: defaults", [] { return (SoNode *)nullptr; }, 1.0f, "BEGIN"},
      {"a cube: defaults", [] { return new SoCube; }, 1.0f, "BEGIN"},
      {"Inventor FontStyle size 24: defaults",
       [] {
         SoFontStyle *fs = new SoFontStyle;
         fs->size = 24.0f;
         return fs;
       },
       1.0f, "BEGIN"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    TextScene scene(6.0f * r.size, r.size); // "Hello" is about 2.3 sizes wide
    scene.text->fontStyle = r.make();
    ASSERT_TRUE(renderer.render(scene.root, kSize, kSize, SbColor(0, 0, 0), &error)) << error;
    const Ink ink = redInk(renderer);
    ASSERT_FALSE(ink.empty());

    SoGetBoundingBoxAction bba(SbViewportRegion(kSize, kSize));
    bba.apply(scene.text);
    const SbBox3f box = bba.getBoundingBox();
    const float x0 = box.getMin()[0], x1 = box.getMax()[0];
    const float px = scene.pixel();

    // The ink lies inside the measured box (a pixel of slack) and fills most of its width.
    const float inkLeft = scene.xOf(ink.left), inkRight = scene.xOf(ink.right);
    EXPECT_GE(inkLeft, x0 - 1.5f * px) << "ink starts left of the box";
    EXPECT_LE(inkRight, x1 + 1.5f * px) << "ink ends right of the box";
    EXPECT_GT(inkRight - inkLeft, 0.8f * (x1 - x0));
    EXPECT_LE(scene.yOf(ink.top), box.getMax()[1] + 1.5f * px);
    EXPECT_GE(scene.yOf(ink.bottom), box.getMin()[1] - 1.5f * px);
    // Capital H fills most of the size in height.
    EXPECT_GT(scene.yOf(ink.top) - scene.yOf(ink.bottom), 0.55f * r.size);

    // Where x = 0 falls: the left edge, the middle or the right edge of the ink.
    const std::string j = r.justify;
    const float anchor = j == "BEGIN" ? inkLeft : j == "END" ? inkRight : (inkLeft + inkRight) / 2;
    EXPECT_NEAR(anchor, 0.0f, 0.1f * r.size) << "ink " << inkLeft << ".." << inkRight;
  }
}

// Editing the held font style after a render redraws with the new size, and a text without
// lines draws nothing.
TEST_F(VrmlTextRender, RedrawsAfterChanges)
{
  TextScene scene(6.0f, 1.0f);
  VrmlFontStyle *fs = vrmlStyle(1.0f, "BEGIN");
  scene.text->fontStyle = fs;
  ASSERT_TRUE(renderer.render(scene.root, kSize, kSize, SbColor(0, 0, 0), &error)) << error;
  const Ink before = redInk(renderer);
  ASSERT_FALSE(before.empty());

  fs->size = 0.5f;
  fs->family.setNum(0); // and a family Coin could not read
  ASSERT_TRUE(renderer.render(scene.root, kSize, kSize, SbColor(0, 0, 0), &error)) << error;
  const Ink half = redInk(renderer);
  ASSERT_FALSE(half.empty());
  const int wBefore = before.right - before.left, wHalf = half.right - half.left;
  EXPECT_NEAR(wHalf, wBefore / 2.0, 3.0) << wBefore << " then " << wHalf;

  scene.text->string.setNum(0);
  ASSERT_TRUE(renderer.render(scene.root, kSize, kSize, SbColor(0, 0, 0), &error)) << error;
  EXPECT_TRUE(redInk(renderer).empty());
}
