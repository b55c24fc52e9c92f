// The fuzz harness over its seed corpus and every regression fixture, in the ordinary and
// the sanitizer test builds: a finding once fixed stays fixed without a fuzzer run.

#include <Inventor/SbName.h>
#include <Inventor/nodes/SoNode.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzScene.h"

namespace {

// The files below `dir`, at any depth (libFuzzer reads its seed directories the same way).
std::vector<std::string> filesIn(const std::string &dir)
{
  std::vector<std::string> files;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *entry = readdir(d)) {
      const std::string name = entry->d_name;
      if (name[0] == '.' || name == "README.md")
        continue;
      const std::string path = dir + "/" + name;
      if (DIR *sub = opendir(path.c_str())) {
        closedir(sub);
        for (const std::string &file : filesIn(path))
          files.push_back(file);
      } else {
        files.push_back(path);
      }
    }
    closedir(d);
  }
  return files;
}

std::string contents(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(FuzzReplay, CorpusAndRegressionsRunClean)
{
  wtivfuzz::init();
  int scenes = 0, buttons = 0, texts = 0, rendered = 0;
  for (const char *dir :
       {"tests/fuzz/corpus", "tests/fuzz/regressions", "examples", "tests/data"}) {
    for (const std::string &file : filesIn(std::string(WTIV_SOURCE_DIR) + "/" + dir)) {
      SCOPED_TRACE(file);
      const std::string text = contents(file);
      const wtivfuzz::SceneStats stats =
          wtivfuzz::runScene(reinterpret_cast<const uint8_t *>(text.data()), text.size());
      scenes += stats.scenesRead;
      buttons += stats.buttons;
      texts += stats.texts;
      rendered += stats.rendered;
    }
  }
  // The seeds are meant to reach the nodes: a harness that reads nothing tests nothing.
  EXPECT_GT(scenes, 20);
  if (wtivfuzz::rendererAvailable()) {
    EXPECT_GT(rendered, 5);
    EXPECT_LT(rendered, scenes) << "a share is rendered, not all";
  }
  EXPECT_GT(buttons, 10);
  EXPECT_GT(texts, 20);
}

// Every surface harness over the same seeds (and the guards harness over its own, several
// files an input): each reads the scenes and does its work on them without a fault.
TEST(FuzzReplay, EverySurfaceRunsTheSeedsClean)
{
  wtivfuzz::init();
  struct Row {
    const char *name;
    bool laysOut;
  };
  const Row rows[] = {{"read", true},   {"write", false},  {"strict", true},
                      {"render", true}, {"guards", false}, {"report", true}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    wtivfuzz::Surface surface;
    ASSERT_TRUE(wtivfuzz::surfaceNamed(row.name, surface));
    int scenes = 0, buttons = 0, rendered = 0;
    for (const char *dir : {"tests/fuzz/corpus", "tests/fuzz/corpus-guards",
                            "tests/fuzz/regressions", "examples", "tests/data"}) {
      for (const std::string &file : filesIn(std::string(WTIV_SOURCE_DIR) + "/" + dir)) {
        SCOPED_TRACE(file);
        const std::string text = contents(file);
        const wtivfuzz::SceneStats stats = wtivfuzz::runSurface(
            surface, reinterpret_cast<const uint8_t *>(text.data()), text.size());
        scenes += stats.scenesRead;
        buttons += stats.buttons;
        rendered += stats.rendered;
      }
    }
    EXPECT_GT(scenes, 20);
    if (row.laysOut) {
      EXPECT_GT(buttons, 10);
    } else {
      EXPECT_EQ(buttons, 0);
    }
    if (surface == wtivfuzz::Surface::Render && wtivfuzz::rendererAvailable()) {
      EXPECT_GT(rendered, 20);
    }
  }
  wtivfuzz::Surface surface;
  EXPECT_FALSE(wtivfuzz::surfaceNamed("scene", surface));
}

// The guards harness reads the files its input names through the host library's guards;
// the other surfaces steer around every include.
TEST(FuzzReplay, GuardsHarnessReadsIncludedFiles)
{
  wtivfuzz::init();
  const std::string text = "#Inventor V2.1 ascii\nSeparator { File { name \"f1\" } }"
                           "\n%%%\n#Inventor V2.1 ascii\nSeparator { DEF Inside Cube { } }\n";
  const auto *bytes = reinterpret_cast<const uint8_t *>(text.data());
  const wtivfuzz::SceneStats guarded =
      wtivfuzz::runSurface(wtivfuzz::Surface::Guards, bytes, text.size());
  EXPECT_EQ(guarded.scenesRead, 1);
  EXPECT_EQ(guarded.scenesSkipped, 0);
  EXPECT_EQ(SoNode::getByName(SbName("Inside")), nullptr) << "the included scene outlived the run";
  const wtivfuzz::SceneStats read =
      wtivfuzz::runSurface(wtivfuzz::Surface::Read, bytes, text.size());
  EXPECT_EQ(read.scenesRead, 0);
}

// regressions/write-name-made-legal.iv: the writers write a DEF name with a character a
// reader ends names at in a legal spelling ("Opti,ons" as "Opti_ons"); the write oracle
// takes that spelling for the name read, and the scene and both outputs are read.
TEST(FuzzReplay, WriteOracleTakesTheNamesTheWritersMakeLegal)
{
  wtivfuzz::init();
  const std::string text =
      contents(std::string(WTIV_SOURCE_DIR) + "/tests/fuzz/regressions/write-name-made-legal.iv");
  ASSERT_FALSE(text.empty());
  const wtivfuzz::SceneStats stats = wtivfuzz::runSurface(
      wtivfuzz::Surface::Write, reinterpret_cast<const uint8_t *>(text.data()), text.size());
  EXPECT_EQ(stats.scenesRead, 3);
}

// The constructs the harness steers around are the ones it names, as whole words.
TEST(FuzzReplay, SteersAroundOnlyWhatItNames)
{
  struct Row {
    const char *text;
    bool steered;
  };
  const Row rows[] = {
      {"File { name \"/dev/zero\" }", true},
      {"Separator { Texture2 { filename \"x.png\" } }", true},
      {"Inline { url \"x.wrl\" }", true},
      {"Array { numElements1 100000 Cube { } }", true},
      {"Cube { fields [ SFFloat h ] }", true},
      // Any node of a binary file may declare fields: Coin's own reader does not read one.
      {"#Inventor V2.1 binary\nSeparator", true},
      {"#Inventor V2.1 ascii\n# binary\nCube { }", false},
      {"Transform { translation 0 0 0 = Calculator { } . oA }", false},
      {"ProfileCoordinate2 { point [ ] } LinearProfile { } Text3 { parts ALL }", true},
      {"PROTO A [ ] { PROTO B [ ] { PROTO C [ ] { Group { } } C { } } B { } } A { }", true},
      {"KdTextGraph { alternateImage Cube { } }", false},
      // Strings and comments are scanned too: what they are depends on where Coin's
      // reader stands, so the harness errs toward leaving an input alone.
      {"KdTextGraph { string \"File\" }", true},
      {"# File Inline Array\nKdTextGraph { }", true},
      {"KdTextGraph { string \"Filename\" }", false},
      {"KdMultiButton { attachTo USE B }", false},
      // An engine at the top level: Coin's reader drops it without freeing it.
      {"Counter { }", true},
      {"#Inventor V2.1 ascii\nDEF C SoCounter { } Cube { }", true},
      {"Separator { } } ElapsedTime { }", true},
      {"KdInfo { string \"{\" } Counter { }", true},
      {"Cube { width 1 = Calculator { a 2 } . oa }", false},
  };
  wtivfuzz::init(); // the engine names come from the toolkit's types
  for (const Row &row : rows) {
    EXPECT_EQ(!wtivfuzz::steerReason(row.text).empty(), row.steered) << row.text;
  }
}

// Field connections are read and run: between our nodes, from engines, and those Coin
// reads with a leak of its own (the sanitizer build names that leak in tests/lsan.supp).
TEST(FuzzReplay, FieldConnectionsAreRun)
{
  wtivfuzz::init();
  struct Row {
    const char *text;
    int read; // scenes read of the three
  };
  const Row rows[] = {
      {"Separator { DEF T KdTextGraph { string \"ab\" }"
       " KdTextGraph { string \"\" = USE T.string } }",
       3},
      {"Separator { DEF T KdTextGraph { string \"ab\" textType 1 = Calculator { a 1"
       " expression \"oa = a\" } . oa } KdMultiButton { width 1 = USE T.textType"
       " attachTo USE T } }",
       3},
      {"Separator { Cube { width 1 = Sphere { }.radius } }", 3},
      {"Separator { Cube { width 1 = Sphere { } } }", 0},
      {"Separator { Cube { width 1 = Sphere { }.nothing } }", 0},
      // Coin ignores a connection between fields that do not convert, and loses its source.
      {"Separator { Cube { width 1 = Calculator { }.E } }", 0},
      {"Separator { Cube { width 1 = Calculator { expression \"oa = (\" }.oa } }", 3},
      // The read fails after a connection from an engine's field: the engine is lost.
      {"Cube { width = Calculator { }.a", 0},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.text);
    const std::string text = row.text;
    EXPECT_EQ(wtivfuzz::steerReason(text), "");
    const wtivfuzz::SceneStats stats =
        wtivfuzz::runScene(reinterpret_cast<const uint8_t *>(text.data()), text.size());
    EXPECT_EQ(stats.scenesRead, row.read);
    EXPECT_EQ(stats.scenesSkipped, 0);
    EXPECT_EQ(SoNode::getByName(SbName("T")), nullptr) << "the scene outlived the run";
  }
}

// Scenes that reach themselves are read, run and taken apart, so that nothing leaks.
TEST(FuzzReplay, CyclicScenesAreFreed)
{
  wtivfuzz::init();
  const char *const scenes[] = {
      "DEF A KdTextGraph { textType 2 alternateImage USE A }",
      "DEF B KdMultiButton { attachTo USE B geometry Separator { Switch { Cube { } } } }",
      "DEF B KdMultiButton { geometry DEF G Separator { Switch { Cube { } } } attachTo USE G }",
      "Separator { DEF B KdMultiButton { geometry DEF G Separator { Switch { Cube { } } }"
      " attachTo Separator { USE B } } KdMultiButton { attachTo USE G } }",
      "DEF A KdTextGraph { textType 2 alternateImage DEF G Separator { Cube { } USE A } }",
  };
  for (const char *scene : scenes) {
    SCOPED_TRACE(scene);
    const std::string text = scene;
    const wtivfuzz::SceneStats stats =
        wtivfuzz::runScene(reinterpret_cast<const uint8_t *>(text.data()), text.size());
    EXPECT_EQ(stats.scenesRead, 3);
    EXPECT_EQ(stats.scenesSkipped, 0) << "a cycle through a field no traversal follows is run";
    // Named nodes stay in Coin's name dictionary while they live, where LeakSanitizer
    // counts them as reachable: check that the scene, its copies and its conversion died.
    for (const char *name : {"A", "B", "G"})
      EXPECT_EQ(SoNode::getByName(SbName(name)), nullptr) << name << " outlived the run";
  }
  // A group that holds itself cannot be traversed by Coin: read, left alone, freed.
  const std::string group = "DEF G Group { Separator { USE G } }";
  const wtivfuzz::SceneStats stats =
      wtivfuzz::runScene(reinterpret_cast<const uint8_t *>(group.data()), group.size());
  EXPECT_EQ(stats.scenesSkipped, stats.scenesRead);
  EXPECT_GT(stats.cyclic, 0);
}

// Texts on which Coin's own reader frees a node it still uses are not read at all; the same
// scene written out in full is.
TEST(FuzzReplay, ReaderFaultsOfCoinAreNotRead)
{
  wtivfuzz::init();
  struct Row {
    const char *text;
    int read; // scenes read of the three
  };
  const Row rows[] = {
      // A node USEd inside its own unfinished body (the read then fails there).
      {"DEF B Separator { Separator { USE B ", 0},
      {"DEF B KdMultiButton { attachTo Separator { USE B", 0},
      // "B}" is one name to Coin's Inventor reader and none it knows.
      {"DEF B KdMultiButton { attachTo Separator { USE B USE B} } \377", 0},
      // A field USEd where a node stands, inside the named node's own body.
      {"DEF B Separator { Separator { USE B.string } }", 0},
      {"DEF B KdMultiButton { attachTo Separator { USE B.string KdTextGraph { } } }", 0},
      // A second value of a field frees the node DEFined in the first, USEd after.
      {"Separator { VRMLShape { geometry DEF G VRMLBox { } geometry VRMLSphere { } }"
       " VRMLShape { geometry USE G } }",
       0},
      {"DEF B KdMultiButton { attachTo Separator { USE B } }", 3},
  };
  for (const Row &row : rows) {
    const std::string text = row.text;
    const wtivfuzz::SceneStats stats =
        wtivfuzz::runScene(reinterpret_cast<const uint8_t *>(text.data()), text.size());
    EXPECT_EQ(stats.scenesRead, row.read) << row.text;
  }
}
} // namespace

#ifdef WTIV_KDSCENE
// regressions/kdscene-text-in-vrml-shape.wrl. kdscene's layout report searches for text
// nodes; for a text node that is a VRML Shape's geometry, SoPath::getTail() gives the Shape
// (its children are hidden), so the report must take the full path's tail.
TEST(FuzzReplay, KdsceneLayoutOfTextInsideVrmlShape)
{
  const std::string command = std::string(WTIV_KDSCENE) + " layout " + WTIV_SOURCE_DIR +
                              "/tests/fuzz/regressions/kdscene-text-in-vrml-shape.wrl"
                              " > /dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
}
#endif

// Scenes Coin reads but cannot run, and scenes whose layout the delay queue would run over
// a cycle, are read and left alone: nothing is applied, nothing crashes, nothing leaks.
TEST(FuzzReplay, ScenesLeftAloneAfterReading)
{
  wtivfuzz::init();
  const char *const scenes[] = {
      "Shape { appearance Box { } }",
      "Shape { geometry IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] } }",
      "Separator { Coordinate3 { point [ 0 0 0, 1 0 0 ] } FaceSet { numVertices [ 3 ] } }",
      // The coordinates that count are those the traversal meets, not the scene's most.
      "Separator { Separator { Coordinate3 { point [ ] } FaceSet { numVertices [ 3 ] } }"
      " Coordinate3 { point [ 0 0 0, 1 0 0, 1 1 0 ] } }",
      "Separator { Coordinate3 { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0 ] }"
      " FaceSet { numVertices [ 0, 3 ] } }",
      "Separator { Coordinate3 { point [ 0 0 0, 1 0 0, 1 1 0 ] }"
      " FaceSet { startIndex -1 numVertices [ 3 ] } }",
      "Separator { Coordinate3 { point [ 0 0 0, 1 0 0, 1 1 0 ] } Normal { vector [ 0 0 1 ] }"
      " NormalBinding { value PER_VERTEX } FaceSet { numVertices [ 3 ] } }",
      // The other non-indexed shapes, each with a count its coordinates cannot meet.
      "Separator { Coordinate3 { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0 ] }"
      " TriangleStripSet { numVertices [ 2, 3 ] } }",
      "Separator { Coordinate3 { point [ 0 0 0, 1 0 0 ] } LineSet { numVertices [ 3 ] } }",
      "Separator { Coordinate3 { point [ 0 0 0 ] } PointSet { numPoints 2 } }",
      "Separator { Coordinate3 { point [ 0 0 0, 1 0 0, 1 1 0 ] }"
      " QuadMesh { verticesPerRow 2 verticesPerColumn 2 } }",
      // In a child the Switch does not show: the strict writer's conversion reaches it.
      "Separator { Coordinate3 { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0 ] }"
      " Switch { whichChild 0 Cube { } TriangleStripSet { numVertices [ 2 ] } } }",
      "Separator { FaceSet { numVertices [ 3 ] vertexProperty Cube { } } }",
      // Indexed shapes whose indices name what the shape does not have.
      "Separator { Coordinate3 { point [ 0 0 0, 1 0 0 ] }"
      " IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] } }",
      "Separator { Coordinate3 { point [ 0 0 0, 1 0 0, 1 1 0 ] }"
      " IndexedTriangleStripSet { coordIndex [ 0, 1, 2, -2 ] } }",
      "Separator { Coordinate3 { point [ 0 0 0, 1 0 0, 1 1 0 ] } Normal { vector [ 0 0 1 ] }"
      " NormalBinding { value PER_VERTEX_INDEXED } IndexedFaceSet { coordIndex [ 0, 1, 2 ] } }",
      "Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0 ] }"
      " coordIndex [ 0, 1, 2, -1 ] } }",
      "Shape { geometry IndexedFaceSet { coord Normal { vector [ 0 0 1 ] }"
      " coordIndex [ 0, -1 ] } }",
      "Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0 ] }"
      " color Color { color [ 1 0 0 ] } coordIndex [ 0, 1, 2, -1 ] } }",
      "Separator { NormalBinding { value PER_FACE_INDEXED } Coordinate3 { point [ 0 0 0,"
      " 1 0 0, 1 1 0 ] } IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] } }",
      "Separator { MaterialBinding { value PER_PART_INDEXED } Coordinate3 { point [ 0 0 0,"
      " 1 0 0, 1 1 0 ] } IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] } }",
      // The file sets `width`, which schedules a pass over a geometry that holds itself.
      "DEF B KdMultiButton { width 2 geometry DEF G Separator { Switch { Cube { } } USE G } }",
      "Separator { DEF G Group { USE G } KdMultiButton { height 3 attachTo USE G } }",
  };
  for (const char *scene : scenes) {
    const std::string text = scene;
    const wtivfuzz::SceneStats stats =
        wtivfuzz::runScene(reinterpret_cast<const uint8_t *>(text.data()), text.size());
    EXPECT_GT(stats.scenesRead, 0) << scene;
    EXPECT_EQ(stats.scenesSkipped, stats.scenesRead) << scene;
    EXPECT_EQ(stats.buttons, 0) << scene;
    for (const char *name : {"B", "G"})
      EXPECT_EQ(SoNode::getByName(SbName(name)), nullptr) << name << " outlived " << scene;
  }
}

// Non-indexed shapes whose coordinates and normals suffice where they stand are run,
// whatever the rest of the scene holds: the check looks at the state each one meets.
TEST(FuzzReplay, ShapesThatFitTheirCoordinatesAreRun)
{
  wtivfuzz::init();
  struct Row {
    const char *scene;
    int skipped; // readings left alone for another reason
  };
  const Row rows[] = {
      {"Separator { Coordinate3 { point [ 0 0 0, 1 0 0, 1 1 0 ] } FaceSet { numVertices [ 3 ] } }",
       0},
      // The rest of the coordinates, from startIndex.
      {"Separator { Coordinate3 { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0 ] }"
       " FaceSet { startIndex 1 numVertices -1 } }",
       0},
      // Its own vertices, though the state holds none.
      {"Separator { Coordinate3 { point [ ] } FaceSet { numVertices [ 3 ] vertexProperty"
       " VertexProperty { vertex [ 0 0 0, 1 0 0, 1 1 0 ] } } }",
       0},
      {"Separator { Coordinate3 { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0 ] }"
       " TriangleStripSet { numVertices [ 4 ] } LineSet { numVertices [ 2, 2 ] }"
       " PointSet { numPoints -1 } QuadMesh { verticesPerRow 2 verticesPerColumn 2 } }",
       0},
      // Read as VRML 2.0, this is a VRML IndexedFaceSet without coord, left alone for that.
      {"Separator { Coordinate3 { point [ 0 0 0, 1 0 0, 1 1 0 ] } Normal { vector [ 0 0 1 ] }"
       " IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] normalIndex [ 0, 0, 0, -1 ] } }",
       1},
      // One colour a face (only the VRML 2.0 reading gives a scene).
      {"Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0 ] }"
       " color Color { color [ 1 0 0 ] } colorPerVertex FALSE coordIndex [ 0, 1, 2, -1 ] } }",
       0},
      // A short coordinate node elsewhere in the scene does not count.
      {"Separator { Separator { Coordinate3 { point [ 0 0 0 ] } }"
       " Coordinate3 { point [ 0 0 0, 1 0 0, 1 1 0 ] } Normal { vector [ 0 0 1 ] }"
       " NormalBinding { value PER_FACE } FaceSet { numVertices [ 3 ] } }",
       0},
  };
  for (const Row &row : rows) {
    const std::string text = row.scene;
    const wtivfuzz::SceneStats stats =
        wtivfuzz::runScene(reinterpret_cast<const uint8_t *>(text.data()), text.size());
    EXPECT_GT(stats.scenesRead, 0) << row.scene;
    EXPECT_EQ(stats.scenesSkipped, row.skipped) << row.scene;
  }
}
