// Strict VRML 2.0 output: what a plain VRML reader finds in it.

#include <Inventor/SoDB.h>
#include <Inventor/SoFullPath.h>
#include <Inventor/SoOutput.h>
#include <Inventor/VRMLnodes/SoVRMLCoordinate.h>
#include <Inventor/VRMLnodes/SoVRMLGroup.h>
#include <Inventor/VRMLnodes/SoVRMLIndexedFaceSet.h>
#include <Inventor/VRMLnodes/SoVRMLWorldInfo.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/sensors/SoSensorManager.h>
#include <gtest/gtest.h>
#include <vrml/VrmlStrictWriter.h>
#include <wtivnodes/KdMultiButton.h>
#include <wtivnodes/KdTextGraph.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <unistd.h>

#include "SceneIO.h"
#include "ToolRun.h"
#include "WtivTestEnv.h"

using namespace wtivtest;

namespace {
// Writes scene graphs with VrmlStrictWriter and checks what comes out, both as file text and as
// the lines a plain reader prints about it. Most tests parse a scene with read(), pass it to
// strictRoundTrip() and compare the PlainRead it returns with expected lines, file fragments and
// brace depths. Tests of triangles, lost routes and depth limits call convert() or write()
// directly, and must release the converted node or the output buffer themselves. A round trip
// takes only a borrowed root, so each test drops its own reference at the end, and several write
// the same scene twice to show that writing changes nothing in it.
struct PlainRead {
  // Stays -1 when the file could not be opened and no reader ran, so a test expecting status 0
  // fails then too.
  int status = -1;
  std::string out, err, file;
  // The newline anchors the match at the end of a line but not at its start: "node VRMLText Label"
  // does not match a line ending in "Label_1", yet any text may stand before it.
  bool has(const std::string &line) const { return out.find(line + "\n") != std::string::npos; }
  // Unlike has(), this is anchored at the start of a line and open at its end, so a type name also
  // counts longer type names that begin with it. Leave a name off to count every node of a type.
  int count(const std::string &prefix) const
  {
    int n = 0;
    std::istringstream in(out);
    // rfind with position 0 can match only at the very start, which makes it a starts-with test,
    // and the comparison adds 0 or 1 to the count.
    for (std::string l; std::getline(in, l);)
      n += l.rfind(prefix, 0) == 0;
    return n;
  }
};

// Writes `root` strictly, then runs the plain reader on the file in a process of its own.
PlainRead strictRoundTrip(SoNode *root, std::vector<std::string> *leftOut = nullptr)
{
  TempDir tmp;
  const std::string wrl = tmp.path("strict.wrl");
  PlainRead r;
  FILE *fp = std::fopen(wrl.c_str(), "w");
  if (!fp) {
    // ADD_FAILURE records the failure and carries on, since a fatal ASSERT cannot be used in a
    // function that returns a value. The default result handed back then fails the caller's status
    // check.
    ADD_FAILURE() << "cannot write " << wrl;
    return r;
  }
  SoOutput out;
  out.setFilePointer(fp);
  VrmlStrictWriter writer;
  writer.write(root, &out);
  out.setFilePointer(stdout); // detach before closing
  // Closing flushes what stdio still buffers. The steps below open the file by its name, so they
  // would see a truncated scene if this came later.
  std::fclose(fp);
  if (leftOut)
    *leftOut = writer.getLeftOut();

  // The text is kept beside the reader's output because some properties, such as a type name that
  // must not appear or the exact spelling of a ROUTE, can only be checked in the file itself.
  r.file = slurp(wrl);
  const ToolRun plain = plainRead(wrl);
  r.status = plain.status;
  r.out = plain.out;
  r.err = plain.err;
  return r;
}

// Parses `body` under the given header line, Inventor by default; scenes in VRML 2.0 syntax must
// pass kVrml2Header. The caller owns a reference to the root and ends with unref().
SoSeparator *read(const std::string &body, const char *header = kInventorHeader)
{
  std::string err;
  SoSeparator *root = readScene(std::string(header) + "\n" + body, &err);
  // Only a non-fatal check is possible here, so a null root still reaches the caller. That is why
  // the tests follow the call with ASSERT_NE before they use the root.
  EXPECT_NE(root, nullptr) << err;
  return root;
}
} // namespace

// Covers the two fates of a node that draws nothing: KdInfo turns into a WorldInfo that keeps its
// name and string, while KdBMRenderOptions is dropped and reported.
TEST(StrictVrml, DataNodesBecomeWorldInfoOrAreLeftOut)
{
  SoSeparator *root = read(R"(
    DEF About KdInfo { string "about this scene" }
    DEF Options KdBMRenderOptions { shadowOn TRUE }
    Cube { }
  )");
  ASSERT_NE(root, nullptr);
  std::vector<std::string> leftOut;
  PlainRead r = strictRoundTrip(root, &leftOut);
  EXPECT_EQ(r.status, 0) << r.err << r.file;
  EXPECT_EQ(r.err, "") << r.file;
  EXPECT_TRUE(r.has("node VRMLWorldInfo About")) << r.out;
  EXPECT_TRUE(r.has("info about this scene")) << r.out;
  EXPECT_EQ(r.count("node VRMLBox"), 1) << r.out;
  // The name of a node type that plain VRML does not define must not occur anywhere in the file,
  // not even in a comment or a generated name.
  EXPECT_EQ(r.file.find("KdInfo"), std::string::npos) << r.file;
  EXPECT_EQ(r.file.find("KdBMRenderOptions"), std::string::npos) << r.file;
  ASSERT_EQ(leftOut.size(), 1u);
  // An entry is the type name, a space and the DEF name in double quotes.
  EXPECT_EQ(leftOut[0], "KdBMRenderOptions \"Options\"");
  root->unref();
}

// Standard VRML nodes should pass through with their names, routes and sharing: Look is used by
// two Shapes, and Clock drives Mover, which drives Box.
TEST(StrictVrml, RoutesAndSharingOfStandardNodesSurvive)
{
  SoSeparator *root = read(R"(
    DEF Clock TimeSensor { loop TRUE }
    DEF Mover PositionInterpolator { key [0 1] keyValue [0 0 0, 1 0 0] }
    DEF Box Transform { children [
      Shape { appearance DEF Look Appearance { material Material { } } geometry Box { } }
      Shape { appearance USE Look geometry Sphere { } }
    ] }
    ROUTE Clock.fraction_changed TO Mover.set_fraction
    ROUTE Mover.value_changed TO Box.set_translation
  )",
                           kVrml2Header);
  ASSERT_NE(root, nullptr);
  PlainRead r = strictRoundTrip(root);
  EXPECT_EQ(r.status, 0) << r.err << r.file;
  EXPECT_TRUE(r.has("route Clock.fraction_changed Mover.set_fraction")) << r.out << r.file;
  // The scene routes to set_translation, but the reader reports the exposed field behind that
  // event, so the expected line says translation.
  EXPECT_TRUE(r.has("route Mover.value_changed Box.translation")) << r.out << r.file;
  EXPECT_EQ(r.count("node VRMLAppearance"), 1) << r.out; // shared, not copied twice
  EXPECT_EQ(r.count("node VRMLShape"), 2) << r.out;
  root->unref();
}

// A Script's interface is declared by the file: the written Script declares the same
// events and fields, so the routes to and from them survive, and a node it holds in a
// field is the converted node.
TEST(StrictVrml, ScriptKeepsItsInterfaceAndRoutes)
{
  // The Script has one of each: an eventIn, an eventOut, a plain field with a value, and a node
  // field that refers to a Transform defined before it.
  SoSeparator *root = read(R"(
    DEF Clock TimeSensor { loop TRUE }
    DEF Box Transform { children Shape { geometry Box { } } }
    DEF Mover Script {
      eventIn SFFloat set_fraction
      eventOut SFVec3f value_changed
      field SFFloat scale 2
      field SFNode target USE Box
      url "javascript: function set_fraction(f) { }"
    }
    ROUTE Clock.fraction_changed TO Mover.set_fraction
    ROUTE Mover.value_changed TO Box.set_translation
  )",
                           kVrml2Header);
  ASSERT_NE(root, nullptr);
  std::vector<std::string> leftOut;
  PlainRead r = strictRoundTrip(root, &leftOut);
  EXPECT_EQ(r.status, 0) << r.err << r.file;
  // The streamed message is evaluated only when the check fails, that is when leftOut has an
  // entry, so front() is never called on an empty vector.
  EXPECT_TRUE(leftOut.empty()) << leftOut.front();
  EXPECT_TRUE(r.has("route Clock.fraction_changed Mover.set_fraction")) << r.out << r.file;
  EXPECT_TRUE(r.has("route Mover.value_changed Box.translation")) << r.out << r.file;
  // "USE Box" is the telling entry: the node field must refer to the Transform already written
  // instead of holding a second definition of it.
  for (const char *declaration :
       {"eventIn SFFloat set_fraction", "eventOut SFVec3f value_changed", "scale 2", "USE Box"})
    EXPECT_NE(r.file.find(declaration), std::string::npos) << declaration << "\n" << r.file;
  EXPECT_EQ(r.count("node VRMLTransform Box"), 1) << r.out; // held, not copied
  root->unref();

  // The root of a PROTO instance is written as the Script it is, with its declarations and
  // under the instance's name, and the PROTO's name appears nowhere. Routes into and out of
  // the instance's interface reach the Script's own events.
  root = read(R"(
    PROTO Mover [ eventIn SFFloat set_fraction eventOut SFVec3f value_changed ] {
      Script {
        eventIn SFFloat set_fraction IS set_fraction
        eventOut SFVec3f value_changed IS value_changed
        url "javascript: "
      }
    }
    DEF Clock TimeSensor { loop TRUE }
    DEF Box Transform { children Shape { geometry Box { } } }
    DEF M Mover { }
    ROUTE Clock.fraction_changed TO M.set_fraction
    ROUTE M.value_changed TO Box.set_translation
  )",
              kVrml2Header);
  ASSERT_NE(root, nullptr);
  // strictRoundTrip assigns to the vector instead of appending, so nothing reported for the first
  // scene can carry over into this check.
  r = strictRoundTrip(root, &leftOut);
  EXPECT_EQ(r.status, 0) << r.err << r.file;
  EXPECT_TRUE(leftOut.empty()) << leftOut.front();
  EXPECT_TRUE(r.has("node VRMLScript M")) << r.out;
  // Here Mover is only the name of the PROTO, and the instance is called M, so any occurrence
  // would mean that the PROTO or its name had leaked into the file.
  EXPECT_EQ(r.file.find("Mover"), std::string::npos) << r.file;
  EXPECT_NE(r.file.find("eventIn SFFloat set_fraction"), std::string::npos) << r.file;
  EXPECT_TRUE(r.has("route Clock.fraction_changed M.set_fraction")) << r.out << r.file;
  EXPECT_TRUE(r.has("route M.value_changed Box.translation")) << r.out << r.file;
  root->unref();
}

// The Translation is Inventor state that applies to what follows it, and the KdInfo, which is
// written as a VRML node, stands between it and the Cube. The offset must still be in the file for
// the Cube after the split.
TEST(StrictVrml, InventorTransformsReachVrmlSiblings)
{
  SoSeparator *root = read(R"(
    Translation { translation 5 0 0 }
    DEF Note KdInfo { string "moved" }
    Cube { }
  )");
  ASSERT_NE(root, nullptr);
  PlainRead r = strictRoundTrip(root);
  EXPECT_EQ(r.status, 0) << r.err << r.file;
  EXPECT_TRUE(r.has("node VRMLWorldInfo Note")) << r.out;
  EXPECT_NE(r.file.find("translation 5 0 0"), std::string::npos) << r.file;
  EXPECT_EQ(r.count("node VRMLBox"), 1) << r.out;
  root->unref();
}

// A VRML sibling splits a group's Inventor children into runs converted apart; a shape
// after it keeps the coordinates, normals, bindings and hints set before it.
TEST(StrictVrml, InventorShapeStateReachesRunsAfterAVrmlSibling)
{
  SoSeparator *root = read(R"(
    Coordinate3 { point [ 0 0 0, 2 0 0, 2 3 0 ] }
    Normal { vector [ 0 0 -1 ] }
    NormalBinding { value OVERALL }
    ShapeHints { vertexOrdering COUNTERCLOCKWISE shapeType SOLID creaseAngle 0.5 }
    DEF Note KdInfo { string "between" }
    FaceSet { numVertices [ 3 ] }
  )");
  ASSERT_NE(root, nullptr);
  PlainRead r = strictRoundTrip(root);
  EXPECT_EQ(r.status, 0) << r.err << r.file;
  EXPECT_TRUE(r.has("node VRMLWorldInfo Note")) << r.out;
  EXPECT_EQ(r.count("node VRMLIndexedFaceSet"), 1) << r.out;
  // The last point, the normal, the vertex order with the solid shape type, and the crease angle
  // each leave one recognisable piece of text, so a failing line tells which kind of state was
  // lost on the way past the KdInfo.
  EXPECT_NE(r.file.find("2 3 0"), std::string::npos) << r.file;
  EXPECT_NE(r.file.find("0 0 -1"), std::string::npos) << r.file;
  EXPECT_NE(r.file.find("solid TRUE"), std::string::npos) << r.file;
  EXPECT_NE(r.file.find("creaseAngle 0.5"), std::string::npos) << r.file;
  root->unref();
}

TEST(StrictVrml, EmptyAndNullScenes)
{
  SoSeparator *empty = new SoSeparator;
  empty->ref();
  PlainRead r = strictRoundTrip(empty);
  EXPECT_EQ(r.status, 0) << r.err << r.file;
  // A scene with nothing in it must still give a file with its header line, or the reader would
  // not take it as VRML. Comparing with position 0 means that the file starts with it.
  EXPECT_EQ(r.file.rfind("#VRML V2.0 utf8", 0), 0u) << r.file;
  empty->unref();

  VrmlStrictWriter writer;
  // A null scene converts to a real node, not to null. As with any other conversion the result
  // carries one reference that belongs to the caller, hence the count of 1 and the unref.
  SoNode *none = writer.convert(nullptr);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->getRefCount(), 1);
  none->unref();
}

TEST(StrictVrml, FontStyleThatCoinCannotReadIsFilledIn)
{
  // Both FontStyle lists are empty, so there is no first value to take. The file must spell out a
  // family, "SERIF", and the two strings must still read back as two separate lines of Words.
  SoSeparator *root = read(R"(
    Shape { geometry DEF Words Text { string ["a", "b"] fontStyle FontStyle { family [] style [] } } }
  )",
                           kVrml2Header);
  ASSERT_NE(root, nullptr);
  PlainRead r = strictRoundTrip(root);
  EXPECT_EQ(r.status, 0) << r.err << r.file;
  EXPECT_TRUE(r.has("text Words a")) << r.out;
  EXPECT_TRUE(r.has("text Words b")) << r.out;
  EXPECT_NE(r.file.find("family \"SERIF\""), std::string::npos) << r.file;
  root->unref();
}

// Puts the converted node kinds into one scene, so that names, routes and the button's reference
// to Label are handled together and not just one at a time.
TEST(StrictVrml, TextGraphButtonAndInfoForAPlainReader)
{
  // A routed, named text graph; another one routed from it; a button around it; an info.
  SoSeparator *root = read(R"(
    DEF Source KdTextGraph { string ["from", "source"] }
    DEF Label KdTextGraph { string "label" fontStyle FontStyle { size 2 family [] } }
    DEF Echo KdTextGraph { string "echo" }
    DEF Button KdMultiButton {
      leftMargin 0.5 rightMargin 0.5
      geometry Separator { Switch { Cube { width 2 height 1 } Cube { width 4 height 1 } } }
      attachTo USE Label
    }
    DEF About KdInfo { string "strict test" }
    DEF Options KdBMRenderOptions { }
    ROUTE Source.string TO Label.string
    ROUTE Label.string TO Echo.string
  )",
                           kVrml2Header);
  ASSERT_NE(root, nullptr);
  std::vector<std::string> leftOut;
  PlainRead r = strictRoundTrip(root, &leftOut);
  EXPECT_EQ(r.status, 0) << r.err << r.file;
  EXPECT_EQ(r.err, "") << r.file;
  EXPECT_TRUE(r.has("node VRMLText Label")) << r.out;
  EXPECT_TRUE(r.has("text Label from")) << r.out; // the route already carried the lines
  EXPECT_TRUE(r.has("route Source.string Label.string")) << r.out << r.file;
  EXPECT_TRUE(r.has("route Label.string Echo.string")) << r.out << r.file;
  EXPECT_TRUE(r.has("node VRMLWorldInfo About")) << r.out;
  // The button's shape may be written as triangles or as a box, and either is accepted as long as
  // at least one piece of geometry is there.
  EXPECT_GE(r.count("node VRMLIndexedFaceSet") + r.count("node VRMLBox"), 1) << r.out;
  for (const char *ours : {"KdTextGraph", "KdMultiButton", "KdInfo", "KdBMRenderOptions"})
    EXPECT_EQ(r.file.find(ours), std::string::npos) << ours << "\n" << r.file;
  // The whole list is compared, so the render options must be the only thing reported: the texts,
  // the button and the info all have a written form.
  EXPECT_EQ(leftOut, std::vector<std::string>{"KdBMRenderOptions \"Options\""});
  root->unref();
}

// ---------------------------------------------------------------------------------------
// Routes: every ROUTE written resolves when read back, and every route that cannot be
// written is named.

namespace {
// Routes the plain reader found, leaving out the time every TimeSensor takes from realTime.
std::vector<std::string> routesRead(const PlainRead &r)
{
  std::vector<std::string> routes;
  std::istringstream in(r.out);
  // Lines are kept whole and in the order printed, with their "route " prefix, so the expected
  // strings in the table below must include it.
  for (std::string l; std::getline(in, l);)
    if (l.rfind("route ", 0) == 0 && l.rfind("route realTime.", 0) != 0)
      routes.push_back(l);
  return routes;
}

// Counts occurrences as plain text, without regard to word boundaries. The search resumes one
// character after each hit, so overlapping matches count too: "aa" occurs twice in "aaa".
int countOf(const std::string &text, const std::string &word)
{
  int n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
    ++n;
  return n;
}

// Both instances bring their own Clock, Path and Xf, so each name is needed twice in one file. The
// second set is expected as Clock_1, Path_1 and Xf_1, and each pair of routes must stay within its
// own instance.
const char *const kProtoTwice = R"(
  PROTO Mover [ exposedField SFVec3f offset 0 0 0 ] {
    DEF Xf Transform { translation IS offset children [
      DEF Clock TimeSensor { loop TRUE }
      DEF Path PositionInterpolator { key [ 0 1 ] keyValue [ 0 0 0, 1 0 0 ] }
      Shape { geometry Box { } }
    ] }
    ROUTE Clock.fraction_changed TO Path.set_fraction
    ROUTE Path.value_changed TO Xf.set_translation
  }
  Mover { }
  Mover { offset 2 0 0 }
)";
} // namespace

// Runs each scene through the reader for the routes that survive, and then through a writer of its
// own for those that do not, since strictRoundTrip does not pass on its writer's lost routes.
TEST(StrictVrmlRoutes, EveryWrittenRouteResolves)
{
  struct Row {
    const char *name;
    const char *scene;               // VRML 2.0
    std::vector<std::string> routes; // as the plain reader prints them
    std::vector<std::string> lost;   // starts of getLostRoutes() lines
  };
  // The first row shows why the written names matter: T is defined twice, one of the two is
  // written as T_1, and the ROUTE must use that new name to reach the node it was connected to.
  // The last two rows expect no route at all, but one lost route each, with the reason after the
  // colon.
  const std::vector<Row> rows = {
      {"a DEF name used twice",
       R"(DEF T Transform { children DEF T Transform { } }
          DEF P PositionInterpolator { key [ 0 1 ] keyValue [ 0 0 0, 1 0 0 ] }
          ROUTE P.value_changed TO T.set_translation)",
       {"route P.value_changed T_1.translation"},
       {}},
      {"a PROTO whose body routes its DEFs, used twice",
       kProtoTwice,
       {"route Clock.fraction_changed Path.set_fraction", "route Path.value_changed Xf.translation",
        "route Clock_1.fraction_changed Path_1.set_fraction",
        "route Path_1.value_changed Xf_1.translation"},
       {}},
      {"text nodes routed into and out of",
       R"(DEF Source KdTextGraph { string "from" }
          DEF Label KdTextGraph { string "label" }
          DEF Echo KdTextGraph { string "echo" }
          ROUTE Source.string TO Label.string
          ROUTE Label.string TO Echo.string)",
       {"route Source.string Label.string", "route Label.string Echo.string"},
       {}},
      {"a route into a field the Text does not have",
       R"(DEF Clock TimeSensor { }
          DEF Label KdTextGraph { string "label" }
          ROUTE Clock.isActive TO Label.renderAlternateImage)",
       {},
       {"ROUTE Clock.isActive TO Label.renderAlternateImage: the written node has no such field"}},
      {"a route into a node that is left out",
       R"(DEF Clock TimeSensor { }
          DEF Options KdBMRenderOptions { }
          ROUTE Clock.isActive TO Options.shadowOn)",
       {},
       {"ROUTE Clock.isActive TO Options.shadowOn: an end is not written as a VRML node"}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    SoSeparator *root = read(row.scene, kVrml2Header);
    ASSERT_NE(root, nullptr);
    VrmlStrictWriter writer;
    SoOutput out;
    std::vector<std::string> leftOut;
    PlainRead r = strictRoundTrip(root, &leftOut);
    EXPECT_EQ(r.status, 0) << r.err << r.file;
    EXPECT_EQ(r.err, "") << r.file;
    const std::vector<std::string> got = routesRead(r);
    // The leading newline counts only ROUTE statements at the start of a line. If the file had two
    // of them and the reader reported one, the comparison of 1 with 2 would show that a written
    // route did not resolve.
    EXPECT_EQ(int(got.size()), countOf(r.file, "\nROUTE ")) << "a written ROUTE was not read back\n"
                                                            << r.out << r.file;
    for (const std::string &route : row.routes)
      EXPECT_NE(std::find(got.begin(), got.end(), route), got.end()) << route << "\n"
                                                                     << r.out << r.file;
    // Together with the loop above this rules out extra routes: every expected one was found, and
    // there are no more than that.
    EXPECT_EQ(got.size(), row.routes.size()) << r.out;

    // The same scene once more, for the lost routes.
    SoOutput memory;
    // The block starts at 1024 bytes and SoOutput enlarges it with realloc, which may move it. The
    // pointer from malloc must therefore not be kept; getBuffer gives the one that is valid at the
    // end.
    memory.setBuffer(std::malloc(1024), 1024, std::realloc);
    ASSERT_TRUE(writer.write(root, &memory)) << writer.getError();
    void *buffer = nullptr;
    size_t size = 0;
    memory.getBuffer(buffer, size);
    // Only the writer's record of lost routes matters here, so the text is released unread.
    std::free(buffer);
    const std::vector<std::string> &lost = writer.getLostRoutes();
    EXPECT_EQ(lost.size(), row.lost.size());
    // A wrong number of lost routes is a non-fatal failure, so the loop checks both sizes before
    // it indexes either list.
    for (size_t i = 0; i < row.lost.size() && i < lost.size(); ++i)
      EXPECT_EQ(lost[i].rfind(row.lost[i], 0), 0u) << lost[i];
    root->unref();
  }
}

// ---------------------------------------------------------------------------------------
// What the writer maps to what, and what it leaves out.

TEST(StrictVrmlMapping, EachConstructForAPlainReader)
{
  struct Row {
    const char *name;
    const char *header;
    const char *scene;
    std::vector<std::string> plainLines; // printed by the plain reader
    std::vector<std::string> inFile;     // text in the written file
    std::vector<std::string> notInFile;
    std::vector<std::string> leftOut;
  };
  // The orthographic row can be checked by hand. The default camera stands at z = 1, and moving it
  // back by 200 gives 201. The view is 2 high and its focal plane is now 200 + 5 = 205 away, so
  // the angle is 2 * atan(1 / 205), about 0.009756. Values such as 0.80000001 are simply 0.8
  // printed with all the digits of a float.
  const std::vector<Row> rows = {
      {"text standing in a group gets a Shape with the state's material",
       kInventorHeader,
       R"(Material { diffuseColor 1 0 0 emissiveColor 0 0.5 0 transparency 0.25 }
          DEF Label KdTextGraph { string "hi" })",
       {"node VRMLShape ", "node VRMLText Label", "text Label hi"},
       {"diffuseColor 1 0 0", "emissiveColor 0 0.5 0", "transparency 0.25"},
       {},
       {}},
      {"text in a VRML group gets a Shape with the default material",
       kVrml2Header,
       R"(Transform { children DEF Label KdTextGraph { string "hi" } })",
       {"node VRMLShape ", "node VRMLText Label"},
       {"diffuseColor 0.80000001 0.80000001 0.80000001"},
       {},
       {}},
      {"text that is a Shape's geometry stays there",
       kVrml2Header,
       R"(Shape { appearance Appearance { material Material { diffuseColor 0 0 1 } }
                  geometry DEF Label KdTextGraph { string "hi" } })",
       {"node VRMLText Label"},
       {"diffuseColor 0 0 1"},
       {"emissiveColor"},
       {}},
      {"an Inventor Switch holding VRML nodes",
       kInventorHeader,
       R"(DEF Sw Switch { whichChild 1 DEF A KdInfo { string "a" } DEF B KdInfo { string "b" } })",
       {"node VRMLSwitch Sw", "node VRMLWorldInfo A", "node VRMLWorldInfo B"},
       {"whichChoice 1"},
       {},
       {}},
      {"an Inventor Switch of Inventor shapes",
       kInventorHeader,
       R"(DEF Sw Switch { whichChild 0 Cube { } Sphere { } })",
       {"node VRMLSwitch Sw", "node VRMLBox ", "node VRMLSphere "},
       {"whichChoice 0"},
       {},
       {}},
      {"a perspective camera",
       kInventorHeader,
       R"(DEF Eye PerspectiveCamera { position 0 0 10 orientation 0 1 0 0.5 heightAngle 0.6 }
          KdInfo { string "beside" })",
       {"node VRMLViewpoint Eye\n"},
       {"position 0 0 10", "orientation 0 1 0  0.5", "fieldOfView 0.60000002"},
       {"Unsupported"},
       {}},
      {"an orthographic camera is a Viewpoint far back, render options are left out",
       kInventorHeader,
       // Height 2 at focal distance 5, seen from 200 (100 heights) behind the camera.
       R"(DEF Flat OrthographicCamera { } DEF Options KdBMRenderOptions { } Cube { })",
       {"node VRMLViewpoint Flat\n", "node VRMLBox "},
       {"position 0 0 201", "fieldOfView 0.009756"},
       {"Unsupported", "WorldInfo"},
       {"KdBMRenderOptions \"Options\""}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    SoSeparator *root = read(row.scene, row.header);
    ASSERT_NE(root, nullptr);
    std::vector<std::string> leftOut;
    PlainRead r = strictRoundTrip(root, &leftOut);
    EXPECT_EQ(r.status, 0) << r.err << r.file;
    EXPECT_EQ(r.err, "") << r.file;
    // These are searched as fragments, not through has(). A trailing space in the table ends the
    // type name, and an explicit newline ends the node's name.
    for (const std::string &line : row.plainLines)
      EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    for (const std::string &text : row.inFile)
      EXPECT_NE(r.file.find(text), std::string::npos) << text << "\n" << r.file;
    for (const std::string &text : row.notInFile)
      EXPECT_EQ(r.file.find(text), std::string::npos) << text << "\n" << r.file;
    // Compared as a whole, so a row with an empty list also asserts that nothing was dropped.
    EXPECT_EQ(leftOut, row.leftOut);
    // The three types on the right are the geometries these scenes can give, so a bare geometry or
    // a Shape without one upsets the balance. A row of WorldInfos alone compares 0 with 0. A new
    // row with another geometry type needs it added here.
    EXPECT_EQ(r.count("node VRMLShape"),
              r.count("node VRMLText") + r.count("node VRMLBox") + r.count("node VRMLSphere"))
        << "every geometry stands in a Shape\n"
        << r.out;
    root->unref();
  }
}

// ---------------------------------------------------------------------------------------
// Text forms: the writer writes what the text node draws.

namespace {
// The IndexedFaceSets of the strict copy of `root`, and the triangles they hold.
struct FaceSets {
  // `triangles` counts the negative end markers in coordIndex: 0 1 2 -1 2 1 3 -1 gives 2. It is a
  // number of triangles only as long as each face has three corners and the last one is closed by
  // a marker too.
  int sets = 0, triangles = 0;
};
// Converts in memory, with no file and no reader process, and gives zeros after a recorded failure
// if the conversion is refused.
FaceSets faceSetsOf(SoNode *root)
{
  FaceSets found;
  VrmlStrictWriter writer;
  SoNode *strict = writer.convert(root);
  if (!strict) {
    ADD_FAILURE() << writer.getError();
    return found;
  }
  SoSearchAction search;
  search.setType(SoVRMLIndexedFaceSet::getClassTypeId());
  // The default interest stops at the first match; ALL gives one path for each place where a face
  // set stands.
  search.setInterest(SoSearchAction::ALL);
  // Makes the search enter children that a traversal would skip, such as those a Switch has not
  // chosen.
  search.setSearchingAll(TRUE);
  search.apply(strict);
  for (int i = 0; i < search.getPaths().getLength(); ++i) {
    // A plain SoPath ends at a node that hides its children, as a VRML Shape does with its
    // geometry. The cast to SoFullPath makes getTail() return the face set itself.
    const SoVRMLIndexedFaceSet *faces = static_cast<const SoVRMLIndexedFaceSet *>(
        static_cast<SoFullPath *>(search.getPaths()[i])->getTail());
    ++found.sets;
    for (int k = 0; k < faces->coordIndex.getNum(); ++k)
      found.triangles += faces->coordIndex[k] < 0;
  }
  // Dropping the last reference frees the face sets too, so the numbers are taken out before this.
  strict->unref();
  return found;
}
} // namespace

// Goes through the forms a KdTextGraph can be drawn in and checks that each is written as plain
// Text, as triangles, as its alternate image, or not at all.
TEST(StrictVrmlTextForms, EachFormIsWrittenAsWhatTheNodeDraws)
{
  struct Row {
    const char *name;
    const char *header;
    const char *scene;
    std::vector<std::string> plainLines; // printed by the plain reader
    std::vector<std::string> notPlain;   // not printed by it
    std::vector<std::string> inFile;     // text in the written file
    int faceSets;                        // IndexedFaceSets in the written scene
  };
  const char *bevel = "isBeveled TRUE bevelCoords [ 0 0, 0.05 0.05, 0.25 0.05, 0.3 0 ]";
  // The table holds bare char pointers into this string and into perPart, so both must be named
  // variables that outlive it; a temporary's c_str() would dangle.
  const std::string bevelled =
      std::string("DEF T KdTextGraph { textType 1 string \"Hi\" ") + bevel + " }";
  // Three colours with PER_PART binding give the front, the sides and the back one each. One
  // written Shape has one material, so this text needs three face sets, while the same text under
  // a single material needs one.
  const std::string perPart =
      "Material { diffuseColor [ 1 0 0, 0 1 0, 0 0 1 ] } MaterialBinding { value PER_PART } " +
      bevelled;
  // The rows with renderAlternateImage differ only in whether an image is there: with one, the
  // image replaces the text; with none, the flat text is written. With textType 2 and no image
  // there is no such fallback, and only the Cube of that scene remains.
  const std::vector<Row> rows = {
      {"flat text: the node's own Text",
       kInventorHeader,
       R"(Material { diffuseColor 1 0 0 } DEF T KdTextGraph { string "Hi" })",
       {"node VRMLText T", "text T Hi"},
       {"node VRMLIndexedFaceSet"},
       {"diffuseColor 1 0 0"},
       0},
      {"solid text: its triangles with the state's material",
       kInventorHeader,
       R"(Material { diffuseColor 1 0 0 } DEF T KdTextGraph { textType 1 string "Hi" })",
       {"node VRMLShape ", "node VRMLIndexedFaceSet T", "node VRMLCoordinate ", "node VRMLNormal "},
       {"node VRMLText"},
       {"diffuseColor 1 0 0", "solid FALSE"},
       1},
      {"bevelled text: one set while one material colours it",
       kInventorHeader,
       bevelled.c_str(),
       {"node VRMLIndexedFaceSet T"},
       {"node VRMLText"},
       {},
       1},
      {"bevelled text under a material per part: front, sides and back apart",
       kInventorHeader,
       perPart.c_str(),
       {"node VRMLGroup T"},
       {"node VRMLText"},
       {"diffuseColor 1 0 0", "diffuseColor 0 1 0", "diffuseColor 0 0 1"},
       3},
      {"solid text as a VRML Shape's geometry keeps the Shape's appearance",
       kVrml2Header,
       R"(Shape { appearance Appearance { material Material { diffuseColor 0 0 1 } }
                  geometry DEF T KdTextGraph { textType 1 string "Hi" } })",
       {"node VRMLIndexedFaceSet T"},
       {"node VRMLText"},
       {"diffuseColor 0 0 1"},
       1},
      {"alternate image form: the converted image, in the text's material",
       kInventorHeader,
       R"(Material { diffuseColor 0 1 0 }
          DEF T KdTextGraph { textType 2 string "Hi" alternateImage Cube { } })",
       {"node VRMLBox "},
       {"node VRMLText", "node VRMLIndexedFaceSet"},
       {"diffuseColor 0 1 0"},
       0},
      {"flat text a render shows as its image: the image",
       kInventorHeader,
       R"(DEF T KdTextGraph { string "Hi" renderAlternateImage TRUE
                              alternateImage Separator { Material { diffuseColor 1 1 0 } Sphere { } } })",
       {"node VRMLSphere "},
       {"node VRMLText", "node VRMLIndexedFaceSet"},
       {"diffuseColor 1 1 0"},
       0},
      {"an image that is VRML geometry stands in a Shape",
       kVrml2Header,
       R"(Transform { children DEF T KdTextGraph { textType 2 alternateImage Box { size 1 2 3 } } })",
       {"node VRMLShape ", "node VRMLBox "},
       {"node VRMLText"},
       {"size 1 2 3"},
       0},
      {"the image asked for with none there: the flat text",
       kInventorHeader,
       R"(DEF T KdTextGraph { string "Hi" renderAlternateImage TRUE })",
       {"node VRMLText T"},
       {},
       {},
       0},
      {"the image form with no image draws nothing",
       kInventorHeader,
       R"(DEF T KdTextGraph { textType 2 string "Hi" } Cube { })",
       {"node VRMLBox "},
       {"node VRMLText", "node VRMLIndexedFaceSet"},
       {},
       0},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    SoSeparator *root = read(row.scene, row.header);
    ASSERT_NE(root, nullptr);
    PlainRead r = strictRoundTrip(root);
    EXPECT_EQ(r.status, 0) << r.err << r.file;
    EXPECT_EQ(r.err, "") << r.file;
    for (const std::string &line : row.plainLines)
      EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    for (const std::string &line : row.notPlain)
      EXPECT_EQ(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    for (const std::string &text : row.inFile)
      EXPECT_NE(r.file.find(text), std::string::npos) << text << "\n" << r.file;
    EXPECT_EQ(r.count("node VRMLShape"), r.count("node VRMLText") + r.count("node VRMLBox") +
                                             r.count("node VRMLSphere") +
                                             r.count("node VRMLIndexedFaceSet"))
        << "every geometry stands in a Shape\n"
        << r.out;
    // Converts the same root again after it has been written, which counts the sets in the graph
    // itself and also shows that the first pass left the text in a state that gives the same form.
    EXPECT_EQ(faceSetsOf(root).sets, row.faceSets);
    root->unref();
  }
}

// The solid text written is the one the node draws: the bevel adds its sides, and the
// triangles lie where the node's own box says.
TEST(StrictVrmlTextForms, SolidTrianglesAreTheNodesOwn)
{
  SoSeparator *root = read(R"(
    Translation { translation 5 0 0 }
    DEF Plain KdTextGraph { textType 1 string "Hi" fontStyle FontStyle { size 2 } }
  )");
  ASSERT_NE(root, nullptr);
  // The lookup goes by name alone and the cast trusts that the node is a KdTextGraph. The pointer
  // is borrowed and valid only while `root` is held.
  KdTextGraph *plain = static_cast<KdTextGraph *>(SoNode::getByName("Plain"));
  ASSERT_NE(plain, nullptr);
  // Must be measured before the bevel is switched on below, since both counts come from the same
  // node.
  const FaceSets front = faceSetsOf(root);
  plain->isBeveled = TRUE;
  const SbVec2f profile[] = {{0, 0}, {0.05f, 0.05f}, {0.25f, 0.05f}, {0.3f, 0}};
  plain->bevelCoords.setValues(0, 4, profile);
  const FaceSets all = faceSetsOf(root);
  EXPECT_GT(front.triangles, 0);
  // A back like the front would by itself make exactly twice as many triangles, so anything above
  // that must come from the sides. With 40 in front, for example, the bevelled text needs more
  // than 80.
  EXPECT_GT(all.triangles, 2 * front.triangles) << "the bevelled text has sides and a back";

  VrmlStrictWriter writer;
  SoNode *strict = writer.convert(root);
  ASSERT_NE(strict, nullptr);
  SoSearchAction search;
  search.setType(SoVRMLIndexedFaceSet::getClassTypeId());
  search.apply(strict);
  ASSERT_NE(search.getPath(), nullptr);
  const SoVRMLIndexedFaceSet *faces = static_cast<const SoVRMLIndexedFaceSet *>(
      static_cast<SoFullPath *>(search.getPath())->getTail());
  const SoVRMLCoordinate *coord = static_cast<const SoVRMLCoordinate *>(faces->coord.getValue());
  // Collects the raw points of the written set, without applying any transform above it. The
  // Translation by 5 must therefore be written as a transform and not be added to the points, or
  // the two boxes would lie 5 apart on the x axis.
  SbBox3f written;
  for (int i = 0; i < coord->point.getNum(); ++i)
    written.extendBy(coord->point[i]);
  SbBox3f own;
  SbVec3f center;
  // Gives the box in the text's own space, after the bevel was set, which is the same state that
  // was converted above.
  plain->computeBBox(nullptr, own, center);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(written.getMin()[k], own.getMin()[k], 1e-4) << "axis " << k;
    EXPECT_NEAR(written.getMax()[k], own.getMax()[k], 1e-4) << "axis " << k;
  }
  // `faces` and `coord` point into the converted graph, so it is released only after the last read
  // from them.
  strict->unref();
  root->unref();
}

// A route into the `string` of a text written as its triangles cannot follow; the writer
// names it (kdscene prints it: test_strictfiles).
TEST(StrictVrmlTextForms, RouteIntoSolidTextIsNamedAsLeftOut)
{
  const std::string scene = std::string(kVrml2Header) + R"(
    DEF Source KdTextGraph { string "from" }
    DEF Solid KdTextGraph { textType 1 string "solid" }
    DEF Flat KdTextGraph { string "flat" }
    ROUTE Source.string TO Solid.string
    ROUTE Source.string TO Flat.string
  )";
  std::string err;
  SoSeparator *root = readScene(scene, &err);
  ASSERT_NE(root, nullptr) << err;
  VrmlStrictWriter writer;
  SoNode *strict = writer.convert(root);
  ASSERT_NE(strict, nullptr);
  // Comparing the whole list shows two things: the route into Solid is named with its reason, and
  // the one from the same Source into Flat is not. The list is filled by convert() alone, with
  // nothing written.
  EXPECT_EQ(writer.getLostRoutes(),
            std::vector<std::string>{
                "ROUTE Source.string TO Solid.string: the written node has no such field"});
  strict->unref();
  root->unref();
}

// ---------------------------------------------------------------------------------------
// Writing leaves the scene as it was.

TEST(StrictVrmlScene, WritingLeavesRoutesAndNamesInPlace)
{
  SoSeparator *root = read(R"(
    DEF Source KdTextGraph { string "short" fontStyle FontStyle { size 1 } }
    DEF Label KdTextGraph { string "placeholder" fontStyle FontStyle { size 1 } }
    DEF Button KdMultiButton {
      leftMargin 0.5 rightMargin 0.5
      geometry Separator { SoSwitch { Cube { width 1 height 1 } Cube { width 4 height 1 } } }
      attachTo USE Label
    }
    ROUTE Source.string TO Label.string
  )",
                           kVrml2Header);
  ASSERT_NE(root, nullptr);
  KdTextGraph *source = static_cast<KdTextGraph *>(SoNode::getByName("Source"));
  KdTextGraph *label = static_cast<KdTextGraph *>(SoNode::getByName("Label"));
  KdMultiButton *button = static_cast<KdMultiButton *>(SoNode::getByName("Button"));
  ASSERT_TRUE(source && label && button);
  // The reshape and the delay queue have to run before the width is read. Otherwise `narrow` could
  // be taken while an update is still pending, and the comparison at the end would prove nothing.
  button->reshape();
  SoDB::getSensorManager()->processDelayQueue(FALSE);
  const float narrow = button->width.getValue();

  // Two rounds, because a first write that cut or moved a route would still give a good file; the
  // damage would only show in the second.
  for (int round = 0; round < 2; ++round) {
    PlainRead r = strictRoundTrip(root);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.has("route Source.string Label.string")) << "round " << round << "\n" << r.out;
  }
  // The names still find the nodes of the scene, not the hidden Texts.
  EXPECT_EQ(SoNode::getByName("Label"), label);
  EXPECT_EQ(SoNode::getByName("Source"), source);

  // Tests the live connections after both writes: the new text has to travel along the route from
  // Source to Label, and then through the sensors to the button around Label.
  source->string.setValue("a much longer line of text");
  SoDB::getSensorManager()->processDelayQueue(FALSE);
  ASSERT_EQ(label->string.getNum(), 1);
  EXPECT_STREQ(label->string[0].getString(), "a much longer line of text");
  // The margins stay at 0.5 each, so the extra width can only come from the 26 characters of the
  // new line.
  EXPECT_GT(button->width.getValue(), narrow * 2) << "the button no longer follows its text";
  root->unref();
}

// ---------------------------------------------------------------------------------------
// Depth: the writer keeps its own stack, and runs Coin's recursive parts on a thread whose
// stack fits the scene.

namespace {
// `levels` groups nested in one another around `leaf`, built from the inside out (adding
// to the innermost group would notify every group above it).
SoNode *nested(int levels, bool vrml, SoNode *leaf)
{
  SoNode *inner = leaf;
  for (int i = 0; i < levels; ++i) {
    SoGroup *g = vrml ? static_cast<SoGroup *>(new SoVRMLGroup) : new SoSeparator;
    g->addChild(inner);
    inner = g;
  }
  // New nodes start with a count of zero, and each group holds the one inside it. Only the
  // outermost needs a reference here, and the caller gives it back through releaseNested().
  inner->ref();
  return inner;
}

// Takes a nested graph apart from the top, so its destruction needs no deep stack.
void releaseNested(SoNode *top)
{
  // Uses up the reference that nested() returned. It follows the first child only, which is enough
  // for a chain with one child per group; the walk ends at a node that is no group or has no
  // children.
  while (top) {
    SoGroup *g = top->isOfType(SoGroup::getClassTypeId()) ? static_cast<SoGroup *>(top) : nullptr;
    SoNode *next = g && g->getNumChildren() ? g->getChild(0) : nullptr;
    // The child is referenced before its parent lets go of it. Without this its count would reach
    // zero in removeAllChildren(), and the whole chain below would be destroyed recursively, which
    // is the deep stack this loop avoids. With it, each unref below frees a single node.
    if (next)
      next->ref();
    if (g)
      g->removeAllChildren();
    top->unref();
    top = next;
  }
}
} // namespace

// The two deep scenes must come out complete, and the one over the limit must be refused cleanly:
// false from write(), an error text, no output, and null from convert().
TEST(StrictVrmlDepth, DeepScenesConvertAndTooDeepOnesAreRefused)
{
  struct Row {
    const char *name;
    int levels;
    bool vrml;
    bool ok;
    const char *leafWord; // in the written file when ok
  };
  // Coin's own writer overflows an 8 MB stack at about 32,700 nested Separators.
  const std::vector<Row> rows = {
      {"40,000 Separators around a VRML node", 40000, false, true, "WorldInfo"},
      {"40,000 VRML Groups", 40000, true, true, "WorldInfo"},
      {"one level more than the writer allows", VrmlStrictWriter::maxDepth, true, false, ""},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    SoVRMLWorldInfo *leaf = new SoVRMLWorldInfo;
    leaf->info.setValue("deep");
    SoNode *root = nested(row.levels, row.vrml, leaf);
    SoOutput out;
    out.setBuffer(std::malloc(4096), 4096, std::realloc);
    out.setCompact(TRUE); // indentation would grow with the square of the depth
    VrmlStrictWriter writer;
    const bool ok = writer.write(root, &out);
    void *buffer = nullptr;
    size_t size = 0;
    out.getBuffer(buffer, size);
    // Copied by length before the block is freed, as the checks below still need the text.
    const std::string text(static_cast<char *>(buffer), size);
    std::free(buffer);
    EXPECT_EQ(ok, row.ok) << writer.getError();
    if (row.ok) {
      EXPECT_EQ(writer.getError(), "");
      EXPECT_NE(text.find(row.leafWord), std::string::npos);
      // Separators and VRML Groups are both written as Group, so the word must occur about once
      // per level. One fewer is accepted: 39,999 for 40,000 levels.
      EXPECT_GE(countOf(text, "Group"), row.levels - 1);
    } else {
      EXPECT_NE(writer.getError().find("levels deep"), std::string::npos) << writer.getError();
      EXPECT_EQ(text, "") << "nothing is written for a refused scene";
      EXPECT_EQ(writer.convert(root), nullptr);
    }
    // A plain unref() would destroy 40,000 nested groups by recursion.
    releaseNested(root);
  }
}

// ---------------------------------------------------------------------------------------
// The file itself: what a plain reader needs of names, routes and nesting.

namespace {
// The deepest nesting of braces in a VRML file (strings and comments aside); `open`, if
// given, receives the number still open at its end.
int braceDepth(const std::string &file, int *open = nullptr)
{
  // For "Group { children [ Shape { } ] }" the result is 2 and `open` is 0. Given only the start
  // of a file, `open` tells how many nodes enclose the point where it was cut.
  int depth = 0, deepest = 0;
  bool quoted = false, comment = false;
  for (size_t i = 0; i < file.size(); ++i) {
    const char c = file[i];
    if (comment) {
      comment = c != '\n';
    } else if (quoted) {
      // Skips the character after a backslash, so an escaped quote does not end the string and
      // braces after it are not counted.
      if (c == '\\')
        ++i;
      else
        quoted = c != '"';
    } else if (c == '#') {
      comment = true;
    } else if (c == '"') {
      quoted = true;
    } else if (c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == '}') {
      --depth;
    }
  }
  if (open)
    *open = depth;
  return deepest;
}

std::string pairsSideBySide(int n)
{
  // The Translations add up within the one Separator, so Cube number k stands at x = 2k: with 300
  // pairs the last one is at 600, which the table below looks for.
  std::string s = "Separator {\n";
  for (int i = 0; i < n; ++i)
    s += "Translation { translation 2 0 0 } Cube { }\n";
  return s + "}\n";
}
} // namespace

// Looks at the text a reader has to parse: names that are legal, no needless DEFs, event names
// that exist, and nesting that stays shallow.
TEST(StrictVrmlFile, NamesRoutesAndNestingAPlainReaderFollows)
{
  struct Row {
    const char *name;
    const char *header;
    std::string scene;
    std::vector<std::string> plainLines; // printed by the plain reader
    std::vector<std::string> inFile;
    std::vector<std::string> notInFile;
    int maxDepth; // deepest brace nesting the file may have
  };
  // In the first row a depth of 8 for 300 pairs is only possible if the pairs stay side by side.
  // In the last row the file and the reader differ on purpose: spine and coordIndex are not
  // exposed, so the file must name their set_ events, while the reader prints the field that the
  // event sets.
  const std::vector<Row> rows = {
      {"siblings after transformations stay siblings",
       kInventorHeader,
       pairsSideBySide(300),
       {"node VRMLBox "},
       {"translation 600 0 0"},
       {"DEF "},
       8},
      {"a name that spells a keyword is written as a name",
       kVrml2Header,
       R"(DEF ROUTE Transform { } DEF TO Transform { } DEF TRUE Group { } DEF IS Group { }
          DEF USE Group { } DEF NULL Group { })",
       {"node VRMLTransform ROUTE_", "node VRMLTransform TO_", "node VRMLGroup TRUE_",
        "node VRMLGroup IS_", "node VRMLGroup USE_", "node VRMLGroup NULL_"},
       {},
       {"DEF ROUTE ", "DEF TO ", "DEF TRUE "},
       3},
      {"only named, shared or routed nodes are DEFed",
       kVrml2Header,
       R"(Group { children [ Transform { children Shape { geometry Box { } } }
                             DEF Kept Group { } ] })",
       {"node VRMLGroup Kept"},
       {"DEF Kept Group"},
       {"_+", "DEF _"},
       6},
      {"a route into a field that is not exposed reaches its set_ eventIn",
       kVrml2Header,
       R"(DEF Clock TimeSensor { loop TRUE }
          DEF CI CoordinateInterpolator { key [ 0 1 ] keyValue [ 0 0 0, 0 1 0, 0 0 0, 0 2 0 ] }
          Shape { geometry DEF EX Extrusion { } }
          Shape { geometry DEF FS IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] } } }
          DEF Ints Script { eventOut MFInt32 indices url "javascript: " }
          ROUTE Clock.fraction_changed TO CI.set_fraction
          ROUTE CI.value_changed TO EX.spine
          ROUTE Ints.indices TO FS.set_coordIndex)",
       {"route CI.value_changed EX.spine", "route Ints.indices FS.coordIndex",
        "route Clock.fraction_changed CI.set_fraction"},
       {"ROUTE CI.value_changed TO EX.set_spine", "ROUTE Ints.indices TO FS.set_coordIndex",
        "ROUTE Clock.fraction_changed TO CI.set_fraction"},
       {"TO EX.spine", "TO FS.coordIndex"},
       8},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    SoSeparator *root = read(row.scene, row.header);
    ASSERT_NE(root, nullptr);
    PlainRead r = strictRoundTrip(root);
    // Failure messages show only the first 3000 characters, since the scene with 300 pairs makes a
    // long file.
    EXPECT_EQ(r.status, 0) << r.err << r.file.substr(0, 3000);
    // (Coin warns that it runs no scripts; nothing else may be said.)
    EXPECT_EQ(r.err.find("Coin read error"), std::string::npos) << r.file.substr(0, 3000);
    for (const std::string &line : row.plainLines)
      EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out.substr(0, 3000);
    for (const std::string &text : row.inFile)
      EXPECT_NE(r.file.find(text), std::string::npos) << text << "\n" << r.file.substr(0, 3000);
    for (const std::string &text : row.notInFile)
      EXPECT_EQ(r.file.find(text), std::string::npos) << text << "\n" << r.file.substr(0, 3000);
    EXPECT_LE(braceDepth(r.file), row.maxDepth) << r.file.substr(0, 3000);
    root->unref();
  }
}

// Side-by-side siblings give a file whose size follows their number: twice the pairs,
// twice the text (Coin's conversion nested each pair in the one before, N^2 in size).
TEST(StrictVrmlFile, SiblingsSideBySideGrowTheFileLinearly)
{
  size_t sizes[2] = {0, 0};
  const int counts[2] = {400, 800};
  for (int k = 0; k < 2; ++k) {
    SoSeparator *root = read(pairsSideBySide(counts[k]));
    ASSERT_NE(root, nullptr);
    PlainRead r = strictRoundTrip(root);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.count("node VRMLBox"), counts[k]);
    sizes[k] = r.file.size();
    root->unref();
  }
  // Linear growth gives a ratio near 2, with a little room for the longer numbers in the larger
  // file; nesting each pair in the one before would bring it near 4.
  EXPECT_LT(double(sizes[1]) / double(sizes[0]), 2.1) << sizes[0] << " " << sizes[1];
}

// A text node used under two materials shows each where it stands; a directional light
// before a group reaches the text in it; a Translation inside an Inventor Group moves what
// follows the Group. (The renders in test_strictfiles compare these scenes in pixels.)
TEST(StrictVrmlFile, StateThatInventorSiblingsPassOn)
{
  // The same text node stands under yellow and then under cyan. A VRML material belongs to a
  // Shape, so two Shapes are needed, while the Text inside them can still be one node used twice.
  SoSeparator *root = read(R"(
    Separator {
      Material { diffuseColor 1 1 0 }
      DEF T KdTextGraph { string "OK" }
      Translation { translation 0 -2 0 }
      Material { diffuseColor 0 1 1 }
      USE T
    })");
  ASSERT_NE(root, nullptr);
  PlainRead r = strictRoundTrip(root);
  EXPECT_EQ(r.status, 0) << r.err << r.file;
  EXPECT_EQ(r.count("node VRMLShape"), 2) << r.out;
  EXPECT_EQ(r.count("node VRMLText T"), 1) << r.out;
  EXPECT_NE(r.file.find("diffuseColor 1 1 0"), std::string::npos) << r.file;
  EXPECT_NE(r.file.find("diffuseColor 0 1 1"), std::string::npos) << r.file;
  root->unref();

  root = read(R"(DirectionalLight { direction 0 -1 0 }
                 Separator { DEF Lit KdTextGraph { string "Lit" } })");
  ASSERT_NE(root, nullptr);
  r = strictRoundTrip(root);
  EXPECT_EQ(r.status, 0) << r.err << r.file;
  // The text's Shape stands in a group with a light: the light and the Shape are siblings.
  const size_t light = r.file.rfind("DirectionalLight");
  const size_t text = r.file.find("DEF Lit Text");
  ASSERT_NE(light, std::string::npos) << r.file;
  ASSERT_NE(text, std::string::npos) << r.file;
  EXPECT_LT(light, text) << r.file;
  int atLight = 0, atText = 0;
  // Each cut ends just before the node's own opening brace, so only enclosing nodes are counted. A
  // light with 1 brace open puts the Text at 3, inside the inner Group and the Shape.
  braceDepth(r.file.substr(0, light), &atLight);
  braceDepth(r.file.substr(0, text), &atText);
  // Group { light  Group { Shape { geometry Text
  EXPECT_EQ(atLight + 2, atText) << "the light stands beside the group around the Shape\n"
                                 << r.file;
  root->unref();

  root = read(R"(Separator { Group { Translation { translation 3 0 0 } KdTextGraph { string "A" } }
                             Cube { } })");
  // An Inventor Group does not restore state at its end as a Separator does, so the offset set
  // inside it also applies to the Cube behind it and has to be written for both.
  ASSERT_NE(root, nullptr);
  r = strictRoundTrip(root);
  EXPECT_EQ(r.status, 0) << r.err << r.file;
  size_t moved = 0;
  for (size_t at = r.file.find("translation 3 0 0"); at != std::string::npos;
       at = r.file.find("translation 3 0 0", at + 1))
    ++moved;
  EXPECT_EQ(moved, 2u) << "the text and the Cube after the Group\n" << r.file;
  root->unref();
}

// Lists of points, vectors and indices are written digit for digit as Coin writes them:
// tiny, huge and negative values, exponents, lists of one value and of several lines.
TEST(StrictVrmlFile, NumberListsAreWrittenAsCoinWritesThem)
{
  // Mixes values near both ends of the float range with a negative zero, an index near the
  // smallest int, an empty list and a list of one, since number formatting is most likely to
  // differ there.
  SoSeparator *root = read(R"(Shape { geometry IndexedFaceSet {
      coord Coordinate { point [ 0 0 0, 1.5e-5 -2.5e20 0.1, -3 123456789 1e-30,
                                 0.80000001 -0 7, 3.4e38 -1.17549435e-38 1 ] }
      normal Normal { vector 0 0 1 }
      coordIndex [ 0, 1, 2, -1, 0, 2, 3, -1, 2, 3, 4, -1, -2147483647 ]
      normalIndex [ ] } })",
                           kVrml2Header);
  ASSERT_NE(root, nullptr);
  SoSearchAction search;
  search.setType(SoVRMLIndexedFaceSet::getClassTypeId());
  search.apply(root);
  ASSERT_NE(search.getPath(), nullptr);
  auto *faces =
      static_cast<SoVRMLIndexedFaceSet *>(static_cast<SoFullPath *>(search.getPath())->getTail());
  // Pointers to the fields of the scene that was read, not of the written copy, so Coin formats
  // the original values for the comparison.
  SoField *fields[] = {
      &static_cast<SoVRMLCoordinate *>(faces->coord.getValue())->point,
      &faces->coordIndex,
  };
  const PlainRead r = strictRoundTrip(root);
  EXPECT_EQ(r.status, 0) << r.err;
  for (SoField *f : fields) {
    SbString coin;
    // Coin's own text for the whole field. It must occur in the file as one piece, so brackets,
    // commas and line breaks have to agree as well as the digits.
    f->get(coin);
    EXPECT_NE(r.file.find(coin.getString()), std::string::npos) << coin.getString() << "\n"
                                                                << r.file;
  }
  // A list with a single value is written without brackets, and the newline shows that nothing
  // follows it.
  EXPECT_NE(r.file.find("vector 0 0 1\n"), std::string::npos) << r.file;
  root->unref();
}
