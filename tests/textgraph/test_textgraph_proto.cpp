// KdTextGraph inside VRML PROTOs: IS references into the node's own fields and into the
// FontStyle it holds reach every instance, as they do for Coin's own Text; the values are
// there after the read, after a layout, after a change of the instance's field, and in the
// file written back.

#include <Inventor/SoDB.h>
#include <Inventor/SoFullPath.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/fields/SoMFString.h>
#include <Inventor/fields/SoSFFloat.h>
#include <Inventor/fields/SoSFNode.h>
#include <Inventor/misc/SoProtoInstance.h>
#include <Inventor/nodes/SoSeparator.h>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>
#include <vrml/VrmlFontStyle.h>
#include <wtivnodes/KdTextGraph.h>

#include "SceneIO.h"
#include "TestNodes.h"
#include "WtivTestEnv.h"

using namespace wtivtest;

namespace {

// A VRML scene read with Coin's warnings collected; the root is held until the end.
struct ProtoScene {
  explicit ProtoScene(const std::string &body)
  {
    CoinWarnings warnings;
    root = readScene(std::string(kVrml2Header) + "\n" + body, &errors);
    errors += warnings.text;
  }
  ~ProtoScene()
  {
    if (root)
      root->unref();
  }
  SoSeparator *root = nullptr;
  std::string errors;
};

std::vector<KdTextGraph *> textsIn(SoNode *root)
{
  return allOf<KdTextGraph>(root);
}

// The instance whose root is the i-th top-level node of the scene.
SoProtoInstance *instanceAt(SoSeparator *root, int i)
{
  return SoProtoInstance::findProtoInstance(root->getChild(i));
}

// The box of a text read on its own, not through a PROTO, with the given line and size.
SbBox3f plainTextBox(const std::string &line, float size)
{
  ProtoScene scene("KdTextGraph { string \"" + line + "\" fontStyle FontStyle { size " +
                   std::to_string(size) + " } }");
  EXPECT_NE(scene.root, nullptr) << scene.errors;
  return scene.root ? boxOf(scene.root) : SbBox3f();
}

struct Instance {
  const char *line;
  float size;
};

struct ProtoCase {
  const char *name;
  const char *scene; // VRML body; every top-level node but the PROTO is an instance
  std::vector<Instance> expected;
};

const ProtoCase kCases[] = {
    {"IsInsideTheHeldFontStyle",
     "PROTO Label [ field MFString text \"x\" field SFFloat size 3 ] {\n"
     "  KdTextGraph { string IS text fontStyle FontStyle { size IS size } }\n"
     "}\n"
     "Label { text \"one\" }\n"
     "Label { text \"two\" size 5 }\n",
     {{"one", 3.0f}, {"two", 5.0f}}},
    {"FontStyleFieldIsAnSFNodeInterfaceField",
     "PROTO Label [ field MFString text \"x\" field SFNode fs FontStyle { size 3 } ] {\n"
     "  KdTextGraph { string IS text fontStyle IS fs }\n"
     "}\n"
     "Label { text \"one\" }\n"
     "Label { text \"two\" fs FontStyle { size 5 } }\n",
     {{"one", 3.0f}, {"two", 5.0f}}},
    // The text below a group, its FontStyle named and shared with a Coin Text: both hear
    // the one interface field.
    {"SharedFontStyleBelowAGroup",
     "PROTO Label [ exposedField SFFloat size 2 ] {\n"
     "  Group { children [\n"
     "    KdTextGraph { string \"kd\" fontStyle DEF F FontStyle { size IS size } }\n"
     "    Shape { geometry Text { string \"coin\" fontStyle USE F } }\n"
     "  ] }\n"
     "}\n"
     "Label { }\n"
     "Label { size 4 }\n",
     {{"kd", 2.0f}, {"kd", 4.0f}}},
};

void PrintTo(const ProtoCase &c, std::ostream *os)
{
  *os << c.name;
}

class TextProto : public ::testing::TestWithParam<ProtoCase> {
protected:
  static void SetUpTestSuite() { initAll(); }
};

TEST_P(TextProto, EveryInstanceGetsItsValuesAndIsLaidOutWithThem)
{
  const ProtoCase &c = GetParam();
  ProtoScene scene(c.scene);
  ASSERT_NE(scene.root, nullptr) << scene.errors;
  EXPECT_EQ(scene.errors, "");

  std::vector<KdTextGraph *> texts = textsIn(scene.root);
  ASSERT_EQ(texts.size(), c.expected.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(texts[i]->string.getNum(), 1);
    EXPECT_EQ(std::string(texts[i]->string[0].getString()), c.expected[i].line);
    EXPECT_FLOAT_EQ(texts[i]->getFontSize(), c.expected[i].size);
  }

  // Laid out and measured, each instance's text is as big as the same text read plainly.
  layOutButtons(scene.root);
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(texts[i]->getFontSize(), c.expected[i].size);
    const SbBox3f box = boxOf(texts[i]);
    const SbBox3f plain = plainTextBox(c.expected[i].line, c.expected[i].size);
    ASSERT_FALSE(box.isEmpty());
    EXPECT_NEAR(box.getMax()[1] - box.getMin()[1], plain.getMax()[1] - plain.getMin()[1], 1e-4);
    EXPECT_NEAR(box.getMax()[0] - box.getMin()[0], plain.getMax()[0] - plain.getMin()[0], 1e-4);
  }
}

TEST_P(TextProto, WrittenBackAndReadAgainTheInstancesKeepTheirValues)
{
  const ProtoCase &c = GetParam();
  ProtoScene scene(c.scene);
  ASSERT_NE(scene.root, nullptr) << scene.errors;
  std::string written;
  {
    // Coin's writer warns of its own write counts with any PROTO instance, Coin's Text too.
    CoinWarnings writerNoise;
    written = writeScene(scene.root, kVrml2Header);
  }
  EXPECT_NE(written.find(" IS "), std::string::npos) << written;

  // writeScene's header line is part of the text; the reader takes the text as it is.
  CoinWarnings warnings;
  std::string errors;
  SoSeparator *again = readScene(written, &errors);
  ASSERT_NE(again, nullptr) << errors << written;
  EXPECT_EQ(errors + warnings.text, "");
  std::vector<KdTextGraph *> texts = textsIn(again);
  ASSERT_EQ(texts.size(), c.expected.size()) << written;
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(texts[i]->getFontSize(), c.expected[i].size);
  }
  again->unref();
}

INSTANTIATE_TEST_SUITE_P(Cases, TextProto, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ProtoCase> &info) {
                           return std::string(info.param.name);
                         });

class TextProtoChanges : public ::testing::Test {
protected:
  static void SetUpTestSuite() { initAll(); }
};

TEST_F(TextProtoChanges, AnExposedFieldChangedOnTheInstanceReachesTheTextAndItsFontStyle)
{
  ProtoScene scene(
      "PROTO Label [ exposedField MFString text \"x\" exposedField SFFloat size 3 ] {\n"
      "  KdTextGraph { string IS text fontStyle FontStyle { size IS size } }\n"
      "}\n"
      "Label { text \"one\" }\n");
  ASSERT_NE(scene.root, nullptr) << scene.errors;
  SoProtoInstance *instance = instanceAt(scene.root, 1);
  ASSERT_NE(instance, nullptr);
  KdTextGraph *text = textsIn(scene.root).at(0);
  const float heightBefore = boxOf(text).getSize()[1];

  static_cast<SoSFFloat *>(instance->getField("size"))->setValue(6.0f);
  EXPECT_FLOAT_EQ(text->getFontSize(), 6.0f);
  // The hidden graph follows: the same line is drawn twice as big.
  EXPECT_NEAR(boxOf(text).getSize()[1] / heightBefore, 2.0f, 0.01f);
  static_cast<SoMFString *>(instance->getField("text"))->setValue("changed");
  EXPECT_EQ(std::string(text->string[0].getString()), "changed");
}

TEST_F(TextProtoChanges, ARouteIntoTheInstanceReachesTheTextInside)
{
  ProtoScene scene("PROTO Label [ exposedField MFString text \"x\" ] {\n"
                   "  KdTextGraph { string IS text fontStyle FontStyle { size 1 } }\n"
                   "}\n"
                   "DEF Source KdTextGraph { string \"first\" }\n"
                   "DEF L Label { }\n"
                   "ROUTE Source.string TO L.set_text\n");
  ASSERT_NE(scene.root, nullptr) << scene.errors;
  EXPECT_EQ(scene.errors, "");
  std::vector<KdTextGraph *> texts = textsIn(scene.root);
  ASSERT_EQ(texts.size(), 2u);
  KdTextGraph *source = texts[0];
  KdTextGraph *inside = texts[1];
  EXPECT_EQ(std::string(inside->string[0].getString()), "first");
  source->string.setValue("second");
  EXPECT_EQ(std::string(inside->string[0].getString()), "second");
}

TEST_F(TextProtoChanges, ANewFontStyleInTheInstancesSFNodeFieldReachesTheText)
{
  ProtoScene scene("PROTO Label [ exposedField SFNode fs FontStyle { size 3 } ] {\n"
                   "  KdTextGraph { string \"t\" fontStyle IS fs }\n"
                   "}\n"
                   "Label { }\n");
  ASSERT_NE(scene.root, nullptr) << scene.errors;
  SoProtoInstance *instance = instanceAt(scene.root, 1);
  ASSERT_NE(instance, nullptr);
  KdTextGraph *text = textsIn(scene.root).at(0);
  EXPECT_FLOAT_EQ(text->getFontSize(), 3.0f);

  VrmlFontStyle *bigger = new VrmlFontStyle;
  bigger->size.setValue(8.0f);
  static_cast<SoSFNode *>(instance->getField("fs"))->setValue(bigger);
  EXPECT_EQ(text->fontStyle.getValue(), bigger);
  EXPECT_FLOAT_EQ(text->getFontSize(), 8.0f);
  bigger->size.setValue(9.0f);
  EXPECT_FLOAT_EQ(text->getFontSize(), 9.0f);
}

} // namespace
