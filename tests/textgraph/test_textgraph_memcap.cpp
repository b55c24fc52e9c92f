// KdTextGraph with a font size that is not finite, rendered under a memory cap: the program
// ends itself (exit 3) as soon as its resident memory passes kCapMb, and outside a sanitizer
// build its address space is limited as well, so an allocation without bound fails the test
// instead of the machine.

#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/engines/SoCalculator.h>
#include <Inventor/nodes/SoBaseColor.h>
#include <Inventor/nodes/SoCube.h>
#include <Inventor/nodes/SoLightModel.h>
#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoSeparator.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <vrml/VrmlFontStyle.h>
#include <wtivnodes/KdTextGraph.h>

#include "HeadlessRenderer.h"
#include "Sanitizer.h"
#include "WtivTestEnv.h"

namespace {
const long kCapMb = 1024;

// The first two numbers in statm are total and resident size in pages. With 4096-byte pages, 25600
// resident pages give 25600 * 4 / 1024 = 100 MB. If the file cannot be read the result is 0, which
// never trips the cap.
long residentMb()
{
  long pages = 0, resident = 0;
  FILE *f = std::fopen("/proc/self/statm", "r");
  if (!f)
    return 0;
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
    resident = 0;
  std::fclose(f);
  return resident * (sysconf(_SC_PAGESIZE) / 1024) / 1024;
}

// Started before main(): samples the resident size every few milliseconds.
struct MemoryCap {
  MemoryCap()
  {
#ifndef WTIV_ASAN
    // The sanitizer reserves terabytes of shadow memory: there only the watch below holds.
    struct rlimit limit;
    // The cast comes before the shift because 4096 << 20 is 2^32, too large for a 32-bit int. The
    // result is 4 GB of address space, well above the resident cap, since address space also
    // counts memory that is reserved but not touched.
    limit.rlim_cur = limit.rlim_max = (rlim_t)4096 << 20;
    setrlimit(RLIMIT_AS, &limit);
#endif
    // The loop never returns, so the thread is detached; destroying a joinable std::thread would
    // terminate the program.
    std::thread([] {
      for (;;) {
        const long mb = residentMb();
        if (mb > kCapMb) {
          std::fprintf(stderr, "memory cap: %ld MB resident, more than %ld MB\n", mb, kCapMb);
          // _exit ends the process at once, without destructors or exit handlers, which could hang
          // or allocate more while the main thread is still running.
          _exit(3);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }).detach();
  }
} memoryCap;

const SbColor kRed(1, 0, 0);
const SbColor kBlue(0, 0, 1);
const int kSize = 64;

// The ways a size can reach the font style. setSize turns each of them into field writes.
enum class Source { Setter, NodeSetter, Connection, Engine, Unheard };

struct Row {
  const char *name;
  Source source;
  float size;
  int textType;
};

// GoogleTest uses this to print a row by its name in failure messages instead of dumping its
// bytes.
std::ostream &operator<<(std::ostream &out, const Row &row)
{
  return out << row.name;
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// A bevelled solid (or flat) red text, framed by an orthographic camera at size 1.
class NonFiniteSize : public ::testing::TestWithParam<Row> {
protected:
  void SetUp() override
  {
    wtivtest::initAll();
    ASSERT_TRUE(renderer.init(&error)) << "no EGL rendering: " << error;
    root = new SoSeparator;
    root->ref();
    SoOrthographicCamera *camera = new SoOrthographicCamera;
    // The view is 4 units high in a square image, so it covers x from -1 to 3 and y from -1.5 to
    // 2.5, which holds the two letters at size 1.
    camera->position.setValue(1, 0.5f, 50);
    camera->height = 4;
    camera->nearDistance = 1;
    camera->farDistance = 100;
    root->addChild(camera);
    SoLightModel *model = new SoLightModel;
    // Without lighting, the text is drawn in its plain colour, so the thresholds in redPixels do
    // not depend on the slant of the bevel faces.
    model->model = SoLightModel::BASE_COLOR;
    root->addChild(model);
    SoBaseColor *red = new SoBaseColor;
    red->rgb.setValue(kRed);
    root->addChild(red);
    tg = new KdTextGraph;
    tg->string.setValue("MM");
    tg->textType = GetParam().textType;
    tg->isBeveled = TRUE;
    const std::vector<SbVec2f> coords = {SbVec2f(0, 0), SbVec2f(0.1f, 0.1f), SbVec2f(0.2f, 0.1f)};
    tg->bevelCoords.setValues(0, (int)coords.size(), coords.data());
    style = new VrmlFontStyle;
    style->size = 1;
    tg->fontStyle = style;
    root->addChild(tg);
  }
  void TearDown() override
  {
    // The style is cut loose from its master before the calculator or source that feeds it is
    // released.
    style->size.disconnect();
    if (calculator)
      calculator->unref();
    if (source)
      source->unref();
    if (root)
      root->unref();
  }

  // Hands the font style `size` the way the row says.
  void setSize(float size)
  {
    switch (GetParam().source) {
    case Source::Setter:
      style->size = size;
      break;
    case Source::NodeSetter:
      tg->setFontSize(size);
      break;
    case Source::Connection:
      // The master is created and connected on the first call. Later calls, such as the one that
      // restores size 1, change its value and let the connection deliver it.
      if (!source) {
        source = new VrmlFontStyle;
        source->ref();
        style->size.connectFrom(&source->size);
      }
      source->size = size;
      break;
    case Source::Engine:
      if (!calculator) {
        calculator = new SoCalculator;
        calculator->ref();
        calculator->expression = "oa = a * 2";
        style->size.connectFrom(&calculator->oa);
      }
      // The engine doubles its input, so half the size goes in: 1 becomes 0.5 and comes out as 1,
      // and minus infinity passes through both steps unchanged.
      calculator->a = size / 2;
      break;
    case Source::Unheard: {
      // With notification off the value is stored but nobody is told, so the text node cannot
      // react to a change message. The earlier setting is put back rather than assumed to be on.
      const SbBool was = style->enableNotify(FALSE);
      style->size = size;
      style->enableNotify(was);
      break;
    }
    }
  }

  int redPixels()
  {
    EXPECT_TRUE(renderer.render(root, kSize, kSize, SbColor(0, 0, 0), &error)) << error;
    int red = 0;
    for (int y = 0; y < renderer.getHeight(); y++)
      for (int x = 0; x < renderer.getWidth(); x++) {
        const SbColor c = renderer.getPixel(x, y);
        // The background is black and the text pure red, so a pixel counts when red is above half
        // and the other two channels are below it.
        if (c[0] > 0.5f && c[1] < 0.5f && c[2] < 0.5f)
          ++red;
      }
    return red;
  }

  SbBox3f box()
  {
    SoGetBoundingBoxAction bba(SbViewportRegion(kSize, kSize));
    // The action is applied to the text node itself, so neither the camera nor the rest of the
    // scene takes part in the box.
    bba.apply(tg);
    return bba.getBoundingBox();
  }

  HeadlessRenderer renderer;
  std::string error;
  SoSeparator *root = nullptr;
  KdTextGraph *tg = nullptr;
  VrmlFontStyle *style = nullptr;
  VrmlFontStyle *source = nullptr;
  SoCalculator *calculator = nullptr;
};

TEST_P(NonFiniteSize, TextFormsDrawNothingAndComeBack)
{
  const Row &row = GetParam();
  // This baseline shows that the text is visible in this view; without it the zero counts below
  // would prove nothing.
  ASSERT_GT(redPixels(), 20) << "the text at size 1";

  setSize(row.size);
  // Confirms that the value came through the setter, connection or engine still not finite, so the
  // blank renders that follow do test that case.
  EXPECT_FALSE(std::isfinite(style->size.getValue()))
      << "the size arrived: " << style->size.getValue();
  EXPECT_EQ(redPixels(), 0) << "drawn at size " << style->size.getValue();
  // Nothing changes between the two renders, so this one covers a node that has already met the
  // bad size once.
  EXPECT_EQ(redPixels(), 0) << "second render";
  if (row.source != Source::Unheard) {
    // What the node heard of it measures too; an unheard change is seen by renders only.
    EXPECT_TRUE(box().isEmpty());
  }

  setSize(1);
  // Restoring size 1 is just as silent in this case, so the style is touched to send the
  // notification the text node missed.
  if (row.source == Source::Unheard)
    style->touch();
  EXPECT_GT(redPixels(), 20) << "the text again at size 1";
  EXPECT_FALSE(box().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Rows, NonFiniteSize,
                         ::testing::Values(Row{"SolidNaNSetter", Source::Setter, kNaN, 1},
                                           Row{"SolidMinusInfSetter", Source::Setter, -kInf, 1},
                                           Row{"SolidInfSetter", Source::Setter, kInf, 1},
                                           Row{"SolidNaNNodeSetter", Source::NodeSetter, kNaN, 1},
                                           Row{"SolidNaNConnection", Source::Connection, kNaN, 1},
                                           Row{"SolidMinusInfEngine", Source::Engine, -kInf, 1},
                                           Row{"SolidNaNUnheard", Source::Unheard, kNaN, 1},
                                           Row{"FlatNaNSetter", Source::Setter, kNaN, 0},
                                           Row{"FlatMinusInfEngine", Source::Engine, -kInf, 0}),
                         [](const ::testing::TestParamInfo<Row> &info) {
                           // The name becomes part of the test's name, so it has to be unique and
                           // made of letters, digits or underscores.
                           return std::string(info.param.name);
                         });

// The alternate image does not depend on the font: it is shown whatever the size.
TEST(NonFiniteSizeImage, TheAlternateImageIsStillShown)
{
  wtivtest::initAll();
  HeadlessRenderer renderer;
  std::string error;
  ASSERT_TRUE(renderer.init(&error)) << error;
  SoSeparator *root = new SoSeparator;
  root->ref();
  SoOrthographicCamera *camera = new SoOrthographicCamera;
  camera->position.setValue(0, 0, 50);
  camera->height = 4;
  camera->nearDistance = 1;
  camera->farDistance = 100;
  root->addChild(camera);
  SoLightModel *model = new SoLightModel;
  model->model = SoLightModel::BASE_COLOR;
  root->addChild(model);
  KdTextGraph *tg = new KdTextGraph;
  tg->string.setValue("MM");
  VrmlFontStyle *style = new VrmlFontStyle;
  style->size = kNaN;
  tg->fontStyle = style;
  SoSeparator *image = new SoSeparator;
  SoBaseColor *blue = new SoBaseColor;
  blue->rgb.setValue(kBlue);
  image->addChild(blue);
  image->addChild(new SoCube);
  tg->alternateImage = image;
  root->addChild(tg);
  // The image is requested in two ways: by textType 2 with the flag off, and by the flag with
  // textType 1.
  for (int textType : {2, 1}) {
    SCOPED_TRACE("textType " + std::to_string(textType));
    tg->textType = textType;
    tg->renderAlternateImage = textType == 1;
    ASSERT_TRUE(renderer.render(root, kSize, kSize, SbColor(0, 0, 0), &error)) << error;
    int blues = 0;
    for (int y = 0; y < kSize; y++)
      for (int x = 0; x < kSize; x++)
        if (renderer.getPixel(x, y)[2] > 0.5f)
          ++blues;
    // The default cube is 2 units wide in a 4-unit view, so it covers about 32 by 32 of the 64 by
    // 64 pixels, around 1024, which leaves ample room above the threshold.
    EXPECT_GT(blues, 200);
  }
  root->unref();
}
} // namespace
