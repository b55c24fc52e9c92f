// Strict VRML 2.0 output shows what the scene shows: its own values however it is animated,
// textures shared as the scene shares them, its camera, and no host code run on the scene
// while it is written.

#include <Inventor/SbViewportRegion.h>
#include <Inventor/SoDB.h>
#include <Inventor/SoOutput.h>
#include <Inventor/SoPath.h>
#include <Inventor/VRMLnodes/SoVRMLText.h>
#include <Inventor/actions/SoGetMatrixAction.h>
#include <Inventor/actions/SoSearchAction.h>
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

// How often `word` stands in `text`.
int countOf(const std::string &text, const std::string &word)
{
  int n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
    ++n;
  return n;
}

// What the plain reader finds in the strict file `text`.
ToolRun plainReadText(const std::string &text)
{
  TempDir tmp;
  const std::string wrl = tmp.path("strict.wrl");
  FILE *fp = std::fopen(wrl.c_str(), "w");
  EXPECT_NE(fp, nullptr) << wrl;
  if (!fp)
    return ToolRun{};
  std::fputs(text.c_str(), fp);
  std::fclose(fp);
  return plainRead(wrl);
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
    const ToolRun plain = plainReadText(strictText(root));
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(countOf(plain.out, "node VRMLImageTexture"), row.images) << plain.out;
    EXPECT_EQ(countOf(plain.out, "node VRMLPixelTexture"), row.pixels) << plain.out;
    EXPECT_EQ(countOf(plain.err, "missing-image.png"), row.missing) << plain.err;
    root->unref();
  }
}

// Each copy of an Array or a MultipleCopy is written in a Transform of its own, at the offset
// the scene gives it, also where the node is used again under another material; the scene
// keeps its own nodes.
TEST(StrictVrmlScene, EveryCopyStandsWhereTheSceneDrawsIt)
{
  struct Row {
    const char *name;
    const char *scene;
    int boxes;                         // Boxes written: one per copy drawn
    std::vector<std::string> written;  // text the file holds
    std::vector<std::string> notThere; // text it does not hold
  };
  const Row rows[] = {
      {"an Array of three centred on the origin",
       "Array { numElements1 3 separation1 2 0 0 origin CENTER Cube { } }",
       3,
       {"translation -2 0 0", "translation 2 0 0"},
       {}},
      {"an Array of two by two from the first",
       "Array { numElements1 2 numElements2 2 separation2 0 3 0 Cube { } }",
       4,
       {"translation 1 0 0", "translation 0 3 0", "translation 1 3 0"},
       {}},
      {"an Array running backwards from the last",
       "Array { numElements3 2 separation3 0 0 4 origin LAST Cube { } }",
       2,
       {"translation 0 0 -4"},
       {"translation 0 0 4"}},
      {"a MultipleCopy: a move and a scale",
       R"(MultipleCopy { matrix [ 1 0 0 0  0 1 0 0  0 0 1 0  0 5 0 1,
                                  2 0 0 0  0 2 0 0  0 0 2 0  0 0 0 1 ] Cube { } })",
       2,
       {"translation 0 5 0", "scale 2 2 2"},
       {}},
      {"one Array used under two materials",
       R"(Switch { DEF Row Array { numElements1 2 separation1 5 0 0 Cube { } } }
          Separator { BaseColor { rgb 1 0 0 } USE Row }
          Separator { BaseColor { rgb 0 0 1 } Translation { translation 0 9 0 } USE Row })",
       4 + 2, // the Switch shows none, but its choices are written
       {"diffuseColor 1 0 0", "diffuseColor 0 0 1", "translation 5 0 0"},
       {}},
      {"an Array of none", "Array { numElements1 0 Cube { } } Sphere { }", 0, {"Sphere"}, {}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    SoSeparator *root = read(row.scene, kInventorHeader);
    ASSERT_NE(root, nullptr);
    const int kids = root->getNumChildren();
    const std::string text = strictText(root);
    EXPECT_EQ(countOf(text, "Box {"), row.boxes) << text;
    for (const std::string &w : row.written)
      EXPECT_NE(text.find(w), std::string::npos) << w << "\n" << text;
    for (const std::string &w : row.notThere)
      EXPECT_EQ(text.find(w), std::string::npos) << w << "\n" << text;
    EXPECT_EQ(root->getNumChildren(), kids);
    root->unref();
  }
}

// A scene that brings a light a render reaches, and no NavigationInfo, asks a plain viewer
// for no headlight (kdscene adds none to it); any other scene is written without one.
TEST(StrictVrmlScene, ALitSceneAsksForNoHeadlight)
{
  struct Row {
    const char *name;
    const char *header;
    const char *scene;
    const char *navigation; // what the file says of the headlight, or nullptr
  };
  const Row rows[] = {
      {"an Inventor light", kInventorHeader, "DirectionalLight { } Cube { }", "headlight FALSE"},
      {"a light in a separator", kInventorHeader, "Separator { PointLight { } Cube { } }",
       "headlight FALSE"},
      {"a light switched off is still the scene's light", kInventorHeader,
       "SpotLight { on FALSE } Cube { }", "headlight FALSE"},
      {"no light", kInventorHeader, "Cube { }", nullptr},
      {"a light a render does not reach", kInventorHeader,
       "Switch { whichChild -1 DirectionalLight { } } Cube { }", nullptr},
      {"a VRML light", kVrml2Header, "DirectionalLight { } Shape { geometry Box { } }",
       "headlight FALSE"},
      {"a NavigationInfo of the scene's own", kVrml2Header,
       "NavigationInfo { headlight TRUE } DirectionalLight { } Shape { geometry Box { } }",
       "headlight TRUE"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    SoSeparator *root = read(row.scene, row.header);
    ASSERT_NE(root, nullptr);
    const std::string text = strictText(root);
    if (row.navigation) {
      EXPECT_EQ(countOf(text, "NavigationInfo"), 1) << text;
      EXPECT_NE(text.find(row.navigation), std::string::npos) << text;
    } else {
      EXPECT_EQ(countOf(text, "NavigationInfo"), 0) << text;
    }
    EXPECT_EQ(countOf(text, "headlight"), row.navigation ? 1 : 0) << text;
    root->unref();
  }
}

// A face set whose VertexProperty holds no normals is written with no Normal node (Coin's
// conversion gave it an empty one, which a plain reader lights as no normal at all); normals
// the scene gives are written.
TEST(StrictVrmlScene, FaceSetsWithoutNormalsLeaveThemToTheReader)
{
  SoSeparator *root = read(R"(
    Texture2 { image 2 1 3 0xff0000 0x00ff00 }
    IndexedFaceSet {
      vertexProperty VertexProperty {
        vertex [ -1 -1 0, 1 -1 0, 1 1 0, -1 1 0 ]
        texCoord [ 0 0, 1 0, 1 1, 0 1 ]
      }
      coordIndex [ 0, 1, 2, 3, -1 ]
      textureCoordIndex [ 0, 1, 2, 3, -1 ]
    }
    Translation { translation 3 0 0 }
    IndexedFaceSet {
      vertexProperty VertexProperty {
        vertex [ -1 -1 0, 1 -1 0, 1 1 0 ]
        normal [ 0 0 1 ]
        normalBinding OVERALL
      }
      coordIndex [ 0, 1, 2, -1 ]
    }
    Translation { translation 3 0 0 }
    Normal { vector [ 0 0 1, 0 0 1, 0 0 1 ] }
    NormalBinding { value PER_VERTEX_INDEXED }
    Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] }
    IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] normalIndex [ 0, 1, 2, -1 ] }
  )",
                           kInventorHeader);
  ASSERT_NE(root, nullptr);
  const std::string text = strictText(root);
  EXPECT_EQ(countOf(text, "IndexedFaceSet"), 3) << text;
  EXPECT_EQ(text.find("vector [  ]"), std::string::npos) << text;
  EXPECT_EQ(text.find("vector [ ]"), std::string::npos) << text;
  // Only the third face set brings normals of its own.
  EXPECT_EQ(countOf(text, "Normal {"), 1) << text;
  EXPECT_EQ(countOf(text, "normalIndex"), 1) << text;
  EXPECT_NE(text.find("PixelTexture"), std::string::npos) << text;
  root->unref();
}

// An Array or a MultipleCopy that holds a KdTextGraph (converted child by child, not by
// Coin as a whole) writes the text once per copy, each at its copy's offset: read back, the
// file draws it at every place the scene does, and a plain reader reads it.
TEST(StrictVrmlScene, CopiesOfATextStandWhereTheSceneDrawsThem)
{
  struct Row {
    const char *name;
    const char *scene;
    std::vector<SbVec3f> at;   // where the text stands, in the order the file draws it
    std::vector<float> scales; // its scale along x there
  };
  const Row rows[] = {
      {"an Array of three from the first",
       R"(Array { numElements1 3 separation1 4 0 0
            DEF Label KdTextGraph { string "copied" fontStyle FontStyle { size 1 } } })",
       {{0, 0, 0}, {4, 0, 0}, {8, 0, 0}},
       {1, 1, 1}},
      {"an Array centred, moved before it and inside it",
       R"(Separator { Translation { translation 0 0 5 }
            Array { numElements1 3 separation1 4 0 0 origin CENTER
              Cube { } Translation { translation 0 1 0 }
              DEF Label KdTextGraph { string "copied" fontStyle FontStyle { size 1 } } } })",
       {{-4, 1, 5}, {0, 1, 5}, {4, 1, 5}},
       {1, 1, 1}},
      {"a MultipleCopy: a move and a scale",
       R"(MultipleCopy { matrix [ 1 0 0 0  0 1 0 0  0 0 1 0  0 5 0 1,
                                  2 0 0 0  0 2 0 0  0 0 2 0  0 0 0 1 ]
            DEF Label KdTextGraph { string "copied" fontStyle FontStyle { size 1 } } })",
       {{0, 5, 0}, {0, 0, 0}},
       {1, 2}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    SoSeparator *root = read(row.scene, kInventorHeader);
    ASSERT_NE(root, nullptr);
    const std::string text = strictText(root);

    std::string err;
    SoSeparator *back = readScene(text, &err);
    ASSERT_NE(back, nullptr) << err << "\n" << text;
    SoSearchAction search;
    search.setName("Label");
    search.setInterest(SoSearchAction::ALL);
    search.setSearchingAll(TRUE);
    search.apply(back);
    const SoPathList &paths = search.getPaths();
    ASSERT_EQ(size_t(paths.getLength()), row.at.size()) << text;
    for (int i = 0; i < paths.getLength(); ++i) {
      SoGetMatrixAction ma{SbViewportRegion(1, 1)};
      ma.apply(paths[i]);
      SbVec3f t, s;
      SbRotation r, so;
      ma.getMatrix().getTransform(t, r, s, so);
      EXPECT_TRUE(t.equals(row.at[i], 1e-5f))
          << "copy " << i << " at " << t[0] << " " << t[1] << " " << t[2] << "\n"
          << text;
      EXPECT_NEAR(s[0], row.scales[i], 1e-5f) << "copy " << i << "\n" << text;
      SoNode *label = static_cast<SoFullPath *>(paths[i])->getTail();
      EXPECT_TRUE(label->isOfType(SoVRMLText::getClassTypeId()))
          << label->getTypeId().getName().getString();
    }
    back->unref();

    const ToolRun plain = plainReadText(text);
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_NE(plain.out.find("text Label copied"), std::string::npos) << plain.out;
    root->unref();
  }
}
