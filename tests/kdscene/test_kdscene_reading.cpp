// kdscene on scenes that reach outside their file or nest deep, run as a user runs it: read
// errors Coin goes on from are warnings, files that include one another are read once,
// font styles Coin's text cannot use are cleared, and input nested past the tool's limit is
// refused before it is read. No row may end the tool by a signal.

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/SoOutput.h>
#include <Inventor/actions/SoWriteAction.h>
#include <Inventor/nodes/SoCube.h>
#include <Inventor/nodes/SoSeparator.h>
#include <gtest/gtest.h>
#include <vrml/VrmlBigStackThread.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ToolRun.h"
#include "WtivTestEnv.h"

using namespace wtivtest;

namespace {

// The limit the README documents for kdscene.
const int kLimit = 10000;
const char *const kTooDeep = "nested more than 10000 levels deep";

bool has(const std::string &text, const std::string &part)
{
  return text.find(part) != std::string::npos;
}

std::string repeat(const std::string &s, int n)
{
  std::string out;
  out.reserve(s.size() * static_cast<size_t>(n > 0 ? n : 0));
  for (int i = 0; i < n; ++i)
    out += s;
  return out;
}

const std::string kIv = "#Inventor V2.1 ascii\n";
const std::string kWrl = "#VRML V2.0 utf8\n";

// ---------------------------------------------------------------------------------------
// Read errors Coin goes on from

struct WarningRow {
  const char *name;
  std::vector<std::pair<std::string, std::string>> files; // the first is the scene
  int status;
  std::vector<std::string> errHas;
  std::string layoutHas; // what the layout report must show ("" for nothing)
};

class ReadErrors : public ::testing::TestWithParam<WarningRow> {};

TEST_P(ReadErrors, WarnedAndGoneOnFrom)
{
  const WarningRow &row = GetParam();
  TempDir tmp;
  for (const auto &f : row.files) {
    if (f.first.find('/') != std::string::npos)
      std::system(("mkdir -p '" + tmp.path(f.first.substr(0, f.first.rfind('/'))) + "'").c_str());
    tmp.write(f.first, f.second);
  }
  const std::string scene = tmp.path(row.files[0].first);
  const std::vector<std::vector<std::string>> commands = {
      {"layout", scene},
      {"convert", scene, "-o", tmp.path("out.iv")},
      // The VRML output is the one read back.
      {"convert", scene, "--vrml", "-o", tmp.path("out.wrl")},
      {"render", scene, "-o", tmp.path("out.png"), "--size", "32x24"},
  };
  for (const auto &cmd : commands) {
    SCOPED_TRACE(cmd[0] + (cmd.size() > 2 ? " " + cmd[2] : ""));
    const ToolRun r = kdscene(cmd);
    EXPECT_FALSE(r.crashed) << r.err;
    // A scene read with a PROTO is written as Inventor with each instance as its body and
    // no PROTO definition (an Inventor file cannot hold one).
    if (row.status == 0 && cmd.size() == 4 && cmd[0] == "convert" &&
        row.files[0].second.find("PROTO") != std::string::npos) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_FALSE(has(slurp(tmp.path("out.iv")), "PROTO")) << slurp(tmp.path("out.iv"));
    }
    EXPECT_EQ(r.status, row.status) << r.err;
    for (const std::string &part : row.errHas) {
      EXPECT_TRUE(has(r.err, part)) << "wants \"" << part << "\" in\n" << r.err;
    }
    // What Coin went on from is a warning, not a read error.
    if (row.status == 0) {
      EXPECT_FALSE(has(r.err, "read error")) << r.err;
    }
    if (cmd[0] == "layout" && !row.layoutHas.empty()) {
      EXPECT_TRUE(has(r.out, row.layoutHas)) << r.out;
    }
  }
  if (row.status == 0) {
    // What the tool wrote is a scene plain Coin reads, beside the files it names.
    SoInput in;
    ASSERT_TRUE(in.openFile(tmp.path("out.wrl").c_str()));
    SoSeparator *back = SoDB::readAll(&in);
    EXPECT_NE(back, nullptr) << slurp(tmp.path("out.wrl"));
    if (back) {
      back->ref();
      back->unref();
    }
  }
}

const std::string kText = "KdTextGraph { string \"inside\" }";

INSTANTIATE_TEST_SUITE_P(
    Kdscene, ReadErrors,
    ::testing::Values(
        WarningRow{"MissingInline",
                   {{"a.wrl", kWrl + "Inline { url \"nosuch.wrl\" }\n" + kText + "\n"}},
                   0,
                   {"kdscene: warning: Coin: ", "nosuch.wrl", "line", "a.wrl"},
                   "inside"},
        WarningRow{
            "MissingTexture",
            {{"a.wrl",
              kWrl +
                  "Shape { appearance Appearance { texture ImageTexture { url \"nosuch.png\" } }\n"
                  "geometry " +
                  kText + " }\n"}},
            0,
            {"kdscene: warning:", "nosuch.png", "line"},
            "inside"},
        WarningRow{"MissingInventorFile",
                   {{"a.iv", kIv + "Separator { File { name \"nosuch.iv\" } " + kText + " }\n"}},
                   0,
                   {"kdscene: warning:", "nosuch.iv", "line", "a.iv"},
                   "inside"},
        WarningRow{
            "MissingTexture2",
            {{"a.iv", kIv + "Separator { Texture2 { filename \"nosuch.png\" } " + kText + " }\n"}},
            0,
            {"kdscene: warning:", "nosuch.png"},
            "inside"},
        // Present files are read, relative to the file that names them.
        WarningRow{"InlineInASubfolder",
                   {{"a.wrl", kWrl + "Inline { url \"sub/b.wrl\" }\n"},
                    {"sub/b.wrl", kWrl + kText + "\n"}},
                   0,
                   {},
                   "inside"},
        WarningRow{"InventorFileInASubfolder",
                   {{"a.iv", kIv + "Separator { File { name \"sub/b.iv\" } }\n"},
                    {"sub/b.iv", kIv + kText + "\n"}},
                   0,
                   {},
                   "inside"},
        WarningRow{
            "ExternProto",
            {{"a.wrl",
              kWrl +
                  "EXTERNPROTO Label [ ] \"p.wrl#Label\"\nShape { geometry Box { } }\nLabel { }\n"},
             {"p.wrl", kWrl + "PROTO Label [ ] { Shape { geometry " + kText + " } }\n"}},
            0,
            {},
            ""},
        // A read that gives no graph fails, as does one Coin stopped short of the file's end.
        WarningRow{"NoGraph",
                   {{"a.iv", kIv + "Separator { Cube { width 2\n"}},
                   1,
                   {"line", "kdscene: cannot read"},
                   ""},
        WarningRow{"StoppedShort",
                   {{"a.iv", kIv + "Separator { Cube { } }\n} }\n"}},
                   1,
                   {"after end of scene"},
                   ""},
        WarningRow{"MissingExternProto",
                   {{"a.wrl", kWrl + "EXTERNPROTO P [ ] \"nosuch.wrl#P\"\nP { }\n"}},
                   1,
                   {"nosuch.wrl"},
                   ""}),
    [](const ::testing::TestParamInfo<WarningRow> &info) { return std::string(info.param.name); });

// Every way of writing a scene warns about a missing Inline once, naming the scene's file,
// and none of them loses or mislays an Inline that was found beside the scene.
TEST(ReadErrorsOnce, InlinesInEveryOutput)
{
  struct Row {
    const char *name;
    std::string scene;
    int notFound; // how often the stderr says "not found"
  };
  const std::vector<Row> rows = {
      {"missing", kWrl + "Inline { url \"nosuch.wrl\" }\n" + kText + "\n", 1},
      {"present", kWrl + "Inline { url \"sub/b.wrl\" }\n" + kText + "\n", 0},
  };
  for (const Row &row : rows) {
    TempDir tmp;
    std::system(("mkdir -p '" + tmp.path("sub") + "'").c_str());
    tmp.write("sub/b.wrl", kWrl + "Shape { geometry Box { } }\n");
    const std::string scene = tmp.write("a.wrl", row.scene);
    for (const char *mode : {"", "--vrml", "--strict-vrml"}) {
      SCOPED_TRACE(std::string(row.name) + " " + mode);
      std::vector<std::string> args = {"convert", scene, "-o", tmp.path("out.wrl")};
      if (*mode)
        args.push_back(mode);
      const ToolRun r = kdscene(args);
      EXPECT_FALSE(r.crashed) << r.err;
      EXPECT_EQ(r.status, 0) << r.err;
      int count = 0;
      for (size_t at = r.err.find("not found"); at != std::string::npos;
           at = r.err.find("not found", at + 1))
        ++count;
      EXPECT_EQ(count, row.notFound) << r.err;
      EXPECT_FALSE(has(r.err, "<stdin>")) << r.err;
      if (row.notFound) {
        EXPECT_TRUE(has(r.err, "a.wrl")) << r.err;
      }
      SoInput in;
      ASSERT_TRUE(in.openFile(tmp.path("out.wrl").c_str()));
      SoSeparator *back = SoDB::readAll(&in);
      EXPECT_NE(back, nullptr) << slurp(tmp.path("out.wrl"));
      if (back) {
        back->ref();
        back->unref();
      }
    }
  }
}

// Strict output: an Inline whose file holds the library's nodes is written in place, as a
// group of its converted scene, since a plain reader following the url would meet them; an
// Inline of plain VRML keeps its url.
TEST(StrictInline, WrittenInPlaceOnlyWhereItsFileHoldsOurNodes)
{
  TempDir tmp;
  tmp.write("ours.wrl", kWrl + "DEF Label KdTextGraph { string \"inside\" }\n");
  tmp.write("plain.wrl", kWrl + "Shape { geometry Box { } }\n");
  const std::string scene = tmp.write("a.wrl", kWrl + "DEF Ours Inline { url \"ours.wrl\" }\n"
                                                      "DEF Plain Inline { url \"plain.wrl\" }\n");
  const ToolRun r = kdscene({"convert", scene, "--strict-vrml", "-o", tmp.path("out.wrl")});
  EXPECT_FALSE(r.crashed) << r.err;
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string out = slurp(tmp.path("out.wrl"));
  EXPECT_EQ(out.find("ours.wrl"), std::string::npos) << out;
  EXPECT_NE(out.find("plain.wrl"), std::string::npos) << out;
  EXPECT_EQ(out.find("KdTextGraph"), std::string::npos) << out;
  // Read by plain Coin in a process of its own, beside plain.wrl.
  const ToolRun plain = plainRead(tmp.path("out.wrl"));
  EXPECT_EQ(plain.status, 0) << plain.err << out;
  EXPECT_TRUE(has(plain.out, "node VRMLGroup Ours")) << plain.out;
  EXPECT_TRUE(has(plain.out, "text Label inside")) << plain.out;
  EXPECT_TRUE(has(plain.out, "node VRMLInline Plain")) << plain.out;
}

// ---------------------------------------------------------------------------------------
// Files that include one another, and font styles Coin's text cannot use

std::string chainOfInlines(const TempDir &tmp, int files)
{
  for (int i = 0; i < files; ++i)
    tmp.write("c" + std::to_string(i) + ".wrl",
              kWrl + (i + 1 < files ? "Inline { url \"c" + std::to_string(i + 1) + ".wrl\" }\n"
                                    : kText + "\n"));
  return "c0.wrl";
}

struct GuardRow {
  const char *name;
  std::vector<std::pair<std::string, std::string>> files;
  int inlineChain; // > 0: the scene is a chain of that many files, each inlining the next
  int status;
  std::vector<std::string> errHas;
  std::string layoutHas;
};

class Guards : public ::testing::TestWithParam<GuardRow> {};

TEST_P(Guards, NoCrashAndSaysWhy)
{
  const GuardRow &row = GetParam();
  TempDir tmp;
  for (const auto &f : row.files)
    tmp.write(f.first, f.second);
  const std::string scene =
      tmp.path(row.inlineChain ? chainOfInlines(tmp, row.inlineChain) : row.files[0].first);
  const std::vector<std::vector<std::string>> commands = {
      {"layout", scene},
      {"convert", scene, "-o", tmp.path("out.wrl"), "--vrml"},
      {"convert", scene, "-o", tmp.path("out.wrl"), "--strict-vrml"},
      {"render", scene, "-o", tmp.path("out.png"), "--size", "32x24"},
  };
  for (const auto &cmd : commands) {
    SCOPED_TRACE(cmd[0] + (cmd.size() > 4 ? " " + cmd[4] : ""));
    const ToolRun r = kdscene(cmd);
    EXPECT_FALSE(r.crashed) << r.err;
    EXPECT_EQ(r.status, row.status) << r.err;
    for (const std::string &part : row.errHas) {
      EXPECT_TRUE(has(r.err, part)) << "wants \"" << part << "\" in\n" << r.err;
    }
    if (cmd[0] == "layout" && !row.layoutHas.empty()) {
      EXPECT_TRUE(has(r.out, row.layoutHas)) << r.out;
    }
  }
}

const std::string kBeingRead = "being read already";

INSTANTIATE_TEST_SUITE_P(
    Kdscene, Guards,
    ::testing::Values(
        GuardRow{"InlineOfItself",
                 {{"a.wrl", kWrl + "Inline { url \"a.wrl\" }\n" + kText + "\n"}},
                 0,
                 0,
                 {"kdscene: warning:", kBeingRead, "a.wrl"},
                 "inside"},
        GuardRow{"InlinesOfEachOther",
                 {{"a.wrl", kWrl + "Inline { url \"b.wrl\" }\n"},
                  {"b.wrl", kWrl + "Inline { url \"a.wrl\" }\n" + kText + "\n"}},
                 0,
                 0,
                 {kBeingRead, "b.wrl"},
                 "inside"},
        GuardRow{"FileOfItself",
                 {{"a.iv", kIv + "Separator { File { name \"a.iv\" } " + kText + " }\n"}},
                 0,
                 0,
                 {kBeingRead},
                 "inside"},
        GuardRow{"FilesOfEachOther",
                 {{"a.iv", kIv + "Separator { File { name \"b.iv\" } }\n"},
                  {"b.iv", kIv + "Separator { File { name \"a.iv\" } " + kText + " }\n"}},
                 0,
                 0,
                 {kBeingRead},
                 "inside"},
        GuardRow{"InlineOfAFileOfTheInline",
                 {{"a.wrl", kWrl + "Inline { url \"b.iv\" }\n"},
                  {"b.iv", kIv + "Separator { File { name \"a.wrl\" } " + kText + " }\n"}},
                 0,
                 0,
                 {kBeingRead},
                 "inside"},
        // Coin fails a read whose external prototype it cannot define.
        GuardRow{"ExternProtoInItsOwnFile",
                 {{"a.wrl", kWrl + "EXTERNPROTO P [ ] \"a.wrl#P\"\nP { }\n"}},
                 0,
                 1,
                 {kBeingRead, "EXTERNPROTO"},
                 ""},
        GuardRow{"ChainOfInlinesTooLong", {}, 70, 0, {"more than 64 files"}, ""},
        GuardRow{"ChainOfInlinesWithinTheLimit", {}, 60, 0, {}, "inside"},
        GuardRow{"GroupHoldingItself",
                 {{"a.iv", kIv + "DEF A Separator { Cube { } USE A }\n"}},
                 0,
                 1,
                 {"Separator \"A\" holds itself"},
                 ""},
        GuardRow{
            "VrmlGroupHoldingItself",
            {{"a.wrl", kWrl + "DEF G Group { children [ Shape { geometry Box { } } USE G ] }\n"}},
            0,
            1,
            {"Group \"G\" holds itself"},
            ""},
        // Through a node that traverses nothing the second time, a cycle is harmless.
        GuardRow{
            "ButtonInsideItsOwnContent",
            {{"a.iv", kIv + "DEF S Separator { KdTextGraph { string \"a\" } KdMultiButton { "
                            "geometry Separator { Switch { Cube { } } } attachTo USE S } }\n"}},
            0,
            0,
            {},
            "button"},
        GuardRow{
            "TextFontStyleOfAnotherType",
            {{"a.wrl", kWrl + "Shape { geometry Text { string \"A\" fontStyle Color { } } }\n"}},
            0,
            0,
            {"kdscene: warning: the fontStyle of Text holds Color, not a FontStyle: cleared"},
            ""},
        GuardRow{
            "TextFontStyleOfItsShape",
            {{"a.wrl", kWrl + "DEF S Shape { geometry Text { string \"A\" fontStyle USE S } }\n"}},
            0,
            0,
            {"holds Shape \"S\", not a FontStyle: cleared"},
            ""},
        GuardRow{
            "FontStyleWithoutFamily",
            {{"a.wrl",
              kWrl +
                  "Shape { geometry Text { string \"A\" fontStyle FontStyle { family [ ] } } }\n"}},
            0,
            0,
            {"has no family: SERIF given"},
            ""},
        GuardRow{"FontStyleWithoutStyle",
                 {{"a.wrl", kWrl + "Shape { geometry Text { string \"A\" fontStyle FontStyle { "
                                   "style [ ] justify [ ] } } }\n"}},
                 0,
                 0,
                 {"has no style: PLAIN given"},
                 ""}),
    [](const ::testing::TestParamInfo<GuardRow> &info) { return std::string(info.param.name); });

// A text node whose fontStyle holds some other node is measured with a default font style:
// the commands that measure it say so, and the node stays as read.
TEST(TextFontStyleOfAnotherType, WarnedWhereMeasured)
{
  TempDir tmp;
  const std::string scene = tmp.write(
      "a.wrl", kWrl + "DEF D KdTextGraph { string \"default\" }\n"
                      "DEF M KdTextGraph { string \"material\" fontStyle Material { } }\n"
                      "DEF F KdTextGraph { string \"style\" fontStyle FontStyle { size 3 } }\n");
  const std::string warning = "warning: text M: fontStyle holds a Material, not a FontStyle; "
                              "measured with a default FontStyle";
  struct Row {
    std::vector<std::string> args;
    bool warns;
  };
  const std::vector<Row> rows = {
      {{"layout", scene}, true},
      {{"render", scene, "-o", tmp.path("out.png"), "--size", "16x16"}, true},
      {{"convert", scene, "-o", tmp.path("out.wrl"), "--vrml"}, false},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.args[0]);
    const ToolRun r = kdscene(row.args);
    EXPECT_FALSE(r.crashed) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(has(r.err, "kdscene " + row.args[0] + ": " + warning), row.warns) << r.err;
    EXPECT_FALSE(has(r.err, "text D:")) << r.err;
    EXPECT_FALSE(has(r.err, "text F:")) << r.err;
    if (row.args[0] == "layout") {
      EXPECT_TRUE(has(r.out, "text M\n")) << r.out;
      EXPECT_TRUE(has(r.out.substr(r.out.find("text M\n")), "size 1 "))
          << "measured as the library measures it\n"
          << r.out;
    }
  }
  // The node is written as read.
  const std::string written = slurp(tmp.path("out.wrl"));
  EXPECT_TRUE(has(written, "Material")) << written;
}

// ---------------------------------------------------------------------------------------
// Nesting: up to the limit every command succeeds; past it the tool says so and exits 1.

// Scenes nested `depth` braces deep (a kind that spends two braces a level rounds down); the
// bracket of a VRML group's children is no level of its own.
struct NestingKind {
  const char *name;
  std::function<std::string(int)> scene;
};

const std::vector<NestingKind> &nestingKinds()
{
  static const std::vector<NestingKind> kinds = {
      {"Separators",
       [](int d) {
         return kIv + repeat("Separator { ", d - 1) + "Cube { }" + repeat(" }", d - 1) + "\n";
       }},
      {"VrmlTransforms",
       [](int d) {
         return kWrl + repeat("Transform { children ", d - 2) + "Shape { geometry Box { } }" +
                repeat(" }", d - 2) + "\n";
       }},
      {"VrmlGroups",
       [](int d) {
         return kWrl + repeat("Group { children [ ", d - 2) + "Shape { geometry Box { } }" +
                repeat(" ] }", d - 2) + "\n";
       }},
      {"TextsThroughAlternateImage",
       [](int d) {
         return kIv +
                repeat("KdTextGraph { textType 2 renderAlternateImage TRUE string \"t\" "
                       "alternateImage ",
                       d - 1) +
                "Cube { }" + repeat(" }", d - 1) + "\n";
       }},
      {"ButtonsOnSeparatorsOfTextAndTheNextButton",
       [](int d) {
         const int n = (d - 3) / 2;
         return kIv +
                repeat("Separator { KdTextGraph { string \"a\" } KdMultiButton { geometry "
                       "Separator { Switch { Cube { } } } attachTo ",
                       n) +
                "Cube { }" + repeat(" } }", n) + "\n";
       }},
      {"ButtonsInTheGeometryOfTheOneBefore",
       [](int d) {
         const int n = (d - 2) / 2;
         return kIv +
                repeat("KdMultiButton { attachTo KdTextGraph { string \"a\" } geometry Separator { "
                       "Switch { Cube { } } ",
                       n) +
                "Cube { }" + repeat(" } }", n) + "\n";
       }},
      // Brackets in strings and comments do not nest.
      {"BracketsInStringsAndComments",
       [](int d) {
         return kIv + "# " + repeat("{[", 3 * kLimit) + "\nSeparator { KdTextGraph { string \"" +
                repeat("{[\\\"", 3 * kLimit) + "\" } }\n" + repeat("Separator { ", d - 1) +
                "Cube { }" + repeat(" }", d - 1) + "\n";
       }},
  };
  return kinds;
}

struct NestingRow {
  std::string kind;
  int depth;
  int status;
};

class Nesting : public ::testing::TestWithParam<NestingRow> {};

TEST_P(Nesting, WithinTheLimitOrRefused)
{
  const NestingRow &row = GetParam();
  const NestingKind *kind = nullptr;
  for (const NestingKind &k : nestingKinds())
    if (row.kind == k.name)
      kind = &k;
  ASSERT_NE(kind, nullptr);
  TempDir tmp;
  const std::string scene = tmp.write("deep.iv", kind->scene(row.depth));
  std::vector<std::vector<std::string>> commands = {
      {"layout", scene},
      {"render", scene, "-o", tmp.path("out.png"), "--size", "16x16"},
  };
  // Coin indents each level of its output: a scene 10,000 levels deep is written as some
  // hundred megabytes. Conversion is run on the shallow rows and on the refused ones.
  if (row.depth <= 1000 || row.status == 1)
    commands.push_back({"convert", scene, "-o", tmp.path("out.iv")});
  for (const auto &cmd : commands) {
    SCOPED_TRACE(cmd[0]);
    const ToolRun r = kdscene(cmd);
    EXPECT_FALSE(r.crashed) << r.err.substr(0, 2000);
    EXPECT_EQ(r.status, row.status) << r.err.substr(0, 2000);
    if (row.status == 1) {
      EXPECT_TRUE(has(r.err, kTooDeep)) << r.err.substr(0, 2000);
      EXPECT_TRUE(has(r.err, ": line ")) << "the scan names where the limit is passed\n"
                                         << r.err.substr(0, 2000);
    }
  }
}

std::vector<NestingRow> nestingRows()
{
  std::vector<NestingRow> rows;
  for (const NestingKind &k : nestingKinds()) {
    rows.push_back({k.name, 100, 0});
    rows.push_back({k.name, kLimit, 0});
    rows.push_back({k.name, kLimit + 2, 1});
  }
  rows.push_back({"Separators", 20 * kLimit, 1});
  rows.push_back({"TextsThroughAlternateImage", 10 * kLimit, 1});
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Kdscene, Nesting, ::testing::ValuesIn(nestingRows()),
                         [](const ::testing::TestParamInfo<NestingRow> &info) {
                           return info.param.kind + "_" + std::to_string(info.param.depth);
                         });

// A graph can nest deeper than its file's brackets: a group used again inside another one
// adds its depth. The tool measures the graph after reading.
TEST(NestingOfTheGraph, DefinitionsUsedInsideOneAnother)
{
  struct Row {
    int perDefinition, definitions, status;
  };
  for (const Row &row : {Row{3000, 3, 0}, Row{4000, 3, 1}, Row{kLimit - 1, 2, 1}}) {
    SCOPED_TRACE(std::to_string(row.perDefinition) + " x " + std::to_string(row.definitions));
    std::string text = kIv + "Separator {\n";
    for (int i = 0; i < row.definitions; ++i) {
      text += "DEF D" + std::to_string(i) + " " + repeat("Separator { ", row.perDefinition - 2) +
              (i ? "USE D" + std::to_string(i - 1) : "Cube { }") +
              repeat(" }", row.perDefinition - 2) + "\n";
    }
    text += "}\n";
    TempDir tmp;
    const std::string scene = tmp.write("deep.iv", text);
    for (const std::string command : {"layout", "render"}) {
      SCOPED_TRACE(command);
      const ToolRun r =
          command == std::string("layout")
              ? kdscene({"layout", scene})
              : kdscene({"render", scene, "-o", tmp.path("o.png"), "--size", "16x16"});
      EXPECT_FALSE(r.crashed) << r.err.substr(0, 2000);
      EXPECT_EQ(r.status, row.status) << r.err.substr(0, 2000);
      if (row.status == 1) {
        EXPECT_TRUE(has(r.err, kTooDeep)) << r.err.substr(0, 2000);
      }
    }
  }
}

// Binary Inventor files: their nesting is measured in the graph read.
void onLargeStack(const std::function<void()> &work)
{
  ASSERT_EQ(VrmlBigStackThread::run(size_t(512) << 20, work), 0);
}

std::string binaryChain(int depth)
{
  std::string text;
  onLargeStack([&] {
    // Built from the inside out: a group that has no parent yet notifies nobody.
    SoNode *inner = new SoCube;
    for (int i = 0; i < depth; ++i) {
      SoSeparator *outer = new SoSeparator;
      outer->addChild(inner);
      inner = outer;
    }
    SoNode *root = inner;
    root->ref();
    SoOutput out;
    out.setBinary(TRUE);
    out.setBuffer(std::malloc(1 << 16), 1 << 16, std::realloc);
    SoWriteAction(&out).apply(root);
    void *buffer = nullptr;
    size_t size = 0;
    out.getBuffer(buffer, size);
    text.assign(static_cast<char *>(buffer), size);
    std::free(buffer);
    root->unref();
  });
  return text;
}

TEST(NestingOfTheGraph, BinaryInventor)
{
  struct Row {
    int depth, status;
  };
  for (const Row &row : {Row{100, 0}, Row{kLimit, 0}, Row{kLimit + 2, 1}, Row{5 * kLimit, 1}}) {
    SCOPED_TRACE(row.depth);
    TempDir tmp;
    const std::string scene = tmp.write("deep.iv", binaryChain(row.depth));
    ASSERT_EQ(scene.empty(), false);
    for (const std::string command : {"layout", "render"}) {
      SCOPED_TRACE(command);
      const ToolRun r =
          command == std::string("layout")
              ? kdscene({"layout", scene})
              : kdscene({"render", scene, "-o", tmp.path("o.png"), "--size", "16x16"});
      EXPECT_FALSE(r.crashed) << r.err.substr(0, 2000);
      EXPECT_EQ(r.status, row.status) << r.err.substr(0, 2000);
      if (row.status == 1) {
        EXPECT_TRUE(has(r.err, kTooDeep)) << r.err.substr(0, 2000);
      }
    }
  }
}

} // namespace

namespace {

// A scene Coin's writer crashes on (an Image whose size is not its image's, in strict VRML
// output): the tool says so, exits 1 and leaves no output, while reading, laying out and
// drawing the scene work. PROTO definitions nested three deep, which Coin's writer crashed
// on, are written by the tool itself; Inventor output writes the instances as their bodies.
TEST(WriterCrash, ReportedAndNothingWritten)
{
  TempDir tmp;
  const std::string scene = tmp.write("protos.wrl", kWrl +
                                                        "PROTO Outer [ ] {\n"
                                                        "  PROTO Inner0 [ ] {\n"
                                                        "    PROTO Inner1 [ ] { Group { } }\n"
                                                        "    Inner1 { }\n"
                                                        "  }\n"
                                                        "  Inner0 { }\n"
                                                        "}\n"
                                                        "Outer { }\n" +
                                                        kText + "\n");
  const std::string crashes =
      tmp.write("image.iv", kIv + "Separator { Image { image 1 1 3 0xffffff width 10 height 10 } " +
                                kText + " }\n");
  struct Row {
    std::vector<std::string> args;
    int status;
    std::string output;  // "" when the command writes no file
    std::string message; // what the failure says
  };
  const std::string crashed = "Coin's writer crashed on this scene";
  const std::vector<Row> rows = {
      {{"convert", scene, "-o", tmp.path("out.iv")}, 0, tmp.path("out.iv"), ""},
      {{"convert", scene, "--vrml", "-o", tmp.path("out.wrl")}, 0, tmp.path("out.wrl"), ""},
      {{"convert", crashes, "--strict-vrml", "-o", tmp.path("out2.wrl")},
       1,
       tmp.path("out2.wrl"),
       crashed},
      {{"convert", crashes, "--strict-vrml", "-o", "-"}, 1, "", crashed},
      {{"layout", crashes}, 0, "", ""},
      {{"layout", scene}, 0, "", ""},
      {{"render", scene, "-o", tmp.path("out.png"), "--size", "16x16"}, 0, "", ""},
  };
  for (const Row &row : rows) {
    std::string label;
    for (const std::string &a : row.args)
      label += a + " ";
    SCOPED_TRACE(label);
    const ToolRun r = kdscene(row.args);
    EXPECT_FALSE(r.crashed) << r.err;
    EXPECT_EQ(r.status, row.status) << r.err;
    if (row.status == 1) {
      EXPECT_TRUE(has(r.err, row.message)) << r.err;
      if (row.message == crashed) {
        EXPECT_TRUE(has(r.err, "nothing written")) << r.err;
      }
      EXPECT_EQ(r.out, "");
      if (!row.output.empty()) {
        EXPECT_FALSE(std::ifstream(row.output).good()) << "no output is left behind";
      }
    }
  }
}

// Whatever Coin crashes on while it writes, the tool says only that it crashed.
TEST(WriterCrash, ReportedForAnyScene)
{
  struct Row {
    const char *name;
    std::string scene;
  };
  const std::vector<Row> rows = {
      {"ImageOfAnotherSize",
       kIv + "Separator { Image { image 1 1 3 0xffffff width 10 height 10 } }\n"},
      {"TextureCoordinates3D",
       kIv + "Separator { TextureCoordinate3 { point [ 0 0 0, 1 0 0, 1 1 0 ] }\n"
             "Coordinate3 { point [ 0 0 0, 1 0 0, 1 1 0 ] } IndexedFaceSet { coordIndex [ 0, 1, 2, "
             "-1 ] } }\n"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    TempDir tmp;
    const std::string scene = tmp.write("a.iv", row.scene);
    const ToolRun r = kdscene({"convert", scene, "--strict-vrml", "-o", tmp.path("out.wrl")});
    EXPECT_FALSE(r.crashed) << r.err;
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(has(r.err, "Coin's writer crashed on this scene")) << r.err;
    EXPECT_TRUE(has(r.err, "nothing written")) << r.err;
    EXPECT_FALSE(has(r.err, "PROTO")) << "no cause the scene does not have\n" << r.err;
    EXPECT_FALSE(std::ifstream(tmp.path("out.wrl")).good()) << "no output is left behind";
  }
}

// A scene the writer handles is written through the same guard, to a file and to standard
// output alike, and reads back in plain Coin.
TEST(WriterCrash, OrdinaryScenesWritten)
{
  TempDir tmp;
  const std::string scene = tmp.write("a.iv", kIv + "Separator { Cube { } " + kText + " }\n");
  const ToolRun toFile = kdscene({"convert", scene, "-o", tmp.path("out.iv")});
  ASSERT_EQ(toFile.status, 0) << toFile.err;
  const ToolRun toStdout = kdscene({"convert", scene, "-o", "-"});
  ASSERT_EQ(toStdout.status, 0) << toStdout.err;
  EXPECT_EQ(toStdout.out, slurp(tmp.path("out.iv")));
  SoInput in;
  in.setBuffer(toStdout.out.data(), toStdout.out.size());
  SoSeparator *back = SoDB::readAll(&in);
  ASSERT_NE(back, nullptr) << toStdout.out;
  back->ref();
  back->unref();
}

} // namespace
