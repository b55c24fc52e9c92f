// KdMultiButton layout passes that must settle: chains of buttons, content that holds the
// button, and measurements that must not depend on what was measured before.

#include <Inventor/SoDB.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/nodes/SoCube.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoInfo.h>
#include <Inventor/nodes/SoSwitch.h>
#include <Inventor/nodes/SoTranslation.h>
#include <Inventor/sensors/SoNodeSensor.h>
#include <Inventor/sensors/SoSensorManager.h>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>
#include <wtivnodes/KdTextGraph.h>

#include "CountingButton.h"
#include "MultiButtonTestUtil.h"

using namespace mbtest;

namespace {

// A button graph: a transform and a switch of two boxes, 1 x 1 and 4 x 1.
SoSeparator *buttonGraph()
{
  return readGraph("Separator { Transform { } Switch { Cube { width 1 height 1 depth 1 }"
                   " Cube { width 4 height 1 depth 1 } } }");
}

// A growing button with margins left and right only, so that a chain of them keeps the
// text's height.
CountingButton *newButton(float margin)
{
  CountingButton *b = new CountingButton;
  b->geometry.setValue(buttonGraph());
  b->leftMargin.setValue(margin);
  b->rightMargin.setValue(margin);
  return b;
}

// What a host's idle loop does until nothing is left: returns the rounds it took, or -1
// when the delay queue still held sensors after `limit` rounds.
int runUntilIdle(int limit = 200)
{
  SoSensorManager *sm = SoDB::getSensorManager();
  for (int round = 0; round < limit; round++) {
    if (!sm->isDelaySensorPending())
      return round;
    processQueues();
  }
  return sm->isDelaySensorPending() ? -1 : limit;
}

class Settling : public ::testing::Test {
protected:
  void SetUp() override { runUntilIdle(); }
};

// ---------------------------------------------------------------------------------------
// A chain: a text, then N buttons in one separator, each attached to the one before.

struct Chain {
  Ref<SoSeparator> root;
  KdTextGraph *text;
  std::vector<CountingButton *> buttons;

  explicit Chain(int n)
  {
    text = new KdTextGraph;
    text->string.setValue("chain");
    root->addChild(text);
    SoNode *before = text;
    for (int i = 0; i < n; i++) {
      CountingButton *b = newButton(0.125f);
      b->attachTo.setValue(before);
      root->addChild(b);
      buttons.push_back(b);
      before = b;
    }
  }
  int passes() const
  {
    int sum = 0;
    for (const CountingButton *b : buttons)
      sum += b->passes;
    return sum;
  }
  void resetPasses()
  {
    for (CountingButton *b : buttons)
      b->passes = 0;
  }
};

class Cascade : public Settling, public ::testing::WithParamInterface<int> {};

TEST_P(Cascade, OneEditCostsAFewPassesPerButton)
{
  const int n = GetParam();
  Chain chain(n);
  for (CountingButton *b : chain.buttons)
    b->reshape();
  ASSERT_GE(runUntilIdle(), 0);

  chain.resetPasses();
  chain.text->string.setValue("a longer chain");
  ASSERT_GE(runUntilIdle(), 0) << "the delay queue never emptied";
  const int passes = chain.passes();
  RecordProperty("passes", passes);
  std::printf("%d buttons: %d passes for one edit\n", n, passes);
  EXPECT_LE(passes, 4 * n) << n << " buttons";
  EXPECT_GE(passes, n) << "every button is laid out again";

  // Settled: the chain stands where a fresh pass of each button, in order, leaves it.
  std::vector<float> widths;
  for (CountingButton *b : chain.buttons)
    widths.push_back(b->width.getValue());
  for (int i = 0; i < n; i++) {
    SoSwitch *sw = static_cast<SoSwitch *>(
        static_cast<SoGroup *>(chain.buttons[i]->geometry.getValue())->getChild(1));
    WriteCounter w(&chain.buttons[i]->width), k(&sw->whichChild);
    chain.buttons[i]->reshape();
    EXPECT_EQ(w.count + k.count, 0) << "button " << i << " was not settled";
    EXPECT_EQ(chain.buttons[i]->width.getValue(), widths[i]) << "button " << i;
  }
  // Each button grows around the one before it.
  for (int i = 1; i < n; i++)
    EXPECT_GT(widths[i], widths[i - 1]) << "button " << i;
}

INSTANTIATE_TEST_SUITE_P(Buttons, Cascade, ::testing::Values(10, 100),
                         [](const ::testing::TestParamInfo<int> &info) {
                           return "N" + std::to_string(info.param);
                         });

// ---------------------------------------------------------------------------------------
// A growing button whose content holds the button: the content is measured without it.

// Content that is one box from (0, 0, 0) to (4, 2, 1).
SoSeparator *boxContent(float width = 4)
{
  char body[200];
  std::snprintf(
      body, sizeof body,
      "Separator { Translation { translation %g 1 0.5 } Cube { width %g height 2 depth 1 } }",
      width / 2, width);
  return readGraph(body);
}

enum class Holds { Button, Geometry, ParentSeparator };

struct SelfHeld {
  const char *name;
  Holds holds;
};

void PrintTo(const SelfHeld &row, std::ostream *os)
{
  *os << row.name;
}

class GrowAroundItself : public Settling, public ::testing::WithParamInterface<SelfHeld> {};

TEST_P(GrowAroundItself, SettlesAndMeasuresTheContentWithoutTheButton)
{
  Ref<CountingButton> button(new CountingButton);
  SoSeparator *graph = buttonGraph();
  button->geometry.setValue(graph);
  for (SoSFFloat *m :
       {&button->leftMargin, &button->rightMargin, &button->topMargin, &button->bottomMargin})
    m->setValue(0.25f); // the content is 2 high: each margin is 0.5
  Ref<SoSeparator> box(boxContent());
  Ref<SoSeparator> parent; // the content in one row: the button beside the box
  SoNode *content = box.get();
  switch (GetParam().holds) {
  case Holds::Button:
    box->insertChild(button.get(), 0);
    break;
  case Holds::Geometry:
    box->insertChild(graph, 0);
    break;
  case Holds::ParentSeparator:
    parent->addChild(button.get());
    parent->addChild(box.get());
    content = parent.get();
    break;
  }
  button->attachTo.setValue(content);
  button->reshape();
  EXPECT_GE(runUntilIdle(), 0) << "the delay queue never emptied";
  EXPECT_FLOAT_EQ(button->width.getValue(), 5.0f);
  EXPECT_FLOAT_EQ(button->height.getValue(), 3.0f);
  // The measurement of the button as it stands sees its geometry: the button spans the
  // content and its margins.
  SbBox3f own = boxOf(button.get());
  EXPECT_NEAR(own.getMin()[0], -0.5f, 1e-5f);
  EXPECT_NEAR(own.getMax()[0], 4.5f, 1e-5f);
  EXPECT_NEAR(own.getMin()[1], -0.5f, 1e-5f);
  EXPECT_NEAR(own.getMax()[1], 2.5f, 1e-5f);

  // One edit settles in a few passes, read the content's caches or not.
  boxOf(content);
  button->passes = 0;
  static_cast<SoCube *>(box->getChild(box->getNumChildren() - 1))->width.setValue(6);
  const int rounds = runUntilIdle();
  EXPECT_GE(rounds, 0) << "the delay queue never emptied";
  EXPECT_LE(rounds, 3);
  EXPECT_LE(button->passes, 6);
  EXPECT_FLOAT_EQ(button->width.getValue(), 7.0f);
  own = boxOf(button.get());
  EXPECT_NEAR(own.getMin()[0], -1.5f, 1e-5f) << "the content is centred on x = 2";
  EXPECT_NEAR(own.getMax()[0], 5.5f, 1e-5f);

  button->attachTo.setValue(nullptr); // break the reference cycle
}

INSTANTIATE_TEST_SUITE_P(
    Content, GrowAroundItself,
    ::testing::Values(SelfHeld{"HoldsTheButton", Holds::Button},
                      SelfHeld{"HoldsItsGeometry", Holds::Geometry},
                      SelfHeld{"IsTheSeparatorHoldingIt", Holds::ParentSeparator}),
    [](const ::testing::TestParamInfo<SelfHeld> &info) { return std::string(info.param.name); });

// Buttons laid out around each other's content: each content holds the box and the next
// button of a ring. Every button is measured around the box alone and the ring settles.
class ButtonRing : public Settling, public ::testing::WithParamInterface<int> {};

TEST_P(ButtonRing, SettlesAroundTheSharedContent)
{
  const int n = GetParam();
  Ref<SoSeparator> box(boxContent());
  Ref<SoSeparator> holder; // keeps the ring's nodes referenced
  std::vector<CountingButton *> ring;
  std::vector<SoSeparator *> contents;
  for (int i = 0; i < n; i++) {
    ring.push_back(newButton(0.25f));
    contents.push_back(new SoSeparator);
    holder->addChild(ring[i]);
    holder->addChild(contents[i]);
  }
  for (int i = 0; i < n; i++) {
    contents[i]->addChild(box.get());
    contents[i]->addChild(ring[(i + 1) % n]);
  }
  for (int i = 0; i < n; i++)
    ring[i]->attachTo.setValue(contents[i]);
  for (int i = 0; i < n; i++)
    ring[i]->reshape();
  EXPECT_GE(runUntilIdle(), 0) << "the delay queue never emptied";
  // The box is 4 x 2: margins of 0.25 font sizes, the font size being the content's height.
  for (int i = 0; i < n; i++)
    EXPECT_FLOAT_EQ(ring[i]->width.getValue(), 5.0f) << "button " << i;

  static_cast<SoCube *>(box->getChild(1))->width.setValue(6);
  const int rounds = runUntilIdle();
  EXPECT_GE(rounds, 0) << "the delay queue never emptied after an edit";
  EXPECT_LE(rounds, 3);
  for (int i = 0; i < n; i++)
    EXPECT_FLOAT_EQ(ring[i]->width.getValue(), 7.0f) << "button " << i;
  for (int i = 0; i < n; i++)
    ring[i]->attachTo.setValue(nullptr); // break the cycles
}

} // namespace

// A leaf that counts the searches that pass it (the text search and the ring test of a
// layout pass are searches) and the bounding-box traversals (each a measurement of the
// graph that holds it, made in full). (A node type: outside the unnamed namespace, where the
// toolkit's macros would leave functions unused.)
class SearchCounter : public SoInfo {
  SO_NODE_HEADER(SearchCounter);

public:
  static void initClass()
  {
    static bool done = false;
    if (!done)
      SO_NODE_INIT_CLASS(SearchCounter, SoInfo, "Info");
    done = true;
  }
  SearchCounter() { SO_NODE_CONSTRUCTOR(SearchCounter); }
  void search(SoSearchAction *action) override
  {
    ++visits;
    SoInfo::search(action);
  }
  void getBoundingBox(SoGetBoundingBoxAction *action) override
  {
    ++measured;
    SoInfo::getBoundingBox(action);
  }
  static long visits;
  static long measured;

private:
  ~SearchCounter() override = default;
};
SO_NODE_SOURCE(SearchCounter);
long SearchCounter::visits = 0;
long SearchCounter::measured = 0;

namespace {

// N buttons in `root` after `start`, each attached to the one before, the first to `start`,
// laid out and settled.
std::vector<CountingButton *> chainFrom(SoSeparator *root, SoSeparator *start, int n)
{
  root->addChild(start);
  std::vector<CountingButton *> buttons;
  SoNode *before = start;
  for (int i = 0; i < n; i++) {
    buttons.push_back(newButton(0.125f));
    buttons[i]->attachTo.setValue(before);
    root->addChild(buttons[i]);
    before = buttons[i];
  }
  KdMultiButton::reshapeAll(root);
  EXPECT_GE(runUntilIdle(), 0) << "the delay queue never emptied";
  return buttons;
}

// N growing buttons attached to `parent`, which holds them after the box (4 x 2): each
// content holds every button, and each is in a ring with every other. Built with the
// parent's notification off, so that nothing is laid out yet.
std::vector<CountingButton *> attachToCommonParent(SoSeparator *parent, int n)
{
  parent->enableNotify(FALSE);
  parent->addChild(boxContent());
  std::vector<CountingButton *> buttons;
  for (int i = 0; i < n; i++) {
    buttons.push_back(newButton(0.25f));
    parent->addChild(buttons[i]);
    buttons[i]->attachTo.setValue(parent);
  }
  parent->enableNotify(TRUE);
  return buttons;
}

// Buttons attached to the separator that holds them all: each content holds every button,
// and each is in a ring with every other. A pass asks once whether the common content leads
// back, not once for every button it meets: a few searches pass the separator's first
// child in each pass, whatever the number of buttons.
TEST_F(Settling, ButtonsAttachedToTheirCommonParentSearchItOncePerPass)
{
  SearchCounter::initClass();
  double firstPerPass = 0;
  for (int n : {10, 50}) {
    SCOPED_TRACE(std::to_string(n) + " buttons");
    Ref<SoSeparator> parent;
    parent->addChild(new SearchCounter);
    std::vector<CountingButton *> buttons = attachToCommonParent(parent.get(), n);
    SearchCounter::visits = 0;
    for (CountingButton *b : buttons) {
      b->passes = 0;
      b->reshape();
      runUntilIdle();
    }
    long passes = 0;
    for (CountingButton *b : buttons) {
      EXPECT_FLOAT_EQ(b->width.getValue(), 5.0f) << "each is laid out around the box alone";
      passes += b->passes;
    }
    EXPECT_LE(passes, 6 * n);
    // The searches of a pass do not grow with the number of buttons it meets.
    const double perPass = double(SearchCounter::visits) / double(passes);
    std::printf("%d buttons: %ld passes, %.1f searches past the first child a pass\n", n, passes,
                perPass);
    EXPECT_LE(perPass, 12.0);
    if (firstPerPass > 0) {
      EXPECT_LE(perPass, 1.5 * firstPerPass) << "against " << firstPerPass << " with fewer buttons";
    }
    firstPerPass = perPass;
    parent->enableNotify(FALSE); // taken apart without a pass for each button
    for (CountingButton *b : buttons)
      b->attachTo.setValue(nullptr);
  }
}

// A chain of buttons, each attached to the one before, from a separator holding a text.
// After an edit of the text each button is laid out again, and each pass asks whether the
// content of the button it meets leads back to it: what the pass before found (nothing
// leads back) still holds, so the walk down the chain to the text is not made again in
// every pass. The counter at the chain's start sees a few searches per edit, however long
// the chain. So does the chain's first layout, as one batch: the variant each pass shows is
// in its own button graph, which the ring test does not enter, so what it found stays.
TEST_F(Settling, AChainsFirstLayoutAndAnEditOfItSearchItsStartAFewTimes)
{
  SearchCounter::initClass();
  long firstVisits = -1;
  for (int n : {10, 80}) {
    SCOPED_TRACE(std::to_string(n) + " buttons");
    Ref<SoSeparator> root;
    SoSeparator *start = new SoSeparator;
    start->addChild(new SearchCounter);
    KdTextGraph *text = new KdTextGraph;
    text->string.setValue("chain");
    start->addChild(text);
    SearchCounter::visits = 0;
    std::vector<CountingButton *> buttons = chainFrom(root.get(), start, n);
    std::printf("%d buttons: %ld searches past the chain's start in its first layout\n", n,
                SearchCounter::visits);
    EXPECT_LE(SearchCounter::visits, 6) << "the first layout";
    const float lastWidth = buttons[n - 1]->width.getValue();

    SearchCounter::visits = 0;
    for (CountingButton *b : buttons)
      b->passes = 0;
    text->string.setValue("a longer chain");
    ASSERT_GE(runUntilIdle(), 0) << "the delay queue never emptied";
    long passes = 0;
    for (CountingButton *b : buttons)
      passes += b->passes;
    EXPECT_GE(passes, n) << "every button is laid out again";
    EXPECT_GT(buttons[n - 1]->width.getValue(), lastWidth);
    std::printf("%d buttons: %ld passes, %ld searches past the chain's start\n", n, passes,
                SearchCounter::visits);
    EXPECT_LE(SearchCounter::visits, 3 * n);
    if (firstVisits >= 0) {
      EXPECT_LE(SearchCounter::visits, firstVisits + 10)
          << "against " << firstVisits << " with fewer buttons";
    }
    firstVisits = SearchCounter::visits;
    // Settled: a fresh pass of each button, in order, changes nothing.
    for (int i = 0; i < n; i++) {
      WriteCounter w(&buttons[i]->width);
      buttons[i]->reshape();
      EXPECT_EQ(w.count, 0) << "button " << i;
    }
  }
}

// What one pass found of rings does not outlive a change of the graph: a chain closed into
// a ring after it was laid out (its last button put into the content of its first) is
// seen as one at once: the first button leaves the last one out and nothing grows.
TEST_F(Settling, AChainClosedIntoARingKeepsItsSizes)
{
  Ref<SoSeparator> root;
  SoSeparator *start = new SoSeparator;
  KdTextGraph *text = new KdTextGraph;
  text->string.setValue("ring");
  start->addChild(text);
  std::vector<CountingButton *> buttons = chainFrom(root.get(), start, 4);
  text->string.setValue("a ring"); // a cascade of passes, each keeping what it found
  ASSERT_GE(runUntilIdle(), 0);
  std::vector<float> widths;
  for (CountingButton *b : buttons)
    widths.push_back(b->width.getValue());

  start->addChild(buttons[3]); // every button is now in a ring with every other
  const int rounds = runUntilIdle();
  EXPECT_GE(rounds, 0) << "the delay queue never emptied";
  EXPECT_LE(rounds, 3);
  for (int i = 0; i < 4; i++)
    EXPECT_FLOAT_EQ(buttons[i]->width.getValue(), widths[i]) << "button " << i;
  start->removeChild(buttons[3]); // break the cycle
}

// Laid out as one batch (a scene built in code, or read), buttons attached to their
// common parent hear of the batch's changes once: each is laid out a few times in all, not
// once more for every other button the batch changed. They share what their passes find of
// the parent (its box with every button left out, its first text) while it is not
// notified: the batch measures and searches the parent a few times in all, and so does an
// edit of its content, however many buttons it holds.
TEST_F(Settling, ButtonsAttachedToTheirCommonParentAreLaidOutAFewTimesInABatch)
{
  SearchCounter::initClass();
  for (int n : {5, 40}) {
    SCOPED_TRACE(std::to_string(n) + " buttons");
    Ref<SoSeparator> parent;
    parent->addChild(new SearchCounter);
    std::vector<CountingButton *> buttons = attachToCommonParent(parent.get(), n);
    SearchCounter::measured = SearchCounter::visits = 0;
    KdMultiButton::reshapeAll(parent.get());
    ASSERT_GE(runUntilIdle(), 0) << "the delay queue never emptied";
    long passes = 0;
    for (CountingButton *b : buttons) {
      EXPECT_FLOAT_EQ(b->width.getValue(), 5.0f) << "each is laid out around the box alone";
      passes += b->passes;
      b->passes = 0;
    }
    std::printf("%d buttons: %ld passes, %ld measurements and %ld searches of the parent\n", n,
                passes, SearchCounter::measured, SearchCounter::visits);
    EXPECT_LE(passes, 3 * n);
    EXPECT_LE(SearchCounter::measured, 4) << "the first layout";
    EXPECT_LE(SearchCounter::visits, 8) << "the first layout";

    SearchCounter::measured = SearchCounter::visits = 0;
    static_cast<SoCube *>(static_cast<SoGroup *>(parent->getChild(1))->getChild(1))
        ->width.setValue(6);
    ASSERT_GE(runUntilIdle(), 0) << "the delay queue never emptied after the edit";
    passes = 0;
    for (CountingButton *b : buttons) {
      EXPECT_FLOAT_EQ(b->width.getValue(), 7.0f) << "each grows with the box";
      passes += b->passes;
    }
    EXPECT_GE(passes, n) << "every button is laid out again";
    EXPECT_LE(SearchCounter::measured, 4) << "the edit";
    EXPECT_LE(SearchCounter::visits, 8) << "the edit";
    // Settled: a further pass of any of them changes nothing.
    for (int i = 0; i < n; i += n - 1) {
      WriteCounter w(&buttons[i]->width);
      buttons[i]->reshape();
      EXPECT_EQ(w.count, 0) << "button " << i;
    }
    parent->enableNotify(FALSE); // taken apart without a pass for each button
    for (CountingButton *b : buttons)
      b->attachTo.setValue(nullptr);
  }
}

// What one button's measurement of the common parent finds is what every other button's
// own measurement finds, or it is not shared: each button's measurement, made in turn, is
// the one it makes when nothing was kept (the parent's node id moved on, unheard, before
// each). Rows: scenes where the buttons differ, and writes the parent does not hear of.
TEST_F(Settling, WhatButtonsShareOfTheirParentIsWhatEachMeasuresOnItsOwn)
{
  struct Row {
    const char *name;
    // Changes the parent of three buttons attached to it (after the box and the buttons),
    // built with its notification off.
    std::function<void(SoSeparator *parent, std::vector<CountingButton *> &buttons)> setUp;
    // Done between the first button's measurement and the others', unheard by the parent.
    std::function<void(std::vector<CountingButton *> &buttons)> between;
  };
  const auto nothing = [](std::vector<CountingButton *> &) {};
  const std::vector<Row> rows = {
      {"the buttons alone", [](SoSeparator *, std::vector<CountingButton *> &) {}, nothing},
      {"a button's geometry also shown in the parent",
       [](SoSeparator *parent, std::vector<CountingButton *> &buttons) {
         SoSeparator *moved = new SoSeparator; // the graph shown to the right of the box
         SoTranslation *right = new SoTranslation;
         right->translation.setValue(6, 0, 0);
         moved->addChild(right);
         moved->addChild(buttons[1]->geometry.getValue());
         parent->addChild(moved);
       },
       nothing},
      {"a button in the parent attached elsewhere",
       [](SoSeparator *, std::vector<CountingButton *> &buttons) {
         buttons[2]->attachTo.setValue(boxContent(2));
       },
       nothing},
      {"a button attached elsewhere while it is held",
       [](SoSeparator *, std::vector<CountingButton *> &) {},
       [](std::vector<CountingButton *> &buttons) {
         const SbBool notify = buttons[2]->enableNotify(FALSE);
         buttons[2]->attachTo.setValue(boxContent(2));
         buttons[2]->enableNotify(notify);
       }},
      {"a button given a new geometry while it is held",
       [](SoSeparator *parent, std::vector<CountingButton *> &) {
         SoSeparator *shown = new SoSeparator;
         shown->addChild(boxContent(8));
         parent->addChild(shown);
       },
       [](std::vector<CountingButton *> &buttons) {
         // Its new geometry is the wide box the parent shows: its own measurement leaves
         // that out, the others' count it.
         SoNode *wide = static_cast<SoGroup *>(buttons[0]->attachTo.getValue())->getChild(4);
         const SbBool notify = buttons[1]->enableNotify(FALSE);
         buttons[1]->geometry.setValue(static_cast<SoGroup *>(wide)->getChild(0));
         buttons[1]->enableNotify(notify);
       }},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    Ref<SoSeparator> parent;
    std::vector<CountingButton *> buttons = attachToCommonParent(parent.get(), 3);
    parent->enableNotify(FALSE);
    row.setUp(parent.get(), buttons);
    parent->enableNotify(TRUE);
    KdMultiButton::reshapeAll(parent.get()); // each graph shows its variant
    ASSERT_GE(runUntilIdle(), 0) << "the delay queue never emptied";
    parent->enableNotify(FALSE);
    // What each button measures when nothing is kept: the parent's node id is moved on
    // by a touch it passes on to no one.
    const auto fresh = [&parent](KdMultiButton *b) {
      parent->touch();
      KdMultiButton::ContentMeasure m;
      b->measureContent(m);
      return m;
    };
    KdMultiButton::ContentMeasure first;
    buttons[0]->measureContent(first);
    row.between(buttons);
    std::vector<KdMultiButton::ContentMeasure> inTurn(3), alone(3);
    inTurn[0] = first;
    for (int i = 1; i < 3; i++)
      buttons[i]->measureContent(inTurn[i]);
    for (int i = 0; i < 3; i++)
      alone[i] = fresh(buttons[i]);
    for (int i = 1; i < 3; i++) {
      EXPECT_EQ(inTurn[i].inked.getMin(), alone[i].inked.getMin()) << "button " << i;
      EXPECT_EQ(inTurn[i].inked.getMax(), alone[i].inked.getMax()) << "button " << i;
      EXPECT_EQ(inTurn[i].text, alone[i].text) << "button " << i;
    }
    // The rows differ where they should: the first button's own measurement counts the
    // box alone in the first row, more in the second.
    if (row.name == rows[0].name) {
      EXPECT_EQ(alone[0].inked.getMax()[0], 4.0f);
    }
    if (row.name == rows[1].name) {
      EXPECT_GT(alone[0].inked.getMax()[0], 6.0f) << "the shown graph of button 1 counts";
      EXPECT_EQ(alone[1].inked.getMax()[0], 4.0f) << "button 1 leaves its own graph out";
    }
    if (row.name == rows[3].name) {
      EXPECT_NE(first.inked.getMin(), alone[0].inked.getMin()) << "button 2 now counts";
    }
    if (row.name == rows[4].name) {
      EXPECT_EQ(alone[0].inked.getMax()[0], 8.0f) << "the wide box counts";
      EXPECT_EQ(alone[1].inked.getMax()[0], 4.0f) << "button 1 leaves its new graph out";
    }
    for (CountingButton *b : buttons)
      b->attachTo.setValue(nullptr);
  }
}

// Rings through what a measurement enters and a search does not: a text's alternate image,
// shown while textType is 2. Each button's content leads through it to the next button of
// the ring, and each is measured around the box alone.
TEST_F(Settling, RingsThroughAlternateImagesSettle)
{
  struct Row {
    const char *through;
    // The content of ring button i, given the box and the next button of the ring.
    std::function<SoNode *(SoSeparator *box, KdMultiButton *next)> content;
  };
  const std::vector<Row> rows = {
      {"a text's alternate image",
       [](SoSeparator *box, KdMultiButton *next) -> SoNode * {
         KdTextGraph *text = new KdTextGraph;
         text->textType.setValue(2);
         text->setFontSize(2); // the box's height, the margins' unit
         SoSeparator *image = new SoSeparator;
         image->addChild(box);
         image->addChild(next);
         text->alternateImage.setValue(image);
         return text;
       }},
  };
  for (const Row &row : rows) {
    for (int n : {2, 3}) {
      SCOPED_TRACE(std::string(row.through) + ", " + std::to_string(n) + " buttons");
      Ref<SoSeparator> box(boxContent());
      std::vector<CountingButton *> ring;
      Ref<SoSeparator> holder;
      for (int i = 0; i < n; i++) {
        ring.push_back(newButton(0.25f));
        holder->addChild(ring[i]);
      }
      for (int i = 0; i < n; i++)
        ring[i]->attachTo.setValue(row.content(box.get(), ring[(i + 1) % n]));
      for (int i = 0; i < n; i++)
        ring[i]->reshape();
      EXPECT_GE(runUntilIdle(), 0) << "the delay queue never emptied";
      for (int i = 0; i < n; i++)
        EXPECT_FLOAT_EQ(ring[i]->width.getValue(), 5.0f) << "button " << i;

      for (CountingButton *b : ring)
        b->passes = 0;
      static_cast<SoCube *>(box->getChild(1))->width.setValue(6);
      const int rounds = runUntilIdle();
      EXPECT_GE(rounds, 0) << "the delay queue never emptied after an edit";
      EXPECT_LE(rounds, 3);
      int passes = 0;
      for (int i = 0; i < n; i++) {
        EXPECT_FLOAT_EQ(ring[i]->width.getValue(), 7.0f) << "button " << i;
        passes += ring[i]->passes;
      }
      EXPECT_LE(passes, 4 * n) << "a few passes per button";
      for (int i = 0; i < n; i++)
        ring[i]->attachTo.setValue(nullptr); // break the cycles
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Buttons, ButtonRing, ::testing::Values(2, 3),
                         [](const ::testing::TestParamInfo<int> &info) {
                           return "Of" + std::to_string(info.param);
                         });

// ---------------------------------------------------------------------------------------
// Measurements that must not depend on the one before.

TEST_F(Settling, GroupContentWithATransformAtItsTopPlacesTheButton)
{
  // The content is a Group, not a Separator: its translation is part of what it measures,
  // never of the next measurement.
  Ref<CountingButton> button(newButton(0.5f));
  Ref<SoSeparator> scene(
      readGraph("Group { Translation { translation 5 1 0 } Cube { width 10 height 2 } }"));
  button->attachTo.setValue(scene->getChild(0));
  for (int pass = 0; pass < 3; pass++) {
    button->reshape();
    runUntilIdle();
    const SbBox3f own = boxOf(button.get());
    EXPECT_NEAR(own.getMin()[0], -1.0f, 1e-5f) << "pass " << pass;
    EXPECT_NEAR(own.getMax()[0], 11.0f, 1e-5f) << "pass " << pass;
    EXPECT_NEAR(own.getMin()[1], 0.0f, 1e-5f) << "pass " << pass;
    EXPECT_NEAR(own.getMax()[1], 2.0f, 1e-5f) << "pass " << pass;
  }
}

TEST_F(Settling, TextBoxOfAGroupImageWithATransformDoesNotDrift)
{
  Ref<SoSeparator> root(
      readGraph("KdTextGraph { textType 2 alternateImage"
                " Group { Translation { translation 5 0 0 } Cube { width 2 } } }"));
  KdTextGraph *text = static_cast<KdTextGraph *>(root->getChild(0));
  SoGetBoundingBoxAction probe(SbViewportRegion(1, 1));
  for (int call = 0; call < 3; call++) {
    SbBox3f box;
    SbVec3f center;
    text->computeBBox(&probe, box, center);
    EXPECT_NEAR(box.getMin()[0], 4.0f, 1e-5f) << "call " << call;
    EXPECT_NEAR(box.getMax()[0], 6.0f, 1e-5f) << "call " << call;
  }
  // A measurement from inside a traversal gives the same.
  EXPECT_NEAR(boxOf(root.get()).getMin()[0], 4.0f, 1e-5f);
}

TEST_F(Settling, EachVariantIsMeasuredOnItsOwn)
{
  // The first variant is a Group that scales what follows it inside; the second, a unit
  // cube, keeps its own ratio of 1.
  Ref<KdMultiButton> button;
  button->geometry.setValue(
      readGraph("Separator { Transform { } DEF S Switch {"
                " Group { Scale { scaleFactor 2 1 1 } Cube { width 1 height 1 } }"
                " Cube { width 1 height 1 } } }"));
  SoSwitch *sw =
      static_cast<SoSwitch *>(static_cast<SoGroup *>(button->geometry.getValue())->getChild(1));
  button->aspectRatio.setValue(1.5f);
  KdMultiButton::aspectFieldChangedCB(button.get(), nullptr);
  EXPECT_EQ(sw->whichChild.getValue(), 1) << "ratios 2 and 1: only the second is <= 1.5";
}

TEST_F(Settling, APassStartedInsideAnotherMeasuresOnItsOwn)
{
  // B is attached to A's variant switch: A's write of the switch starts B's pass in the
  // middle of A's, while A still holds its measuring actions.
  Ref<CountingButton> a(newButton(0.5f)), b(newButton(0.5f));
  Ref<SoSeparator> content(boxContent());
  a->attachTo.setValue(content.get());
  SoSwitch *sw =
      static_cast<SoSwitch *>(static_cast<SoGroup *>(a->geometry.getValue())->getChild(1));
  b->attachTo.setValue(sw);
  a->reshape();
  ASSERT_GE(runUntilIdle(), 0);
  ASSERT_GE(b->passes, 1) << "B was never laid out";
  EXPECT_FLOAT_EQ(a->width.getValue(), 6.0f) << "content 4 x 2, margins of 1";
  EXPECT_EQ(sw->whichChild.getValue(), 0) << "ratio 3: the 1 x 1 variant";
  // B sized around the variant A shows (1 x 1, unscaled), margins of 0.5.
  EXPECT_FLOAT_EQ(b->width.getValue(), 2.0f);
  EXPECT_FLOAT_EQ(b->height.getValue(), 1.0f);
  const SbBox3f box = boxOf(b.get());
  EXPECT_NEAR(box.getMin()[0], -1.0f, 1e-5f);
  EXPECT_NEAR(box.getMax()[0], 1.0f, 1e-5f);
}

TEST_F(Settling, APassNotifiesTheButtonsObserversOnceAndOnlyForAChange)
{
  Ref<SoSeparator> scene;
  CountingButton *button = newButton(0.25f);
  SoSeparator *box = boxContent();
  scene->addChild(box);
  scene->addChild(button);
  button->attachTo.setValue(box);
  button->reshape();
  ASSERT_GE(runUntilIdle(), 0);

  int heard = 0;
  SoNodeSensor observer([](void *data, SoSensor *) { ++*static_cast<int *>(data); }, &heard);
  observer.setPriority(0);
  observer.attach(button);
  struct Row {
    const char *edit;
    float width;       // the content's new width; the current one changes nothing
    int notifications; // what the button's observers hear from the pass
  };
  for (const Row &row : {Row{"wider content", 6, 1}, Row{"the same width again", 6, 0},
                         Row{"narrower content", 2, 1}}) {
    heard = 0;
    const int before = button->passes;
    static_cast<SoCube *>(box->getChild(1))->width.setValue(row.width);
    EXPECT_EQ(button->passes - before, 1) << row.edit << ": the content's change starts one pass";
    EXPECT_EQ(heard, row.notifications) << row.edit;
    heard = 0;
    runUntilIdle(); // the delay-queue pass of a new size changes nothing
    EXPECT_EQ(heard, 0) << row.edit << ", then the delay queue";
    EXPECT_FLOAT_EQ(button->width.getValue(), row.width + 1.0f) << row.edit;
  }
}

} // namespace
