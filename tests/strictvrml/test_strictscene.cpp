// Strict VRML 2.0 output shows what the scene shows: its own values however it is animated,
// textures shared as the scene shares them, its camera, and no host code run on the scene
// while it is written.

#include <Inventor/SoDB.h>
#include <Inventor/SoOutput.h>
#include <Inventor/fields/SoSFTime.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/sensors/SoFieldSensor.h>
#include <Inventor/sensors/SoSensorManager.h>
#include <gtest/gtest.h>
#include <vrml/VrmlStrictWriter.h>
#include <wtivnodes/KdTextGraph.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "SceneIO.h"
#include "ToolRun.h"

using namespace wtivtest;

namespace {
SoSeparator *read(const std::string &body, const char *header)
{
  std::string err;
  SoSeparator *root = readScene(std::string(header) + "\n" + body, &err);
  EXPECT_NE(root, nullptr) << err;
  return root;
}

// The strict file of `root`, with what the writer left out.
std::string strictText(SoNode *root, std::vector<std::string> *leftOut = nullptr)
{
  VrmlStrictWriter writer;
  SoOutput out;
  out.setBuffer(std::malloc(4096), 4096, std::realloc);
  EXPECT_TRUE(writer.write(root, &out)) << writer.getError();
  void *buffer = nullptr;
  size_t size = 0;
  out.getBuffer(buffer, size);
  std::string text(static_cast<char *>(buffer), size);
  std::free(buffer);
  if (leftOut)
    *leftOut = writer.getLeftOut();
  return text;
}

// Moves Coin's clock on and runs what waits in the delay queue, as a host does between
// reading a scene and writing it.
void moveClock(double seconds)
{
  SoSFTime *realTime = static_cast<SoSFTime *>(SoDB::getGlobalField("realTime"));
  realTime->setValue(realTime->getValue() + SbTime(seconds));
  SoDB::getSensorManager()->processDelayQueue(FALSE);
}
} // namespace

// A Transform that a TimeSensor drives through an interpolator is written with the value
// the scene holds for it (here the file's), not one worked out from the clock as the
// writer reads it: two writes of the same scene at different times are the same bytes.
TEST(StrictVrmlScene, AnimatedValuesAreWrittenAsTheFileGaveThem)
{
  SoSeparator *root = read(R"(
    DEF Clock TimeSensor { loop TRUE cycleInterval 2 }
    DEF Mover PositionInterpolator { key [0 1] keyValue [0 0 0, 8 0 0] }
    DEF Spin OrientationInterpolator { key [0 1] keyValue [0 0 1 0, 0 0 1 3] }
    DEF Moved Transform { translation 1 2 3 children Shape { geometry Box { } } }
    ROUTE Clock.fraction_changed TO Mover.set_fraction
    ROUTE Clock.fraction_changed TO Spin.set_fraction
    ROUTE Mover.value_changed TO Moved.set_translation
    ROUTE Spin.value_changed TO Moved.set_rotation
  )",
                           kVrml2Header);
  ASSERT_NE(root, nullptr);
  moveClock(0.3);
  const std::string first = strictText(root);
  EXPECT_NE(first.find("translation 1 2 3"), std::string::npos) << first;
  // The file gave no rotation: the one written (Coin counts a routed field as set) is the
  // default, whatever angle the clock stands for.
  EXPECT_NE(first.find("rotation 0 0 1  0\n"), std::string::npos) << first;
  for (double step : {0.7, 0.45}) {
    moveClock(step);
    EXPECT_EQ(strictText(root), first) << "after " << step << " s more";
  }
  root->unref();
}
// A host sensor on a text's lines that takes the scene apart when it runs: writing the
// scene runs no host code on it (it converts a copy), so the sensor never runs and the
// walk meets no freed node (the sanitizer build checks the second).
TEST(StrictVrmlScene, WritingRunsNoSensorOfTheHostOnTheScene)
{
  SoSeparator *root = read(R"(
    DEF Source KdTextGraph { string "routed" fontStyle FontStyle { size 1 } }
    DEF Holder Separator {
      DEF Label KdTextGraph { string "placeholder" fontStyle FontStyle { size 1 } }
      Separator { Material { diffuseColor 1 0 0 } Cube { } }
      DEF Other KdTextGraph { string "after" fontStyle FontStyle { size 1 } }
    }
    Separator { Sphere { } }
    ROUTE Source.string TO Label.string
    ROUTE Label.string TO Other.string
  )",
                           kInventorHeader);
  ASSERT_NE(root, nullptr);
  KdTextGraph *label = static_cast<KdTextGraph *>(SoNode::getByName("Label"));
  ASSERT_NE(label, nullptr);
  struct Host {
    SoSeparator *root;
    int runs = 0;
  } host{root};
  SoFieldSensor sensor(
      [](void *data, SoSensor *) {
        Host *h = static_cast<Host *>(data);
        ++h->runs;
        h->root->removeAllChildren();
      },
      &host);
  sensor.setPriority(0);
  sensor.attach(&label->string);

  for (int round = 0; round < 2; ++round) {
    const std::string text = strictText(root);
    EXPECT_EQ(host.runs, 0) << "round " << round;
    EXPECT_EQ(root->getNumChildren(), 3) << "round " << round;
    EXPECT_NE(text.find("ROUTE Source.string TO Label.string"), std::string::npos) << text;
    EXPECT_NE(text.find("ROUTE Label.string TO Other.string"), std::string::npos) << text;
    EXPECT_NE(text.find("DEF Other Text {\n            string \"routed\""), std::string::npos)
        << text;
  }
  // The sensor still works: the host's own edit runs it.
  label->string.setValue("edited");
  EXPECT_EQ(host.runs, 1);
  sensor.detach();
  root->unref();
}

// Shapes that one Inventor texture reaches share one texture node in the file (DEF/USE): a
// plain reader loads each image once, and a missing image gives one read error, as the scene
// did. Different images (or wrapping) stay apart.
TEST(StrictVrmlScene, ShapesShareTheTextureTheySee)
{
  struct Row {
    const char *name;
    const char *scene;
    int images, pixels; // texture nodes a plain reader finds
    int missing;        // its reports of the missing image
  };
  const Row rows[] = {
      {"one missing image over three shapes",
       R"(Texture2 { filename "missing-image.png" }
          Cube { } Translation { translation 3 0 0 } Sphere { } Separator { Cone { } })",
       1, 0, 1},
      {"pixels over two shapes, then other pixels",
       R"(Separator { Texture2 { image 2 1 3 0xff0000 0x00ff00 } Cube { } Sphere { } }
          Separator { Texture2 { image 2 1 3 0x0000ff 0x00ff00 } Cone { } Cylinder { } })",
       0, 2, 0},
      {"one image clamped and repeated",
       R"(Separator { Texture2 { filename "missing-image.png" wrapS CLAMP } Cube { } Sphere { } }
          Separator { Texture2 { filename "missing-image.png" } Cone { } })",
       2, 0, 2},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    SoSeparator *root = read(row.scene, kInventorHeader);
    ASSERT_NE(root, nullptr);
    TempDir tmp;
    const std::string wrl = tmp.path("strict.wrl");
    {
      const std::string text = strictText(root);
      FILE *fp = std::fopen(wrl.c_str(), "w");
      ASSERT_NE(fp, nullptr);
      std::fputs(text.c_str(), fp);
      std::fclose(fp);
    }
    const ToolRun plain = plainRead(wrl);
    EXPECT_EQ(plain.status, 0) << plain.err;
    auto count = [](const std::string &text, const std::string &word) {
      int n = 0;
      for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
      return n;
    };
    EXPECT_EQ(count(plain.out, "node VRMLImageTexture"), row.images) << plain.out;
    EXPECT_EQ(count(plain.out, "node VRMLPixelTexture"), row.pixels) << plain.out;
    EXPECT_EQ(count(plain.err, "missing-image.png"), row.missing) << plain.err;
    root->unref();
  }
}
