// KdMultiButton read from files: what reading schedules, and what a host finds right after
// the read and after the delay queue has run.

#include <Inventor/SbViewportRegion.h>
#include <Inventor/SoDB.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/nodes/SoCube.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoSwitch.h>
#include <Inventor/sensors/SoSensorManager.h>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>
#include <vrml/VrmlFontStyle.h>
#include <wtivnodes/KdTextGraph.h>

#include "MultiButtonTestUtil.h"

using namespace mbtest;

namespace {

const char *kGeometry = "Separator { Transform { } Switch { Cube { width 1 height 1 depth 1 } } }";

// Counts the changes of Coin's sensor queues (every delay-queue sensor put in or taken
// out, every timer) while it lives.
class QueueChanges {
public:
  QueueChanges() { SoDB::getSensorManager()->setChangedCallback(cb, this); }
  ~QueueChanges() { SoDB::getSensorManager()->setChangedCallback(NULL, NULL); }
  int count = 0;

private:
  static void cb(void *data) { ++static_cast<QueueChanges *>(data)->count; }
};

void runUntilIdle()
{
  SoSensorManager *sm = SoDB::getSensorManager();
  for (int round = 0; round < 100 && sm->isDelaySensorPending(); ++round)
    processQueues();
}

class ReadButtons : public ::testing::Test {
protected:
  void SetUp() override { runUntilIdle(); }
  void TearDown() override { runUntilIdle(); }
};

// A cell: a box of `w` x 2 and a growing button around it, with the fields `extra`.
std::string figure(float v, int digits)
{
  char text[32];
  std::snprintf(text, sizeof text, "%.*g", digits, v);
  return text;
}

std::string cell(int i, float w, const std::string &extra)
{
  const std::string name = "C" + std::to_string(i);
  return " Separator { DEF " + name + " Separator { Cube { width " + figure(w, 9) +
         " height 2 depth 1 } } KdMultiButton { " + extra + " geometry " + kGeometry +
         " attachTo USE " + name + " } }\n";
}

KdMultiButton *buttonOf(SoSeparator *root, int i)
{
  return static_cast<KdMultiButton *>(static_cast<SoGroup *>(root->getChild(i))->getChild(1));
}

SoTransform *transformOf(KdMultiButton *b)
{
  return static_cast<SoTransform *>(static_cast<SoGroup *>(b->geometry.getValue())->getChild(0));
}

} // namespace

// Every button read is laid out when the delay queue runs, whichever of its fields the
// file sets; until then it keeps the values read.
TEST_F(ReadButtons, EveryButtonReadIsLaidOutFromTheDelayQueue)
{
  struct Row {
    const char *name, *fields;
    float readWidth;
  };
  for (const Row &row : std::vector<Row>{{"width", "width 99", 99.0f},
                                         {"height", "height 99", 1.0f},
                                         {"alignment", "alignment \"baseline\"", 1.0f},
                                         {"width and height", "width 7 height 5", 7.0f},
                                         {"no watched field", "leftMargin 0", 1.0f},
                                         {"no field at all", "", 1.0f}}) {
    Ref<SoSeparator> root(readGraph("Separator {\n" + cell(0, 4.0f, row.fields) + "}\n"));
    KdMultiButton *b = buttonOf(root.get(), 0);
    EXPECT_EQ(b->width.getValue(), row.readWidth) << row.name << ": right after the read";
    processQueues();
    EXPECT_FLOAT_EQ(b->width.getValue(), 4.0f) << row.name;
    EXPECT_FLOAT_EQ(b->height.getValue(), 2.0f) << row.name;
    EXPECT_EQ(transformOf(b)->scaleFactor.getValue(), SbVec3f(4, 2, 2)) << row.name;
  }
}

// A host that traverses the scene before it processes the delay queue (renders, picks or
// measures at once) meets every button laid out, and the queue's pass then has nothing
// left to do for it.
TEST_F(ReadButtons, AButtonIsLaidOutAtItsFirstTraversalWhenThatComesFirst)
{
  struct Row {
    const char *name;
    std::function<void(SoNode *)> traverse;
  };
  const std::vector<Row> rows = {
      {"bounding box",
       [](SoNode *root) {
         SoGetBoundingBoxAction bbox(SbViewportRegion(64, 64));
         bbox.apply(root);
       }},
      {"callback",
       [](SoNode *root) {
         SoCallbackAction cb;
         cb.apply(root);
       }},
  };
  for (const Row &row : rows) {
    Ref<SoSeparator> root(
        readGraph("Separator {\n" + cell(0, 3.0f, "") + cell(1, 5.0f, "") + "}\n"));
    row.traverse(root.get());
    for (int i = 0; i < 2; i++) {
      KdMultiButton *b = buttonOf(root.get(), i);
      EXPECT_FLOAT_EQ(b->width.getValue(), i == 0 ? 3.0f : 5.0f) << row.name << ", button " << i;
      EXPECT_FLOAT_EQ(b->height.getValue(), 2.0f) << row.name << ", button " << i;
    }
    // Each button's pass is done: no read-time pass is left for the queue.
    QueueChanges changes;
    processQueues();
    EXPECT_EQ(changes.count, 0) << row.name;
  }
}

// A file of many laid-out buttons (width and height written, as the tools write them)
// puts a few sensors into Coin's queues, not two per button, and the queue's one pass lays
// every button out as the buttons' own sensors did.
TEST_F(ReadButtons, ManyLaidOutButtonsScheduleAFewSensors)
{
  const int n = 1000;
  std::string file = "Separator {\n";
  // Widths in thirds: the file holds the buttons' sizes rounded to six figures, as Coin
  // writes them, so each pass writes the exact width once.
  auto widthOf = [](int i) { return (float)(1 + i % 7) / 3.0f; };
  for (int i = 0; i < n; i++)
    file += cell(i, widthOf(i), "width " + figure(widthOf(i), 6) + " height 2");
  file += "}\n";
  QueueChanges changes;
  Ref<SoSeparator> root(readGraph(file));
  EXPECT_LE(changes.count, 3) << "queue changes while " << n << " buttons were read";
  ASSERT_EQ(root->getNumChildren(), n);
  changes.count = 0;
  processQueues();
  // Nor does the queue's pass, which writes each button's exact width over the rounded one,
  // leave sensors behind for every button.
  runUntilIdle();
  EXPECT_LE(changes.count, 6) << "queue changes while the delay queue ran";
  EXPECT_FALSE(SoDB::getSensorManager()->isDelaySensorPending());
  for (int i = 0; i < n; i++) {
    KdMultiButton *b = buttonOf(root.get(), i);
    const float w = widthOf(i);
    ASSERT_EQ(b->width.getValue(), w) << "button " << i;
    ASSERT_EQ(transformOf(b)->scaleFactor.getValue(), SbVec3f(w, 2, 2)) << "button " << i;
  }
}

// A file of buttons whose sizes the layout must still work out: the pass that lays them out
// for the read, run by the delay queue or by a traversal that comes first, writes every
// button's width and height, yet puts no sensor into Coin's queues per button (each insert
// scans the queue: 2N of them made the layout of N buttons quadratic).
TEST_F(ReadButtons, TheReadTimePassSchedulesNoPassPerButton)
{
  const int n = 1000;
  auto widthOf = [](int i) { return (float)(1 + i % 5); };
  std::string file = "Separator {\n";
  for (int i = 0; i < n; i++)
    file += cell(i, widthOf(i), "");
  file += "}\n";
  struct Row {
    const char *name;
    std::function<void(SoSeparator *)> layOut;
  };
  const std::vector<Row> rows = {
      {"the delay queue", [](SoSeparator *) { processQueues(); }},
      {"a traversal before the queue",
       [](SoSeparator *root) {
         SoGetBoundingBoxAction bbox(SbViewportRegion(1, 1));
         bbox.apply(root);
       }},
  };
  for (const Row &row : rows) {
    Ref<SoSeparator> root(readGraph(file));
    ASSERT_EQ(root->getNumChildren(), n);
    QueueChanges changes;
    row.layOut(root.get());
    // Coin leaves the sensors a run of the queue schedules for its next run.
    EXPECT_FALSE(SoDB::getSensorManager()->isDelaySensorPending())
        << row.name << ": the pass left passes of its own buttons";
    runUntilIdle();
    EXPECT_LE(changes.count, 6) << row.name << ": queue changes while " << n
                                << " buttons were laid out";
    for (int i = 0; i < n; i++) {
      KdMultiButton *b = buttonOf(root.get(), i);
      ASSERT_FLOAT_EQ(b->width.getValue(), widthOf(i)) << row.name << ", button " << i;
      ASSERT_FLOAT_EQ(b->height.getValue(), 2.0f) << row.name << ", button " << i;
      ASSERT_EQ(transformOf(b)->scaleFactor.getValue(), SbVec3f(widthOf(i), 2, 2))
          << row.name << ", button " << i;
    }
    // A size the host sets afterwards still starts the button's own pass, from the queue.
    KdMultiButton *first = buttonOf(root.get(), 0);
    first->resizePolicy.setValue(resizeConstant);
    first->width.setValue(7.0f);
    EXPECT_TRUE(SoDB::getSensorManager()->isDelaySensorPending()) << row.name;
    runUntilIdle();
    EXPECT_EQ(transformOf(first)->scaleFactor.getValue()[0], 7.0f) << row.name;
  }
}

// Buttons that die before the delay queue runs leave it safely; the others are laid out.
TEST_F(ReadButtons, AButtonDestroyedBeforeTheQueueRunsIsLeftOut)
{
  Ref<SoSeparator> root(readGraph("Separator {\n" + cell(0, 3.0f, "width 9") +
                                  cell(1, 5.0f, "width 9") + cell(2, 6.0f, "width 9") + "}\n"));
  static_cast<SoGroup *>(root->getChild(1))->removeAllChildren(); // frees the second button
  KdMultiButton *last = buttonOf(root.get(), 2);
  Ref<SoSeparator> other(readGraph(cell(3, 8.0f, "width 9")));
  other->removeAllChildren();
  processQueues();
  EXPECT_FLOAT_EQ(buttonOf(root.get(), 0)->width.getValue(), 3.0f);
  EXPECT_FLOAT_EQ(last->width.getValue(), 6.0f);
}

// A route into the attached text connects it while the file is still being read, and the
// text's hidden graph is first built inside that pass: the button keeps the size the file
// holds, right after the read as after the delay queue.
TEST_F(ReadButtons, ARouteIntoTheTextKeepsTheSizeReadRightAfterTheRead)
{
  const std::string file =
      std::string(wtivtest::kVrml2Header) +
      "\nDEF Src KdTextGraph { string \"routes\" fontStyle FontStyle { size 24 } }"
      "\nDEF Dst KdTextGraph { string \"routes\" fontStyle FontStyle { size 24 } }"
      "\nDEF B KdMultiButton { width 59.904 height 15.7067 attachTo USE Dst"
      " geometry Separator { SoSwitch { Shape { geometry Box { } } } } }"
      "\nROUTE Src.string TO Dst.string\n";
  std::string errors;
  SoSeparator *root = wtivtest::readScene(file, &errors);
  ASSERT_NE(root, nullptr) << errors;
  KdMultiButton *b = static_cast<KdMultiButton *>(SoNode::getByName("B"));
  ASSERT_NE(b, nullptr);
  // The file's figures are rounded as Coin writes them; a pass computes them to the last bit.
  EXPECT_NEAR(b->width.getValue(), 59.904f, 1e-3f) << "right after the read";
  EXPECT_NEAR(b->height.getValue(), 15.7067f, 1e-3f) << "right after the read";
  runUntilIdle();
  EXPECT_NEAR(b->width.getValue(), 59.904f, 1e-3f) << "after the delay queue";
  EXPECT_NEAR(b->height.getValue(), 15.7067f, 1e-3f) << "after the delay queue";
  root->unref();
}

// A pass started by a change of the text runs before the text's own sensors have brought
// its hidden graph up to the change; it measures the text as changed all the same, so the
// size is right at once, not only after the delay queue.
TEST_F(ReadButtons, APassStartedByTheTextMeasuresItAsChanged)
{
  struct Row {
    const char *name;
    std::function<void(KdTextGraph *)> edit;
  };
  const std::vector<Row> rows = {
      {"first edit of a text never measured", [](KdTextGraph *t) { t->string.setValue("edit"); }},
      {"a new font style",
       [](KdTextGraph *t) {
         VrmlFontStyle *style = new VrmlFontStyle;
         style->size.setValue(48);
         t->fontStyle.setValue(style);
       }},
      {"the font style's size",
       [](KdTextGraph *t) {
         static_cast<VrmlFontStyle *>(t->fontStyle.getValue())->size.setValue(12);
       }},
  };
  // One pair, the rows one after another, each starting from a settled scene.
  Ref<SoSeparator> root;
  KdTextGraph *text = new KdTextGraph;
  text->string.setValue("routes");
  VrmlFontStyle *style = new VrmlFontStyle;
  style->size.setValue(24);
  text->fontStyle.setValue(style);
  root->addChild(text);
  KdMultiButton *b = new KdMultiButton;
  b->geometry.setValue(readGraph("Separator { Switch { Cube { } } }"));
  b->attachTo.setValue(text);
  root->addChild(b);
  runUntilIdle();
  for (const Row &row : rows) {
    const float widthBefore = b->width.getValue();
    row.edit(text);
    const float width = b->width.getValue(), height = b->height.getValue();
    runUntilIdle();
    EXPECT_NE(b->width.getValue(), widthBefore) << row.name << ": the edit changes the size";
    EXPECT_FLOAT_EQ(width, b->width.getValue()) << row.name;
    EXPECT_FLOAT_EQ(height, b->height.getValue()) << row.name;
  }
}

// A scene built in code: reshapeAll lays out every button in it at once, wherever it is
// held (a switch child not shown, another button's content, a text's alternate image), the
// inner of two nested buttons before the outer, and the delay queue then changes nothing.
TEST_F(ReadButtons, ReshapeAllLaysOutEveryButtonOfASceneBuiltInCode)
{
  // Read without the read-time pass's help: the pass is run empty first, and every button
  // is put back at width 1 before reshapeAll.
  Ref<SoSeparator> root(
      readGraph("Separator {\n"
                "  DEF Inner Separator { DEF T1 KdTextGraph { string \"wide text here\" }\n"
                "    DEF B1 KdMultiButton { geometry " +
                std::string(kGeometry) +
                " attachTo USE T1 } }\n"
                "  DEF B2 KdMultiButton { leftMargin 1 geometry " +
                kGeometry +
                " attachTo USE Inner }\n"
                "  Switch { whichChild -1 DEF T3 KdTextGraph { string \"hidden\" }\n"
                "    DEF B3 KdMultiButton { geometry " +
                kGeometry +
                " attachTo USE T3 } }\n"
                "  KdTextGraph { string \"image\" alternateImage Separator { DEF T4 KdTextGraph { "
                "string \"in the image\" }\n"
                "    DEF B4 KdMultiButton { geometry " +
                kGeometry + " attachTo USE T4 } } }\n}\n"));
  runUntilIdle();
  const char *names[] = {"B1", "B2", "B3", "B4"};
  std::vector<float> laidOut;
  for (const char *name : names) {
    KdMultiButton *b = static_cast<KdMultiButton *>(SoNode::getByName(name));
    ASSERT_NE(b, nullptr) << name;
    laidOut.push_back(b->width.getValue());
    ASSERT_GT(b->width.getValue(), 1.5f) << name << " laid out by the read";
  }
  for (const char *name : names) {
    KdMultiButton *b = static_cast<KdMultiButton *>(SoNode::getByName(name));
    b->width.setValue(1.0f);
    b->height.setValue(1.0f);
    transformOf(b)->scaleFactor.setValue(1, 1, 1);
  }
  // Each button's own delay-queue pass is due now; run before the queue, reshapeAll must
  // give the read's sizes on its own, the outer button measuring the inner one laid out.
  KdMultiButton::reshapeAll(root.get());
  for (size_t i = 0; i < 4; i++) {
    KdMultiButton *b = static_cast<KdMultiButton *>(SoNode::getByName(names[i]));
    EXPECT_FLOAT_EQ(b->width.getValue(), laidOut[i]) << names[i];
    EXPECT_EQ(transformOf(b)->scaleFactor.getValue()[0], laidOut[i]) << names[i];
  }
  runUntilIdle();
  for (size_t i = 0; i < 4; i++)
    EXPECT_FLOAT_EQ(static_cast<KdMultiButton *>(SoNode::getByName(names[i]))->width.getValue(),
                    laidOut[i])
        << names[i] << " after the delay queue";
  KdMultiButton::reshapeAll(nullptr); // nothing to do, no crash
}

// A node field given twice frees its first value when the second is read. When that value
// was the only holder of the node being read (`attachTo Separator { USE B }`, the button
// itself), the node was freed in the middle of its own read. Each row gives a node field of
// ours twice, the first value holding the node itself; the node reads whole (the button
// with the second value).
TEST_F(ReadButtons, ANodeFieldGivenTwiceKeepsTheNodeBeingRead)
{
  const struct {
    const char *name;
    const char *scene;
  } rows[] = {
      {"button attachTo",
       "#Inventor V2.1 ascii\nDEF B KdMultiButton { geometry DEF G Separator { Switch { Cube { "
       "} } } attachTo Separator { USE B } attachTo USE G }\n"},
      {"text alternateImage",
       "#VRML V2.0 utf8\nDEF B KdTextGraph { string \"a\" alternateImage Group { children [ "
       "Shape { geometry USE B } ] } alternateImage NULL }\n"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    std::string errors;
    SoSeparator *root = wtivtest::readScene(row.scene, &errors);
    ASSERT_NE(root, nullptr) << errors;
    SoNode *node = SoNode::getByName("B");
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(root->findChild(node), 0);
    if (node->isOfType(KdMultiButton::getClassTypeId())) {
      KdMultiButton *b = static_cast<KdMultiButton *>(node);
      EXPECT_EQ(b->attachTo.getValue(), b->geometry.getValue());
    } else {
      const KdTextGraph *t = static_cast<KdTextGraph *>(node);
      ASSERT_EQ(t->string.getNum(), 1);
      EXPECT_STREQ(t->string[0].getString(), "a");
    }
    root->unref();
  }
}
