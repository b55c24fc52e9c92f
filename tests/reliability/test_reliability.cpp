// Bad input: every row must survive (no crash, no hang, no freed memory read, no leak under
// the sanitizer build) and fall back as the nodes document.

#include <Inventor/SbBox3f.h>
#include <Inventor/SbViewportRegion.h>
#include <Inventor/SoDB.h>
#include <Inventor/SoPickedPoint.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/nodes/SoCube.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoShape.h>
#include <Inventor/nodes/SoSwitch.h>
#include <Inventor/nodes/SoTransform.h>
#include <Inventor/sensors/SoFieldSensor.h>
#include <Inventor/sensors/SoNodeSensor.h>
#include <Inventor/sensors/SoSensorManager.h>
#include <gtest/gtest.h>
#include <vrml/VrmlCountAction.h>
#include <vrml/VrmlFontStyle.h>
#include <wtivnodes/KdMultiButton.h>
#include <wtivnodes/KdTextGraph.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "CountingButton.h"
#include "SceneIO.h"
#include "TestNodes.h"

namespace {

using wtivtest::boxOf;
using wtivtest::CountingButton;
using wtivtest::findFirst;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Reads an Inventor scene body; returns the root referenced once.
SoSeparator *readBody(const std::string &body)
{
  std::string errors;
  SoSeparator *root =
      wtivtest::readScene(std::string(wtivtest::kInventorHeader) + "\n" + body + "\n", &errors);
  EXPECT_NE(root, nullptr) << errors << "\n" << body;
  return root;
}

template <class T> T *named(const char *name)
{
  return static_cast<T *>(SoNode::getByName(name));
}

bool sameBox(const SbBox3f &a, const SbBox3f &b)
{
  if (a.isEmpty() || b.isEmpty())
    return a.isEmpty() == b.isEmpty();
  for (int i = 0; i < 3; i++) {
    if (std::fabs(a.getMin()[i] - b.getMin()[i]) > 1e-4f)
      return false;
    if (std::fabs(a.getMax()[i] - b.getMax()[i]) > 1e-4f)
      return false;
  }
  return true;
}

// Processes the delay queue until it is empty, at most `maxRounds` times; returns the
// rounds it took, or -1 when it was still not empty.
int drainDelayQueue(int maxRounds)
{
  SoSensorManager *sensors = SoDB::getSensorManager();
  for (int round = 0; round < maxRounds; round++) {
    if (!sensors->isDelaySensorPending())
      return round;
    sensors->processDelayQueue(FALSE);
  }
  return sensors->isDelaySensorPending() ? -1 : maxRounds;
}

// Notes when a node is destroyed.
class DeathWatch {
public:
  explicit DeathWatch(SoNode *node) : sensor()
  {
    sensor.setDeleteCallback(deleted, this);
    sensor.attach(node);
  }
  bool dead = false;

private:
  static void deleted(void *data, SoSensor *) { static_cast<DeathWatch *>(data)->dead = true; }
  SoNodeSensor sensor;
};

int matrixDifferences(SoTransform *a, SoTransform *b)
{
  SbMatrix ma, mb;
  ma.setTransform(a->translation.getValue(), a->rotation.getValue(), a->scaleFactor.getValue(),
                  a->scaleOrientation.getValue(), a->center.getValue());
  mb.setTransform(b->translation.getValue(), b->rotation.getValue(), b->scaleFactor.getValue(),
                  b->scaleOrientation.getValue(), b->center.getValue());
  return ma.equals(mb, 1e-4f) ? 0 : 1;
}

// A scene of one text node `T` and one counting button around it, with a switch of three
// variants of ratios 1, 2 and 4 and no transform of its own.
struct ButtonScene {
  SoSeparator *root = nullptr;
  KdTextGraph *text = nullptr;
  CountingButton *button = nullptr;
  SoSeparator *graph = nullptr;

  explicit ButtonScene(const std::string &textNode = "DEF T KdTextGraph { string \"label\" }",
                       const std::string &graphBody =
                           "Switch { Cube { width 1 height 1 } Cube { width 2 height 1 }"
                           " Cube { width 4 height 1 } }")
  {
    root = readBody("Separator { " + textNode + " }");
    text = named<KdTextGraph>("T");
    button = new CountingButton;
    root->addChild(button);
    SoSeparator *read = readBody("Separator { " + graphBody + " }");
    graph = read;
    button->geometry.setValue(graph);
    read->unref();
    button->attachTo.setValue(text);
    button->passes = 0;
  }
  ~ButtonScene()
  {
    root->unref();
    drainDelayQueue(16);
  }
  SoSwitch *variants() const
  {
    return static_cast<SoSwitch *>(findFirst(graph, SoSwitch::getClassTypeId()));
  }
};

// --- Buttons whose graphs change under them ---------------------------------------------

TEST(Reliability, ButtonRows)
{
  struct Row {
    const char *name;
    std::function<void(ButtonScene &)> run;
  };
  const Row rows[] = {
      {"attachTo holds the button itself",
       [](ButtonScene &s) {
         s.button->attachTo.setValue(s.button);
         s.button->reshape();
         s.button->passes = 0;
         s.button->leftMargin.setValue(0.5f); // a change of the attached node: one more pass
         EXPECT_GE(drainDelayQueue(16), 0) << "the passes do not end";
         EXPECT_GE(s.button->passes, 1);
         EXPECT_LE(s.button->passes, 8) << "an edit should cost a few passes";
         EXPECT_TRUE(std::isfinite(s.button->width.getValue()));
         s.button->attachTo.setValue(NULL); // the button holds itself: a host breaks that
       }},
      {"attachTo holds the button's geometry",
       [](ButtonScene &s) {
         s.button->attachTo.setValue(s.graph);
         s.button->reshape();
         s.button->passes = 0;
         static_cast<SoCube *>(s.variants()->getChild(0))->depth.setValue(3.0f);
         EXPECT_GE(drainDelayQueue(16), 0) << "the passes do not end";
         EXPECT_GE(s.button->passes, 1);
         EXPECT_LE(s.button->passes, 8) << "an edit should cost a few passes";
         EXPECT_TRUE(std::isfinite(s.button->height.getValue()));
       }},
      {"geometry replaced after the table was built",
       [](ButtonScene &s) {
         s.button->reshape();
         SoSwitch *oldSwitch = s.variants();
         oldSwitch->ref();
         s.graph->ref();
         const int oldChoice = oldSwitch->whichChild.getValue();
         EXPECT_EQ(oldSwitch->getRefCount(), 3) << "graph, table and this test";

         SoSeparator *fresh =
             readBody("Separator { Switch { Cube { width 1 } Cube { width 3 } } }");
         s.button->geometry.setValue(fresh);
         fresh->unref();
         s.button->reshape();
         EXPECT_GE(drainDelayQueue(16), 0);

         // The new graph got its transform and shows a variant it has.
         ASSERT_EQ(s.button->getChildren()->getLength(), 1);
         EXPECT_EQ(s.button->getChild(0), fresh);
         EXPECT_TRUE(fresh->getChild(0)->isOfType(SoTransform::getClassTypeId()));
         SoSwitch *newSwitch =
             static_cast<SoSwitch *>(findFirst(fresh, SoSwitch::getClassTypeId()));
         EXPECT_GE(newSwitch->whichChild.getValue(), 0);
         EXPECT_LT(newSwitch->whichChild.getValue(), 2);
         // The old graph is neither written nor held any longer.
         EXPECT_EQ(oldSwitch->whichChild.getValue(), oldChoice);
         EXPECT_EQ(oldSwitch->getRefCount(), 2)
             << "the table must let the old switch go: graph and test only";
         s.graph->unref();
         s.graph = fresh;
         oldSwitch->unref();
       }},
      {"geometry emptied after the table was built",
       [](ButtonScene &s) {
         s.button->reshape();
         const float w = s.button->width.getValue(), h = s.button->height.getValue();
         s.button->geometry.setValue(NULL);
         s.graph = nullptr;
         EXPECT_EQ(s.button->getChildren()->getLength(), 0);
         s.button->reshape();
         s.text->string.setValue("edited"); // the attached node's change runs a pass
         EXPECT_GE(drainDelayQueue(16), 0);
         EXPECT_EQ(s.button->width.getValue(), w) << "no switch: the pass changes nothing";
         EXPECT_EQ(s.button->height.getValue(), h);
         EXPECT_TRUE(boxOf(s.button).isEmpty());
       }},
      {"geometry stripped of its switch after the table was built",
       [](ButtonScene &s) {
         s.button->reshape();
         SoSwitch *sw = s.variants();
         DeathWatch watch(sw);
         s.graph->removeChild(sw);
         s.button->reshape();
         s.text->string.setValue("edited");
         EXPECT_GE(drainDelayQueue(16), 0);
         EXPECT_FALSE(watch.dead) << "the table's switch must outlive its removal";
         // The removed switch is no part of what the button draws any more.
         SoSearchAction search;
         search.setNode(sw);
         search.apply(s.graph);
         EXPECT_EQ(search.getPath(), nullptr);
         s.button->geometry.setValue(NULL); // a rebuild lets it go
         s.graph = nullptr;
         s.button->reshape();
         EXPECT_TRUE(watch.dead) << "the table released the switch at the rebuild";
       }},
      {"variants removed after the table was built",
       [](ButtonScene &s) {
         s.button->resizePolicy.setValue("constant");
         s.button->width.setValue(4.0f);
         s.button->height.setValue(1.0f);
         s.button->reshape();
         SoSwitch *sw = s.variants();
         EXPECT_EQ(sw->whichChild.getValue(), 2);
         sw->removeChild(2);
         sw->removeChild(1);
         s.button->reshape();
         EXPECT_EQ(sw->whichChild.getValue(), 0) << "only variant 0 is left";
         sw->removeAllChildren();
         s.button->reshape();
         EXPECT_GE(drainDelayQueue(16), 0);
         EXPECT_EQ(sw->whichChild.getValue(), 0) << "no variant: the pass stops early";
         sw->addChild(new SoCube);
         s.button->reshape();
         EXPECT_EQ(sw->whichChild.getValue(), 0);
       }},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    ButtonScene scene;
    row.run(scene);
  }
}

// --- Font styles that are missing, foreign or empty --------------------------------------

TEST(Reliability, FontStyleRows)
{
  // A fresh VrmlFontStyle's values stand in for a missing or foreign one.
  struct Row {
    const char *name;
    const char *fontStyle; // nullptr: the field is set to NULL (Inventor files cannot say so)
    bool held;             // the field holds a VrmlFontStyle
    float size, spacing;
    const char *justify, *family, *style;
  };
  const Row rows[] = {
      {"fontStyle NULL", nullptr, false, 1.0f, 1.0f, "BEGIN", "SERIF", "PLAIN"},
      {"fontStyle foreign: a cube", "Cube { }", false, 1.0f, 1.0f, "BEGIN", "SERIF", "PLAIN"},
      {"fontStyle foreign: a group", "Group { FontStyle { size 9 } }", false, 1.0f, 1.0f, "BEGIN",
       "SERIF", "PLAIN"},
      {"empty justify", "FontStyle { size 2 justify [ ] }", true, 2.0f, 1.0f, "", "SERIF", "PLAIN"},
      {"empty family", "FontStyle { size 3 family [ ] }", true, 3.0f, 1.0f, "BEGIN", "", "PLAIN"},
      {"empty justify, family and style", "FontStyle { justify [ ] family [ ] style \"\" }", true,
       1.0f, 1.0f, "", "", ""},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    SoSeparator *root =
        readBody(std::string("Separator { DEF T KdTextGraph { string [ \"a\" \"b\" ]"
                             " fontStyle ") +
                 (row.fontStyle ? row.fontStyle : "FontStyle { }") + " } }");
    ASSERT_NE(root, nullptr);
    KdTextGraph *t = named<KdTextGraph>("T");
    if (!row.fontStyle)
      t->fontStyle.setValue(NULL);
    EXPECT_EQ(t->getFontStyleNode() != nullptr, row.held);
    EXPECT_FLOAT_EQ(t->getFontSize(), row.size);
    EXPECT_FLOAT_EQ(t->getSpacing(), row.spacing);
    EXPECT_STREQ(t->getJustify()->getString(), row.justify);
    EXPECT_STREQ(t->getFontFamily()->getString(), row.family);
    EXPECT_STREQ(t->getFontStyle().getString(), row.style);
    if (!row.held) {
      // Setters change nothing, neither the stand-in values nor the foreign node.
      SoNode *foreign = t->fontStyle.getValue();
      const std::string before = foreign ? wtivtest::writeScene(foreign) : "";
      t->setFontSize(7.0f);
      t->setJustify("END");
      t->setFontFamily("SANS");
      EXPECT_FLOAT_EQ(t->getFontSize(), row.size);
      EXPECT_STREQ(t->getJustify()->getString(), row.justify);
      if (foreign) {
        EXPECT_EQ(wtivtest::writeScene(foreign), before);
      }
    }
    // Every action still runs over the node.
    EXPECT_FALSE(boxOf(root).isEmpty());
    VrmlCountAction count;
    count.apply(root);
    EXPECT_GE(count.getCount(KdTextGraph::getClassTypeId()), 1);
    t->textType.setValue(1);
    EXPECT_FALSE(boxOf(root).isEmpty());
    root->unref();
  }
}

// An empty justification list anchors the button like "BEGIN", as the text is drawn.
TEST(Reliability, EmptyJustifyLaysOutAsBegin)
{
  auto transformFor = [](const char *justify, std::string &written) {
    ButtonScene s(std::string("DEF T KdTextGraph { string \"label\" fontStyle FontStyle { size 2 "
                              "justify ") +
                  justify + " } }");
    s.button->resizePolicy.setValue("constant");
    s.button->width.setValue(20.0f);
    s.button->height.setValue(3.0f);
    s.button->reshape();
    SoTransform *xf = static_cast<SoTransform *>(findFirst(s.graph, SoTransform::getClassTypeId()));
    SoTransform *copy = new SoTransform;
    copy->ref();
    copy->copyFieldValues(xf);
    written = wtivtest::writeScene(copy);
    return copy;
  };
  std::string emptyText, beginText, endText;
  SoTransform *empty = transformFor("[ ]", emptyText);
  SoTransform *begin = transformFor("\"BEGIN\"", beginText);
  SoTransform *end = transformFor("\"END\"", endText);
  EXPECT_EQ(matrixDifferences(empty, begin), 0) << emptyText << "\nvs BEGIN\n" << beginText;
  EXPECT_EQ(matrixDifferences(end, begin), 1) << "the fixed-size button must follow the anchor";
  empty->unref();
  begin->unref();
  end->unref();
}

// --- textType out of range ---------------------------------------------------------------

TEST(Reliability, TextTypeOutOfRange)
{
  const char *const values[] = {"3", "7", "-1", "2147483647", "-2147483648"};
  for (const char *value : values) {
    SCOPED_TRACE(std::string("textType ") + value);
    ButtonScene s(std::string("DEF T KdTextGraph { string \"label\" textType ") + value +
                  " alternateImage Cube { } }");
    // The hidden switch selects nothing: no box, nothing drawn, nothing counted below it.
    EXPECT_TRUE(boxOf(s.text).isEmpty());
    SbBox3f box;
    SbVec3f centre;
    SoGetBoundingBoxAction caller(SbViewportRegion(1, 1));
    caller.apply(s.root); // gives computeBBox a state with a viewport
    s.text->computeBBox(&caller, box, centre);
    EXPECT_TRUE(box.isEmpty());
    VrmlCountAction count;
    count.apply(s.text);
    EXPECT_EQ(count.getCount(SoCube::getClassTypeId()), 0);
    SoCallbackAction callback;
    callback.apply(s.root);
    // The button measures empty content: the zero box, so a grown button of size 0.
    s.button->reshape();
    EXPECT_GE(drainDelayQueue(16), 0);
    EXPECT_EQ(s.button->width.getValue(), 0.0f);
    EXPECT_EQ(s.button->height.getValue(), 0.0f);
  }
}

// --- NaN and infinite sizes, margins and spacing ----------------------------------------

// Coin's reader takes no "nan" or "inf", so the values are set by hand, as a host or an
// engine would.
struct NonFiniteRow {
  const char *name;
  std::function<void(KdTextGraph *, KdMultiButton *)> set;
  int variant;   // the variant the layout must show (-1: any it has)
  bool nanGrown; // the grown width or height comes out NaN (after the edit)
};

std::vector<NonFiniteRow> nonFiniteRows()
{
  return {
      {"size NaN", [](KdTextGraph *t, KdMultiButton *) { t->setFontSize(kNaN); }, 0, true},
      {"size infinite", [](KdTextGraph *t, KdMultiButton *) { t->setFontSize(kInf); }, -1, true},
      {"size -infinite", [](KdTextGraph *t, KdMultiButton *) { t->setFontSize(-kInf); }, -1, true},
      {"spacing NaN, baseline",
       [](KdTextGraph *t, KdMultiButton *b) {
         t->setSpacing(kNaN);
         b->alignment.setValue("baseline");
       },
       0, true},
      {"spacing infinite, baseline",
       [](KdTextGraph *t, KdMultiButton *b) {
         t->setSpacing(kInf);
         b->alignment.setValue("baseline");
       },
       0, true}, // one line after the edit: 0 x infinity
      {"leftMargin infinite", [](KdTextGraph *, KdMultiButton *b) { b->leftMargin.setValue(kInf); },
       2, false},
      {"rightMargin NaN", [](KdTextGraph *, KdMultiButton *b) { b->rightMargin.setValue(kNaN); }, 0,
       true},
      {"topMargin NaN", [](KdTextGraph *, KdMultiButton *b) { b->topMargin.setValue(kNaN); }, 0,
       true},
      {"bottomMargin -infinite",
       [](KdTextGraph *, KdMultiButton *b) { b->bottomMargin.setValue(-kInf); }, 0, false},
      {"all margins NaN",
       [](KdTextGraph *, KdMultiButton *b) {
         for (SoSFFloat *m : {&b->leftMargin, &b->rightMargin, &b->topMargin, &b->bottomMargin})
           m->setValue(kNaN);
       },
       0, true},
      {"constant width NaN",
       [](KdTextGraph *, KdMultiButton *b) {
         b->resizePolicy.setValue("constant");
         b->width.setValue(kNaN);
       },
       0, false},
      {"constant width infinite",
       [](KdTextGraph *, KdMultiButton *b) {
         b->resizePolicy.setValue("constant");
         b->width.setValue(kInf);
       },
       2, false},
      {"constant height 0",
       [](KdTextGraph *, KdMultiButton *b) {
         b->resizePolicy.setValue("constant");
         b->height.setValue(0.0f);
       },
       2, false},
      {"constant width and height 0",
       [](KdTextGraph *, KdMultiButton *b) {
         b->resizePolicy.setValue("constant");
         b->width.setValue(0.0f);
         b->height.setValue(0.0f);
       },
       0, false},
      {"constant height NaN",
       [](KdTextGraph *, KdMultiButton *b) {
         b->resizePolicy.setValue("constant");
         b->height.setValue(kNaN);
       },
       0, false},
  };
}

void runNonFiniteRow(const NonFiniteRow &row)
{
  {
    SCOPED_TRACE(row.name);
    ButtonScene s(
        "DEF T KdTextGraph { string [ \"one\" \"two\" ] fontStyle FontStyle { size 1 } }");
    s.button->reshape();
    row.set(s.text, s.button);
    s.button->reshape();
    EXPECT_GE(drainDelayQueue(16), 0) << "a value that never compares equal must not start "
                                         "pass after pass";
    EXPECT_LE(s.button->passes, 12);
    const int shown = s.variants()->whichChild.getValue();
    if (row.variant >= 0) {
      EXPECT_EQ(shown, row.variant);
    } else {
      EXPECT_GE(shown, 0);
      EXPECT_LT(shown, 3);
    }
    // Everything else a host does still runs, and an edit still ends.
    boxOf(s.root);
    VrmlCountAction count;
    count.apply(s.root);
    SoCallbackAction callback;
    callback.apply(s.root);
    s.text->string.setValue("edited");
    EXPECT_GE(drainDelayQueue(16), 0) << "after an edit";
    if (s.button->resizePolicy.getValue() == "grow") {
      const float w = s.button->width.getValue(), h = s.button->height.getValue();
      EXPECT_EQ(std::isnan(w) || std::isnan(h), row.nanGrown) << "width " << w << " height " << h;
    }
  }
}

TEST(Reliability, NonFiniteNumbers)
{
  for (const NonFiniteRow &row : nonFiniteRows())
    runNonFiniteRow(row);
}

// --- Alternate images that hold text nodes ----------------------------------------------

std::string nested(int depth, const std::string &inner)
{
  std::string scene;
  for (int i = 0; i < depth; i++)
    scene += "KdTextGraph { textType 2 alternateImage ";
  scene += inner;
  for (int i = 0; i < depth; i++)
    scene += " }";
  return scene;
}

TEST(Reliability, AlternateImageRows)
{
  const std::string lone = "KdTextGraph { string \"deep\" }";
  SoSeparator *reference = readBody("Separator { " + lone + " }");
  const SbBox3f loneBox = boxOf(reference);
  reference->unref();
  ASSERT_FALSE(loneBox.isEmpty());
  const SbBox3f cube(-1, -1, -1, 1, 1, 1);

  struct Row {
    const char *name;
    std::string scene; // below a Separator; "A" and "B" name text nodes that may be cyclic
    SbBox3f box;       // what the scene measures
    bool cyclic;
  };
  const Row rows[] = {
      {"an image holding another text node",
       "KdTextGraph { textType 2 alternateImage " + lone + " }", loneBox, false},
      {"an image holding a text node shown as solid text",
       "KdTextGraph { textType 2 alternateImage KdTextGraph { textType 2 alternateImage Cube { } } "
       "}",
       cube, false},
      {"an alternate image nested 300 deep", nested(300, lone), loneBox, false},
      {"a text node that is its own image", "DEF A KdTextGraph { textType 2 alternateImage USE A }",
       SbBox3f(), true},
      {"its own image, beside a cube",
       "DEF A KdTextGraph { textType 2 alternateImage Separator { Cube { } USE A } }", cube, true},
      {"two text nodes, each the other's image",
       "DEF A KdTextGraph { textType 2 alternateImage DEF B KdTextGraph { textType 2 "
       "alternateImage USE A } }",
       SbBox3f(), true},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    SoSeparator *root = readBody("Separator { " + row.scene + " }");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(sameBox(boxOf(root), row.box));

    VrmlCountAction count;
    count.apply(root);
    EXPECT_GE(count.getCount(KdTextGraph::getClassTypeId()), 1);
    SoCallbackAction callback;
    callback.apply(root);
    const std::string written = wtivtest::writeScene(root);
    EXPECT_NE(written.find("KdTextGraph"), std::string::npos);
    if (row.cyclic) {
      EXPECT_NE(written.find("USE A"), std::string::npos) << written;
    }

    SoNode *copy = root->copy();
    copy->ref();
    EXPECT_TRUE(sameBox(boxOf(copy), row.box));
    // A button laid out around the scene measures it like the box above.
    KdMultiButton *button = new KdMultiButton;
    button->ref();
    SoSeparator *graph = readBody("Separator { Switch { Cube { } } }");
    button->geometry.setValue(graph);
    graph->unref();
    button->attachTo.setValue(root->getChild(0));
    button->reshape();
    EXPECT_GE(drainDelayQueue(16), 0);
    button->unref();

    if (row.cyclic) {
      // A node that holds itself is never freed by counting alone: a host breaks the cycle.
      for (SoNode *scene : {static_cast<SoNode *>(root), copy}) {
        for (const char *name : {"A", "B"}) {
          SoSearchAction search;
          search.setName(name);
          search.setInterest(SoSearchAction::ALL);
          search.setSearchingAll(TRUE);
          search.apply(scene);
          for (int i = 0; i < search.getPaths().getLength(); i++) {
            SoNode *tail = search.getPaths()[i]->getTail();
            if (tail->isOfType(KdTextGraph::getClassTypeId()))
              static_cast<KdTextGraph *>(tail)->alternateImage.setValue(NULL);
          }
        }
      }
      // The copy names no node, so its cycle is broken through the structure instead.
      SoNode *copied = static_cast<SoGroup *>(copy)->getChild(0);
      if (copied->isOfType(KdTextGraph::getClassTypeId())) {
        SoNode *image = static_cast<KdTextGraph *>(copied)->alternateImage.getValue();
        if (image && image->isOfType(KdTextGraph::getClassTypeId()))
          static_cast<KdTextGraph *>(image)->alternateImage.setValue(NULL);
        static_cast<KdTextGraph *>(copied)->alternateImage.setValue(NULL);
      }
    }
    copy->unref();
    root->unref();
  }
}

// A copy of a text node that is its own image is its own image too, not the original's.
TEST(Reliability, SelfImageCopiesToItself)
{
  SoSeparator *root =
      readBody("Separator { DEF A KdTextGraph { textType 2 alternateImage USE A } }");
  ASSERT_NE(root, nullptr);
  KdTextGraph *a = named<KdTextGraph>("A");
  KdTextGraph *copy = static_cast<KdTextGraph *>(a->copy());
  copy->ref();
  EXPECT_EQ(copy->alternateImage.getValue(), copy);
  EXPECT_TRUE(boxOf(copy).isEmpty());
  copy->alternateImage.setValue(NULL);
  copy->unref();
  a->alternateImage.setValue(NULL);
  root->unref();
}

// --- Faults the fuzzer found in node code -----------------------------------------------
// Each runs the action that failed on the fixture of tests/fuzz/regressions/.

// regressions/text3-empty-bevel.iv. An empty `bevelCoords` must not resolve to a profile of
// no vertices: Coin's SoText3::generatePrimitives reads its profile list at index -1 then
// (Coin's own fault, also with a plain LinearProfile).
TEST(Reliability, EmptyBevelProfileGeneratesPrimitives)
{
  SoSeparator *root = readBody(
      "Separator { KdTextGraph { textType 1 isBeveled TRUE bevelCoords [ ] string \"a\" } }");
  ASSERT_NE(root, nullptr);
  int triangles = 0;
  SoCallbackAction callback;
  callback.addTriangleCallback(
      SoShape::getClassTypeId(),
      [](void *data, SoCallbackAction *, const SoPrimitiveVertex *, const SoPrimitiveVertex *,
         const SoPrimitiveVertex *) { ++*static_cast<int *>(data); },
      &triangles);
  callback.apply(root);
  EXPECT_GT(triangles, 0) << "the front face of the solid text is still drawn";
  root->unref();
}

// regressions/count-transformseparator.iv. A TransformSeparator's own doAction pushes the
// model matrix element, which VrmlCountAction does not carry: the action must count the
// group's children without it.
TEST(Reliability, CountActionOverTransformSeparator)
{
  SoSeparator *root = readBody("Separator { TransformSeparator { Cube { } } }");
  ASSERT_NE(root, nullptr);
  VrmlCountAction count;
  count.apply(root);
  EXPECT_EQ(count.getCount(SoCube::getClassTypeId()), 1);
  root->unref();
}

// regressions/layout-text-in-vrml-shape.iv. The layout's search for the text runs into a
// VRML Shape's geometry, where SoPath::getTail() stops at the Shape (its children are
// hidden); the layout must take the full path's tail, the text. The text is below
// `attachTo`, so the layout takes its font size: margins of 1 add 2 x 2.
TEST(Reliability, LayoutFindsTextInsideVrmlShape)
{
  SoSeparator *root = readBody("Separator { DEF S VRMLShape { geometry DEF T KdTextGraph {"
                               " string \"label\" fontStyle FontStyle { size 2 } } } }");
  ASSERT_NE(root, nullptr);
  SoNode *shape = named<SoNode>("S");
  const SbBox3f content = boxOf(shape);
  ASSERT_FALSE(content.isEmpty());
  KdMultiButton *button = new KdMultiButton;
  root->addChild(button);
  SoSeparator *graph = readBody("Separator { Switch { Cube { } } }");
  button->geometry.setValue(graph);
  graph->unref();
  button->leftMargin.setValue(1.0f);
  button->rightMargin.setValue(1.0f);
  button->attachTo.setValue(shape);
  button->reshape();
  float dx, dy, dz;
  content.getSize(dx, dy, dz);
  EXPECT_NEAR(button->width.getValue(), dx + 4.0f, 1e-3f);
  root->unref();
}
} // namespace

namespace {
// regressions/nan-width-chain.iv: a NaN width reached from a file (margins of +-1e38 font
// sizes). NaN differs from NaN; the pass must not write it again and schedule another.
TEST(Reliability, NaNWidthFromFileEndsItsPasses)
{
  std::ifstream file(std::string(WTIV_SOURCE_DIR) + "/tests/fuzz/regressions/nan-width-chain.iv");
  std::stringstream text;
  text << file.rdbuf();
  SoSeparator *root = wtivtest::readScene(text.str());
  ASSERT_NE(root, nullptr);
  named<KdMultiButton>("B")->reshape();
  EXPECT_GE(drainDelayQueue(16), 0) << "the passes never end";
  root->unref();
}

// A button whose geometry holds the button itself: every action that reaches it through its
// geometry traverses nothing the second time, so bounding boxes, picks, callbacks and the
// layout pass end.
TEST(Reliability, ButtonInsideItsOwnGeometry)
{
  SoSeparator *root = readBody(R"(
    DEF T KdTextGraph { string "loop" fontStyle FontStyle { size 1 } }
    DEF B KdMultiButton {
      geometry Separator { Switch { Cube { width 2 height 1 } } USE B }
      attachTo USE T
    })");
  ASSERT_NE(root, nullptr);
  KdMultiButton *button = named<KdMultiButton>("B");
  ASSERT_NE(button, nullptr);
  button->reshape();
  drainDelayQueue(16);
  SoGetBoundingBoxAction bba(SbViewportRegion(1, 1));
  bba.apply(root);
  EXPECT_FALSE(bba.getBoundingBox().isEmpty());
  SoCallbackAction callback;
  callback.apply(root);
  SoRayPickAction pick(SbViewportRegion(64, 64));
  pick.setRay(SbVec3f(0.5f, 0.3f, 10), SbVec3f(0, 0, -1));
  pick.apply(root);
  EXPECT_NE(pick.getPickedPoint(), nullptr);
  // Break the cycle so that the scene can go.
  button->geometry.setValue(NULL);
  root->unref();
}
// --- Host code that runs inside a pass ----------------------------------------------------

// A host's priority-0 sensor runs inside the pass's own write of the field it watches (the
// pass is called directly, as a host's layout of a scene calls it). Each row's sensor takes
// away a node the pass is working on; the pass keeps what it uses until it ends, and lays
// out what the node holds after the change.
TEST(Reliability, HostSensorsInsideAPass)
{
  struct Row {
    const char *what;
    // The field the host watches, and what its sensor does.
    std::function<SoField *(KdMultiButton *, SoSwitch *)> watched;
    std::function<void(KdMultiButton *)> react;
    // What the button holds after the pass, and whether its first graph is gone.
    bool content, geometry, firstGraphGoes;
  };
  const auto width = [](KdMultiButton *b, SoSwitch *) -> SoField * { return &b->width; };
  const auto whichChild = [](KdMultiButton *, SoSwitch *s) -> SoField * { return &s->whichChild; };
  const auto newGeometry = [](KdMultiButton *b) {
    SoSeparator *read =
        readBody("Separator { Transform { } Switch { Cube { width 1 height 1 } } }");
    b->geometry.setValue(read);
    read->unref();
  };
  const std::vector<Row> rows = {
      {"width clears attachTo", width, [](KdMultiButton *b) { b->attachTo.setValue(NULL); }, false,
       true, false},
      {"width replaces geometry", width, newGeometry, true, true, true},
      {"whichChild clears geometry", whichChild,
       [](KdMultiButton *b) { b->geometry.setValue(NULL); }, true, false, true},
      {"whichChild replaces geometry", whichChild, newGeometry, true, true, true},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    // The text and the first graph are held by the button's fields alone.
    SoSeparator *root = readBody(R"(
      Separator {
        DEF B KdMultiButton {
          leftMargin 1 rightMargin 1
          geometry Separator { Switch { Cube { width 1 height 1 } Cube { width 4 height 1 } } }
          attachTo KdTextGraph { string "held by the button" fontStyle FontStyle { size 1 } }
        }
      })");
    ASSERT_NE(root, nullptr);
    drainDelayQueue(16);
    KdMultiButton *button = named<KdMultiButton>("B");
    SoSwitch *variants =
        static_cast<SoSwitch *>(findFirst(button->geometry.getValue(), SoSwitch::getClassTypeId()));
    DeathWatch text(button->attachTo.getValue()), graph(button->geometry.getValue());
    // A pass from the read changes nothing more: the host's sensor needs a pass that writes.
    static_cast<KdTextGraph *>(button->attachTo.getValue())->string.setValue("ok");
    variants->whichChild.setValue(-1);
    button->width.setValue(0);

    struct Host {
      const Row *row;
      KdMultiButton *button;
      int runs = 0;
    } host{&row, button};
    SoFieldSensor sensor(
        [](void *data, SoSensor *) {
          Host *h = static_cast<Host *>(data);
          if (h->runs++ == 0)
            h->row->react(h->button);
        },
        &host);
    sensor.setPriority(0);
    sensor.attach(row.watched(button, variants));
    button->reshape();
    sensor.detach();
    EXPECT_EQ(host.runs > 0, true) << "the host's sensor ran inside the pass";
    EXPECT_EQ(button->attachTo.getValue() != NULL, row.content);
    EXPECT_EQ(button->geometry.getValue() != NULL, row.geometry);
    EXPECT_EQ(text.dead, !row.content) << "the text goes when the pass lets it go";
    EXPECT_EQ(graph.dead, row.firstGraphGoes);
    if (row.geometry && row.content) {
      // The graph the button holds now is laid out around the text: a pass of its own
      // changes nothing.
      SoSwitch *now = static_cast<SoSwitch *>(
          findFirst(button->geometry.getValue(), SoSwitch::getClassTypeId()));
      ASSERT_NE(now, nullptr);
      EXPECT_EQ(now->whichChild.getValue(), 0);
      const SbBox3f before = boxOf(button);
      const float w = button->width.getValue();
      EXPECT_GT(w, 2.0f) << "the text and a margin of 1 on each side";
      button->reshape();
      EXPECT_EQ(button->width.getValue(), w);
      EXPECT_TRUE(sameBox(boxOf(button), before));
      EXPECT_NEAR(before.getMax()[0] - before.getMin()[0], w, 1e-4f);
    }
    EXPECT_EQ(button->getChildren()->getLength(), row.geometry ? 1 : 0);
    drainDelayQueue(16);
    root->unref();
  }
}

} // namespace
