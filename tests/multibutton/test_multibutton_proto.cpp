// KdMultiButton inside VRML PROTOs: IS references into the button's own fields, into the
// nodes of its `geometry` and into the text it is laid out around all reach every instance,
// together; each instance is laid out around its own text.

#include <Inventor/SoFullPath.h>
#include <Inventor/VRMLnodes/SoVRMLMaterial.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/fields/SoSFColor.h>
#include <Inventor/fields/SoSFFloat.h>
#include <Inventor/misc/SoProtoInstance.h>
#include <Inventor/nodes/SoSeparator.h>
#include <string>
#include <vector>
#include <wtivnodes/KdTextGraph.h>

#include "MultiButtonTestUtil.h"
#include "WtivTestEnv.h"

using namespace mbtest;

namespace {

// A button around its label, the label's lines, the plates' colour and the left margin
// taken from the instance. The two variants are the plates.
const char *kButtonProto =
    "PROTO Btn [ exposedField MFString text \"x\" exposedField SFColor plate 1 0 0\n"
    "            exposedField SFFloat margin 0.5 ] {\n"
    "  Group { children [\n"
    "    DEF T KdTextGraph { string IS text fontStyle FontStyle { size 1 } }\n"
    "    KdMultiButton {\n"
    "      leftMargin IS margin rightMargin 0.5\n"
    "      geometry Separator { SoSwitch {\n"
    "        Shape { appearance Appearance { material Material { diffuseColor IS plate } }\n"
    "                geometry Box { size 1 1 0.1 } }\n"
    "        Shape { appearance Appearance { material Material { diffuseColor IS plate } }\n"
    "                geometry Box { size 3 1 0.1 } }\n"
    "      } }\n"
    "      attachTo USE T\n"
    "    }\n"
    "  ] }\n"
    "}\n";

class ButtonProto : public ::testing::Test {
protected:
  static void SetUpTestSuite() { wtivtest::initAll(); }

  // Reads the PROTO and the given instances; Coin's read errors and warnings together.
  void read(const std::string &instances)
  {
    wtivtest::CoinWarnings warnings;
    root = wtivtest::readScene(
        std::string(wtivtest::kVrml2Header) + "\n" + kButtonProto + instances, &errors);
    errors += warnings.text;
  }
  void TearDown() override
  {
    if (root)
      root->unref();
  }

  struct Parts {
    KdTextGraph *text;
    KdMultiButton *button;
    std::vector<SoVRMLMaterial *> plates;
  };
  // The nodes of the instance that is the i-th top-level node.
  Parts instance(int i)
  {
    SoNode *top = root->getChild(i);
    Parts parts;
    parts.text = wtivtest::allOf<KdTextGraph>(top).at(0);
    parts.button = wtivtest::allOf<KdMultiButton>(top).at(0);
    parts.plates = wtivtest::allOf<SoVRMLMaterial>(parts.button->geometry.getValue());
    return parts;
  }

  SoSeparator *root = nullptr; // referenced once by readScene
  std::string errors;
};

TEST_F(ButtonProto, EachInstanceHasItsOwnPlatesAndIsLaidOutAroundItsOwnText)
{
  read("Btn { text \"one\" }\n"
       "Btn { text \"two words\" plate 0 0 1 margin 2 }\n");
  ASSERT_NE(root, nullptr) << errors;
  EXPECT_EQ(errors, "");
  wtivtest::layOutButtons(root);

  struct Expected {
    const char *line;
    SbColor plate;
    float leftMargin;
  };
  const Expected expected[] = {{"one", SbColor(1, 0, 0), 0.5f},
                               {"two words", SbColor(0, 0, 1), 2.0f}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(expected[i].line);
    Parts parts = instance(i + 1);
    EXPECT_EQ(std::string(parts.text->string[0].getString()), expected[i].line);
    ASSERT_EQ(parts.plates.size(), 2u);
    for (SoVRMLMaterial *plate : parts.plates)
      EXPECT_EQ(plate->diffuseColor.getValue(), expected[i].plate);
    EXPECT_FLOAT_EQ(parts.button->leftMargin.getValue(), expected[i].leftMargin);

    // Grown to the text plus the margins (font size 1: margins are in scene units).
    const SbVec3f textSize = boxOf(parts.text).getSize();
    EXPECT_NEAR(parts.button->width.getValue(), textSize[0] + expected[i].leftMargin + 0.5f, 1e-3f);
    EXPECT_NEAR(parts.button->height.getValue(), textSize[1], 1e-3f);
  }
}

TEST_F(ButtonProto, ChangesOfTheInstancesFieldsReachThePlatesTheTextAndTheLayout)
{
  read("Btn { text \"one\" }\n");
  ASSERT_NE(root, nullptr) << errors;
  wtivtest::layOutButtons(root);
  SoProtoInstance *proto = SoProtoInstance::findProtoInstance(root->getChild(1));
  ASSERT_NE(proto, nullptr);
  Parts parts = instance(1);
  const float widthBefore = parts.button->width.getValue();

  static_cast<SoSFColor *>(proto->getField("plate"))->setValue(0, 1, 0);
  for (SoVRMLMaterial *plate : parts.plates)
    EXPECT_EQ(plate->diffuseColor.getValue(), SbColor(0, 1, 0));

  static_cast<SoMFString *>(proto->getField("text"))->setValue("a much longer line");
  wtivtest::layOutButtons(root);
  EXPECT_GT(parts.button->width.getValue(), widthBefore + 1.0f);

  const float widthWithText = parts.button->width.getValue();
  // A margin starts no pass of its own; the next pass takes the new one.
  static_cast<SoSFFloat *>(proto->getField("margin"))->setValue(1.5f);
  EXPECT_FLOAT_EQ(parts.button->leftMargin.getValue(), 1.5f);
  wtivtest::layOutButtons(root);
  EXPECT_NEAR(parts.button->width.getValue(), widthWithText + 1.0f, 1e-3f);
}

} // namespace
