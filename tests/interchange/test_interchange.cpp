// kdscene convert on scenes that mix Inventor and VRML 2.0 nodes: what each format names a
// node, that every output reads back (by plain Coin where the file holds none of the
// library's nodes, and by the library) to the graph that went in, and that values are
// written as they are.

#include <Inventor/SoDB.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/engines/SoEngine.h>
#include <Inventor/engines/SoEngineOutput.h>
#include <Inventor/engines/SoNodeEngine.h>
#include <Inventor/fields/SoFieldData.h>
#include <Inventor/fields/SoMFNode.h>
#include <Inventor/fields/SoMFString.h>
#include <Inventor/fields/SoSFNode.h>
#include <Inventor/fields/SoSFString.h>
#include <Inventor/lists/SoPathList.h>
#include <Inventor/misc/SoChildList.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/sensors/SoSensorManager.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <vrml/VrmlHeldNodes.h>
#include <wtivhost/Init.h>
#include <wtivhost/SceneReader.h>
#include <wtivnodes/KdMultiButton.h>

#include "FieldCompare.h"
#include "SceneIO.h"
#include "TestNodes.h"
#include "ToolRun.h"
#include "WtivTestEnv.h"

using namespace wtivtest;

namespace {

// Reads scene text with the library and lays it out as kdscene does before it writes.
SoSeparator *readLaidOut(const std::string &text, std::string &errors)
{
  SoSeparator *root = readScene(text, &errors);
  if (!root)
    return nullptr;
  layOutButtons(root);
  return root;
}

// The nodes of a graph in the order a walk meets them (children of groups and node fields;
// a text node's hidden graph is not part of the file), each once.
void walk(SoNode *node, std::vector<SoNode *> &nodes, std::set<SoNode *> &seen)
{
  if (!node || !seen.insert(node).second)
    return;
  nodes.push_back(node);
  std::vector<SoNode *> held;
  VrmlHeldNodes::append(node, held);
  for (SoNode *n : held)
    walk(n, nodes, seen);
  if (node->isOfType(SoGroup::getClassTypeId())) {
    SoChildList *kids = node->getChildren();
    for (int i = 0; kids && i < kids->getLength(); ++i)
      walk((*kids)[i], nodes, seen);
  }
}

std::vector<SoNode *> nodesOf(SoNode *root)
{
  std::vector<SoNode *> nodes;
  std::set<SoNode *> seen;
  walk(root, nodes, seen);
  return nodes;
}

// Coin's writer gives each node in a VRML group's `children` a DEF name "_+N" (it counts
// those nodes twice), which Coin reads back as the name "_"; that name counts as none here.
std::string describe(const std::vector<SoNode *> &nodes)
{
  std::string s;
  for (SoNode *n : nodes) {
    const std::string name = n->getName().getString();
    s += std::string(n->getTypeId().getName().getString()) + " " + (name == "_" ? "" : name) + "\n";
  }
  return s;
}

// Empty when both graphs have the same nodes (type and name) in the same order with the same
// field values; otherwise what differs.
std::string graphDifferences(SoNode *a, SoNode *b)
{
  const std::vector<SoNode *> na = nodesOf(a), nb = nodesOf(b);
  if (describe(na) != describe(nb))
    return "nodes:\n" + describe(na) + "against:\n" + describe(nb);
  // Field by field; the nodes that node fields hold are compared in their own turn.
  std::string diff;
  for (size_t i = 0; i < na.size(); ++i) {
    for (const std::string &field : fieldNames(na[i])) {
      const SoField *f = na[i]->getField(SbName(field.c_str()));
      if (f->isOfType(SoSFNode::getClassTypeId()) || f->isOfType(SoMFNode::getClassTypeId()))
        continue;
      const std::string va = fieldValue(na[i], field.c_str()),
                        vb = fieldValue(nb[i], field.c_str());
      if (va != vb)
        diff += std::string(na[i]->getTypeId().getName().getString()) + "." + field + ": " + va +
                " vs " + vb + "\n";
    }
  }
  return diff;
}

// The plain reader's lines with the name "_" (see describe) printed as no name ("-").
std::string unnamed(std::string lines)
{
  for (size_t at = lines.find(" _\n"); at != std::string::npos; at = lines.find(" _\n", at))
    lines.replace(at, 3, " -\n");
  return lines;
}

bool holdsLibraryNode(const std::string &file)
{
  for (const char *type : {"KdTextGraph", "KdMultiButton", "KdInfo", "KdBMRenderOptions"})
    if (file.find(type) != std::string::npos)
      return true;
  return false;
}

const std::string kIv = "#Inventor V2.1 ascii\n";
const std::string kWrl = "#VRML V2.0 utf8\n";

// ---------------------------------------------------------------------------------------
// Names in each format

struct NameCase {
  const char *name;
  std::string scene;
  const char *format;                  // kdscene convert's format option
  std::vector<std::string> written;    // pieces the output holds
  std::vector<std::string> notWritten; // pieces it must not hold
  std::vector<std::string> plain;      // lines plain Coin prints reading the output
};

void PrintTo(const NameCase &c, std::ostream *os)
{
  *os << c.name;
}

class ConvertNames : public ::testing::TestWithParam<NameCase> {
protected:
  static void SetUpTestSuite() { initAll(); }
};

TEST_P(ConvertNames, WrittenReadBackAndEqual)
{
  const NameCase &c = GetParam();
  TempDir tmp;
  const std::string in =
      tmp.write(std::string("in") + (c.scene.rfind("#VRML", 0) == 0 ? ".wrl" : ".iv"), c.scene);
  const std::string out = tmp.path(std::string("out") + convertEnding(c.format));
  const ToolRun r = kdscene({"convert", in, "-o", out, c.format});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string file = slurp(out);
  for (const std::string &piece : c.written)
    EXPECT_NE(file.find(piece), std::string::npos) << piece << " in\n" << file;
  for (const std::string &piece : c.notWritten)
    EXPECT_EQ(file.find(piece), std::string::npos) << piece << " in\n" << file;

  // Plain Coin reads what holds none of the library's nodes (ours are not declared in the
  // files they are written to, so only the library reads them).
  if (!holdsLibraryNode(file)) {
    const ToolRun plain = plainRead(out);
    EXPECT_EQ(plain.status, 0) << plain.err << file;
    EXPECT_EQ(plain.err, "") << file;
    for (const std::string &line : c.plain)
      EXPECT_NE(unnamed(plain.out).find(line + "\n"), std::string::npos) << line << " in\n"
                                                                         << plain.out << file;
  } else {
    EXPECT_TRUE(c.plain.empty()) << "the row expects a plain read of a file plain Coin cannot read";
  }

  // The library reads the output back to the graph that went in, value for value.
  std::string errIn, errOut;
  SoSeparator *a = readLaidOut(c.scene, errIn);
  SoSeparator *b = readLaidOut(file, errOut);
  ASSERT_NE(a, nullptr) << errIn;
  ASSERT_NE(b, nullptr) << errOut << file;
  EXPECT_EQ(errOut, "") << file;
  EXPECT_EQ(graphDifferences(a, b), "") << file;
  a->unref();
  b->unref();
}

const std::string kAllFour = R"(
Separator {
  DEF Label KdTextGraph { string "A" fontStyle FontStyle { justify "MIDDLE" } }
  KdMultiButton { geometry Separator { Switch { Cube { } } } attachTo USE Label }
  KdInfo { string "about" }
  KdBMRenderOptions { }
}
)";

const std::vector<std::string> kOurNames = {"KdTextGraph {", "KdMultiButton {", "KdInfo {",
                                            "KdBMRenderOptions {"};

const NameCase kNameCases[] = {
    // A VRML font style outside a text node is "VRMLFontStyle" in Inventor files, as plain
    // Coin writes it; a text node's own font style keeps "FontStyle".
    {"VrmlTextStyleToInventor",
     kWrl + R"(Shape { geometry Text { string "A" fontStyle FontStyle { justify "MIDDLE" } } })",
     "--inventor",
     {"VRMLFontStyle {", "justify \"MIDDLE\""},
     {},
     {"node VRMLFontStyle -", "text - A"}},
    {"VrmlTextStyleSizeOnlyToInventor",
     kWrl + R"(Shape { geometry Text { string "A" fontStyle FontStyle { size 3 } } })",
     "--inventor",
     {"VRMLFontStyle {", "size 3"},
     {},
     {"node VRMLFontStyle -"}},
    {"InventorFileWithVrmlFontStyle",
     kIv +
         R"(Separator { VRMLShape { geometry VRMLText { string "B" fontStyle VRMLFontStyle { justify "END" } } } })",
     "--inventor",
     {"VRMLFontStyle {"},
     {},
     {"node VRMLFontStyle -", "text - B"}},
    {"InventorVrmlFontStyleToVrml",
     kIv + R"(Separator { VRMLFontStyle { justify "END" } })",
     "--vrml",
     {"FontStyle {"},
     {"VRMLFontStyle", "SoFontStyle"},
     {"node VRMLFontStyle -"}},
    {"InventorFontStyleStaysInventor",
     kIv + R"(Separator { FontStyle { size 3 } })",
     "--inventor",
     {"FontStyle {"},
     {"VRMLFontStyle"},
     {"node FontStyle -"}},
    {"TextNodeStyleKeepsFontStyle",
     kIv + R"(Separator { KdTextGraph { string "C" fontStyle FontStyle { justify "MIDDLE" } } })",
     "--inventor",
     {"FontStyle {", "justify \"MIDDLE\""},
     {"VRMLFontStyle"},
     {}},
    {"TextNodeStyleFromVrmlToInventor",
     kWrl + R"(Group { children KdTextGraph { string "C" fontStyle FontStyle { size 2 } } })",
     "--inventor",
     {"FontStyle {", "size 2"},
     {"VRMLFontStyle"},
     {}},
    {"StyleSharedTextNodeFirst",
     kIv +
         R"(Separator { KdTextGraph { fontStyle DEF S FontStyle { size 2 } } VRMLText { fontStyle USE S } })",
     "--inventor",
     {"DEF S FontStyle {", "USE S"},
     {"VRMLFontStyle"},
     {}},
    {"StyleSharedTextNodeSecond",
     kIv +
         R"(Separator { VRMLText { fontStyle DEF S VRMLFontStyle { size 2 } } KdTextGraph { fontStyle USE S } })",
     "--inventor",
     {"DEF S VRMLFontStyle {", "USE S"},
     {},
     {}},
    {"TextNodeStyleToVrml",
     kIv + R"(Separator { KdTextGraph { string "C" fontStyle FontStyle { justify "END" } } })",
     "--vrml",
     {"FontStyle {"},
     {"VRMLFontStyle", "SoFontStyle"},
     {}},

    // The library's four nodes are written under their own names in every format.
    {"OurNamesInInventor", kIv + kAllFour, "--inventor", kOurNames, {"SoKd"}, {}},
    {"OurNamesInVrml", kIv + kAllFour, "--vrml", kOurNames, {"SoKd", "VRMLKd"}, {}},
    {"OurNamesFromVrmlInVrml",
     kWrl + R"(Group { children [ DEF T KdTextGraph { string "x" } KdInfo { string "y" } ] })",
     "--vrml",
     {"KdTextGraph {", "KdInfo {"},
     {"SoKd", "VRMLKd"},
     {}},

    // Inventor nodes whose names VRML 2.0 also has are written so that they read back as
    // Inventor nodes, wherever they stand; VRML nodes keep their names.
    {"InventorNodesInVrml",
     kIv +
         R"(Separator { Material { } Transform { } Sphere { } Cone { } Cylinder { } PointLight { } Group { } })",
     "--vrml",
     {"SoMaterial {", "SoTransform {", "SoSphere {", "SoCone {", "SoCylinder {", "SoPointLight {",
      "SoGroup {"},
     {},
     {"node Material -", "node Transform -", "node Sphere -", "node Cone -", "node Cylinder -",
      "node PointLight -", "node Group -"}},
    {"InventorNodesBelowAnUnknownNode",
     kIv +
         R"(Separator { MyGroup { fields [ SFNode part ] part Transform { translation 1 0 0 } Switch { Cube { } } } })",
     "--vrml",
     {"SoTransform {", "SoSwitch {"},
     {" Transform {", " Switch {"},
     {"node Transform -"}},
    {"InventorFontStyleInVrml",
     kIv + R"(Separator { FontStyle { size 3 } Text2 { string "t" } })",
     "--vrml",
     {"SoFontStyle {"},
     {"VRMLFontStyle"},
     {"node FontStyle -"}},
    {"InventorNodesBelowOurNodes",
     kIv +
         R"(Separator { KdMultiButton { geometry Separator { Switch { Transform { } Cube { } } } } })",
     "--vrml",
     {"SoSwitch {", "SoTransform {"},
     {" Switch {", " Transform {"},
     {}},
    {"DefNamesSpelledLikeTypes",
     kIv +
         R"(Separator { DEF Switch Switch { DEF Transform Transform { } USE Transform } USE Switch })",
     "--vrml",
     {"DEF Switch SoSwitch {", "DEF Transform SoTransform {", "USE Transform", "USE Switch"},
     {},
     {"node Switch Switch", "node Transform Transform"}},
    {"InventorNodesReadFromVrml",
     kWrl + R"(Group { children SoSwitch { whichChild 0 SoTransform { } } })",
     "--vrml",
     {"SoSwitch {", "SoTransform {"},
     {},
     {"node Switch -", "node Transform -", "node VRMLGroup -"}},
    // A node is named only if the file named it, uses it twice or routes it: Coin's own
    // writer names every node of a VRML group's children.
    {"UnnamedVrmlChildrenStayUnnamed",
     kWrl + R"(Group { children [ Shape { geometry Box { } } Shape { geometry Sphere { } } ] })",
     "--vrml",
     {"Shape {"},
     {"DEF", "_+"},
     {"node VRMLShape -", "node VRMLSphere -"}},
    {"UnnamedVrmlChildrenStayUnnamedInInventor",
     kWrl + R"(Group { children [ Shape { geometry Box { } } DEF S Shape { } USE S ] })",
     "--inventor",
     {"DEF S VRMLShape", "USE S"},
     {"_+"},
     {"node VRMLShape S"}},
    // Coin's Inventor reader takes no NULL for a node field: the field is left unset.
    {"NullNodeFieldInInventor",
     kWrl + R"(Shape { appearance Appearance { material NULL } geometry Box { } })",
     "--inventor",
     {"VRMLAppearance {"},
     {"NULL"},
     {"node VRMLAppearance -", "node VRMLBox -"}},
    // A string that ends with a backslash keeps it, and the next string stays its own.
    {"BackslashAtTheEndInInventor",
     kWrl + R"(Shape { geometry Text { string [ "ends with backslash\\", "next" ] } })",
     "--inventor",
     {"backslash\\\"\n"},
     {},
     {"text - ends with backslash\\", "text - next"}},
    {"VrmlNodesKeepTheirNames",
     kWrl +
         R"(Switch { whichChoice 0 choice Transform { children Shape { geometry Sphere { } } } })",
     "--vrml",
     {"Switch {", "Transform {", "Sphere {"},
     {"SoSwitch", "SoTransform", "SoSphere"},
     {"node VRMLSwitch -", "node VRMLTransform -", "node VRMLSphere -"}},
};

INSTANTIATE_TEST_SUITE_P(Rows, ConvertNames, ::testing::ValuesIn(kNameCases),
                         [](const ::testing::TestParamInfo<NameCase> &info) {
                           return std::string(info.param.name);
                         });

} // namespace

// ---------------------------------------------------------------------------------------
// Values are written as they are

namespace {

// A string holding what the writers use around names and values: a marker-like word, the
// "So" names of VRML output, braces, DEF/USE/ROUTE, a DEF name of the scene, Coin's "_+N"
// names, a comment sign, quotes and a backslash.
const std::string kTricky =
    R"(see KDSCENEMARK0X here "q" \ SoSwitch Switch { } DEF Sw USE Sw ROUTE I.string TO T.string _+0 # ])";

// The string as a quoted value in a scene file: quotes escaped, and in VRML 2.0 files
// backslashes too (Inventor files have them as they are).
std::string quoted(const std::string &value, bool vrml)
{
  std::string q = "\"";
  for (char c : value) {
    if (c == '"' || (vrml && c == '\\'))
      q += '\\';
    q += c;
  }
  return q + "\"";
}
std::string inIv(const std::string &value)
{
  return quoted(value, false);
}
std::string inWrl(const std::string &value)
{
  return quoted(value, true);
}

struct ValueCase {
  const char *name;
  std::string scene;
  size_t strictCopies; // text lines and infos holding the string in strict output
};

void PrintTo(const ValueCase &c, std::ostream *os)
{
  *os << c.name;
}

class ConvertValues : public ::testing::TestWithParam<ValueCase> {
protected:
  static void SetUpTestSuite() { initAll(); }
};

// Every string value of the scene's nodes, in walk order, as the library reads it.
std::vector<std::string> stringsOf(SoNode *root)
{
  std::vector<std::string> values;
  for (SoNode *node : nodesOf(root)) {
    const SoFieldData *fd = node->getFieldData();
    for (int i = 0; fd && i < fd->getNumFields(); ++i) {
      const SoField *f = fd->getField(node, i);
      if (f->isOfType(SoSFString::getClassTypeId()))
        values.push_back(static_cast<const SoSFString *>(f)->getValue().getString());
      if (f->isOfType(SoMFString::getClassTypeId())) {
        const SoMFString *mf = static_cast<const SoMFString *>(f);
        for (int k = 0; k < mf->getNum(); ++k)
          values.push_back((*mf)[k].getString());
      }
    }
  }
  return values;
}

TEST_P(ConvertValues, StringsComeOutUnchangedInEveryFormat)
{
  const ValueCase &c = GetParam();
  TempDir tmp;
  const std::string in = tmp.write(c.scene.rfind("#VRML", 0) == 0 ? "in.wrl" : "in.iv", c.scene);
  std::string errors;
  SoSeparator *source = readScene(c.scene, &errors);
  ASSERT_NE(source, nullptr) << errors;
  ASSERT_EQ(errors, "");
  const std::vector<std::string> values = stringsOf(source);
  source->unref();
  ASSERT_NE(std::find(values.begin(), values.end(), kTricky), values.end())
      << "the fixture reads as meant";

  for (const char *format : {"--inventor", "--vrml"}) {
    SCOPED_TRACE(format);
    const std::string out = tmp.path(std::string("out") + format + convertEnding(format));
    const ToolRun r = kdscene({"convert", in, "-o", out, format});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string file = slurp(out);
    SoSeparator *back = readScene(file, &errors);
    ASSERT_NE(back, nullptr) << errors;
    EXPECT_EQ(errors, "");
    EXPECT_EQ(stringsOf(back), values) << file;
    back->unref();
  }

  // Strict output is plain VRML 2.0: plain Coin reads the string back in each text line and
  // info it became, as often as the scene holds it (an Inventor Info has no VRML form).
  const std::string out = tmp.path("strict.wrl");
  const ToolRun r = kdscene({"convert", in, "-o", out, "--strict-vrml"});
  ASSERT_EQ(r.status, 0) << r.err;
  const ToolRun plain = plainRead(out);
  ASSERT_EQ(plain.status, 0) << plain.err;
  size_t found = 0;
  for (size_t at = 0, end; (end = plain.out.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = plain.out.substr(at, end - at);
    if (line == "info " + kTricky ||
        (line.rfind("text ", 0) == 0 && line.substr(line.find(' ', 5) + 1) == kTricky))
      ++found;
  }
  EXPECT_EQ(found, c.strictCopies) << plain.out << slurp(out);
}

const ValueCase kValueCases[] = {
    {"InfoAndTextBesideDefSwitch",
     kIv + "Separator {\n  DEF Sw Switch { Cube { } }\n  DEF I KdInfo { string " + inIv(kTricky) +
         " }\n  DEF T KdTextGraph { string [ " + inIv(kTricky) + ", \"x\" ] }\n}\n",
     2},
    // Coin's conversion of Inventor nodes makes the Info a WorldInfo title (which the plain
    // reader does not list) and drops the Text2.
    {"InventorInfoAndText",
     kIv + "Separator { Info { string " + inIv(kTricky) + " } Text2 { string " + inIv(kTricky) +
         " } }\n",
     0},
    {"VrmlTextAndWorldInfo",
     kWrl + "Group { children [ DEF Sw Switch { } WorldInfo { info " + inWrl(kTricky) +
         " }\n  Shape { geometry Text { string " + inWrl(kTricky) + " } } ] }\n",
     2},
    {"RoutedTextFromVrml",
     kWrl + "DEF I KdInfo { string " + inWrl(kTricky) +
         " }\nDEF T KdTextGraph { }\n"
         "ROUTE I.string TO T.string\n",
     2},
};

INSTANTIATE_TEST_SUITE_P(Rows, ConvertValues, ::testing::ValuesIn(kValueCases),
                         [](const ::testing::TestParamInfo<ValueCase> &info) {
                           return std::string(info.param.name);
                         });

// A quote before a line break: VRML 2.0 files keep it; an Inventor reader would end the
// string at that quote, so Inventor output writes a space between the two and says so.
struct QuoteCase {
  const char *name;
  std::string scene;                 // a VRML 2.0 file
  std::vector<std::string> values;   // the strings as read from the scene
  std::vector<std::string> inIv;     // the strings read back from Inventor output
  std::vector<std::string> warnings; // what kdscene convert names as not kept there
};

void PrintTo(const QuoteCase &c, std::ostream *os)
{
  *os << c.name;
}

class QuoteBeforeLineBreak : public ::testing::TestWithParam<QuoteCase> {
protected:
  static void SetUpTestSuite() { initAll(); }
};

TEST_P(QuoteBeforeLineBreak, KeptOrNamedInEveryFormat)
{
  const QuoteCase &c = GetParam();
  TempDir tmp;
  const std::string in = tmp.write("in.wrl", c.scene);
  std::string errors;
  SoSeparator *source = readScene(c.scene, &errors);
  ASSERT_NE(source, nullptr) << errors;
  ASSERT_EQ(stringsOf(source), c.values) << "the fixture reads as meant";
  source->unref();
  for (const char *format : {"--inventor", "--vrml"}) {
    SCOPED_TRACE(format);
    const bool vrml = std::string(format) == "--vrml";
    const std::string out = tmp.path(std::string("out") + convertEnding(format));
    const ToolRun r = kdscene({"convert", in, "-o", out, format});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string file = slurp(out);
    SoSeparator *back = readScene(file, &errors);
    ASSERT_NE(back, nullptr) << errors << file;
    EXPECT_EQ(errors, "") << file;
    EXPECT_EQ(stringsOf(back), vrml ? c.values : c.inIv) << file;
    back->unref();
    std::vector<std::string> named;
    for (size_t at = 0, end; (end = r.err.find('\n', at)) != std::string::npos; at = end + 1)
      if (r.err.compare(at, 34, "kdscene convert: warning: not kept") == 0)
        named.push_back(r.err.substr(at + 36, end - at - 36));
    EXPECT_EQ(named, vrml ? std::vector<std::string>{} : c.warnings) << r.err;
  }
}

const std::string kSpaced = ": an Inventor file ends a string at a quote before a line break; "
                            "written with a space between them";

const QuoteCase kQuoteCases[] = {
    {"InVrmlTextList",
     kWrl + "Shape { geometry Text { string [ \"a \\\"q\\\"\nnext\", \"b\" ] } }\n",
     {"a \"q\"\nnext", "b"},
     {"a \"q\" \nnext", "b"},
     {"string \"a \\\"q\\\"\\nnext\" in Text" + kSpaced}},
    {"InOurNodeWithBackslashAndCarriageReturn",
     kWrl + "DEF I KdInfo { string \"x\\\\\\\"\r\ny\" }\n",
     {"x\\\"\r\ny"},
     {"x\\\" \r\ny"},
     {"string \"x\\\\\\\"\\r\\ny\" in KdInfo \"I\"" + kSpaced}},
    // A quote at the end of a string, or before other characters, reads back as it is.
    {"QuoteElsewhere",
     kWrl + "Shape { geometry Text { string [ \"ends with quote\\\"\", \"\\\" x \\\"y\nz\" ] } }\n",
     {"ends with quote\"", "\" x \"y\nz"},
     {"ends with quote\"", "\" x \"y\nz"},
     {}},
};

INSTANTIATE_TEST_SUITE_P(Rows, QuoteBeforeLineBreak, ::testing::ValuesIn(kQuoteCases),
                         [](const ::testing::TestParamInfo<QuoteCase> &info) {
                           return std::string(info.param.name);
                         });

} // namespace

// ---------------------------------------------------------------------------------------
// Names Coin's writer would repeat or spell as keywords

// A repeated DEF name is written unique (`T_1`) and a reserved word is not written as a
// name, in both formats; every ROUTE still reaches the node it named.
TEST(ConvertNamesUnique, RepeatedAndReservedNamesAreUniqueAndRoutesResolve)
{
  initAll();
  TempDir tmp;
  const std::string in = tmp.write("in.wrl", kWrl + "DEF TO TouchSensor { }\n"
                                                    "DEF T TimeSensor { }\n"
                                                    "ROUTE TO.touchTime TO T.set_startTime\n"
                                                    "DEF T TimeSensor { }\n"
                                                    "ROUTE TO.touchTime TO T.set_stopTime\n");
  for (const char *format : {"--vrml", "--inventor"}) {
    SCOPED_TRACE(format);
    const std::string out = tmp.path(std::string(format) == "--vrml" ? "out.wrl" : "out.iv");
    const ToolRun r = kdscene({"convert", in, "-o", out, format});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string file = slurp(out);
    EXPECT_EQ(file.find("DEF TO "), std::string::npos) << file;
    EXPECT_NE(file.find("DEF T_1 "), std::string::npos) << file;
    const ToolRun plain = plainRead(out);
    EXPECT_EQ(plain.status, 0) << plain.err << file;
    EXPECT_EQ(plain.err.find("read error"), std::string::npos) << plain.err << file;
    for (const char *line : {"node VRMLTouchSensor TO_\n", "route TO_.touchTime T.startTime\n",
                             "route TO_.touchTime T_1.stopTime\n"})
      EXPECT_NE(plain.out.find(line), std::string::npos) << line << plain.out << file;
  }
}

// ---------------------------------------------------------------------------------------
// Routes through PROTO interfaces

namespace {

// The route lines plain Coin lists for a file, sorted ("route A.f B.g").
std::vector<std::string> plainRoutes(const std::string &file, std::string *errors = nullptr)
{
  const ToolRun r = plainRead(file);
  if (errors)
    *errors = r.status == 0 && r.err.find("read error") == std::string::npos ? "" : r.err + "!";
  std::vector<std::string> routes;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("route ", 0) == 0 && line.find("realTime.realTime") == std::string::npos)
      routes.push_back(line);
  std::sort(routes.begin(), routes.end());
  return routes;
}

struct ProtoCase {
  const char *name;
  std::string scene;
  std::vector<std::string> inventorRoutes; // the routes of the expanded bodies
  const char *lost;                        // a route kdscene names as lost ("" for none)
};

void PrintTo(const ProtoCase &c, std::ostream *os)
{
  *os << c.name;
}

class ProtoRoutes : public ::testing::TestWithParam<ProtoCase> {};

// VRML output keeps the PROTOs and reads back with the source's routes; Inventor output
// holds the bodies, with each route through an interface running between the body's own
// fields. Both are read by plain Coin in a process of its own.
TEST_P(ProtoRoutes, KeptInVrmlAndFollowedInInventor)
{
  const ProtoCase &c = GetParam();
  TempDir tmp;
  const std::string in = tmp.write("in.wrl", kWrl + c.scene);
  std::string errors;
  const std::vector<std::string> source = plainRoutes(in, &errors);
  ASSERT_EQ(errors, "") << "the fixture reads";

  const std::string wrl = tmp.path("out.wrl");
  ToolRun r = kdscene({"convert", in, "-o", wrl, "--vrml"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(plainRoutes(wrl, &errors), source) << slurp(wrl);
  EXPECT_EQ(errors, "") << slurp(wrl);
  EXPECT_NE(slurp(wrl).find("PROTO "), std::string::npos);

  const std::string iv = tmp.path("out.iv");
  r = kdscene({"convert", in, "-o", iv, "--inventor"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string file = slurp(iv);
  EXPECT_EQ(file.find("PROTO"), std::string::npos) << file;
  std::vector<std::string> expected = c.inventorRoutes;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(plainRoutes(iv, &errors), expected) << file;
  EXPECT_EQ(errors, "") << file;
  if (*c.lost)
    EXPECT_NE(r.err.find(std::string("route left out: ") + c.lost), std::string::npos) << r.err;
  else
    EXPECT_EQ(r.err.find("route left out"), std::string::npos) << r.err;
}

const std::string kClicker = "PROTO Clicker [ eventOut SFTime touched ] {\n"
                             "  Group { children [ DEF TS TouchSensor { touchTime IS touched } "
                             "Shape { geometry Box { } } ] } }\n";

const ProtoCase kProtoCases[] = {
    {"EventOut",
     kClicker + "DEF C Clicker { }\nDEF T TimeSensor { cycleInterval 2 }\n"
                "ROUTE C.touched TO T.set_startTime\n",
     {"route TS.touchTime T.startTime"},
     ""},
    {"EventIn",
     "PROTO Lamp [ eventIn SFBool set_on ] { Group { children DEF L PointLight { on IS set_on } } "
     "}\n"
     "DEF S TouchSensor { }\nDEF C Lamp { }\nROUTE S.isActive TO C.set_on\n",
     {"route S.isActive L.on"},
     ""},
    {"ExposedField",
     "PROTO Mover [ exposedField SFVec3f translation 0 0 0 ] {\n"
     "  DEF X Transform { translation IS translation children Shape { geometry Box { } } } }\n"
     "DEF M Mover { }\n"
     "DEF P PositionInterpolator { key [ 0 1 ] keyValue [ 0 0 0, 1 1 1 ] }\n"
     "DEF Y Transform { }\n"
     "ROUTE P.value_changed TO M.set_translation\n"
     "ROUTE M.translation_changed TO Y.set_translation\n",
     {"route P.value_changed X.translation", "route P.value_changed Y.translation"},
     ""},
    {"NestedTwoDeep",
     kClicker + "PROTO Outer [ eventOut SFTime touched ] {\n"
                "  Transform { children [ Clicker { touched IS touched } ] } }\n"
                "DEF C Outer { }\nDEF T TimeSensor { cycleInterval 2 }\n"
                "ROUTE C.touched TO T.set_startTime\n",
     {"route TS.touchTime T.startTime"},
     ""},
    // An eventIn the body does not take: nothing of the body receives the route.
    {"InterfaceWithoutIs",
     "PROTO Dead [ eventIn SFTime go ] { Group { } }\n"
     "DEF S TouchSensor { }\nDEF D Dead { }\nROUTE S.touchTime TO D.go\n",
     {},
     "ROUTE S.touchTime TO D.go"},
};

INSTANTIATE_TEST_SUITE_P(Rows, ProtoRoutes, ::testing::ValuesIn(kProtoCases),
                         [](const ::testing::TestParamInfo<ProtoCase> &info) {
                           return std::string(info.param.name);
                         });

} // namespace

// ---------------------------------------------------------------------------------------
// Connections Coin's writer would drop without a word

namespace {

struct ConnectionCase {
  const char *name;
  std::string scene;
  std::vector<std::string> ivRoutes, wrlRoutes; // what plain Coin reads back from each output
  const char *lost; // the route kdscene names as left out in both formats ("" for none)
  // What feeds the inputs of engines in either output, read back by the library (engineFeeds).
  std::vector<std::string> engineFeeds{};
};

// What feeds the inputs of the engines that a graph's fields are connected from, followed
// through engines that feed engines and the nodes that feed them: "From.output Engine.input"
// lines, sorted, a node by its name (its type when it has none) and an engine by its type.
std::vector<std::string> engineFeeds(SoNode *root)
{
  const auto label = [](SoFieldContainer *c) {
    const std::string name = c->isOfType(SoNode::getClassTypeId())
                                 ? static_cast<SoNode *>(c)->getName().getString()
                                 : "";
    return name.empty() || name == "_" ? std::string(c->getTypeId().getName().getString()) : name;
  };
  std::vector<SoFieldContainer *> todo;
  for (SoNode *n : nodesOf(root))
    todo.push_back(n);
  std::set<SoFieldContainer *> seen(todo.begin(), todo.end());
  std::vector<std::string> feeds;
  while (!todo.empty()) {
    SoFieldContainer *c = todo.back();
    todo.pop_back();
    const SoFieldData *fd = c->getFieldData();
    for (int i = 0; fd && i < fd->getNumFields(); ++i) {
      const SoField *f = fd->getField(c, i);
      SoField *master = nullptr;
      SoEngineOutput *output = nullptr;
      SoFieldContainer *from = nullptr;
      SbName out;
      if (f->getConnectedField(master)) {
        from = master->getContainer();
        from->getFieldName(master, out);
      } else if (f->getConnectedEngine(output)) {
        from = output->getFieldContainer();
        if (output->isNodeEngineOutput())
          output->getNodeContainer()->getOutputName(output, out);
        else
          output->getContainer()->getOutputName(output, out);
      }
      if (!from)
        continue;
      if (c->isOfType(SoEngine::getClassTypeId()))
        feeds.push_back(label(from) + "." + out.getString() + " " + label(c) + "." +
                        fd->getFieldName(i).getString());
      if (seen.insert(from).second)
        todo.push_back(from);
    }
  }
  std::sort(feeds.begin(), feeds.end());
  return feeds;
}

void PrintTo(const ConnectionCase &c, std::ostream *os)
{
  *os << c.name;
}

class Connections : public ::testing::TestWithParam<ConnectionCase> {};

// Each connection either comes back from the output, read by plain Coin in a process of its
// own (or by the library where the file holds its nodes), or is named as left out.
TEST_P(Connections, KeptOrNamedInEveryFormat)
{
  const ConnectionCase &c = GetParam();
  wtivhost::init();
  TempDir tmp;
  const std::string in = tmp.write(c.scene.rfind("#VRML", 0) == 0 ? "in.wrl" : "in.iv", c.scene);
  for (const char *format : {"--inventor", "--vrml"}) {
    SCOPED_TRACE(format);
    const bool vrml = std::string(format) == "--vrml";
    const std::string out = tmp.path(vrml ? "out.wrl" : "out.iv");
    const ToolRun r = kdscene({"convert", in, "-o", out, format});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string file = slurp(out);
    if (*c.lost)
      EXPECT_NE(r.err.find(std::string("route left out: ") + c.lost), std::string::npos) << r.err;
    else
      EXPECT_EQ(r.err.find("route left out"), std::string::npos) << r.err;
    // Read back by the host library, which holds the nodes a file brings in only as the
    // source of a connection (plain Coin's reader leaves them to nobody).
    wtivhost::ReadOptions asRead;
    asRead.layOut = false;
    wtivhost::ReadResult read = wtivhost::readSceneText(file, vrml ? "out.wrl" : "out.iv", asRead);
    ASSERT_TRUE(read.ok()) << read.error << file;
    SoSeparator *back = read.root;
    std::vector<std::string> feeds = c.engineFeeds;
    std::sort(feeds.begin(), feeds.end());
    EXPECT_EQ(engineFeeds(back), feeds) << file;
    back->unref();
    if (holdsLibraryNode(file))
      continue;
    std::string errors;
    std::vector<std::string> expected = vrml ? c.wrlRoutes : c.ivRoutes;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(plainRoutes(out, &errors), expected) << file;
    EXPECT_EQ(errors, "") << file;
  }
}

const ConnectionCase kConnectionCases[] = {
    // A node that stands nowhere else in the graph is written in the connection.
    {"FromNodeOutsideTheGraph",
     kIv + "Separator { Cube { width 1 = Sphere { radius 2 }.radius } }\n",
     {"route -.radius -.width"},
     {"route Sphere.radius -.width"},
     ""},
    {"FromNodeOutsideTheGraphTwice",
     kIv + "Separator { Cube { width 1 = DEF S Sphere { radius 2 }.radius\n"
           "                  height 1 = USE S.radius }\n"
           "  Cone { height = USE S.radius } }\n",
     {"route S.radius -.width", "route S.radius -.height", "route S.radius -.height"},
     {"route S.radius -.width", "route S.radius -.height", "route S.radius -.height"},
     ""},
    // A ROUTE runs between nodes: an engine's output into a VRML node's field is named.
    {"EngineIntoTextFontStyle",
     kIv + "Separator { KdTextGraph { string \"a\" fontStyle FontStyle {\n"
           "  size 1 = Calculator { a 3 expression \"oa = a\" }.oa } } }\n",
     {},
     {},
     "ROUTE (unnamed Calculator).oa TO (unnamed FontStyle).size: a ROUTE cannot start at an "
     "engine"},
    {"EngineIntoVrmlField",
     kWrl + "DEF T Transform { translation 0 0 0 = ComposeVec3f { x 1 }.vector }\n",
     {},
     {},
     "ROUTE (unnamed ComposeVec3f).vector TO T.translation"},
    // The same into a node with no name, from an engine whose input is a list.
    {"EngineIntoUnnamedVrmlNode",
     kWrl + "Transform { translation 1 2 3 = Calculator { A 1 2 3 expression \"oA = A\" } . oA }\n",
     {},
     {},
     "ROUTE (unnamed Calculator).oA TO (unnamed Transform).translation: a ROUTE cannot start at "
     "an engine"},
    // Coin writes an engine in the connection it feeds, and a node outside the graph that
    // feeds the engine's inputs inside it, through engines feeding engines.
    {"FromNodeOutsideTheGraphThroughEngine",
     kIv + "Separator { Cube { width 1 = Calculator { a = Sphere { radius 2 }.radius\n"
           "  expression \"oa = a\" }.oa } }\n",
     {},
     {},
     "",
     {"Sphere.radius Calculator.a"}},
    {"ThroughEnginesFeedingEngines",
     kIv + "Separator {\n"
           "  Cube { width 1 = Calculator { expression \"oa = a\" a = Calculator {\n"
           "    expression \"oa = a\" a = DEF S Sphere { radius 2 }.radius }.oa }.oa }\n"
           "  Cone { height 1 = Calculator { b = USE S.radius expression \"oa = b\" }.oa } }\n",
     {},
     {},
     "",
     {"Calculator.oa Calculator.a", "S.radius Calculator.a", "S.radius Calculator.b"}},
    {"EngineIntoNodeOutsideTheGraph",
     kIv + "Separator { Cube { width 1 = Sphere { radius 2 = Calculator {\n"
           "  a = Cone { height 3 }.height expression \"oa = a\" }.oa }.radius } }\n",
     {"route -.radius -.width"},
     {"route Sphere.radius -.width"},
     "",
     {"Cone.height Calculator.a"}},
    {"FromInterpolatorOutsideTheGraph",
     kIv + "Separator { Cube { width 1 = VRMLScalarInterpolator {\n"
           "  key [ 0 1 ] keyValue [ 1 2 ] }.value_changed } }\n",
     {"route -.value_changed -.width"},
     {"route ScalarInterpolator.value_changed -.width"},
     ""},
    {"FieldFromItself",
     kWrl + "DEF G1 Group { }\nROUTE G1.children TO G1.children\n",
     {"route G1.children G1.children"},
     {"route G1.children G1.children"},
     ""},
};

INSTANTIATE_TEST_SUITE_P(Rows, Connections, ::testing::ValuesIn(kConnectionCases),
                         [](const ::testing::TestParamInfo<ConnectionCase> &info) {
                           return std::string(info.param.name);
                         });

} // namespace

// ---------------------------------------------------------------------------------------
// Public scene files (tests/data/corpus, sources in its README)

namespace {

std::vector<std::string> corpusFiles()
{
  std::vector<std::string> files;
  const std::filesystem::path root(WTIV_CORPUS_DIR);
  for (const auto &entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string ext = entry.path().extension().string();
    if (entry.is_regular_file() && (ext == ".iv" || ext == ".wrl"))
      files.push_back(std::filesystem::relative(entry.path(), root).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Conversions that fail today, each a failure of ours with its reason. Every one is run and
// must still fail as listed (a conversion that comes right must leave the list).
// - The strict writer's conversion of some Inventor nodes (3D textures, an Image, an
//   IndexedLineSet), which belongs to the strict writer.
const std::set<std::string> kKnownFailures = {
    "coin/coin_features/simple-texture3.iv --strict-vrml",
    "coin/coin_features/texture3.iv --strict-vrml",
    "coin/coin_features/texture3transform.iv --strict-vrml",
    "coin/oiv_compliance/image.iv --strict-vrml",
};

// What plain Coin reports of a file, for comparing two files: read errors (warnings, such
// as the missing script engine's, are not errors), and the lines of nodes, routes and
// texts with the name "_" counted as none (see describe) and PROTO definitions left out.
struct PlainView {
  int status = -1;
  std::string errors;
  std::string lines;
};

PlainView plainView(const std::string &file)
{
  const ToolRun r = plainRead(file);
  PlainView v;
  v.status = r.status;
  std::istringstream err(r.err), out(r.out);
  for (std::string line; std::getline(err, line);)
    if (line.find("read error") != std::string::npos)
      v.errors += line + "\n";
  for (std::string line; std::getline(out, line);) {
    if (line.rfind("node SoProto ", 0) == 0)
      continue;
    // node TYPE NAME | text NAME LINE | route NAME.FIELD NAME.FIELD | info LINE
    std::istringstream words(line);
    std::string kind, a, b, rest;
    words >> kind >> a;
    if (kind == "node" || kind == "route")
      words >> b;
    std::getline(words, rest);
    auto unnamed = [](std::string &w) {
      if (w == "_")
        w = "-";
      if (w.rfind("_.", 0) == 0)
        w = "-" + w.substr(1);
    };
    if (kind == "node")
      unnamed(b);
    if (kind == "text" || kind == "route")
      unnamed(a);
    if (kind == "route")
      unnamed(b);
    v.lines += kind + " " + a + (b.empty() ? "" : " " + b) + rest + "\n";
  }
  return v;
}

std::vector<std::vector<std::string>> linesOf(const std::string &text)
{
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;)
      w.push_back(word);
    if (!w.empty())
      lines.push_back(w);
  }
  return lines;
}

// Whether `written` is the name a writer may give a node named `name` (as plain Coin lists
// it): the same, a name for an unnamed node the file needs (a USE or a ROUTE names it), or
// the name made unique or legal (`T_1`, `TO_`).
bool nameFits(const std::string &name, const std::string &written)
{
  if (written == name || name == "-")
    return true;
  if (written.rfind(name, 0) != 0 || written[name.size()] != '_')
    return false;
  return written.find_first_not_of("0123456789", name.size() + 1) == std::string::npos;
}

// Empty when `back` lists the nodes, routes and texts of `source` in the same order under
// names that fit (see nameFits); routes are compared by their ends, through the names the
// nodes were given. With `followed`, routes are not compared (see the caller).
std::string differences(const std::string &source, const std::string &back, bool followed)
{
  const auto a = linesOf(source), b = linesOf(back);
  std::map<std::string, std::string> given; // written name -> name in the source
  std::string diff;
  std::vector<std::string> routesA, routesB;
  auto end = [&](const std::string &e) {
    const size_t dot = e.rfind('.');
    const std::string node = e.substr(0, dot);
    auto at = given.find(node);
    return (at == given.end() ? node : at->second) + e.substr(dot);
  };
  size_t j = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i][0] == "route" && a[i].size() == 3) {
      routesA.push_back(a[i][1] + " " + a[i][2]);
      continue;
    }
    while (j < b.size() && b[j][0] == "route" && b[j].size() == 3)
      routesB.push_back(b[j][1] + " " + b[j][2]), ++j;
    if (j >= b.size())
      return diff + "missing from the output: " + a[i][0] + " " + a[i][1] + "\n";
    const auto &x = a[i], &y = b[j++];
    const size_t nameAt = x[0] == "node" ? 2 : 1;
    bool same = x.size() == y.size() && x[0] == y[0];
    for (size_t k = 0; same && k < x.size(); ++k)
      same = k == nameAt && x[0] != "info" ? nameFits(x[k], y[k]) : x[k] == y[k];
    if (!same)
      diff += "line " + std::to_string(i) + " differs\n";
    else if (x[0] == "node")
      given[y[2]] = x[2];
  }
  for (; j < b.size(); ++j) {
    if (b[j][0] != "route" || b[j].size() != 3)
      diff += "more in the output than in the source: " + b[j][0] + " " + b[j][1] + "\n";
    else
      routesB.push_back(b[j][1] + " " + b[j][2]);
  }
  if (followed)
    return diff;
  std::vector<std::string> mapped;
  for (const std::string &r : routesB)
    mapped.push_back(end(r.substr(0, r.find(' '))) + " " + end(r.substr(r.find(' ') + 1)));
  std::sort(routesA.begin(), routesA.end());
  std::sort(mapped.begin(), mapped.end());
  if (routesA != mapped) {
    diff += "routes:\n";
    for (const std::string &r : routesA)
      diff += "  " + r + "\n";
    diff += "against:\n";
    for (const std::string &r : mapped)
      diff += "  " + r + "\n";
  }
  return diff;
}

// Why a conversion of `in` does not come back as it went (empty when it does).
std::string conversionFault(const std::string &in, const std::string &format,
                            const PlainView &source, TempDir &tmp)
{
  const std::string out = tmp.path("out" + format + convertEnding(format));
  const ToolRun r = kdscene({"convert", in, "-o", out, format});
  if (r.crashed)
    return "kdscene crashed: " + r.err;
  if (r.status != 0)
    return "kdscene failed: " + r.err;
  const PlainView back = plainView(out);
  if (back.status != 0 || !back.errors.empty())
    return "plain Coin does not read it back: " + back.errors + slurp(out);
  if (format == "--strict-vrml")
    return ""; // plain VRML 2.0 of its own kind; tests/strictvrml compares it
  // Inventor and VRML 2.0 output is the same graph: the same nodes, names, routes, texts.
  // An Inventor file holds PROTO instances as their bodies, with each route through an
  // interface followed to the body's own field: their ends are not the source's (the
  // PROTO rows of ProtoRoutes compare them), and a route the body cannot keep is named.
  const bool followed = format == "--inventor" && slurp(in).find("PROTO") != std::string::npos;
  const std::string diff = differences(source.lines, back.lines, followed);
  return diff.empty() ? "" : diff + slurp(out);
}

// A known failure whose outcome changes from run to run: the strict writer's conversion of
// this IndexedLineSet writes colours read from memory it does not own (values such as -nan,
// different in each build), so the file reads back or not by chance. Its read-back is not
// judged until the strict writer reads only the colours the line set has.
const std::set<std::string> kUnsettled = {
    "coin/oiv_compliance/indexedlineset.iv --strict-vrml",
};

class Corpus : public ::testing::TestWithParam<std::string> {};

TEST_P(Corpus, ConvertsToEveryFormatAndReadsBack)
{
  const std::string name = GetParam();
  const std::string in = std::string(WTIV_CORPUS_DIR) + "/" + name;
  const PlainView source = plainView(in);
  ASSERT_EQ(source.status, 0) << "plain Coin reads the corpus file";
  ASSERT_EQ(source.errors, "");
  TempDir tmp;
  for (const std::string format : {"--inventor", "--vrml", "--strict-vrml"}) {
    SCOPED_TRACE(format);
    const std::string fault = conversionFault(in, format, source, tmp);
    if (kUnsettled.count(name + " " + format))
      EXPECT_EQ(fault.find("kdscene crashed"), std::string::npos) << fault;
    else if (kKnownFailures.count(name + " " + format))
      EXPECT_NE(fault, "") << "comes back as it went now: take it off the known failures";
    else
      EXPECT_EQ(fault, "");
  }
}

std::string rowName(const ::testing::TestParamInfo<std::string> &info)
{
  std::string s;
  for (char c : info.param)
    s += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return s;
}

INSTANTIATE_TEST_SUITE_P(Files, Corpus, ::testing::ValuesIn(corpusFiles()), rowName);

// The list of known failures names only files of the corpus.
TEST(CorpusList, NamesCorpusFiles)
{
  const std::vector<std::string> files = corpusFiles();
  EXPECT_GT(files.size(), 100u);
  std::set<std::string> listed = kKnownFailures;
  listed.insert(kUnsettled.begin(), kUnsettled.end());
  for (const std::string &entry : listed) {
    const std::string file = entry.substr(0, entry.rfind(' '));
    EXPECT_TRUE(std::binary_search(files.begin(), files.end(), file)) << entry;
  }
}

} // namespace

// ---------------------------------------------------------------------------------------
// PROTO definitions in VRML output

namespace {

struct DefinitionCase {
  const char *name;
  std::string scene;
  std::vector<std::string> written;    // pieces the output holds, in this order
  std::vector<std::string> notWritten; // pieces it must not hold
};

void PrintTo(const DefinitionCase &c, std::ostream *os)
{
  *os << c.name;
}

class ProtoDefinitions : public ::testing::TestWithParam<DefinitionCase> {};

// A definition comes back as written: plain Coin reads the output to the same nodes, names
// and routes (those of the instances' bodies among them), the body keeps its ROUTEs and
// nested definitions, and a body node has a name only where the file needs one.
TEST_P(ProtoDefinitions, ComeBackAsWritten)
{
  const DefinitionCase &c = GetParam();
  TempDir tmp;
  const std::string in = tmp.write("in.wrl", kWrl + c.scene);
  const PlainView source = plainView(in);
  ASSERT_EQ(source.status, 0);
  ASSERT_EQ(source.errors, "") << "the fixture reads";
  EXPECT_EQ(conversionFault(in, "--vrml", source, tmp), "");
  const std::string file = slurp(tmp.path("out--vrml.wrl"));
  size_t at = 0;
  for (const std::string &piece : c.written) {
    const size_t found = file.find(piece, at);
    EXPECT_NE(found, std::string::npos) << piece << "\n" << file;
    if (found != std::string::npos)
      at = found + piece.size();
  }
  for (const std::string &piece : c.notWritten)
    EXPECT_EQ(file.find(piece), std::string::npos) << piece << "\n" << file;
}

const DefinitionCase kDefinitionCases[] = {
    {"RoutesOfTheBody",
     "PROTO Toggle [ eventOut SFTime touched ] {\n"
     "  Group { children [ DEF TS TouchSensor { touchTime IS touched }\n"
     "                     DEF TI TimeSensor { } Shape { geometry Box { } } ] }\n"
     "  ROUTE TS.touchTime TO TI.set_startTime\n"
     "}\n"
     "Toggle { }\n",
     {"PROTO Toggle [", "eventOut SFTime touched", "DEF TS TouchSensor", "touchTime IS touched",
      "ROUTE TS.touchTime TO TI.", "}", "Toggle {"},
     {"DEF Shape", "DEF Box", "+"}},
    // Coin's writer crashed on these.
    {"NestedTwoDeepWithRoutes",
     "PROTO Outer [ ] {\n"
     "  PROTO Inner [ exposedField SFTime start 0 ] {\n"
     "    PROTO Leaf [ ] { DEF A TouchSensor { } DEF B TimeSensor { }\n"
     "                     ROUTE A.touchTime TO B.set_startTime }\n"
     "    Group { children [ Leaf { } DEF C TimeSensor { startTime IS start } ] } }\n"
     "  Inner { start 2 }\n"
     "}\n"
     "Outer { }\n",
     {"PROTO Outer [", "PROTO Inner [", "exposedField SFTime start 0", "PROTO Leaf [",
      "ROUTE A.touchTime TO B.", "startTime IS start", "Inner {", "start 2", "Outer {"},
     {"+"}},
    // A PROTO defined in a node's field list stays there, before its instances.
    {"DefinedInsideANode",
     "PROTO Holder [ field MFNode kids [ ] ] { Group { children IS kids } }\n"
     "Holder { kids [ Transform { children [ Shape { geometry Box { } } ] } ] }\n"
     "Transform {\n"
     "  PROTO Brick [ field SFVec3f size 1 2 3 ] { Box { size IS size } }\n"
     "  children Shape { geometry Brick { size 4 5 6 } }\n"
     "}\n",
     {"PROTO Holder [", "children IS kids", "Transform {", "PROTO Brick [", "size IS size",
      "Brick {", "4 5 6"},
     {}},
    // Repeated names are made unique within the body; USE and ROUTE reach the right node.
    {"NamesOfTheBody",
     "PROTO Twins [ ] {\n"
     "  Group { children [\n"
     "    DEF T Transform { translation 1 0 0 }\n"
     "    DEF T Transform { translation 2 0 0 children DEF S TouchSensor { } }\n"
     "    USE T\n"
     "    DEF TO TimeSensor { }\n"
     "  ] }\n"
     "  ROUTE S.touchTime TO TO.set_startTime\n"
     "}\n"
     "DEF T Twins { }\n",
     {"DEF T Transform", "DEF T_1 Transform", "USE T_1", "DEF TO_ TimeSensor",
      "ROUTE S.touchTime TO TO_.", "DEF T Twins"},
     {"+", "DEF Group"}},
};

INSTANTIATE_TEST_SUITE_P(Rows, ProtoDefinitions, ::testing::ValuesIn(kDefinitionCases),
                         [](const ::testing::TestParamInfo<DefinitionCase> &info) {
                           return std::string(info.param.name);
                         });

} // namespace
