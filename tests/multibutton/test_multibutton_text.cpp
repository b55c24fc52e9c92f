// KdMultiButton around KdTextGraph content: font metrics, the baseline box, margins in font
// sizes, anchoring by justification, and the road of one string edit to the button.

#include <Inventor/nodes/SoCube.h>
#include <Inventor/nodes/SoSwitch.h>
#include <Inventor/nodes/SoTranslation.h>
#include <cmath>
#include <vector>
#include <vrml/VrmlFontStyle.h>
#include <wtivnodes/KdTextGraph.h>

#include "CountingButton.h"
#include "MultiButtonTestUtil.h"

using namespace mbtest;

namespace {

// A button whose geometry is a transform and a switch of boxes `ratio` wide and 1 high.
struct TextRig {
  Ref<CountingButton> button;
  SoSeparator *graph;
  SoSwitch *sw;
  SoTransform *xf;
  KdTextGraph *text;

  TextRig(const std::vector<float> &ratios, float size, float spacing,
          const std::vector<const char *> &lines)
  {
    std::string body = "Separator { Transform { } Switch { ";
    for (float r : ratios)
      body += "Cube { width " + std::to_string(r) + " height 1 depth 1 } ";
    graph = readGraph(body + "} }");
    button->geometry.setValue(graph);
    xf = static_cast<SoTransform *>(graph->getChild(0));
    sw = static_cast<SoSwitch *>(graph->getChild(1));
    text = new KdTextGraph;
    text->setFontSize(size);
    text->setSpacing(spacing);
    text->string.setNum((int)lines.size());
    for (int i = 0; i < (int)lines.size(); i++)
      text->string.set1Value(i, lines[i]);
  }
};

::testing::AssertionResult spans(const SbBox3f &box, int axis, float lo, float hi, float tol)
{
  const float got0 = box.getMin()[axis], got1 = box.getMax()[axis];
  if (std::fabs(got0 - lo) <= tol && std::fabs(got1 - hi) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "axis " << axis << " spans " << got0 << ".." << got1 << ", want " << lo << ".." << hi;
}

class MultiButtonText : public ::testing::Test {
protected:
  void SetUp() override { processQueues(); }
};

} // namespace

TEST_F(MultiButtonText, BaselineBoxComesFromTheFontMetrics)
{
  struct Row {
    float size, spacing;
    std::vector<const char *> lines;
    float margin;   // all four, in font sizes
    float ylo, yhi; // the button's span in y (content box widened by the margins)
  };
  const std::vector<Row> rows = {
      {1, 1, {"Hello", "World"}, 0, -1.16665f, 0.83335f},
      {1, 1, {"Hello", "World"}, 0.5f, -1.66665f, 1.33335f},
      {2, 1.5f, {"a", "b", "c"}, 0, -6.3333f, 1.6667f},
      {2, 1.5f, {"a", "b", "c"}, 0.25f, -6.8333f, 2.1667f},
      {1, 1, {"one line"}, 0, -0.16665f, 0.83335f},
  };
  for (const Row &row : rows) {
    TextRig rig({1, 2, 4, 8}, row.size, row.spacing, row.lines);
    const std::string name = std::to_string(row.lines.size()) + " lines, size " +
                             std::to_string(row.size) + ", margin " + std::to_string(row.margin);
    rig.button->attachTo.setValue(rig.text);
    rig.button->alignment.setValue(alignBaseline);
    for (SoSFFloat *m : {&rig.button->leftMargin, &rig.button->rightMargin, &rig.button->topMargin,
                         &rig.button->bottomMargin})
      m->setValue(row.margin);
    processQueues(); // the alignment sensor's pass
    rig.button->reshape();

    const SbBox3f ink = boxOf(rig.text);
    const float cw = ink.getMax()[0] - ink.getMin()[0];
    const float pad = 2 * row.margin * row.size;
    EXPECT_FLOAT_EQ(rig.button->height.getValue(), (row.yhi - row.ylo)) << name;
    EXPECT_NEAR(rig.button->width.getValue(), cw + pad, 1e-5f) << name;
    const SbBox3f box = boxOf(rig.button.get());
    EXPECT_TRUE(spans(box, 1, row.ylo, row.yhi, 1e-4f)) << name;
    EXPECT_TRUE(spans(box, 0, ink.getMin()[0] - pad / 2, ink.getMax()[0] + pad / 2, 1e-4f)) << name;
  }
}

TEST_F(MultiButtonText, BaselineNumbersToSinglePrecision)
{
  // Size 1, spacing 1, two lines, margins 0.5: the content runs from -1.16665 to 0.83335,
  // CH is 2 and H is 3.
  TextRig rig({1, 2, 4, 8}, 1, 1, {"Hello", "World"});
  rig.button->attachTo.setValue(rig.text);
  rig.button->alignment.setValue(alignBaseline);
  for (SoSFFloat *m : {&rig.button->leftMargin, &rig.button->rightMargin, &rig.button->topMargin,
                       &rig.button->bottomMargin})
    m->setValue(0.5f);
  rig.button->reshape();
  EXPECT_EQ(rig.button->height.getValue(), 3.0f);
  const SbBox3f ink = boxOf(rig.text);
  EXPECT_FLOAT_EQ(rig.button->width.getValue(), (ink.getMax()[0] - ink.getMin()[0]) + 1.0f);
  const SbBox3f box = boxOf(rig.button.get());
  EXPECT_FLOAT_EQ(box.getMin()[1] + 0.5f, -1.16665f);
  EXPECT_FLOAT_EQ(box.getMax()[1] - 0.5f, 0.83335f);
}

TEST_F(MultiButtonText, InkedAreaUsesTheMeasuredBox)
{
  for (const SbString &word : {alignInkedArea, SbString("Baseline"), SbString("")}) {
    TextRig rig({1, 2, 4, 8}, 1, 1, {"Hello", "World"});
    rig.button->attachTo.setValue(rig.text);
    rig.button->alignment.setValue(word);
    rig.button->topMargin.setValue(0.5f);
    processQueues();
    rig.button->reshape();
    const SbBox3f ink = boxOf(rig.text);
    EXPECT_NEAR(rig.button->height.getValue(), (ink.getMax()[1] - ink.getMin()[1]) + 0.5f, 1e-5f)
        << "alignment \"" << word.getString() << "\"";
    EXPECT_TRUE(spans(boxOf(rig.button.get()), 1, ink.getMin()[1], ink.getMax()[1] + 0.5f, 1e-4f))
        << "alignment \"" << word.getString() << "\"";
  }
}

// Default alignment around lines with and without descenders: the button is the drawn ink
// of Coin's built-in font (figures from its glyphs; the render tests of the text node hold
// the box to the pixels), one font size of margin on the left and right.
TEST_F(MultiButtonText, InkedAreaFiguresFollowTheGlyphs)
{
  struct Row {
    const char *name;
    float size;
    std::vector<const char *> lines;
    float width, height; // of the ink, in font sizes
  };
  const std::vector<Row> rows = {
      {"Typography at size 1", 1, {"Typography"}, 5.11422f, 1.00111f},
      {"Typography at size 24", 24, {"Typography"}, 5.11422f, 1.00111f},
      {"Start: no descender", 1, {"Start"}, 1.94456f, 0.766667f},
      {"two lines", 1, {"Two lines", "centred"}, 4.10133f, 1.77f},
  };
  for (const Row &row : rows) {
    TextRig rig({1, 2, 4, 8}, row.size, 1, row.lines);
    rig.button->attachTo.setValue(rig.text);
    rig.button->leftMargin.setValue(0.5f);
    rig.button->rightMargin.setValue(0.5f);
    processQueues();
    rig.button->reshape();
    EXPECT_NEAR(rig.button->width.getValue(), (row.width + 1.0f) * row.size, 1e-3f * row.size)
        << row.name;
    EXPECT_NEAR(rig.button->height.getValue(), row.height * row.size, 1e-3f * row.size) << row.name;
  }
}

TEST_F(MultiButtonText, MarginsCountInFontSizes)
{
  for (float size : {0.5f, 1.0f, 3.0f}) {
    TextRig rig({1, 2, 4, 8}, size, 1, {"Wide text"});
    rig.button->attachTo.setValue(rig.text);
    rig.button->leftMargin.setValue(1.0f);
    rig.button->bottomMargin.setValue(2.0f);
    rig.button->reshape();
    const SbBox3f ink = boxOf(rig.text);
    EXPECT_NEAR(rig.button->width.getValue(), (ink.getMax()[0] - ink.getMin()[0]) + size,
                1e-4f * size)
        << "size " << size;
    EXPECT_NEAR(rig.button->height.getValue(), (ink.getMax()[1] - ink.getMin()[1]) + 2 * size,
                1e-4f * size)
        << "size " << size;
    // The front face sits 0.05 font sizes behind the content's back face.
    EXPECT_NEAR(boxOf(rig.button.get()).getMax()[2], ink.getMin()[2] - 0.05f * size, 1e-5f)
        << "size " << size;
  }
}

TEST_F(MultiButtonText, FixedWidthIsAnchoredByTheJustification)
{
  struct Row {
    const char *justify; // nullptr: no justification string at all
    float xlo, xhi;
  };
  // Content x 0..10 (a box beside an empty text), font size 1, margins 1: the button is 20
  // wide.
  const std::vector<Row> rows = {
      {"BEGIN", -1, 19},  {"MIDDLE", -5, 15},
      {"END", -9, 11},    {"FIRST", -9, 11}, // anchored like END, though drawn like BEGIN
      {"middle", -9, 11},                    // the words are compared exactly
      {nullptr, -1, 19}, // a missing justification is drawn, and anchored, like BEGIN
  };
  for (const Row &row : rows) {
    const std::string name = row.justify ? row.justify : "(none)";
    TextRig rig({1, 5, 10}, 1, 1, {""});
    if (row.justify)
      rig.text->setJustify(row.justify);
    else
      rig.text->getFontStyleNode()->justify.setNum(0);
    SoSeparator *content = readGraph(
        "Separator { Translation { translation 5 1 0 } Cube { width 10 height 2 depth 1 } }");
    content->insertChild(rig.text, 0);
    rig.button->attachTo.setValue(content);
    rig.button->resizePolicy.setValue(resizeConstant);
    rig.button->width.setValue(20);
    rig.button->height.setValue(3);
    rig.button->leftMargin.setValue(1);
    rig.button->rightMargin.setValue(1);
    processQueues();
    rig.button->reshape();
    const SbBox3f box = boxOf(rig.button.get());
    EXPECT_TRUE(spans(box, 0, row.xlo, row.xhi, 1e-4f)) << name;
    EXPECT_TRUE(spans(box, 1, 0, 3, 1e-4f)) << name; // bottom on the content's bottom
    EXPECT_NEAR(box.getMax()[2], -0.5f - 0.05f, 1e-5f) << name;
  }
}

TEST_F(MultiButtonText, TextFoundBelowOtherContentOrAsTheContentItself)
{
  // Size 2 makes the margins twice their value: the text's metrics are used, not the height
  // of the content.
  for (bool nested : {false, true}) {
    TextRig rig({1, 2, 4, 8}, 2, 1, {"Hi"});
    if (nested) {
      SoSeparator *content = readGraph("Separator { Group { } Separator { } }");
      static_cast<SoSeparator *>(content->getChild(1))->addChild(rig.text);
      rig.button->attachTo.setValue(content);
    } else {
      rig.button->attachTo.setValue(rig.text);
    }
    rig.button->leftMargin.setValue(1);
    rig.button->reshape();
    const SbBox3f ink = boxOf(rig.text);
    EXPECT_NEAR(rig.button->width.getValue(), (ink.getMax()[0] - ink.getMin()[0]) + 2.0f, 1e-4f)
        << (nested ? "nested" : "itself");
  }
}

TEST_F(MultiButtonText, OneStringEditReachesTheButton)
{
  // The text stands in the scene and in the button's attachTo, as a host has it.
  Ref<SoSeparator> root;
  TextRig rig({1, 3, 6, 12}, 1, 1, {"Hi"});
  root->addChild(rig.text);
  root->addChild(rig.button.get());
  rig.button->attachTo.setValue(rig.text);
  for (SoSFFloat *m : {&rig.button->leftMargin, &rig.button->rightMargin, &rig.button->topMargin,
                       &rig.button->bottomMargin})
    m->setValue(0.25f);
  rig.button->reshape();
  processQueues();
  const float before = rig.button->width.getValue();
  const float heightBefore = rig.button->height.getValue();
  const int passes = rig.button->passes;

  // The edit lays the button out at once, inside the field change.
  rig.text->string.set1Value(0, "Hello, wide world");
  EXPECT_EQ(rig.button->passes, passes + 1);
  const SbBox3f ink = boxOf(rig.text);
  const float W = (ink.getMax()[0] - ink.getMin()[0]) + 0.5f;
  const float H = (ink.getMax()[1] - ink.getMin()[1]) + 0.5f;
  EXPECT_GT(W, before);
  EXPECT_NEAR(rig.button->width.getValue(), W, 1e-4f);
  EXPECT_NEAR(rig.button->height.getValue(), H, 1e-4f);
  int want = 0;
  for (int i = 0; i < 4; i++)
    if (std::vector<float>{1, 3, 6, 12}[i] <= W / H)
      want = i;
  EXPECT_EQ(rig.sw->whichChild.getValue(), want);

  // The delay-queue pass that the new size scheduled writes nothing.
  // Each size field that changed has its sensor run one pass.
  const int delayed = 1 + (rig.button->height.getValue() != heightBefore ? 1 : 0);
  const std::string xf = transformText(rig.xf);
  WriteCounter w(&rig.button->width), h(&rig.button->height), k(&rig.sw->whichChild);
  processQueues();
  EXPECT_EQ(rig.button->passes, passes + 1 + delayed);
  EXPECT_EQ(w.count + h.count + k.count, 0);
  EXPECT_EQ(transformText(rig.xf), xf);
  processQueues();
  EXPECT_EQ(rig.button->passes, passes + 1 + delayed);
}

TEST_F(MultiButtonText, FontChangesReachTheButtonToo)
{
  TextRig rig({1, 2, 4, 8}, 1, 1, {"Hi"});
  rig.button->attachTo.setValue(rig.text);
  rig.button->leftMargin.setValue(1);
  rig.button->reshape();
  processQueues();
  const float W1 = rig.button->width.getValue();
  rig.text->setFontSize(2); // the font style sits below the attached node
  // The pass inside the change measures the text at its new size, although Coin's VRML text
  // and the text node's own font sensor hear of the change after the button does.
  EXPECT_NEAR(rig.button->width.getValue(), 2 * W1, 1e-3f) << "inside the change";
  processQueues();
  EXPECT_NEAR(rig.button->width.getValue(), 2 * W1, 1e-3f);
}

// Every edit of the text that the button hears of inside the change is measured as it will
// be drawn: the pass inside the change writes the final size and variant, and the
// delay-queue pass that the new size schedules writes nothing.
struct TextEdit {
  const char *name;
  int textType;
  void (*edit)(KdTextGraph *);
};

void PrintTo(const TextEdit &e, std::ostream *os)
{
  *os << e.name;
}

class EditInsideTheChange : public MultiButtonText,
                            public ::testing::WithParamInterface<TextEdit> {};

TEST_P(EditInsideTheChange, IsMeasuredAsDrawn)
{
  const TextEdit &e = GetParam();
  TextRig rig({1, 2, 4, 8}, 1, 1, {"Hi", "jog"});
  rig.text->textType = e.textType;
  rig.button->attachTo.setValue(rig.text);
  rig.button->leftMargin.setValue(0.5f);
  rig.button->topMargin.setValue(0.25f);
  rig.button->reshape();
  processQueues();

  e.edit(rig.text);
  const float width = rig.button->width.getValue(), height = rig.button->height.getValue();
  const int variant = rig.sw->whichChild.getValue();
  WriteCounter w(&rig.button->width), h(&rig.button->height), k(&rig.sw->whichChild);
  processQueues();
  EXPECT_EQ(w.count + h.count + k.count, 0) << "the delay-queue pass wrote";
  EXPECT_FLOAT_EQ(width, rig.button->width.getValue());
  EXPECT_FLOAT_EQ(height, rig.button->height.getValue());
  EXPECT_EQ(variant, rig.sw->whichChild.getValue());
  // The size is the fresh layout's.
  rig.button->reshape();
  EXPECT_FLOAT_EQ(width, rig.button->width.getValue());
  EXPECT_FLOAT_EQ(height, rig.button->height.getValue());
}

INSTANTIATE_TEST_SUITE_P(
    Edits, EditInsideTheChange,
    ::testing::Values(TextEdit{"FlatFontSize", 0, [](KdTextGraph *t) { t->setFontSize(2); }},
                      TextEdit{"SolidFontSize", 1, [](KdTextGraph *t) { t->setFontSize(2); }},
                      TextEdit{"FlatSpacing", 0, [](KdTextGraph *t) { t->setSpacing(2); }},
                      TextEdit{"SolidSpacing", 1, [](KdTextGraph *t) { t->setSpacing(2); }},
                      TextEdit{"SolidJustify", 1, [](KdTextGraph *t) { t->setJustify("END"); }},
                      TextEdit{"FlatToSolid", 0, [](KdTextGraph *t) { t->textType = 1; }},
                      TextEdit{"SolidToFlat", 1, [](KdTextGraph *t) { t->textType = 0; }},
                      TextEdit{"SolidBevelled", 1,
                               [](KdTextGraph *t) {
                                 const SbVec2f profile[] = {{0, 0}, {0.2f, 0.1f}};
                                 t->bevelCoords.setValues(0, 2, profile);
                                 t->isBeveled = TRUE;
                               }},
                      TextEdit{"FlatString", 0,
                               [](KdTextGraph *t) { t->string.set1Value(1, "jogging"); }}),
    [](const ::testing::TestParamInfo<TextEdit> &info) { return std::string(info.param.name); });

TEST_F(MultiButtonText, MeasureContentGivesWhatTheLayoutSizesTo)
{
  struct Row {
    const char *name;
    bool withText;
    const char *alignment;
  };
  const std::vector<Row> rows = {{"baseline", true, "baseline"},
                                 {"inked area", true, "inked_area"},
                                 {"no text", false, "baseline"}};
  for (const Row &row : rows) {
    TextRig rig({1, 2, 4, 8}, 1.0f, 1.0f, {"Hello", "World"});
    Ref<SoSeparator> holder(readGraph("Separator { Translation { translation 1 1 0 }"
                                      " Cube { width 4 height 2 depth 1 } }"));
    Ref<KdTextGraph> text(rig.text);
    rig.button->attachTo.setValue(row.withText ? static_cast<SoNode *>(rig.text) : holder.get());
    rig.button->alignment.setValue(row.alignment);
    for (SoSFFloat *m : {&rig.button->leftMargin, &rig.button->rightMargin, &rig.button->topMargin,
                         &rig.button->bottomMargin})
      m->setValue(0.5f);
    rig.button->reshape();
    processQueues();

    KdMultiButton::ContentMeasure m;
    ASSERT_TRUE(rig.button->measureContent(m)) << row.name;
    EXPECT_EQ(m.text, row.withText ? rig.text : nullptr) << row.name;
    const SbBox3f inked = boxOf(rig.button->attachTo.getValue());
    EXPECT_EQ(m.inked.getMin(), inked.getMin()) << row.name;
    EXPECT_EQ(m.inked.getMax(), inked.getMax()) << row.name;
    if (!row.withText) {
      EXPECT_FLOAT_EQ(m.fontSize, 2.0f) << row.name << ": the content's height";
      EXPECT_EQ(m.lineCount, 0) << row.name;
    } else {
      EXPECT_FLOAT_EQ(m.fontSize, 1.0f) << row.name;
      EXPECT_EQ(m.lineCount, 2) << row.name;
      EXPECT_FLOAT_EQ(m.spacing, 1.0f) << row.name;
    }
    if (row.withText && std::string(row.alignment) == "baseline") {
      EXPECT_FLOAT_EQ(m.min[1], -1.16665f) << row.name;
      EXPECT_FLOAT_EQ(m.max[1], 0.83335f) << row.name;
    } else {
      EXPECT_EQ(m.min, inked.getMin()) << row.name;
      EXPECT_EQ(m.max, inked.getMax()) << row.name;
    }
    // The layout sized the button to exactly these figures.
    const float margin = 0.5f * m.fontSize;
    EXPECT_FLOAT_EQ(rig.button->width.getValue(), (m.max[0] - m.min[0]) + 2 * margin) << row.name;
    EXPECT_FLOAT_EQ(rig.button->height.getValue(), (m.max[1] - m.min[1]) + 2 * margin) << row.name;
  }
  KdMultiButton::ContentMeasure none;
  Ref<KdMultiButton> bare;
  bare->attachTo.setValue(nullptr);
  none.fontSize = 7.0f;
  EXPECT_FALSE(bare->measureContent(none));
  EXPECT_EQ(none.fontSize, 0.0f) << "left at its defaults";
  EXPECT_EQ(none.text, nullptr);
}
