// The kdscene tool, run as a user runs it: the built binary on the examples and on small
// scenes, its output checked against what the library makes of the same scene in this
// process (layout), read back (convert), looked at (render pixels) and its errors and exit
// codes.

#include <Inventor/SbViewportRegion.h>
#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/fields/SoFieldData.h>
#include <Inventor/lists/SoFieldList.h>
#include <Inventor/lists/SoPathList.h>
#include <Inventor/misc/SoChildList.h>
#include <Inventor/nodes/SoCube.h>
#include <Inventor/nodes/SoFile.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSwitch.h>
#include <Inventor/nodes/SoTransform.h>
#include <Inventor/sensors/SoSensorManager.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <vrml/VrmlFontStyle.h>
#include <vrml/VrmlHeldNodes.h>
#include <wtivhost/LayoutReport.h>
#include <wtivnodes/KdBMRenderOptions.h>
#include <wtivnodes/KdInfo.h>
#include <wtivnodes/KdMultiButton.h>
#include <wtivnodes/KdTextGraph.h>

#include "FieldCompare.h"
#include "PngImage.h"
#include "SceneIO.h"
#include "TestNodes.h"
#include "ToolRun.h"
#include "WtivTestEnv.h"

using namespace wtivtest;

namespace {

// The tool, not the namespace of its layout report.
using wtivtest::kdscene;

const std::string kExamples = WTIV_EXAMPLES_DIR;

// ---------------------------------------------------------------------------------------
// The layout report, read with nlohmann-json. Keys are read with at(), so a missing one
// fails the test with the key's name rather than reading nothing.

using Json = nlohmann::json;

// ---------------------------------------------------------------------------------------
// The same scene in this process

// Reads a scene file and lays it out as a host does: reshape every button, then run the
// delay queue empty.
SoSeparator *readLaidOut(const std::string &path)
{
  SoInput in;
  if (!in.openFile(path.c_str()))
    return nullptr;
  SoSeparator *root = SoDB::readAll(&in);
  if (!root)
    return nullptr;
  root->ref();
  layOutButtons(root);
  return root;
}

template <class T> std::vector<T *> allOf(SoNode *root)
{
  std::vector<T *> found;
  std::set<SoNode *> seen;
  SoSearchAction sa;
  sa.setType(T::getClassTypeId());
  sa.setInterest(SoSearchAction::ALL);
  sa.setSearchingAll(TRUE);
  sa.apply(root);
  for (int i = 0; i < sa.getPaths().getLength(); ++i) {
    SoNode *n = sa.getPaths()[i]->getTail();
    if (seen.insert(n).second)
      found.push_back(static_cast<T *>(n));
  }
  return found;
}

const Json *entryNamed(const Json &list, const std::string &name)
{
  for (const Json &e : list)
    if (e.at("name") == name)
      return &e;
  return nullptr;
}

Json layoutJson(const std::string &file)
{
  ToolRun r = kdscene({"layout", "--json", file});
  EXPECT_EQ(r.status, 0) << r.err;
  Json doc = Json::parse(r.out, nullptr, /*allow_exceptions=*/false);
  EXPECT_FALSE(doc.is_discarded()) << r.out;
  return doc;
}

// ---------------------------------------------------------------------------------------
// Layout

// The tool's entry for one button against what the library made of it: size, variant,
// transform, the attached content's box; under "grow" the box the tool calls measured is
// the one the size was made from. A failure ends this button's check only.
void checkButtonEntry(const Json &entries, KdMultiButton *b)
{
  const std::string name = b->getName().getString();
  SCOPED_TRACE(name);
  ASSERT_FALSE(name.empty()) << "the examples name every button";
  const Json *e = entryNamed(entries, name);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->at("policy").get<std::string>(), b->resizePolicy.getValue().getString());
  EXPECT_FLOAT_EQ(e->at("width").get<float>(), b->width.getValue());
  EXPECT_FLOAT_EQ(e->at("height").get<float>(), b->height.getValue());

  SoSwitch *sw = firstOf<SoSwitch>(b->geometry.getValue());
  ASSERT_NE(sw, nullptr);
  EXPECT_EQ(e->at("variant").get<int>(), sw->whichChild.getValue());
  EXPECT_EQ(e->at("variants").get<int>(), sw->getNumChildren());
  ASSERT_GE(sw->whichChild.getValue(), 0) << "a laid-out button shows a variant";

  SoTransform *xf = firstOf<SoTransform>(b->geometry.getValue());
  ASSERT_NE(xf, nullptr);
  SbMatrix m;
  m.setTransform(xf->translation.getValue(), xf->rotation.getValue(), xf->scaleFactor.getValue(),
                 xf->scaleOrientation.getValue(), xf->center.getValue());
  const Json &matrix = e->at("transform").at("matrix");
  ASSERT_EQ(matrix.size(), 16u);
  for (int k = 0; k < 16; ++k)
    EXPECT_NEAR(matrix.at(k).get<float>(), m[k / 4][k % 4], 1e-5) << "matrix entry " << k;
  for (int k = 0; k < 3; ++k) {
    EXPECT_FLOAT_EQ(e->at("transform").at("translation").at(k).get<float>(),
                    xf->translation.getValue()[k]);
    EXPECT_FLOAT_EQ(e->at("transform").at("scale").at(k).get<float>(),
                    xf->scaleFactor.getValue()[k]);
  }

  const SbBox3f inked = boxOf(b->attachTo.getValue());
  for (int k = 0; k < 3; ++k) {
    EXPECT_FLOAT_EQ(e->at("inked").at("min").at(k).get<float>(), inked.getMin()[k]);
    EXPECT_FLOAT_EQ(e->at("inked").at("max").at(k).get<float>(), inked.getMax()[k]);
  }
  KdTextGraph *text = firstOf<KdTextGraph>(b->attachTo.getValue());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(e->at("text").get<std::string>(), text->getName().getString());
  EXPECT_FLOAT_EQ(e->at("fontSize").get<float>(), text->getFontSize());

  // Under "grow" the size is the measured box plus the margins in font sizes.
  if (b->resizePolicy.getValue() == "grow") {
    const float F = text->getFontSize();
    const Json &c = e->at("content");
    EXPECT_NEAR(b->width.getValue(),
                c.at("max").at(0).get<float>() - c.at("min").at(0).get<float>() +
                    (b->leftMargin.getValue() + b->rightMargin.getValue()) * F,
                1e-5);
    EXPECT_NEAR(b->height.getValue(),
                c.at("max").at(1).get<float>() - c.at("min").at(1).get<float>() +
                    (b->topMargin.getValue() + b->bottomMargin.getValue()) * F,
                1e-5);
  }
}

// The tool's entry for one text node against the node.
void checkTextEntry(const Json &entries, KdTextGraph *t)
{
  SCOPED_TRACE(t->getName().getString());
  const Json *e = entryNamed(entries, t->getName().getString());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->at("textType").get<int>(), t->textType.getValue());
  ASSERT_EQ(e->at("lines").size(), static_cast<size_t>(t->string.getNum()));
  for (int k = 0; k < t->string.getNum(); ++k)
    EXPECT_EQ(e->at("lines").at(k).get<std::string>(), t->string[k].getString());
  EXPECT_FLOAT_EQ(e->at("fontSize").get<float>(), t->getFontSize());
  EXPECT_FLOAT_EQ(e->at("spacing").get<float>(), t->getSpacing());
  EXPECT_EQ(e->at("justify").get<std::string>(), t->getJustify()->getString());
  EXPECT_EQ(e->at("family").get<std::string>(), t->getFontFamily()->getString());
  EXPECT_EQ(e->at("beveled").get<bool>(), static_cast<bool>(t->isBeveled.getValue()));
  const SbBox3f box = boxOf(t);
  for (int k = 0; k < 3; ++k)
    EXPECT_FLOAT_EQ(e->at("box").at("max").at(k).get<float>(), box.getMax()[k]);
}

// What the tool reports for each button and text of an example is what the library made of
// the same scene.
class ReportOnExample : public ::testing::TestWithParam<const char *> {};

TEST_P(ReportOnExample, MatchesTheLibrary)
{
  const std::string file = kExamples + "/" + GetParam();
  const Json doc = layoutJson(file);
  SoSeparator *root = readLaidOut(file);
  ASSERT_NE(root, nullptr);
  root->unrefNoDelete();
  Ref<SoSeparator> held(root);

  const std::vector<KdMultiButton *> buttons = allOf<KdMultiButton>(root);
  EXPECT_EQ(doc.at("buttons").size(), buttons.size());
  for (KdMultiButton *b : buttons)
    checkButtonEntry(doc.at("buttons"), b);
  const std::vector<KdTextGraph *> texts = allOf<KdTextGraph>(root);
  EXPECT_EQ(doc.at("texts").size(), texts.size());
  for (KdTextGraph *t : texts)
    checkTextEntry(doc.at("texts"), t);
}

INSTANTIATE_TEST_SUITE_P(KdsceneLayout, ReportOnExample,
                         ::testing::Values("buttons.iv", "buttons.wrl", "text3d.iv"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });

// The routed label in the VRML example has the lines the ROUTE carried, and its button
// grew around them rather than around the placeholder.
TEST(KdsceneLayout, VrmlExampleFollowsItsRoute)
{
  const Json doc = layoutJson(kExamples + "/buttons.wrl");
  const Json *label = entryNamed(doc.at("texts"), "Label");
  ASSERT_NE(label, nullptr);
  ASSERT_EQ(label->at("lines").size(), 2u);
  EXPECT_EQ(label->at("lines").at(0).get<std::string>(), "Routed");
  const Json *button = entryNamed(doc.at("buttons"), "LabelButton");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->at("variant").get<int>(), 0) << "two lines make a near-square button";
  const Json &box = label->at("box");
  EXPECT_NEAR(button->at("width").get<float>(),
              box.at("max").at(0).get<float>() - box.at("min").at(0).get<float>() + 1.0f, 1e-5);
}

// Each button the layout cannot use (or measures without a text) is named on standard error
// with the reason, by layout (text and JSON) and render alike; the report itself stays on
// standard output and the exit status is 0. A button with all it needs gets no warning.
TEST(KdsceneLayout, WarnsAboutButtonsTheLayoutCannotUse)
{
  const std::string text =
      "DEF T KdTextGraph { string \"Label\" fontStyle FontStyle { size 1 } }\n";
  const std::string goodGeometry = "geometry Separator { Transform { } Switch { Cube { } } }";
  struct Row {
    const char *name;
    std::string body;   // the scene after the text node; the button is DEF B
    const char *reason; // in the warning line; "" for none
  };
  const Row rows[] = {
      {"usable", "DEF B KdMultiButton { " + goodGeometry + " attachTo USE T }", ""},
      {"VRML Switch",
       "DEF B KdMultiButton { geometry Separator { VRMLSwitch { whichChoice 0 choice Cube { } } }"
       " attachTo USE T }",
       "no Inventor Switch in its geometry (a VRML Switch is not one); not laid out"},
      {"no switch", "DEF B KdMultiButton { geometry Separator { Cube { } } attachTo USE T }",
       "no Inventor Switch in its geometry; not laid out"},
      {"geometry is the switch",
       "DEF B KdMultiButton { geometry Switch { Cube { } Cube { width 4 } } attachTo USE T }",
       "no transform to write: no Transform in its geometry, and its geometry (Switch) cannot "
       "take one (it is no group, or shows one child at a time); not laid out"},
      {"empty switch",
       "DEF B KdMultiButton { geometry Separator { Transform { } Switch { } } attachTo USE T }",
       "its Switch is empty: no variant to show; not laid out"},
      {"empty content", "DEF B KdMultiButton { " + goodGeometry + " }",
       "nothing attached: the attached Separator has nothing to measure"},
      {"content without text",
       "DEF B KdMultiButton { " + goodGeometry + " attachTo Cube { height 3 } }",
       "the attached content holds no KdTextGraph: laid out from the content's height (3) as its "
       "font size"},
  };
  TempDir tmp;
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    const std::string file =
        tmp.write("w.iv", "#Inventor V2.1 ascii\nSeparator {\n" + text + row.body + "\n}\n");
    const std::string reason = row.reason;
    const struct {
      const char *command;
      std::vector<std::string> args;
    } runs[] = {{"layout", {"layout", file}},
                {"layout", {"layout", "--json", file}},
                {"render", {"render", file, "-o", tmp.path("w.png"), "--size", "32x32"}}};
    for (const auto &run : runs) {
      const ToolRun r = kdscene(run.args);
      EXPECT_EQ(r.status, 0) << run.args[1] << ": " << r.err;
      if (reason.empty()) {
        EXPECT_EQ(r.err, "") << run.args[1];
      } else {
        EXPECT_EQ(r.err,
                  std::string("kdscene ") + run.command + ": warning: button B: " + reason + "\n")
            << run.args[1];
      }
      if (run.args[1] == "--json") {
        EXPECT_TRUE(Json::accept(r.out)) << "standard output holds the report only";
      }
    }
  }
}

// The rows no file can hold, built in code and reported by the same function the tool uses:
// fields holding no node, and a switch the search reaches inside a File node, where there is
// no transform and no group to put one in.
TEST(KdsceneLayout, WarningsForGraphsBuiltInCode)
{
  TempDir tmp;
  static std::string variantsFile;
  variantsFile = tmp.write("variants.iv", "#Inventor V2.1 ascii\nSwitch { Cube { } }\n");
  KdTextGraph *text = new KdTextGraph;
  text->ref(); // shared by every row's button
  text->string.setValue("Label");
  struct Row {
    const char *name;
    std::function<void(KdMultiButton *)> make;
    std::vector<std::string> warnings;
  };
  const std::vector<Row> rows = {
      {"geometry NULL",
       [](KdMultiButton *b) { b->geometry = nullptr; },
       {"no Inventor Switch in its geometry (geometry holds no node); not laid out"}},
      {"attachTo NULL",
       [](KdMultiButton *b) {
         SoSeparator *g = new SoSeparator;
         SoSwitch *sw = new SoSwitch;
         sw->addChild(new SoCube);
         g->addChild(sw);
         b->geometry = g;
         b->attachTo = nullptr;
       },
       {"nothing attached (attachTo holds no node); not laid out"}},
      {"switch inside a File node",
       [](KdMultiButton *b) {
         SoFile *file = new SoFile;
         file->name = variantsFile.c_str();
         b->geometry = file;
       },
       {"no transform to write: no Transform in its geometry, and its geometry (File) cannot "
        "take one (it is no group, or shows one child at a time); not laid out"}},
  };
  SoFile::setSearchOK(TRUE); // searches enter the File's children, as the layout's do
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    SoSeparator *root = new SoSeparator;
    root->ref();
    KdMultiButton *b = new KdMultiButton;
    b->setName("B");
    b->attachTo = text;
    row.make(b);
    root->addChild(b);
    b->reshape();
    const wtivhost::LayoutReport report = wtivhost::layoutReport(root);
    EXPECT_EQ(report.report.rfind("button B\n", 0), 0u) << report.report;
    std::vector<std::string> expected;
    for (const std::string &w : row.warnings)
      expected.push_back("button B: " + w);
    EXPECT_EQ(report.warnings, expected);
    root->unref();
  }
  SoFile::setSearchOK(FALSE);
  text->unref();
}

// Under "baseline" the tool reports the font-metric extent it was sized to, beside the inked
// box: the example's label has neither ascenders nor descenders, so its ink is much lower.
TEST(KdsceneLayout, BaselineButtonReportsTheExtentItWasSizedTo)
{
  const Json doc = layoutJson(kExamples + "/buttons.iv");
  const Json *b = entryNamed(doc.at("buttons"), "BaselineButton");
  ASSERT_NE(b, nullptr);
  const float measured =
      b->at("content").at("max").at(1).get<float>() - b->at("content").at("min").at(1).get<float>();
  const float inked =
      b->at("inked").at("max").at(1).get<float>() - b->at("inked").at("min").at(1).get<float>();
  EXPECT_NEAR(measured, 1.0f, 1e-5) << "one line of size 1";
  EXPECT_GT(inked, 0.3f * measured) << "an x-height of ink";
  EXPECT_LT(inked, 0.6f * measured) << "an x-height of ink";
  EXPECT_NEAR(b->at("height").get<float>(), measured + 0.4f, 1e-5);
}

// Coin's strings are bytes; JSON holds UTF-8 only. A line that is not UTF-8 stands in the
// JSON with each stray byte as U+FFFD, so any JSON reader takes the document; the text form
// keeps the bytes.
TEST(KdsceneLayout, JsonIsValidForTextThatIsNotUtf8)
{
  const std::string scene = "#Inventor V2.1 ascii\nDEF T KdTextGraph { string [\"caf\xe9\", "
                            "\"\xc3\xa9t\xc3\xa9\"] }\n";
  const ToolRun r = kdscene({"layout", "--json", "-"}, &scene);
  ASSERT_EQ(r.status, 0) << r.err;
  const Json doc = Json::parse(r.out, nullptr, /*allow_exceptions=*/false);
  ASSERT_FALSE(doc.is_discarded()) << r.out;
  const Json *t = entryNamed(doc.at("texts"), "T");
  ASSERT_NE(t, nullptr) << r.out;
  EXPECT_EQ(t->at("lines"), Json::array({"caf\xef\xbf\xbd", "\xc3\xa9t\xc3\xa9"}));
  const ToolRun text = kdscene({"layout", "-"}, &scene);
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("\"caf\xe9\""), std::string::npos) << text.out;
}

// The text form names every button and text node with its size, variant and lines, and
// unnamed nodes by their path.
TEST(KdsceneLayout, TextFormNamesEveryNode)
{
  ToolRun r = kdscene({"layout", kExamples + "/buttons.iv"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char *line : {"button BeginButton\n", "button MiddleButton\n", "button EndButton\n",
                           "button BaselineButton\n", "text BeginLabel\n", "policy     constant",
                           "size       12 x 1.6", "variant    2 of 3",
                           "lines      2 \"Two lines\" \"centred\"", "justify \"END\""})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;

  TempDir tmp;
  const std::string file =
      tmp.write("unnamed.iv", std::string(kInventorHeader) +
                                  "\nSeparator { Cube {} KdTextGraph { string \"x\" } }\n");
  r = kdscene({"layout", file});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("text /KdTextGraph[1]\n"), std::string::npos) << r.out;
}

// ---------------------------------------------------------------------------------------
// Convert

// The DEF names and node types of a graph in the order a walk meets them (children and node
// fields; a text node's hidden graph is not part of the file), and every connection into a
// field of a named node.
struct GraphSummary {
  std::vector<std::string> nodes;
  std::set<std::string> routes;
  std::map<std::string, SoNode *> named;
};

void summarize(SoNode *node, GraphSummary &s, std::set<SoNode *> &seen)
{
  if (!node || !seen.insert(node).second)
    return;
  const std::string name = node->getName().getString();
  s.nodes.push_back(std::string(node->getTypeId().getName().getString()) + " " + name);
  if (!name.empty())
    s.named[name] = node;
  const SoFieldData *fd = node->getFieldData();
  for (int i = 0; fd && i < fd->getNumFields(); ++i) {
    SoField *f = fd->getField(node, i);
    SoFieldList masters;
    f->getConnections(masters);
    for (int m = 0; m < masters.getLength(); ++m) {
      SoFieldContainer *from = masters[m]->getContainer();
      SbName fromField;
      from->getFieldName(masters[m], fromField);
      const SbName fromName = from->isOfType(SoBase::getClassTypeId())
                                  ? static_cast<SoBase *>(from)->getName()
                                  : SbName("");
      s.routes.insert(std::string(fromName.getString()) + "." + fromField.getString() + " -> " +
                      name + "." + fd->getFieldName(i).getString());
    }
  }
  std::vector<SoNode *> held;
  VrmlHeldNodes::append(node, held);
  for (SoNode *n : held)
    summarize(n, s, seen);
  if (node->isOfType(SoGroup::getClassTypeId())) {
    SoChildList *kids = node->getChildren();
    for (int i = 0; kids && i < kids->getLength(); ++i)
      summarize((*kids)[i], s, seen);
  }
}

GraphSummary summary(SoNode *root)
{
  GraphSummary s;
  std::set<SoNode *> seen;
  summarize(root, s, seen);
  return s;
}

// Converting an example to Inventor or VRML 2.0 and reading the result gives the same graph:
// the same nodes in the same order with the same DEF names, the same routes, our nodes
// field by field equal, and the same layout.
TEST(KdsceneConvert, RoundTripsReadBackEqual)
{
  const std::vector<std::string> examples = {"buttons.iv", "buttons.wrl", "text3d.iv",
                                             "datanodes.iv"};
  const std::vector<std::pair<std::string, std::string>> formats = {
      {"--inventor", "#Inventor V2.1 ascii"}, {"--vrml", "#VRML V2.0 utf8"}};
  TempDir tmp;
  for (const std::string &example : examples) {
    for (const auto &format : formats) {
      SCOPED_TRACE(example + " " + format.first);
      const std::string in = kExamples + "/" + example,
                        out = tmp.path("out" + convertEnding(format.first));
      ToolRun r = kdscene({"convert", in, "-o", out, format.first});
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(slurp(out).rfind(format.second, 0), 0u) << "header";

      SoSeparator *a = readLaidOut(in);
      SoSeparator *b = readLaidOut(out);
      ASSERT_NE(a, nullptr);
      ASSERT_NE(b, nullptr) << slurp(out);
      const GraphSummary sa = summary(a), sb = summary(b);
      EXPECT_EQ(sa.nodes, sb.nodes);
      EXPECT_EQ(sa.routes, sb.routes);
      int ours = 0;
      for (const auto &entry : sa.named) {
        SoNode *node = entry.second;
        if (!node->isOfType(KdTextGraph::getClassTypeId()) &&
            !node->isOfType(KdMultiButton::getClassTypeId()) &&
            !node->isOfType(KdInfo::getClassTypeId()) &&
            !node->isOfType(KdBMRenderOptions::getClassTypeId()))
          continue;
        ++ours;
        auto other = sb.named.find(entry.first);
        ASSERT_NE(other, sb.named.end()) << entry.first;
        EXPECT_EQ(fieldDifferences(node, other->second), "") << entry.first;
        if (node->isOfType(KdTextGraph::getClassTypeId())) {
          EXPECT_EQ(fieldDifferences(static_cast<KdTextGraph *>(node)->getFontStyleNode(),
                                     static_cast<KdTextGraph *>(other->second)->getFontStyleNode()),
                    "")
              << entry.first << " fontStyle";
        }
      }
      EXPECT_GT(ours, 0);
      a->unref();
      b->unref();
      EXPECT_EQ(layoutJson(in).at("buttons").size(), layoutJson(out).at("buttons").size());
    }
  }
}

// A round trip through VRML 2.0 keeps an Inventor button working: its switch is read back as
// an Inventor switch (not a VRML Switch), so the layout output is the same.
TEST(KdsceneConvert, VrmlRoundTripKeepsTheLayout)
{
  TempDir tmp;
  for (const char *example : {"buttons.iv", "buttons.wrl"}) {
    SCOPED_TRACE(example);
    const std::string in = kExamples + "/" + example;
    ASSERT_EQ(kdscene({"convert", in, "--vrml", "-o", tmp.path("a.wrl")}).status, 0);
    ASSERT_EQ(kdscene({"convert", tmp.path("a.wrl"), "-o", tmp.path("b.iv")}).status, 0);
    const ToolRun first = kdscene({"layout", in}), vrml = kdscene({"layout", tmp.path("a.wrl")}),
                  back = kdscene({"layout", tmp.path("b.iv")});
    EXPECT_EQ(first.out, vrml.out);
    EXPECT_EQ(first.out, back.out);
  }
}

// Strict VRML output is read by plain Coin, which knows none of our classes: the text nodes
// are VRML Text with their names and lines, a button is a VRML group of its shapes, routes
// are kept, KdInfo is a WorldInfo, and what has no VRML 2.0 form is named on standard error.
TEST(KdsceneConvert, StrictVrmlIsReadByPlainCoin)
{
  struct Row {
    const char *example;
    std::vector<std::string> plainLines; // lines the plain reader prints
    std::vector<std::string> leftOut;    // names on standard error
  };
  const std::vector<Row> rows = {
      {"buttons.iv",
       {"text BeginLabel Start", "text MiddleLabel centred", "text EndLabel Fixed size at END",
        "node VRMLGroup BeginButton", "node VRMLBox -", "node VRMLViewpoint -"},
       {}},
      {"buttons.wrl",
       {"text Label Routed", "route Source.string Label.string",
        "info buttons.wrl: a routed label in a button", "node VRMLGroup LabelButton",
        "node VRMLBox -"},
       {}},
      {"datanodes.iv",
       {"info libwtivnodes example: data nodes"},
       {"KdBMRenderOptions \"Options\""}},
      // What the two texts draw: the bevelled solid text's triangles, the image's box.
      {"text3d.iv", {"node VRMLIndexedFaceSet Title", "node VRMLNormal -", "node VRMLBox -"}, {}},
  };
  TempDir tmp;
  for (const Row &row : rows) {
    SCOPED_TRACE(row.example);
    const std::string out = tmp.path("strict.wrl");
    ToolRun r = kdscene({"convert", kExamples + "/" + row.example, "--strict-vrml", "-o", out});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string file = slurp(out);
    for (const char *type : {"KdTextGraph", "KdMultiButton", "KdInfo", "KdBMRenderOptions"})
      EXPECT_EQ(file.find(type), std::string::npos) << type << " in strict output";
    const ToolRun plain = plainRead(out);
    ASSERT_EQ(plain.status, 0) << plain.out << plain.err;
    for (const std::string &line : row.plainLines)
      EXPECT_NE(plain.out.find(line + "\n"), std::string::npos) << line << "\n" << plain.out;
    for (const std::string &name : row.leftOut)
      EXPECT_NE(r.err.find("left out (no VRML 2.0 equivalent): " + name), std::string::npos)
          << r.err;
    if (row.leftOut.empty()) {
      EXPECT_EQ(r.err.find("left out"), std::string::npos) << r.err;
    }
    // The orthographic camera of buttons.iv is written as a Viewpoint, with a warning.
    const bool orthographic = std::string(row.example) == "buttons.iv";
    EXPECT_EQ(r.err.find("warning: approximated: OrthographicCamera as a Viewpoint") !=
                  std::string::npos,
              orthographic)
        << r.err;
  }
}

// ---------------------------------------------------------------------------------------
// Render

struct PixelBox {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, count = 0;
  void add(int x, int y)
  {
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    ++count;
  }
};

bool near(const unsigned char *p, int r, int g, int b, int tolerance = 12)
{
  return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance &&
         std::abs(p[2] - b) <= tolerance;
}

// One red button around white text, drawn flat on a black background: the button's colour
// surrounds the text on all four sides, the text's white lies inside the button, and the
// text is in front (white pixels within the red area, not hidden by it).
TEST(KdsceneRender, ButtonIsDrawnBehindTheText)
{
  TempDir tmp;
  const std::string scene = tmp.write("button.iv", std::string(kInventorHeader) + R"(
Separator {
  LightModel { model BASE_COLOR }
  BaseColor { rgb 1 1 1 }
  DEF Label KdTextGraph { string "Hello" fontStyle FontStyle { size 1 justify "MIDDLE" } }
  DEF Button KdMultiButton {
    leftMargin 1 rightMargin 1 topMargin 0.5 bottomMargin 0.5
    geometry Separator { Switch { Separator { BaseColor { rgb 1 0 0 } Cube { width 1 height 1 depth 0.1 } } } }
    attachTo USE Label
  }
}
)");
  const std::string png = tmp.path("button.png");
  ToolRun r = kdscene({"render", scene, "-o", png, "--size", "320x200", "--background", "black"});
  ASSERT_EQ(r.status, 0) << r.err;
  PngImage image;
  ASSERT_TRUE(image.read(png));
  ASSERT_EQ(image.width, 320);
  ASSERT_EQ(image.height, 200);

  PixelBox red, white;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      if (near(image.at(x, y), 255, 0, 0))
        red.add(x, y);
      if (near(image.at(x, y), 255, 255, 255, 40))
        white.add(x, y);
    }
  ASSERT_GT(red.count, 1000) << "the button is drawn";
  ASSERT_GT(white.count, 50) << "the text is drawn";
  // The text lies inside the button, with button colour beyond it on every side.
  EXPECT_GT(white.x0, red.x0);
  EXPECT_LT(white.x1, red.x1);
  EXPECT_GT(white.y0, red.y0);
  EXPECT_LT(white.y1, red.y1);
  const int midX = (white.x0 + white.x1) / 2, midY = (white.y0 + white.y1) / 2;
  EXPECT_TRUE(near(image.at((red.x0 + white.x0) / 2, midY), 255, 0, 0)) << "left of the text";
  EXPECT_TRUE(near(image.at((red.x1 + white.x1) / 2, midY), 255, 0, 0)) << "right of the text";
  EXPECT_TRUE(near(image.at(midX, (red.y0 + white.y0) / 2), 255, 0, 0)) << "above the text";
  EXPECT_TRUE(near(image.at(midX, (red.y1 + white.y1) / 2), 255, 0, 0)) << "below the text";
  // Outside the button the background shows.
  EXPECT_TRUE(near(image.at(red.x0 / 2, midY), 0, 0, 0));
  // The text's margins: the button is wider than the text by about two font sizes of the
  // width the text takes per font size.
  EXPECT_GT(red.x1 - red.x0, white.x1 - white.x0);

  // The same scene at another background and size: background colour from the option.
  r = kdscene({"render", scene, "-o", png, "--size", "64x48", "--background", "#0000ff"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(image.read(png));
  EXPECT_EQ(image.width, 64);
  EXPECT_TRUE(near(image.at(0, 0), 0, 0, 255));
}

// The button example renders: every button's colour appears (green square, purple long bars).
TEST(KdsceneRender, ButtonExampleShowsItsVariants)
{
  TempDir tmp;
  ToolRun r =
      kdscene({"render", kExamples + "/buttons.iv", "-o", tmp.path("b.png"), "--size", "400x250"});
  ASSERT_EQ(r.status, 0) << r.err;
  PngImage image;
  ASSERT_TRUE(image.read(tmp.path("b.png")));
  int green = 0, purple = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const unsigned char *p = image.at(x, y);
      green += p[1] > 2 * p[0] && p[1] > 2 * p[2] && p[1] > 60;
      purple += p[0] > 2 * p[1] && p[2] > 2 * p[1] && p[0] > 60;
    }
  EXPECT_GT(green, 200);
  EXPECT_GT(purple, 200);
}

// ---------------------------------------------------------------------------------------
// Errors, help, standard input

TEST(KdsceneErrors, ExitCodesAndMessages)
{
  TempDir tmp;
  const std::string malformed =
      tmp.write("bad.iv", std::string(kInventorHeader) + "\nSeparator {\n  Cube { width 2\n");
  const std::string unknownNode =
      tmp.write("unknown.iv", std::string(kInventorHeader) + "\nSeparator { NoSuchNode { } }\n");
  const std::string good = kExamples + "/buttons.iv";
  const std::string folder = tmp.path("folder.iv");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  struct Row {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> errHas;
  };
  const std::vector<Row> rows = {
      {{"layout", tmp.path("missing.iv")}, 1, {"cannot open", "missing.iv", "No such file"}},
      {{"layout", malformed}, 1, {"line", "bad.iv", "kdscene: cannot read"}},
      {{"convert", malformed, "-o", tmp.path("x.iv")}, 1, {"line"}},
      {{"render", malformed, "-o", tmp.path("x.png")}, 1, {"line"}},
      {{"layout", unknownNode}, 1, {"NoSuchNode", "line"}},
      {{"layout", "/tmp"}, 1, {"directory"}},
      {{"layout", "--bogus", good}, 2, {"unknown option --bogus", "usage: kdscene layout"}},
      {{"render", good, "-o", tmp.path("x.png"), "--frames", "3"}, 2, {"unknown option --frames"}},
      {{"frobnicate", good}, 2, {"unknown command 'frobnicate'", "usage: kdscene"}},
      // A slip of the keyboard is named, and the usage error points to --help.
      {{"layuot", good},
       2,
       {"unknown command 'layuot' (did you mean layout?)", "--help' for more"}},
      {{"layout", "--jsn", good}, 2, {"unknown option --jsn (did you mean --json?)"}},
      {{"render", good, "-o", tmp.path("x.png"), "--sise=8x8"}, 2, {"(did you mean --size?)"}},
      {{"help", "frobnicate"}, 2, {"no help for an unknown command frobnicate"}},
      {{}, 2, {"no command given", "Run 'kdscene --help' for more."}},
      {{"convert", good}, 2, {"missing -o"}},
      {{"render", good}, 2, {"missing -o"}},
      {{"convert", good, "-o"}, 2, {"needs a value"}},
      {{"convert", good, "-o", tmp.path("x.wrl"), "--vrml", "--inventor"}, 2, {"choose one"}},
      {{"layout"}, 2, {"exactly one FILE"}},
      {{"layout", good, good}, 2, {"exactly one FILE"}},
      {{"render", good, "-o", tmp.path("x.png"), "--size", "0x10"}, 2, {"--size"}},
      {{"render", good, "-o", tmp.path("x.png"), "--size", "100"}, 2, {"--size"}},
      {{"render", good, "-o", tmp.path("x.png"), "--size", "100x50x"}, 2, {"--size"}},
      {{"render", good, "-o", tmp.path("x.png"), "--size", "9000x10"}, 2, {"--size"}},
      {{"render", good, "-o", tmp.path("x.png"), "--background", "pink"}, 2, {"--background"}},
      {{"convert", good, "-o", tmp.path("no/such/dir/x.iv")}, 1, {"cannot write", "No such file"}},
      {{"render", good, "-o", tmp.path("no/such/dir/x.png")}, 1, {"x.png"}},
      {{"convert", good, "-o", folder}, 1, {"cannot write", "Is a directory"}},
  };
  for (const Row &row : rows) {
    std::string label;
    for (const std::string &a : row.args)
      label += a + " ";
    SCOPED_TRACE(label);
    ToolRun r = kdscene(row.args);
    EXPECT_FALSE(r.crashed);
    EXPECT_EQ(r.status, row.status) << r.err;
    for (const std::string &text : row.errHas)
      EXPECT_NE(r.err.find(text), std::string::npos) << text << "\n" << r.err;
    EXPECT_EQ(r.out, "") << "errors go to standard error";
  }
  EXPECT_FALSE(std::ifstream(tmp.path("x.png")).good())
      << "no image is written for a failed command";
}

TEST(KdsceneErrors, HelpForTheToolAndEachCommand)
{
  struct Row {
    std::vector<std::string> args;
    std::string first; // start of the help text
  };
  const std::vector<Row> rows = {
      {{"--help"}, "usage: kdscene <command>"},
      {{"-h"}, "usage: kdscene <command>"},
      {{"help", "render"}, "usage: kdscene render"},
      {{"layout", "--help"}, "usage: kdscene layout FILE"},
      {{"convert", "--help"}, "usage: kdscene convert FILE -o OUT"},
      {{"render", "--help"}, "usage: kdscene render FILE -o OUT.png"},
      {{"view", "--help"}, "usage: kdscene view FILE"},
      {{"render", "x.iv", "-h"}, "usage: kdscene render"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.args[0] + (row.args.size() > 1 ? " " + row.args[1] : ""));
    ToolRun r = kdscene(row.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind(row.first, 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
  }
  const std::string tool = kdscene({"--help"}).out;
  for (const char *word : {"layout", "convert", "render", "view", "Exit status", "\"-\""})
    EXPECT_NE(tool.find(word), std::string::npos) << word;
}

// The synopsis a command prints for a bad usage, and the one its help opens with, name every
// option the command takes.
TEST(KdsceneErrors, SynopsisNamesEveryOption)
{
  TempDir tmp;
  const std::string good = kExamples + "/buttons.iv";
  const std::vector<std::string> render = {"-o",        "--size",     "--background", "--view-all",
                                           "--samples", "--blending", "--shadow"};
  std::vector<std::string> view(render.begin() + 1, render.end());
  view.push_back("--snapshot");
  struct Row {
    std::vector<std::string> badUsage;
    std::vector<std::string> options;
  };
  const std::vector<Row> rows = {
      {{"layout", good, good}, {"--json"}},
      {{"convert", good}, {"-o", "--inventor", "--vrml", "--strict-vrml"}},
      {{"render", good, "-o", tmp.path("x.png"), "--samples", "0"}, render},
      {{"render", good, "-o", tmp.path("x.png"), "--blending", "odd"}, render},
      {{"render", good, "-o", tmp.path("x.png"), "--shadow", "maybe"}, render},
      {{"view", good, "--samples", "0"}, view},
  };
  // The lines of a usage text before its indented description.
  const auto synopsis = [](const std::string &text) {
    std::string out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line) &&
           (out.empty() ? line.rfind("usage:", 0) == 0 : line.rfind("   ", 0) == 0))
      out += line + "\n";
    return out;
  };
  for (const Row &row : rows) {
    std::string label;
    for (const std::string &a : row.badUsage)
      label += a + " ";
    SCOPED_TRACE(label);
    const ToolRun bad = kdscene(row.badUsage);
    EXPECT_EQ(bad.status, 2) << bad.err;
    const std::string fromError =
        synopsis(bad.err.substr(std::min(bad.err.find("usage:"), bad.err.size())));
    const std::string fromHelp = synopsis(kdscene({row.badUsage[0], "--help"}).out);
    EXPECT_EQ(fromError, fromHelp) << "a bad usage shows the whole synopsis";
    std::string words = fromError;
    for (char &c : words)
      if (c == '[' || c == ']' || c == '|' || c == '\n')
        c = ' ';
    std::istringstream split(words);
    std::vector<std::string> named;
    for (std::string w; split >> w;)
      named.push_back(w);
    for (const std::string &option : row.options) {
      EXPECT_NE(std::find(named.begin(), named.end(), option), named.end()) << option << " in\n"
                                                                            << fromError;
    }
  }
}

// "-" reads standard input (with "<stdin>" in Coin's messages) and, for convert, writes
// standard output.
TEST(KdsceneErrors, StandardInputAndOutput)
{
  const std::string scene = slurp(kExamples + "/buttons.iv");
  ToolRun fromFile = kdscene({"layout", "--json", kExamples + "/buttons.iv"});
  ToolRun fromStdin = kdscene({"layout", "--json", "-"}, &scene);
  ASSERT_EQ(fromStdin.status, 0) << fromStdin.err;
  EXPECT_EQ(fromStdin.out, fromFile.out);

  const std::string bad = std::string(kInventorHeader) + "\nSeparator {\n Cube {\n";
  ToolRun broken = kdscene({"layout", "-"}, &bad);
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.err.find("<stdin>"), std::string::npos) << broken.err;
  EXPECT_NE(broken.err.find("line"), std::string::npos) << broken.err;
  EXPECT_NE(broken.err.find("cannot read standard input"), std::string::npos) << broken.err;

  ToolRun piped = kdscene({"convert", "-", "-o", "-", "--vrml"}, &scene);
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out.rfind("#VRML V2.0 utf8", 0), 0u);
  ToolRun again = kdscene({"layout", "-"}, &piped.out);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, kdscene({"layout", kExamples + "/buttons.iv"}).out);
}

// Coin's node kits, draggers and manipulators are read like any other node, beside the
// library's nodes.
TEST(KdsceneLayout, ReadsNodeKitsAndDraggers)
{
  TempDir tmp;
  const std::string file = tmp.write("kits.iv", std::string(kInventorHeader) + R"(
Separator {
  ShapeKit { }
  AntiSquish { }
  Translate1Dragger { }
  DEF KitText KdTextGraph { string "beside a kit" fontStyle FontStyle { size 1 } }
  DEF KitButton KdMultiButton {
    leftMargin 0.5 rightMargin 0.5
    geometry Separator { Transform { } Switch { Cube { width 1 height 1 } } }
    attachTo USE KitText
  }
}
)");
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"layout", file},
        {"convert", file, "-o", tmp.path("out.iv")},
        {"convert", file, "-o", tmp.path("out.wrl"), "--vrml"}}) {
    ToolRun r = kdscene(args);
    EXPECT_EQ(r.status, 0) << args[0] << ": " << r.err;
    EXPECT_EQ(r.err.find("not recognized"), std::string::npos) << r.err;
  }
  ToolRun layout = kdscene({"layout", "--json", file});
  ASSERT_EQ(layout.status, 0) << layout.err;
  EXPECT_NE(layout.out.find("KitButton"), std::string::npos) << layout.out;
  EXPECT_NE(slurp(tmp.path("out.iv")).find("ShapeKit"), std::string::npos);
}

// Files that are not scenes or that stretch the nodes: every command ends with 0 or 1 and
// never by a signal; a failure says something.
TEST(KdsceneErrors, NoCrashOnAnyFile)
{
  TempDir tmp;
  std::string garbage;
  unsigned state = 12345;
  for (int i = 0; i < 4096; ++i)
    garbage += static_cast<char>((state = state * 1103515245u + 12345u) >> 16);
  struct Row {
    const char *name;
    std::string text;
    int readStatus; // what layout returns
  };
  const std::string iv = std::string(kInventorHeader) + "\n";
  const std::vector<Row> rows = {
      {"empty", "", 1},
      {"garbage", garbage, 1},
      {"garbage after header", iv + garbage, 1},
      {"header only", iv, 0},
      {"vrml2 header only", "#VRML V2.0 utf8\n", 0},
      {"vrml1", "#VRML V1.0 ascii\nSeparator { Cube { } }\n", 0},
      {"defaults",
       iv + "Separator { KdMultiButton { } KdTextGraph { } KdInfo { } KdBMRenderOptions { } }\n",
       0},
      {"button on itself",
       iv + "DEF B KdMultiButton { attachTo USE B geometry Separator { Switch { Cube { } } } }\n",
       0},
      {"text in its own image",
       iv + "DEF A KdTextGraph { renderAlternateImage TRUE alternateImage USE A }\n", 0},
      {"empty switch",
       iv + "KdMultiButton { geometry Separator { Switch { } } attachTo Cube { } }\n", 0},
      {"no switch",
       iv + "KdMultiButton { geometry Cube { } attachTo KdTextGraph { string \"a\" } }\n", 0},
      {"zero height",
       iv + "KdMultiButton { resizePolicy \"constant\" width 0 height 0 "
            "geometry Separator { Switch { Cube { } } } attachTo KdTextGraph { } }\n",
       0},
      {"no fontStyle", "#VRML V2.0 utf8\nKdTextGraph { fontStyle NULL string [\"a\", \"b\"] }\n",
       0},
      {"fontStyle of another type",
       iv + "KdTextGraph { fontStyle Cube { } string [\"a\", \"b\"] }\n", 0},
      {"bad field", iv + "KdTextGraph { textType \"x\" }\n", 1},
      {"huge values",
       iv + "KdMultiButton { leftMargin 1e38 rightMargin 1e38 "
            "geometry Separator { Switch { Cube { } } } attachTo KdTextGraph { string \"a\" } }\n",
       0},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    const std::string file = tmp.write("scene", row.text);
    const std::vector<std::vector<std::string>> commands = {
        {"layout", file},
        {"layout", "--json", file},
        {"convert", file, "-o", tmp.path("o.iv")},
        {"convert", file, "--vrml", "-o", tmp.path("o.wrl")},
        {"convert", file, "--strict-vrml", "-o", tmp.path("s.wrl")},
        {"render", file, "-o", tmp.path("o.png"), "--size", "32x24"},
    };
    for (const std::vector<std::string> &cmd : commands) {
      SCOPED_TRACE(cmd[0] + " " + cmd[1]);
      ToolRun r = kdscene(cmd);
      EXPECT_FALSE(r.crashed) << r.err;
      EXPECT_EQ(r.status, row.readStatus) << r.err;
      if (r.status != 0) {
        EXPECT_NE(r.err, "");
      }
      if (cmd[1] == "--json" && r.status == 0) {
        EXPECT_TRUE(Json::accept(r.out)) << r.out;
      }
    }
  }
}

// A large image within the limits renders.
TEST(KdsceneRender, LargeSizeWithinTheLimits)
{
  TempDir tmp;
  ToolRun r =
      kdscene({"render", kExamples + "/text3d.iv", "-o", tmp.path("big.png"), "--size", "4096x64"});
  ASSERT_EQ(r.status, 0) << r.err;
  PngImage image;
  ASSERT_TRUE(image.read(tmp.path("big.png")));
  EXPECT_EQ(image.width, 4096);
  EXPECT_EQ(image.height, 64);
}

// Without a display the viewer says so instead of letting Qt end the process; a file that
// cannot be read is reported first, as by the other commands.
TEST(KdsceneView, WithoutADisplay)
{
  const std::string saved = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  const std::string savedWayland =
      std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "";
  const std::string savedQpa = std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("QT_QPA_PLATFORM");
  ToolRun missing = kdscene({"view", "/no/such/file.iv"});
  ToolRun scene = kdscene({"view", kExamples + "/buttons.iv"});
  if (!saved.empty())
    setenv("DISPLAY", saved.c_str(), 1);
  if (!savedWayland.empty())
    setenv("WAYLAND_DISPLAY", savedWayland.c_str(), 1);
  if (!savedQpa.empty())
    setenv("QT_QPA_PLATFORM", savedQpa.c_str(), 1);
  EXPECT_FALSE(scene.crashed);
#if KDSCENE_HAS_VIEWER
  EXPECT_EQ(missing.status, 1) << missing.err;
  EXPECT_NE(missing.err.find("cannot open"), std::string::npos) << missing.err;
  EXPECT_EQ(scene.status, 1) << scene.err;
  EXPECT_NE(scene.err.find("no display"), std::string::npos) << scene.err;
#else
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(scene.status, 2);
  EXPECT_NE(scene.err.find("built without SoQt"), std::string::npos) << scene.err;
#endif
}

} // namespace
