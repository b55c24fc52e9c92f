// The host library's read, layout report, writers and brace lexer, called as a C++ host
// calls them.

#include <wtivhost/BraceLexer.h>
#include <wtivhost/Init.h>
#include <wtivhost/LayoutReport.h>
#include <wtivhost/SceneLayout.h>
#include <wtivhost/SceneReader.h>
#include <wtivhost/SceneWriter.h>

#include <Inventor/SoDB.h>
#include <Inventor/engines/SoEngine.h>
#include <Inventor/engines/SoEngineOutput.h>
#include <Inventor/fields/SoFieldData.h>
#include <Inventor/fields/SoSFFloat.h>
#include <Inventor/misc/SoChildList.h>
#include <Inventor/nodes/SoCube.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/sensors/SoNodeSensor.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <wtivnodes/KdMultiButton.h>

#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "HostTest.h"
#include "ToolRun.h"

using namespace hosttest;
using namespace wtivtest;

namespace {

const std::string kIv = "#Inventor V2.1 ascii\n";
const std::string kWrl = "#VRML V2.0 utf8\n";

class Host : public ::testing::Test {
protected:
  void SetUp() override { wtivhost::init(); }
};

// A text the read takes or refuses: `refusal` is part of the error (empty: the read succeeds).
struct RefusalRow {
  const char *name;
  std::string text;
  std::string refusal;
};

// Reads each row's text as `file`, then runs `after` (a check that the read left nothing
// behind).
void expectRefusals(
    const std::vector<RefusalRow> &rows, const char *file,
    const std::function<void()> &after = [] {})
{
  for (const RefusalRow &row : rows) {
    SCOPED_TRACE(row.name);
    const wtivhost::ReadResult read = wtivhost::readSceneText(row.text, file);
    if (row.refusal.empty()) {
      EXPECT_TRUE(read.ok()) << read.error;
      if (read.root)
        read.root->unref();
    } else {
      EXPECT_EQ(read.status, wtivhost::ReadStatus::Refused) << read.error;
      EXPECT_EQ(read.root, nullptr);
      EXPECT_TRUE(has(read.error, row.refusal)) << read.error;
    }
    after();
  }
}

} // namespace

// A read gives its warnings beside the graph on success, and an error, with no graph, on
// failure; each kind of failure says which it is. Each text is read twice in the process
// (Coin says that it stopped short of a text's end only once in a process).
TEST_F(Host, ReadGivesWarningsOnSuccessAndAnErrorOnFailure)
{
  struct Row {
    const char *name;
    std::string text;
    wtivhost::ReadStatus status;
    std::vector<std::string> said; // in the warnings on success, in the error on failure
  };
  std::string deep = kIv;
  for (int i = 0; i <= wtivhost::kNestingLimit; ++i)
    deep += "Group {";
  const std::vector<Row> rows = {
      {"clean", kIv + "Separator { Cube { } }", wtivhost::ReadStatus::Ok, {}},
      {"missing inline",
       kWrl + "Inline { url \"nosuch.wrl\" }\nShape { geometry Box { } }\n",
       wtivhost::ReadStatus::Ok,
       {"Coin: Inline file \"nosuch.wrl\" not found", "scene.wrl"}},
      {"foreign font style",
       kWrl + "Shape { geometry Text { string \"a\" fontStyle Color { } } }\n",
       wtivhost::ReadStatus::Ok,
       {"the fontStyle of Text holds Color, not a FontStyle: cleared"}},
      {"unterminated",
       kIv + "Separator {\n Cube {\n",
       wtivhost::ReadStatus::CoinError,
       {"Coin read error", "scene.wrl"}},
      {"stopped short",
       kIv + "Separator { Cube { } }\n} }\n",
       wtivhost::ReadStatus::CoinError,
       {"after end of scene", "scene.wrl"}},
      {"too deep",
       deep,
       wtivhost::ReadStatus::Refused,
       {"scene.wrl: line 2: nested more than 10000 levels deep"}},
      {"holds itself",
       kIv + "DEF A Separator { Cube { } USE A }\n",
       wtivhost::ReadStatus::Refused,
       {"Separator \"A\" holds itself"}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    TempDir tmp;
    const std::string path = tmp.write("scene.wrl", row.text);
    // The same text from memory and from a file; from memory it is named as asked.
    const wtivhost::ReadResult reads[] = {wtivhost::readSceneFile(path),
                                          wtivhost::readSceneText(row.text, "scene.wrl")};
    for (const wtivhost::ReadResult &read : reads) {
      EXPECT_EQ(read.status, row.status) << read.error;
      EXPECT_EQ(read.ok(), row.status == wtivhost::ReadStatus::Ok);
      EXPECT_EQ(read.root != nullptr, read.ok());
      const std::string said = read.ok() ? joined(read.warnings) : read.error;
      for (const std::string &part : row.said)
        EXPECT_TRUE(has(said, part)) << part << " in: " << said;
      if (read.ok()) {
        EXPECT_EQ(read.error, "");
        EXPECT_EQ(read.warnings.size(), row.said.empty() ? 0u : 1u) << said;
        read.root->unref();
      } else {
        EXPECT_NE(read.error, "");
      }
    }
  }
}

// Coin's read errors name node types by their class names (VrmlFontStyle, VRMLText); the
// read gives them as the file being read spells them: without the VRML prefix in a VRML 2.0
// file, "FontStyle" among a KdTextGraph's fields in an Inventor file, the included file's
// own spelling in an Inline's messages.
TEST_F(Host, ReadErrorsNameTypesAsTheFileSpellsThem)
{
  const struct {
    const char *name;
    std::string text;
    std::vector<std::string> said, notSaid;
  } rows[] = {
      {"vrml text and font style",
       kWrl + "Shape { geometry Text { fontStyle FontStyle { bogus 1 } } }",
       {"Unknown field \"bogus\" in \"FontStyle\"", "field \"fontStyle\" of Text\n",
        "field \"geometry\" of Shape\n"},
       {"VrmlFontStyle", "VRMLText", "VRMLShape"}},
      {"vrml groups",
       kWrl + "Transform { children [ Switch { choice [ Box { bogus 1 } ] } ] }",
       {"in \"Box\"", "of Switch\n", "of Transform\n"},
       {"VRML"}},
      {"text graph in vrml",
       kWrl + "Shape { geometry KdTextGraph { fontStyle FontStyle { size \"x\" } } }",
       {"field \"size\" of FontStyle\n", "of KdTextGraph\n"},
       {"VrmlFontStyle", "VRMLShape"}},
      {"inventor node in vrml",
       kWrl + "SoSwitch { whichChild \"x\" }",
       {"field \"whichChild\" of SoSwitch\n"},
       {}},
      {"text graph in inventor",
       kIv + "KdTextGraph { fontStyle FontStyle { bogus 1 } }",
       {"Unknown field \"bogus\" in \"FontStyle\""},
       {"VrmlFontStyle"}},
      {"vrml nodes in inventor",
       kIv + "Separator { VRMLFontStyle { bogus 1 } }",
       {"Unknown field \"bogus\" in \"VRMLFontStyle\""},
       {"VrmlFontStyle"}},
      {"inventor keeps VRML names",
       kIv + "Separator { VRMLShape { bogus 1 } }",
       {"Unknown field \"bogus\" in \"VRMLShape\""},
       {}},
      {"included vrml file",
       kIv + "Separator { VRMLInline { url \"inc.wrl\" } }",
       {"Unknown field \"bogus\" in \"Transform\""},
       {"VRMLTransform"}},
      {"other types as they are",
       kIv + "KdTextGraph { fontStyle Calculator { } }",
       {"Type 'Calculator' is not derived from 'Node'", "of KdTextGraph\n"},
       {}},
  };
  TempDir tmp;
  tmp.write("inc.wrl", kWrl + "Transform { bogus 1 }\n");
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    const wtivhost::ReadResult read = wtivhost::readSceneFile(tmp.write("scene", row.text));
    // The scene fails with the errors, or (the Inline) goes on with them as warnings.
    const std::string said = read.error + "\n" + joined(read.warnings);
    EXPECT_TRUE(has(said, "Occurred at line")) << said;
    for (const std::string &part : row.said)
      EXPECT_TRUE(has(said, part)) << part << " in\n" << said;
    for (const std::string &part : row.notSaid)
      EXPECT_FALSE(has(said, part)) << part << " in\n" << said;
    if (read.root)
      read.root->unref();
  }
}

// A node a file brings in only as the source of a connection (`= Sphere { ... }.radius`, and
// one feeding an engine there) keeps feeding it while the scene lives and is freed with the
// scene. Coin's reader leaves such a node to nobody: it was never freed.
TEST_F(Host, NodesReadOnlyAsConnectionSourcesLiveAsLongAsWhatTheyFeed)
{
  const struct {
    const char *name;
    const char *text;
    float fed; // the Cube's width once the source's radius is 5
  } rows[] = {
      {"field",
       "#Inventor V2.1 ascii\nSeparator { Cube { width 1 = Sphere { radius 2 }.radius } }\n", 5},
      {"through an engine",
       "#Inventor V2.1 ascii\nSeparator { Cube { width 1 = Calculator { a 0 = Sphere { radius 2 "
       "}.radius expression \"oa = a * 2\" }.oa } }\n",
       10},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    wtivhost::ReadOptions asRead;
    asRead.layOut = false;
    wtivhost::ReadResult read = wtivhost::readSceneText(row.text, "scene.iv", asRead);
    ASSERT_TRUE(read.ok()) << read.error;
    SoCube *cube = static_cast<SoCube *>(read.root->getChild(0));
    ASSERT_TRUE(cube->isOfType(SoCube::getClassTypeId()));
    SoSFFloat *source = nullptr;
    SoEngineOutput *engine = nullptr;
    SoField *master = nullptr;
    if (cube->width.getConnectedField(master)) {
      source = static_cast<SoSFFloat *>(master);
    } else {
      ASSERT_TRUE(cube->width.getConnectedEngine(engine));
      SoField *a = engine->getContainer()->getField("a");
      ASSERT_TRUE(a && a->getConnectedField(master));
      source = static_cast<SoSFFloat *>(master);
    }
    SoNode *sphere = static_cast<SoNode *>(source->getContainer());
    bool freed = false;
    SoNodeSensor watch;
    watch.setDeleteCallback([](void *data, SoSensor *) { *static_cast<bool *>(data) = true; },
                            &freed);
    watch.attach(sphere);
    source->setValue(5);
    EXPECT_FLOAT_EQ(cube->width.getValue(), row.fed);
    read.root->unref();
    EXPECT_TRUE(freed) << "the source node outlived the scene";
  }
}

// Coin's reader adds a field a node declares to the field list the node's class shares
// with all its nodes, at the offset of the declaring node's own new field: every other node
// of the class then has a field at a wild address. The read refuses such a declaration
// before Coin adds it (in a text file and in a binary one), names the node and the line,
// and leaves the classes as they were; declarations of the fields a class has (as Coin
// writes our nodes), and of nodes with field lists of their own, read as ever.
TEST_F(Host, ReadRefusesAFieldDeclarationItsClassDoesNotHave)
{
  const std::string binary =
      slurp(std::string(WTIV_SOURCE_DIR) + "/tests/fuzz/regressions/declared-field-binary.iv");
  ASSERT_FALSE(binary.empty());
  const std::vector<RefusalRow> rows = {
      {"our node",
       kIv + "Separator { KdInfo { fields [ SFNode extra ] extra Cube { } }\nKdInfo { } }",
       "d.iv: line 2: KdInfo declares a field 'extra' that KdInfo does not have"},
      {"among fields it has",
       kIv + "KdInfo {\n fields [ SFString string, exposedField SFFloat size ] }",
       "d.iv: line 3: KdInfo declares a field 'size'"},
      {"Coin's node", kIv + "Separator { Cube { fields [ SFFloat h ] } Cube { } }",
       "Cube declares a field 'h' that Cube does not have"},
      {"binary", binary, "d.iv: KdInfo declares a field 'extra'"},
      {"fields it has", kIv + "KdInfo { fields [ SFString string ] string \"x\" } KdInfo { }", ""},
      {"unknown node", kIv + "Foo { fields [ SFNode h ] h Cube { } } Foo { fields [ SFInt32 x ] }",
       ""},
      {"PROTO named as a node", kWrl + "PROTO Box [ field SFFloat extra 1 ] { Group { } } Box { }",
       ""},
  };
  SoNode *info = static_cast<SoNode *>(SoType::fromName("KdInfo").createInstance());
  SoNode *cube = static_cast<SoNode *>(SoType::fromName("Cube").createInstance());
  info->ref();
  cube->ref();
  const int infoFields = info->getFieldData()->getNumFields();
  const int cubeFields = cube->getFieldData()->getNumFields();
  expectRefusals(rows, "d.iv", [&] {
    EXPECT_EQ(info->getFieldData()->getNumFields(), infoFields);
    EXPECT_EQ(cube->getFieldData()->getNumFields(), cubeFields);
  });
  info->unref();
  cube->unref();
}

// Coin instantiates a PROTO by copying its body, and a node of the PROTO's own type there
// in turn, without end: a definition that uses its PROTO, at any depth of PROTOs defined
// inside it, is refused where it does, naming the PROTO; PROTOs that use others read.
TEST_F(Host, ReadRefusesAProtoThatUsesItself)
{
  const std::vector<RefusalRow> rows = {
      {"itself",
       slurp(std::string(WTIV_SOURCE_DIR) + "/tests/fuzz/regressions/proto-uses-itself.wrl"),
       "p.wrl: line 3: PROTO Box (line 3) is used inside its own definition"},
      {"from a PROTO inside",
       kWrl + "PROTO A [ ] {\n Group { children [ PROTO B [ ] { A { } } B { } ] } }\nA { }",
       "p.wrl: line 3: PROTO A (line 2) is used inside its own definition"},
      // (A PROTO whose body holds an instance of another reads too, but Coin leaks it.)
      {"PROTOs after one another",
       kWrl + "PROTO A [ ] { Group { } } PROTO B [ ] { Group { children [ Shape { } ] } } B { } "
              "A { }",
       ""},
      {"named as a node, using that node",
       kWrl + "PROTO Ball [ ] { Shape { geometry Sphere { } } } Shape { geometry Sphere { } } Ball "
              "{ }",
       ""},
  };
  expectRefusals(rows, "p.wrl");
}

TEST_F(Host, ReadOfAFileThatIsNotThereIsRefused)
{
  for (const std::string &path : {std::string("/nonexistent/scene.iv"), ::testing::TempDir()}) {
    SCOPED_TRACE(path);
    const wtivhost::ReadResult read = wtivhost::readSceneFile(path);
    EXPECT_EQ(read.status, wtivhost::ReadStatus::Refused);
    EXPECT_EQ(read.root, nullptr);
    EXPECT_TRUE(has(read.error, path)) << read.error;
  }
}

// A read lays every button out unless told not to, which leaves every text node unbuilt
// until layOutScene runs.
TEST_F(Host, ReadLaysOutUnlessToldNot)
{
  const std::string scene = kIv + "Separator { DEF T KdTextGraph { string \"a line\" }"
                                  " KdMultiButton { geometry Separator { Switch { Cube { } } }"
                                  " attachTo USE T } }";
  wtivhost::ReadOptions asRead;
  asRead.layOut = false;
  for (const bool layOut : {true, false}) {
    SCOPED_TRACE(layOut ? "laid out" : "as read");
    const wtivhost::ReadResult read =
        wtivhost::readSceneText(scene, "b.iv", layOut ? wtivhost::ReadOptions() : asRead);
    ASSERT_TRUE(read.ok()) << read.error;
    SoNode *text = SoNode::getByName("T");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getChildren()->getLength() > 0, layOut) << "the hidden graph is built";
    wtivhost::layOutScene(read.root);
    EXPECT_GT(text->getChildren()->getLength(), 0);
    read.root->unref();
  }
}

// The report a host gets is the one kdscene prints, to the byte, in both forms.
TEST_F(Host, LayoutReportIsWhatKdscenePrints)
{
  const std::string example = std::string(WTIV_EXAMPLES_DIR) + "/buttons.iv";
  const wtivhost::ReadResult read = wtivhost::readSceneFile(example);
  ASSERT_TRUE(read.ok()) << read.error;
  const struct {
    wtivhost::ReportFormat format;
    std::vector<std::string> args;
  } forms[] = {{wtivhost::ReportFormat::Json, {"layout", "--json", example}},
               {wtivhost::ReportFormat::Text, {"layout", example}}};
  for (const auto &form : forms) {
    SCOPED_TRACE(form.args.size());
    const ToolRun tool = kdscene(form.args);
    ASSERT_EQ(tool.status, 0) << tool.err;
    const wtivhost::LayoutReport report = wtivhost::layoutReport(read.root, form.format);
    EXPECT_EQ(report.report, tool.out);
    EXPECT_TRUE(report.warnings.empty());
  }
  read.root->unref();
}

TEST_F(Host, LayoutReportNamesWhatTheLayoutCannotUse)
{
  const wtivhost::ReadResult read = wtivhost::readSceneText(
      kIv + "Separator { DEF Alone KdMultiButton { geometry Separator { Switch { Cube { } } } }"
            " DEF T KdTextGraph { string \"x\" fontStyle Material { } } }",
      "w.iv");
  ASSERT_TRUE(read.ok()) << read.error;
  const wtivhost::LayoutReport report = wtivhost::layoutReport(read.root);
  ASSERT_EQ(report.warnings.size(), 2u) << joined(report.warnings);
  EXPECT_EQ(report.warnings[0].rfind("button Alone: nothing attached", 0), 0u)
      << report.warnings[0];
  EXPECT_EQ(report.warnings[1].rfind("text T: fontStyle holds a Material, not a FontStyle", 0), 0u)
      << report.warnings[1];
  read.root->unref();
}

// The report lists every button the layout reaches, wherever it stands: in the scene, in a
// text's alternate image, in another button's content, in a VRML node's field; in the order
// of the scene (what a search reaches first, then the rest, depth first), each laid out.
TEST_F(Host, LayoutReportListsEveryButtonTheLayoutReaches)
{
  const std::string button = " KdMultiButton { geometry Separator { Switch { Cube { } } }";
  const wtivhost::ReadResult read = wtivhost::readSceneText(
      kIv +
          "Separator {\n"
          "  DEF Image KdTextGraph { string \"i\" textType 2 alternateImage Separator {\n"
          "    DEF InImageText KdTextGraph { string \"in the image\" }\n"
          "    DEF InImage" +
          button +
          " attachTo USE InImageText } } }\n"
          "  DEF Plain" +
          button +
          " attachTo Separator {\n"
          "    KdTextGraph { string \"plain\" }\n" +
          "   " + button +
          " attachTo KdTextGraph { string \"in the content\" } } } }\n"
          "  VRMLShape { geometry KdTextGraph { string \"held\" textType 2 alternateImage\n"
          "    DEF InField" +
          button +
          " attachTo KdTextGraph { string \"field\" } } } }\n"
          "}\n",
      "reach.iv");
  ASSERT_TRUE(read.ok()) << read.error;
  const std::vector<std::string> expected = {
      "Plain", "InImage", "/KdMultiButton[1].attachTo/KdMultiButton[1]", "InField"};
  const std::string json = wtivhost::layoutReport(read.root, wtivhost::ReportFormat::Json).report;
  const nlohmann::json doc = nlohmann::json::parse(json, nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << json;
  std::vector<std::string> names;
  for (const nlohmann::json &b : doc.at("buttons")) {
    names.push_back(b.at("name").get<std::string>());
    SCOPED_TRACE(names.back());
    EXPECT_GE(b.at("variant").get<int>(), 0) << "laid out";
    EXPECT_GT(b.at("width").get<float>(), 0.f);
    EXPECT_FALSE(b.at("text").is_null());
  }
  EXPECT_EQ(names, expected) << json;
  // Every text node the layout reaches is listed too, each once.
  std::set<std::string> lines;
  for (const nlohmann::json &t : doc.at("texts"))
    EXPECT_TRUE(lines.insert(t.at("lines").at(0).get<std::string>()).second) << json;
  EXPECT_EQ(lines, (std::set<std::string>{"i", "in the image", "plain", "in the content", "held",
                                          "field"}));

  const std::string text = wtivhost::layoutReport(read.root).report;
  size_t at = 0;
  for (const std::string &name : expected) {
    at = text.find("button " + name + "\n", at);
    EXPECT_NE(at, std::string::npos) << name << " in order in\n" << text;
  }
  EXPECT_TRUE(has(text, "path       /KdTextGraph[0].alternateImage/KdMultiButton[1]\n")) << text;
  read.root->unref();
}

// A button's text is named by its DEF name, an unnamed one by the path from the button's
// content to it; margins are printed in the short form of six significant digits.
TEST_F(Host, LayoutReportNamesAButtonsTextAndRoundsItsNumbers)
{
  const std::string geometry = " geometry Separator { Transform { } Switch { Cube { } } }";
  const wtivhost::ReadResult read = wtivhost::readSceneText(
      kIv +
          "Separator {\n"
          "  DEF A KdMultiButton { attachTo DEF T KdTextGraph { string \"t\" }" +
          geometry +
          " leftMargin 1234567 rightMargin 0.1234567 topMargin 0.0001 bottomMargin 2.5e-7 }\n"
          "  DEF B KdMultiButton { attachTo KdTextGraph { string \"b\" }" +
          geometry +
          " }\n"
          "  DEF C KdMultiButton { attachTo Separator { Cube { } KdTextGraph { string \"c\" } }" +
          geometry + " }\n}\n",
      "names.iv");
  ASSERT_TRUE(read.ok()) << read.error;
  const std::string text = wtivhost::layoutReport(read.root).report;
  for (const char *line : {"  text       T\n", "  text       B.attachTo/KdTextGraph\n",
                           "  text       C.attachTo/KdTextGraph[1]\n",
                           "  margins    left 1.23457e+06  right 0.123457  top 0.0001  bottom "
                           "2.5e-07  (font sizes of "})
    EXPECT_TRUE(has(text, line)) << line << " in\n" << text;
  // The unnamed texts are listed under the paths the report found them by.
  EXPECT_TRUE(has(text, "text B.attachTo/KdTextGraph\n")) << text;
  EXPECT_TRUE(has(text, "text C.attachTo/KdTextGraph[1]\n")) << text;
  read.root->unref();
}

// A scene's strings are bytes. The JSON report is valid JSON whatever they hold (each byte
// that is not part of a UTF-8 sequence is U+FFFD); for Python it is the escape of
// "surrogateescape", which gives the bytes back; the text report keeps them as they are.
TEST_F(Host, JsonReportIsValidForAnyBytes)
{
  const std::string fffd = "\xef\xbf\xbd";
  const struct {
    const char *name;
    std::string line;
    std::string inJson;     // the line in the Json report, read back
    std::string escapedRaw; // the line as it stands in the JsonSurrogateEscapes document
  } rows[] = {
      {"utf8", "\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
      {"latin1", "caf\xe9", "caf" + fffd, "caf\\udce9"},
      {"lone", "\xe1", fffd, "\\udce1"},
      {"cut short", "a\xe2\x82", "a" + fffd + fffd, "a\\udce2\\udc82"},
      {"overlong", "\xc0\xaf", fffd + fffd, "\\udcc0\\udcaf"},
      {"surrogate", "\xed\xa0\x80", fffd + fffd + fffd, "\\udced\\udca0\\udc80"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", fffd + fffd + fffd + fffd,
       "\\udcf4\\udc90\\udc80\\udc80"},
      {"four bytes", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    const wtivhost::ReadResult read = wtivhost::readSceneText(
        kIv + "Separator { DEF T KdTextGraph { string \"" + row.line + "\" } }", "bytes.iv");
    ASSERT_TRUE(read.ok()) << read.error;
    const std::string json = wtivhost::layoutReport(read.root, wtivhost::ReportFormat::Json).report;
    const nlohmann::json doc = nlohmann::json::parse(json, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << json;
    EXPECT_EQ(doc.at("texts").at(0).at("lines").at(0).get<std::string>(), row.inJson);
    const std::string escaped =
        wtivhost::layoutReport(read.root, wtivhost::ReportFormat::JsonSurrogateEscapes).report;
    EXPECT_TRUE(has(escaped, "\"lines\": [\n        \"" + row.escapedRaw + "\"\n")) << escaped;
    EXPECT_TRUE(has(wtivhost::layoutReport(read.root).report, "\"" + row.line + "\""));
    read.root->unref();
  }
}

// Each format writes what reads back; the Inventor writer refuses a scene with PROTOs and
// makes no file for it.
TEST_F(Host, WritersWriteWhatReadsBack)
{
  const std::string scene = kIv + "Separator { DEF T KdTextGraph { string \"ok\" }"
                                  " KdMultiButton { geometry Separator { Switch { Cube { } } }"
                                  " attachTo USE T } KdBMRenderOptions { } }";
  const wtivhost::ReadResult read = wtivhost::readSceneText(scene, "w.iv");
  ASSERT_TRUE(read.ok()) << read.error;
  const struct {
    wtivhost::Format format;
    const char *header;
    const char *word; // a word the file must hold
    size_t leftOut;
  } rows[] = {{wtivhost::Format::Inventor, "#Inventor V2.1 ascii", "KdMultiButton", 0},
              {wtivhost::Format::Vrml, "#VRML V2.0 utf8", "SoSwitch", 0},
              {wtivhost::Format::StrictVrml, "#VRML V2.0 utf8", "Text", 1}};
  for (const auto &row : rows) {
    SCOPED_TRACE(row.header);
    std::string text;
    const wtivhost::WriteResult written = wtivhost::writeSceneToText(read.root, row.format, text);
    ASSERT_TRUE(written.ok()) << written.error;
    EXPECT_EQ(text.rfind(row.header, 0), 0u) << text;
    EXPECT_TRUE(has(text, row.word)) << text;
    EXPECT_EQ(written.leftOut.size(), row.leftOut) << joined(written.leftOut);
    TempDir tmp;
    const std::string path = tmp.path("out");
    ASSERT_TRUE(wtivhost::writeScene(read.root, row.format, path).ok());
    EXPECT_EQ(slurp(path), text);
    const wtivhost::ReadResult back = wtivhost::readSceneText(text, "back");
    ASSERT_TRUE(back.ok()) << back.error;
    back.root->unref();
  }
  read.root->unref();

  const wtivhost::ReadResult protos =
      wtivhost::readSceneText(kWrl + "PROTO P [ ] { Group { } } P { }\n", "p.wrl");
  ASSERT_TRUE(protos.ok()) << protos.error;
  TempDir tmp;
  // Inventor output writes the instance as its body, and no PROTO definition.
  const wtivhost::WriteResult expanded =
      wtivhost::writeScene(protos.root, wtivhost::Format::Inventor, tmp.path("p.iv"));
  EXPECT_TRUE(expanded.ok()) << expanded.error;
  EXPECT_TRUE(has(slurp(tmp.path("p.iv")), "VRMLGroup {")) << slurp(tmp.path("p.iv"));
  EXPECT_FALSE(has(slurp(tmp.path("p.iv")), "PROTO")) << slurp(tmp.path("p.iv"));
  EXPECT_TRUE(wtivhost::writeScene(protos.root, wtivhost::Format::Vrml, tmp.path("p.wrl")).ok());
  const wtivhost::WriteResult nowhere =
      wtivhost::writeScene(protos.root, wtivhost::Format::Vrml, tmp.path("no/such/dir.wrl"));
  EXPECT_TRUE(has(nowhere.error, "cannot write")) << nowhere.error;
  protos.root->unref();
}

// Where each character stands and how deep the braces go, as the reader's scan counts them.
TEST(BraceLexer, PlacesAndDepth)
{
  using Place = wtivhost::BraceLexer::Place;
  struct Row {
    const char *name;
    std::string text;
    std::string places; // c code, s string, # comment: one a character
    int depth, line;
  };
  const std::vector<Row> rows = {
      {"braces", "A { B { } }", "ccccccccccc", 0, 1},
      {"open", "A { B {", "ccccccc", 2, 1},
      {"brackets do not count", "G { c [ G { } ] }", "ccccccccccccccccc", 0, 1},
      {"string", "a \"{\\\"}\" {", "ccsssssscc", 1, 1},
      {"comment to the line end", "# { x\n{", "######c", 1, 2},
      {"comment to a carriage return", "#{\r{", "###c", 1, 1},
      {"stray close", "} } {", "ccccc", 1, 1},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    wtivhost::BraceLexer lexer;
    std::string places;
    for (const char c : row.text) {
      const Place p = lexer.feed(c);
      places += p == Place::Code ? 'c' : p == Place::String ? 's' : '#';
    }
    EXPECT_EQ(places, row.places);
    EXPECT_EQ(lexer.depth(), row.depth);
    EXPECT_EQ(lexer.line(), row.line);
  }
}
