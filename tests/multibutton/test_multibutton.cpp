// KdMultiButton: fields, sensors and traversal, the variant table, the layout pass on
// content without text, and the faults a button must survive.

#include <Inventor/SbMatrix.h>
#include <Inventor/SoFullPath.h>
#include <Inventor/SoPickedPoint.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/actions/SoGetMatrixAction.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/nodes/SoCube.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoSwitch.h>
#include <cmath>
#include <functional>
#include <vector>

#include "CountingButton.h"
#include "MultiButtonTestUtil.h"

using namespace mbtest;
using wtivtest::ExpectedField;
using wtivtest::fieldsInOrderDifferences;
using wtivtest::findFirst;

namespace {

// A geometry graph: a separator with a transform (optional) and a switch whose variants are
// boxes `ratio` wide and 1 high; a ratio of 0 stands for an empty variant (an empty group).
std::string variantGraph(const std::vector<float> &ratios, bool withTransform = true)
{
  std::string s = "Separator { ";
  if (withTransform)
    s += "Transform { } ";
  s += "Switch { ";
  for (float r : ratios) {
    if (r == 0.0f)
      s += "Group { } ";
    else
      s += "Cube { width " + std::to_string(r) + " height 1 depth 1 } ";
  }
  return s + "} }";
}

// Content that is one box with the given corners.
SoSeparator *contentBox(SbVec3f lo, SbVec3f hi)
{
  const SbVec3f c = (lo + hi) * 0.5f, d = hi - lo;
  char body[256];
  snprintf(
      body, sizeof body,
      "Separator { Translation { translation %g %g %g } Cube { width %g height %g depth %g } }",
      c[0], c[1], c[2], d[0], d[1], d[2]);
  return readGraph(body);
}

// A counting button holding a variant graph; the graph's switch and transform at hand.
struct Rig {
  Ref<CountingButton> button;
  SoSeparator *graph;
  SoSwitch *sw;
  SoTransform *xf;

  explicit Rig(const std::vector<float> &ratios, bool withTransform = true)
  {
    graph = readGraph(variantGraph(ratios, withTransform));
    button->geometry.setValue(graph);
    sw = static_cast<SoSwitch *>(findFirst(graph, SoSwitch::getClassTypeId()));
    xf = static_cast<SoTransform *>(findFirst(graph, SoTransform::getClassTypeId()));
  }
  // The switch's choice for `target` through the node's aspect callback.
  int choiceFor(float target)
  {
    button->aspectRatio.setValue(target);
    KdMultiButton::aspectFieldChangedCB(button.get(), nullptr);
    return sw->whichChild.getValue();
  }
};

::testing::AssertionResult near3(const SbVec3f &got, const SbVec3f &want, float tol = 1e-4f)
{
  for (int i = 0; i < 3; i++)
    if (!(std::fabs(got[i] - want[i]) <= tol))
      return ::testing::AssertionFailure()
             << "got (" << got[0] << ", " << got[1] << ", " << got[2] << ") want (" << want[0]
             << ", " << want[1] << ", " << want[2] << ")";
  return ::testing::AssertionSuccess();
}

class MultiButton : public ::testing::Test {
protected:
  void SetUp() override { processQueues(); }
};

} // namespace

// ---------------------------------------------------------------------------------------
// The node

TEST_F(MultiButton, FieldsInOrderWithDefaults)
{
  Ref<KdMultiButton> b;
  // The constructor puts a Separator into each node field.
  const std::vector<ExpectedField> want = {
      {"leftMargin", "0"},
      {"rightMargin", "0"},
      {"topMargin", "0"},
      {"bottomMargin", "0"},
      {"resizePolicy", "\"grow\""},
      {"alignment", "\"inked_area\""},
      {"width", "1"},
      {"height", "1"},
      {"aspectRatio", "1"},
      {"interpolate", "TRUE"},
      {"geometry", nullptr, false},
      {"attachTo", nullptr, false},
  };
  EXPECT_EQ(fieldsInOrderDifferences(b.get(), want), "");
  // A second instance gets every default too.
  Ref<KdMultiButton> second;
  EXPECT_EQ(wtivtest::fieldDifferences(b.get(), second.get()), "");
}

TEST_F(MultiButton, NewNodeHoldsTwoSeparatorsAndBuildsNoTable)
{
  Ref<CountingButton> b;
  SoNode *g = b->geometry.getValue(), *a = b->attachTo.getValue();
  ASSERT_NE(g, nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_NE(g, a);
  EXPECT_TRUE(g->isOfType(SoSeparator::getClassTypeId()));
  EXPECT_TRUE(a->isOfType(SoSeparator::getClassTypeId()));
  EXPECT_FALSE(b->geometry.isDefault());
  EXPECT_FALSE(b->attachTo.isDefault());
  ASSERT_EQ(b->getChildren()->getLength(), 1);
  EXPECT_EQ(b->getChild(0), g);
  processQueues();
  EXPECT_EQ(b->passes, 0);
  EXPECT_EQ(static_cast<SoGroup *>(g)->getNumChildren(), 0); // no transform inserted yet
}

TEST_F(MultiButton, WrittenWithoutFieldDescriptionsReadBackTheSame)
{
  Ref<SoSeparator> root;
  KdMultiButton *b = new KdMultiButton;
  root->addChild(b);
  b->width.setValue(3.0f);
  b->resizePolicy.setValue(resizeConstant);
  b->geometry.setValue(readGraph(variantGraph({1, 2})));
  const std::string text = wtivtest::writeScene(root.get());
  EXPECT_EQ(text.find("fields ["), std::string::npos) << text;
  EXPECT_NE(text.find("geometry"), std::string::npos) << text;
  EXPECT_NE(text.find("attachTo"), std::string::npos) << text;

  SoSeparator *again = wtivtest::readScene(text);
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(again->getNumChildren(), 1);
  ASSERT_TRUE(again->getChild(0)->isOfType(KdMultiButton::getClassTypeId()));
  EXPECT_EQ(wtivtest::fieldDifferences(b, again->getChild(0)), "");
  again->unref();
}

TEST_F(MultiButton, ComputeBBoxIsTheZeroBoxNotTheEmptyOne)
{
  Ref<KdMultiButton> b;
  b->geometry.setValue(readGraph(variantGraph({2})));
  SbBox3f box(5, 5, 5, 6, 6, 6);
  SbVec3f center(1, 2, 3);
  SoGetBoundingBoxAction action(SbViewportRegion(1, 1));
  b->computeBBox(&action, box, center);
  EXPECT_TRUE(near3(box.getMin(), SbVec3f(0, 0, 0), 0));
  EXPECT_TRUE(near3(box.getMax(), SbVec3f(0, 0, 0), 0));
  EXPECT_TRUE(near3(center, SbVec3f(0, 0, 0), 0));
  EXPECT_FALSE(box.isEmpty());
}

TEST_F(MultiButton, ChildListFollowsGeometryAtOnce)
{
  Ref<KdMultiButton> b;
  SoGroup *group = new SoGroup;
  b->geometry.setValue(group);
  ASSERT_EQ(b->getChildren()->getLength(), 1);
  EXPECT_EQ(b->getChild(0), group);

  b->geometry.setValue(nullptr);
  EXPECT_EQ(b->getChildren()->getLength(), 0);
  // Nothing to traverse, nothing fails.
  EXPECT_TRUE(boxOf(b.get()).isEmpty());
  SoCallbackAction cb;
  cb.apply(b.get());
  b->reshape();
}

TEST_F(MultiButton, OnlyRenderLikeActionsTraverseTheGeometry)
{
  Ref<SoSeparator> root;
  KdMultiButton *b = new KdMultiButton;
  root->addChild(b);
  b->geometry.setValue(
      readGraph("Separator { Translation { translation 7 0 0 } Cube { width 2 height 2 } }"));

  // Bounding box and callback actions see the cube.
  SbBox3f box = boxOf(root.get());
  EXPECT_TRUE(near3(box.getMin(), SbVec3f(6, -1, -1)));
  int triangles = 0;
  SoCallbackAction cb;
  cb.addTriangleCallback(
      SoCube::getClassTypeId(),
      [](void *data, SoCallbackAction *, const SoPrimitiveVertex *, const SoPrimitiveVertex *,
         const SoPrimitiveVertex *) { ++*static_cast<int *>(data); },
      &triangles);
  cb.apply(root.get());
  EXPECT_GT(triangles, 0);

  // Searches and matrix queries do not descend into it.
  EXPECT_EQ(findFirst(root.get(), SoCube::getClassTypeId()), nullptr);
  SoSearchAction all;
  all.setType(SoCube::getClassTypeId());
  all.setSearchingAll(TRUE);
  all.apply(root.get());
  EXPECT_EQ(all.getPath(), nullptr);
  SoGetMatrixAction matrix(SbViewportRegion(1, 1));
  matrix.apply(b);
  EXPECT_TRUE(matrix.getMatrix() == SbMatrix::identity());
}

TEST_F(MultiButton, RayPickHitsTheShownVariant)
{
  struct Row {
    float width;
    int variant;
  };
  for (const Row &row : std::vector<Row>{{1, 0}, {2, 1}, {3, 2}}) {
    Ref<SoSeparator> root;
    Rig rig({1, 2, 3});
    root->addChild(rig.button.get());
    rig.button->resizePolicy.setValue(resizeConstant);
    rig.button->width.setValue(row.width);
    rig.button->height.setValue(1.0f);
    rig.button->reshape();
    ASSERT_EQ(rig.sw->whichChild.getValue(), row.variant) << "width " << row.width;

    SoRayPickAction pick(SbViewportRegion(100, 100));
    pick.setRay(SbVec3f(0.1f, 0.5f, 10), SbVec3f(0, 0, -1));
    pick.apply(root.get());
    const SoPickedPoint *hit = pick.getPickedPoint();
    ASSERT_NE(hit, nullptr) << "width " << row.width;
    // The button's geometry is hidden below it, as below a node kit: the full path shows it.
    const SoFullPath *path = static_cast<const SoFullPath *>(hit->getPath());
    EXPECT_EQ(path->getTail(), rig.sw->getChild(row.variant)) << "width " << row.width;
    EXPECT_EQ(path->getNodeFromTail(1), rig.sw) << "width " << row.width;
    EXPECT_TRUE(path->containsNode(rig.button.get()));
  }
}

TEST_F(MultiButton, DestroyedNodeLeavesItsGeometryUsableElsewhere)
{
  Ref<SoSeparator> shared(readGraph(variantGraph({1, 2})));
  {
    KdMultiButton *b = new KdMultiButton;
    b->ref();
    b->geometry.setValue(shared.get());
    b->attachTo.setValue(contentBox(SbVec3f(0, 0, 0), SbVec3f(2, 1, 1)));
    b->reshape();
    b->width.setValue(5.0f); // a delay-queue pass pending at destruction
    b->unref();
  }
  processQueues();
  EXPECT_EQ(shared->getRefCount(), 1);
  EXPECT_FALSE(boxOf(shared.get()).isEmpty());
}

// ---------------------------------------------------------------------------------------
// What starts a layout pass

TEST_F(MultiButton, WhatStartsALayoutPass)
{
  struct Row {
    const char *change;
    std::function<void(KdMultiButton *)> apply;
    int atOnce, afterQueues;
  };
  const std::vector<Row> rows = {
      {"width", [](KdMultiButton *b) { b->width.setValue(2); }, 0, 1},
      {"height", [](KdMultiButton *b) { b->height.setValue(2); }, 0, 1},
      {"alignment", [](KdMultiButton *b) { b->alignment.setValue(alignBaseline); }, 0, 1},
      {"content edit",
       [](KdMultiButton *b) {
         static_cast<SoGroup *>(b->attachTo.getValue())->addChild(new SoCube);
       },
       1, 1},
      {"attachTo", [](KdMultiButton *b) { b->attachTo.setValue(new SoSeparator); }, 0, 0},
      {"geometry", [](KdMultiButton *b) { b->geometry.setValue(new SoSeparator); }, 0, 0},
      {"leftMargin", [](KdMultiButton *b) { b->leftMargin.setValue(1); }, 0, 0},
      {"rightMargin", [](KdMultiButton *b) { b->rightMargin.setValue(1); }, 0, 0},
      {"topMargin", [](KdMultiButton *b) { b->topMargin.setValue(1); }, 0, 0},
      {"bottomMargin", [](KdMultiButton *b) { b->bottomMargin.setValue(1); }, 0, 0},
      {"resizePolicy", [](KdMultiButton *b) { b->resizePolicy.setValue(resizeConstant); }, 0, 0},
      {"aspectRatio", [](KdMultiButton *b) { b->aspectRatio.setValue(3); }, 0, 0},
      {"interpolate", [](KdMultiButton *b) { b->interpolate.setValue(FALSE); }, 0, 0},
  };
  for (const Row &row : rows) {
    Ref<CountingButton> b;
    row.apply(b.get());
    EXPECT_EQ(b->passes, row.atOnce) << row.change;
    processQueues();
    EXPECT_EQ(b->passes, row.afterQueues) << row.change;
  }
}

TEST_F(MultiButton, AttachedNodeSensorFollowsAttachTo)
{
  Ref<CountingButton> b;
  Ref<SoSeparator> first(static_cast<SoSeparator *>(b->attachTo.getValue()));
  Ref<SoSeparator> second;
  b->attachTo.setValue(second.get());
  EXPECT_EQ(b->passes, 0);
  first->addChild(new SoCube);
  EXPECT_EQ(b->passes, 0) << "the previous content still starts passes";
  second->addChild(new SoCube);
  EXPECT_EQ(b->passes, 1);

  b->attachTo.setValue(nullptr);
  second->addChild(new SoCube);
  b->reshape(); // a pass without content stops early
  EXPECT_EQ(b->passes, 2);
  b->attachTo.setValue(first.get());
  first->addChild(new SoCube);
  EXPECT_EQ(b->passes, 3);
}

TEST_F(MultiButton, EveryContentEditStartsOnePass)
{
  // The content's changes reach the attachTo field sensor as well; re-attaching the node
  // sensor there must not swallow the pass.
  Rig rig({1, 2});
  SoSeparator *content = contentBox(SbVec3f(0, 0, 0), SbVec3f(1, 1, 1));
  rig.button->attachTo.setValue(content);
  for (int i = 1; i <= 5; i++) {
    static_cast<SoCube *>(content->getChild(1))->width.setValue(1.0f + i);
    EXPECT_EQ(rig.button->passes, i) << "edit " << i;
    EXPECT_FLOAT_EQ(rig.button->width.getValue(), 1.0f + i) << "edit " << i;
  }
  // The new widths scheduled the width sensor: one more pass, which writes nothing.
  processQueues();
  EXPECT_EQ(rig.button->passes, 6);
  processQueues();
  EXPECT_EQ(rig.button->passes, 6);
}

// ---------------------------------------------------------------------------------------
// The variant table

TEST_F(MultiButton, RatiosAreMeasuredPerVariantInChildOrder)
{
  Rig rig({2, 1, 3});
  SoTransform *own = rig.xf;
  // Probes around each ratio: 1 (child 1) and 3 (child 2) qualify exactly at their value.
  const std::vector<std::pair<float, int>> probes = {{0.999f, 0}, {1.0f, 1}, {2.0f, 1},
                                                     {2.999f, 1}, {3.0f, 2}, {100.0f, 2}};
  for (auto p : probes)
    EXPECT_EQ(rig.choiceFor(p.first), p.second) << "target " << p.first;
  // Ascending variants pin every ratio.
  Rig asc({1, 2, 3});
  const std::vector<std::pair<float, int>> ascProbes = {{0.999f, 0}, {1.0f, 0},   {1.999f, 0},
                                                        {2.0f, 1},   {2.999f, 1}, {3.0f, 2}};
  for (auto p : ascProbes)
    EXPECT_EQ(asc.choiceFor(p.first), p.second) << "target " << p.first;
  // The graph is left as it was: its own transform, no other.
  EXPECT_EQ(rig.graph->getNumChildren(), 2);
  EXPECT_EQ(rig.graph->getChild(0), own);
}

TEST_F(MultiButton, VariantsAreMeasuredWithoutTheTransformAbove)
{
  Rig rig({1, 2});
  rig.xf->scaleFactor.setValue(10, 1, 1); // would make the ratios 10 and 20
  EXPECT_EQ(rig.choiceFor(2.0f), 1);
}

TEST_F(MultiButton, TransformInsertedOnceWhenTheGraphHasNone)
{
  Rig rig({}, false);
  ASSERT_EQ(rig.graph->getNumChildren(), 1);
  rig.button->sortChildren();
  ASSERT_EQ(rig.graph->getNumChildren(), 2);
  SoNode *inserted = rig.graph->getChild(0);
  EXPECT_TRUE(inserted->isOfType(SoTransform::getClassTypeId()));
  // The switch has no variants: the table stays unbuilt and the next scan finds the same
  // transform.
  rig.button->sortChildren();
  rig.button->reshape();
  EXPECT_EQ(rig.graph->getNumChildren(), 2);
  EXPECT_EQ(rig.graph->getChild(0), inserted);
  EXPECT_EQ(rig.sw->whichChild.getValue(), SO_SWITCH_NONE);
  // Variants arrive: the next caller builds the table on the same nodes.
  rig.sw->addChild(readGraph("Separator { Cube { width 1 height 1 } }"));
  rig.sw->addChild(readGraph("Separator { Cube { width 2 height 1 } }"));
  EXPECT_EQ(rig.choiceFor(2.0f), 1);
  EXPECT_EQ(rig.graph->getNumChildren(), 2);
}

TEST_F(MultiButton, NestedSwitchFoundTransformInHiddenVariantNot)
{
  Ref<KdMultiButton> b;
  SoSeparator *graph = readGraph("Separator { Group { Separator { Switch {"
                                 "  Separator { Transform { } Cube { width 1 height 1 } }"
                                 "  Cube { width 2 height 1 } } } } }");
  b->geometry.setValue(graph);
  SoNode *hiddenTransform = findFirst(graph, SoTransform::getClassTypeId());
  EXPECT_EQ(hiddenTransform, nullptr); // normal traversal does not reach it
  b->aspectRatio.setValue(2.0f);
  KdMultiButton::aspectFieldChangedCB(b.get(), nullptr);
  SoSwitch *sw = static_cast<SoSwitch *>(findFirst(graph, SoSwitch::getClassTypeId()));
  ASSERT_NE(sw, nullptr);
  EXPECT_EQ(sw->whichChild.getValue(), 1);
  ASSERT_EQ(graph->getNumChildren(), 2);
  EXPECT_TRUE(graph->getChild(0)->isOfType(SoTransform::getClassTypeId()));
}

TEST_F(MultiButton, SelectionRuleByAspectCallbackAndByLayout)
{
  struct Row {
    std::vector<float> ratios; // 0: an empty variant, whose ratio is NaN
    float target;
    int variant;
  };
  const std::vector<Row> rows = {
      {{1, 2, 3}, 2.5f, 1}, {{1, 2, 3}, 3.0f, 2},
      {{1, 2, 3}, 0.5f, 0}, {{3, 1}, 3.5f, 1},   // the last qualifying, not the closest
      {{2, 2}, 2.0f, 1},                         // equal ratios: the later one
      {{1, 0}, 100.0f, 0},                       // NaN never qualifies
      {{0, 2}, 1.0f, 0},                         // ...but index 0 is the fallback
      {{0, 2}, 5.0f, 1},    {{1, 2, 3}, NAN, 0}, // a NaN target qualifies nothing
  };
  for (const Row &row : rows) {
    std::string name = "ratios";
    for (float r : row.ratios)
      name += " " + std::to_string(r);
    name += " target " + std::to_string(row.target);
    {
      Rig rig(row.ratios);
      EXPECT_EQ(rig.choiceFor(row.target), row.variant) << "callback, " << name;
    }
    {
      Rig rig(row.ratios);
      rig.button->resizePolicy.setValue(resizeConstant);
      rig.button->width.setValue(row.target);
      rig.button->height.setValue(1.0f);
      rig.button->reshape();
      EXPECT_EQ(rig.sw->whichChild.getValue(), row.variant) << "layout, " << name;
    }
  }
}

TEST_F(MultiButton, AspectCallbackWritesEvenAnUnchangedChoice)
{
  Rig rig({1, 2});
  WriteCounter writes(&rig.sw->whichChild);
  EXPECT_EQ(rig.choiceFor(1.5f), 0);
  EXPECT_EQ(writes.count, 1);
  KdMultiButton::aspectFieldChangedCB(rig.button.get(), nullptr);
  EXPECT_EQ(writes.count, 2);
  // It touches neither size nor transform.
  EXPECT_FLOAT_EQ(rig.button->width.getValue(), 1.0f);
  EXPECT_EQ(transformText(rig.xf), transformText(Ref<SoTransform>().get()));
}

TEST_F(MultiButton, NoSwitchLeavesTheTableUnbuilt)
{
  Ref<CountingButton> b;
  SoSeparator *graph = readGraph("Separator { Cube { } }");
  b->geometry.setValue(graph);
  b->attachTo.setValue(contentBox(SbVec3f(0, 0, 0), SbVec3f(10, 2, 1)));
  KdMultiButton::aspectFieldChangedCB(b.get(), nullptr);
  b->reshape();
  EXPECT_EQ(graph->getNumChildren(), 1); // no transform inserted
  EXPECT_FLOAT_EQ(b->width.getValue(), 1.0f);
  EXPECT_FLOAT_EQ(b->height.getValue(), 1.0f);
}

// A geometry group that shows one child at a time takes no inserted transform: it would
// become a child of its own (in the variant switch, a variant). The graph is left as it is
// and the table unbuilt.
TEST_F(MultiButton, NoTransformInsertedWhereOneChildIsShown)
{
  for (const char *body :
       {"Switch { Cube { } Cube { width 4 } }", "LOD { range [ 10 ] Switch { Cube { } } Cube { } }",
        "VRMLSwitch { whichChoice 0 choice Switch { Cube { } } }"}) {
    SCOPED_TRACE(body);
    Ref<CountingButton> b;
    SoInput in;
    const std::string text = std::string("#Inventor V2.1 ascii\n") + body;
    in.setBuffer(text.data(), text.size());
    SoNode *graph = nullptr;
    ASSERT_TRUE(SoDB::read(&in, graph) && graph);
    b->geometry.setValue(graph);
    SoGroup *group = static_cast<SoGroup *>(graph);
    const int before = group->getNumChildren();
    b->attachTo.setValue(contentBox(SbVec3f(0, 0, 0), SbVec3f(10, 2, 1)));
    b->reshape();
    EXPECT_EQ(group->getNumChildren(), before) << "no transform inserted";
    for (int i = 0; i < group->getNumChildren(); ++i)
      EXPECT_FALSE(group->getChild(i)->isOfType(SoTransform::getClassTypeId()));
    EXPECT_FLOAT_EQ(b->width.getValue(), 1.0f) << "not laid out";
  }
}

// ---------------------------------------------------------------------------------------
// The layout pass, content without text (the font size is the content's height)

TEST_F(MultiButton, GrowWithoutTextMarginsCountInContentHeights)
{
  struct Row {
    float left, right, top, bottom;
    float W, H;
    SbVec3f lo, hi; // the button's span in x and y
  };
  // Content x 0..10, y 0..2: F = 2.
  const std::vector<Row> rows = {
      {0, 0, 0, 0, 10, 2, SbVec3f(0, 0, 0), SbVec3f(10, 2, 0)},
      {0.5f, 0.5f, 0.5f, 0.5f, 12, 4, SbVec3f(-1, -1, 0), SbVec3f(11, 3, 0)},
      {1, 0, 0, 0.5f, 12, 3, SbVec3f(-2, -1, 0), SbVec3f(10, 2, 0)},
      {0, 2, 1, 0, 14, 4, SbVec3f(0, 0, 0), SbVec3f(14, 4, 0)},
  };
  for (const Row &row : rows) {
    Rig rig({1, 2, 3, 6});
    rig.button->attachTo.setValue(contentBox(SbVec3f(0, 0, -0.5f), SbVec3f(10, 2, 0.5f)));
    rig.button->leftMargin.setValue(row.left);
    rig.button->rightMargin.setValue(row.right);
    rig.button->topMargin.setValue(row.top);
    rig.button->bottomMargin.setValue(row.bottom);
    rig.button->reshape();
    const std::string name = "margins " + std::to_string(row.left) + " " +
                             std::to_string(row.right) + " " + std::to_string(row.top) + " " +
                             std::to_string(row.bottom);
    EXPECT_FLOAT_EQ(rig.button->width.getValue(), row.W) << name;
    EXPECT_FLOAT_EQ(rig.button->height.getValue(), row.H) << name;
    const SbBox3f box = boxOf(rig.button.get());
    EXPECT_TRUE(near3(SbVec3f(box.getMin()[0], box.getMin()[1], 0), row.lo)) << name;
    EXPECT_TRUE(near3(SbVec3f(box.getMax()[0], box.getMax()[1], 0), row.hi)) << name;
  }
}

TEST_F(MultiButton, FrontFaceSitsAGapOfFontSizesBehindTheContent)
{
  struct Row {
    float contentHeight; // F without text
    float zmin;          // content's back face
    float front;         // the button's largest z
  };
  const std::vector<Row> rows = {{2, -0.5f, -0.6f}, {4, -0.5f, -0.7f}, {1, 3.0f, 2.95f}};
  for (const Row &row : rows) {
    Rig rig({1, 2});
    rig.button->attachTo.setValue(
        contentBox(SbVec3f(0, 0, row.zmin), SbVec3f(3, row.contentHeight, row.zmin + 1)));
    rig.button->reshape();
    EXPECT_NEAR(boxOf(rig.button.get()).getMax()[2], row.front, 1e-5f)
        << "content height " << row.contentHeight;
  }
}

TEST_F(MultiButton, EmptyContentGivesAZeroButtonShowingVariantZero)
{
  Rig rig({1, 2, 3});
  rig.button->leftMargin.setValue(1);
  rig.button->topMargin.setValue(1);
  rig.button->reshape(); // attachTo holds its default empty separator
  EXPECT_EQ(rig.button->width.getValue(), 0.0f);
  EXPECT_EQ(rig.button->height.getValue(), 0.0f);
  EXPECT_EQ(rig.sw->whichChild.getValue(), 0);
}

TEST_F(MultiButton, ConstantSizeIsAnInputAndPicksTheVariant)
{
  Rig rig({1, 2, 3});
  rig.button->attachTo.setValue(contentBox(SbVec3f(0, 0, 0), SbVec3f(10, 2, 1)));
  rig.button->resizePolicy.setValue(resizeConstant);
  rig.button->width.setValue(4);
  rig.button->height.setValue(1);
  processQueues();
  WriteCounter widthWrites(&rig.button->width), heightWrites(&rig.button->height);
  rig.button->reshape();
  EXPECT_EQ(rig.sw->whichChild.getValue(), 2);
  EXPECT_EQ(widthWrites.count, 0);
  EXPECT_EQ(heightWrites.count, 0);
  const SbBox3f box = boxOf(rig.button.get());
  EXPECT_NEAR(box.getMax()[0] - box.getMin()[0], 4.0f, 1e-5f);
  EXPECT_NEAR(box.getMax()[1] - box.getMin()[1], 1.0f, 1e-5f);
  // The depth takes the height's factor: the 1-deep variant 3 wide scales by 1.
  EXPECT_NEAR(box.getMax()[2] - box.getMin()[2], 1.0f, 1e-5f);
}

TEST_F(MultiButton, FixedWidthWithoutTextIsCentredOnTheContent)
{
  Rig rig({1});
  // Content x 0..10, 2 high: F = 2, so margins 0.5 are 1 long.
  rig.button->attachTo.setValue(contentBox(SbVec3f(0, 0, 0), SbVec3f(10, 2, 1)));
  rig.button->resizePolicy.setValue(resizeConstant);
  rig.button->width.setValue(20);
  rig.button->height.setValue(4);
  rig.button->leftMargin.setValue(0.5f);
  rig.button->rightMargin.setValue(0.5f);
  rig.button->bottomMargin.setValue(0.5f);
  rig.button->reshape();
  const SbBox3f box = boxOf(rig.button.get());
  EXPECT_TRUE(near3(box.getMin(), SbVec3f(-5, -1, -4.1f))); // depth scaled like the height
  EXPECT_TRUE(near3(box.getMax(), SbVec3f(15, 3, -0.1f)));
}

TEST_F(MultiButton, SecondPassWritesNothingAndKeepsTheTransform)
{
  for (const SbString &policy : {resizeGrow, resizeConstant}) {
    Rig rig({1, 2, 3});
    rig.button->attachTo.setValue(contentBox(SbVec3f(1, 0, 0), SbVec3f(5, 2, 1)));
    rig.button->resizePolicy.setValue(policy);
    rig.button->leftMargin.setValue(0.25f);
    rig.button->topMargin.setValue(0.5f);
    rig.button->reshape();
    processQueues();
    const std::string before = transformText(rig.xf);
    const int variant = rig.sw->whichChild.getValue();
    WriteCounter w(&rig.button->width), h(&rig.button->height), k(&rig.sw->whichChild);
    rig.button->reshape();
    EXPECT_EQ(w.count, 0) << policy.getString();
    EXPECT_EQ(h.count, 0) << policy.getString();
    EXPECT_EQ(k.count, 0) << policy.getString();
    EXPECT_EQ(rig.sw->whichChild.getValue(), variant) << policy.getString();
    EXPECT_EQ(transformText(rig.xf), before) << policy.getString();
  }
}

TEST_F(MultiButton, EditsAfterASettledPassAreLaidOutAsOnAFreshButton)
{
  // A pass over an unchanged button reuses what it measured before; after every edit below
  // the button or the content, heard or written unheard into the transform, the button is
  // laid out as one that had the edit before its first pass.
  struct Edit {
    const char *what;
    std::function<void(Rig &, SoSeparator *content)> apply;
  };
  const std::vector<Edit> edits = {
      {"the variants' depth",
       [](Rig &rig, SoSeparator *) {
         for (int i = 0; i < rig.sw->getNumChildren(); i++)
           static_cast<SoCube *>(rig.sw->getChild(i))->depth.setValue(3.0f);
       }},
      {"a shape beside the switch",
       [](Rig &rig, SoSeparator *) {
         rig.graph->addChild(readGraph("Separator { Translation { translation 0 2 0 } "
                                       "Cube { width 0.5 height 3 depth 0.5 } }"));
       }},
      {"the content's shape",
       [](Rig &, SoSeparator *content) {
         static_cast<SoCube *>(content->getChild(1))->width.setValue(9.0f);
       }},
      {"a constant size, written unheard",
       [](Rig &rig, SoSeparator *) {
         const SbBool notify = rig.button->enableNotify(FALSE);
         rig.button->resizePolicy.setValue(resizeConstant);
         rig.button->width.setValue(9.0f);
         rig.button->height.setValue(3.0f);
         rig.button->enableNotify(notify);
       }},
      {"the transform's centre, written unheard",
       [](Rig &rig, SoSeparator *) {
         const SbBool notify = rig.xf->enableNotify(FALSE);
         rig.xf->center.setValue(1.0f, 0.5f, 0.0f);
         rig.xf->enableNotify(notify);
       }},
  };
  for (const Edit &edit : edits) {
    Rig settled({2}), fresh({2}); // one variant: an edit changes no choice of the switch
    // A shape off the centre, after the switch: the button's box is not the variant's.
    for (Rig *rig : {&settled, &fresh})
      rig->graph->addChild(readGraph("Separator { Translation { translation 1 1 0 } "
                                     "Cube { width 1 height 1 depth 1 } }"));
    SoSeparator *a = contentBox(SbVec3f(1, 0, 0), SbVec3f(5, 2, 1));
    SoSeparator *b = contentBox(SbVec3f(1, 0, 0), SbVec3f(5, 2, 1));
    settled.button->attachTo.setValue(a);
    fresh.button->attachTo.setValue(b);
    // `fresh` is edited before its first pass, and laid out before `settled`, whose
    // passes then measure nothing else in between.
    edit.apply(fresh, b);
    fresh.button->reshape();
    processQueues();
    settled.button->reshape();
    processQueues();
    settled.button->reshape(); // settled: what it measures is as it was
    edit.apply(settled, a);
    settled.button->reshape(); // one pass lays it out, as one did `fresh`
    EXPECT_EQ(transformText(settled.xf), transformText(fresh.xf)) << edit.what;
    EXPECT_FLOAT_EQ(settled.button->width.getValue(), fresh.button->width.getValue()) << edit.what;
    EXPECT_EQ(settled.sw->whichChild.getValue(), fresh.sw->whichChild.getValue()) << edit.what;
    const SbBox3f got = boxOf(settled.button.get()), want = boxOf(fresh.button.get());
    EXPECT_TRUE(near3(got.getMin(), want.getMin(), 0.0f)) << edit.what;
    EXPECT_TRUE(near3(got.getMax(), want.getMax(), 0.0f)) << edit.what;
  }
}

TEST_F(MultiButton, NoContentBuildsTheTableAndChangesNothingElse)
{
  Rig rig({1, 2}, false);
  rig.button->attachTo.setValue(nullptr);
  rig.button->reshape();
  ASSERT_EQ(rig.graph->getNumChildren(), 2);
  SoTransform *inserted = static_cast<SoTransform *>(rig.graph->getChild(0));
  EXPECT_TRUE(inserted->isOfType(SoTransform::getClassTypeId()));
  EXPECT_EQ(transformText(inserted), transformText(Ref<SoTransform>().get()));
  EXPECT_EQ(rig.sw->whichChild.getValue(), SO_SWITCH_NONE);
  EXPECT_FLOAT_EQ(rig.button->width.getValue(), 1.0f);
  // The table is built: the callback needs no second scan.
  EXPECT_EQ(rig.choiceFor(2.0f), 1);
  EXPECT_EQ(rig.graph->getNumChildren(), 2);
}

TEST_F(MultiButton, ReadFromAFileAndLaidOutByTheHost)
{
  Ref<SoSeparator> root(readGraph(
      "Separator { DEF C Separator { Translation { translation 5 1 0 } Cube { width 10 height 2 } }"
      " KdMultiButton { leftMargin 0.5 rightMargin 0.5"
      "   geometry Separator { Switch { Cube { width 1 height 1 } Cube { width 6 height 1 } } }"
      "   attachTo USE C } }"));
  KdMultiButton *b = static_cast<KdMultiButton *>(root->getChild(1));
  processQueues();
  b->reshape();
  processQueues();
  EXPECT_FLOAT_EQ(b->width.getValue(), 12.0f);
  EXPECT_FLOAT_EQ(b->height.getValue(), 2.0f);
  SoSwitch *sw =
      static_cast<SoSwitch *>(findFirst(b->geometry.getValue(), SoSwitch::getClassTypeId()));
  EXPECT_EQ(sw->whichChild.getValue(), 1);
  // The content, standing in the scene, still starts passes after the read.
  static_cast<SoCube *>(static_cast<SoGroup *>(root->getChild(0))->getChild(1))->width.setValue(20);
  EXPECT_FLOAT_EQ(b->width.getValue(), 22.0f);
}

// ---------------------------------------------------------------------------------------
// Faults

TEST_F(MultiButton, ContentHoldingTheButtonCostsAFewPassesNotAChain)
{
  struct Row {
    const char *holds;
    bool button; // else the button's geometry graph
  };
  for (const Row &row : std::vector<Row>{{"the button", true}, {"its geometry", false}}) {
    Rig rig({1, 2, 3});
    SoSeparator *content = contentBox(SbVec3f(0, 0, 0), SbVec3f(4, 2, 1));
    content->ref();
    // Ahead of the content's own translation, so that content and button share coordinates.
    content->insertChild(row.button ? static_cast<SoNode *>(rig.button.get()) : rig.graph, 0);
    rig.button->attachTo.setValue(content);
    rig.button->reshape();
    processQueues();
    const int settled = rig.button->passes;
    EXPECT_LE(settled, 4) << row.holds;
    static_cast<SoCube *>(content->getChild(2))->width.setValue(6);
    processQueues();
    processQueues();
    EXPECT_LE(rig.button->passes - settled, 4) << row.holds;
    EXPECT_GE(rig.button->passes - settled, 1) << row.holds;
    EXPECT_FLOAT_EQ(rig.button->width.getValue(), 6.0f) << row.holds;
    rig.button->attachTo.setValue(nullptr); // break the reference cycle
    content->unref();
  }
}

TEST_F(MultiButton, PassStartedInsideAPassIsSkipped)
{
  // A host sensor that lays the button out whenever its transform changes: the pass's own
  // transform writes call reshape from inside the pass.
  // The content holds the button too: a nested pass that ran to its end would watch the
  // content again while the outer pass still writes.
  Rig rig({1, 2});
  SoSeparator *content = contentBox(SbVec3f(0, 0, 0), SbVec3f(4, 2, 1));
  content->ref();
  content->insertChild(rig.button.get(), 0);
  rig.button->attachTo.setValue(content);
  rig.button->reshape();
  processQueues();
  SoFieldSensor again([](void *data, SoSensor *) { static_cast<KdMultiButton *>(data)->reshape(); },
                      rig.button.get());
  again.setPriority(0);
  again.attach(&rig.xf->translation);
  rig.button->passes = 0;
  // A pass tells the translation's observers only of a change: a bottom margin moves the
  // button up, so that the sensor fires when the pass writes it.
  rig.button->bottomMargin.setValue(0.25f);
  rig.button->reshape(); // a direct call: the sensor fires inside the pass
  EXPECT_GE(rig.button->passes, 2) << "the host sensor did not fire during the pass";
  EXPECT_LE(rig.button->passes, 8);
  EXPECT_FLOAT_EQ(rig.button->width.getValue(), 4.0f);
  processQueues();
  EXPECT_LE(rig.button->passes, 8);
  again.detach();
  rig.button->attachTo.setValue(nullptr);
  content->unref();
}

TEST_F(MultiButton, NewGeometryGraphRebuildsTheTable)
{
  Rig rig({1, 2, 3});
  rig.button->attachTo.setValue(contentBox(SbVec3f(0, 0, 0), SbVec3f(3, 1, 1)));
  rig.button->reshape();
  ASSERT_EQ(rig.sw->whichChild.getValue(), 2);

  // The old graph goes away entirely; the new one has fewer variants and no transform.
  SoSeparator *fresh = readGraph(variantGraph({1, 2}, false));
  rig.button->geometry.setValue(fresh); // releases the old graph
  rig.button->reshape();
  SoSwitch *sw = static_cast<SoSwitch *>(findFirst(fresh, SoSwitch::getClassTypeId()));
  EXPECT_EQ(sw->whichChild.getValue(), 1);
  ASSERT_EQ(fresh->getNumChildren(), 2);
  EXPECT_TRUE(fresh->getChild(0)->isOfType(SoTransform::getClassTypeId()));
  const SbBox3f box = boxOf(rig.button.get());
  EXPECT_NEAR(box.getMax()[0] - box.getMin()[0], 3.0f, 1e-5f);
  EXPECT_NEAR(box.getMax()[1] - box.getMin()[1], 1.0f, 1e-5f);
}

TEST_F(MultiButton, ChangesInsideTheSameGraphKeepTheTable)
{
  // Variants are measured once: a later change of a variant's shape does not re-measure it.
  Rig rig({1, 2, 3});
  rig.button->resizePolicy.setValue(resizeConstant);
  rig.button->width.setValue(1.5f);
  rig.button->height.setValue(1.0f);
  rig.button->reshape();
  ASSERT_EQ(rig.sw->whichChild.getValue(), 0);
  static_cast<SoCube *>(rig.sw->getChild(2))->width.setValue(0.5f); // ratio 3 -> 0.5
  rig.button->reshape();
  EXPECT_EQ(rig.sw->whichChild.getValue(), 0);
  // The table stays on the same switch and transform.
  EXPECT_EQ(rig.graph->getNumChildren(), 2);
}

TEST_F(MultiButton, SwitchOrTransformTakenOutOfTheGraph)
{
  for (bool takeSwitch : {true, false}) {
    const char *name = takeSwitch ? "switch removed" : "transform removed";
    Rig rig({1, 2});
    rig.button->attachTo.setValue(contentBox(SbVec3f(0, 0, 0), SbVec3f(4, 2, 1)));
    rig.button->reshape();
    // The test keeps no reference: only the button's table still names the node.
    if (takeSwitch)
      rig.graph->removeChild(rig.sw);
    else
      rig.graph->removeChild(rig.xf);
    static_cast<SoCube *>(static_cast<SoGroup *>(rig.button->attachTo.getValue())->getChild(1))
        ->width.setValue(6);
    EXPECT_FLOAT_EQ(rig.button->width.getValue(), 6.0f) << name;
    const SbBox3f box = boxOf(rig.button.get());
    if (takeSwitch) {
      EXPECT_TRUE(box.isEmpty()) << name;
    } else {
      // The variant shows at its own size, 2 x 1.
      EXPECT_NEAR(box.getMax()[0] - box.getMin()[0], 2.0f, 1e-5f) << name;
    }
  }
}

TEST_F(MultiButton, VariantsRemovedFromTheSwitchAreNeverRead)
{
  Rig rig({1, 2, 3});
  rig.button->resizePolicy.setValue(resizeConstant);
  rig.button->width.setValue(3.0f);
  rig.button->height.setValue(1.0f);
  rig.button->reshape();
  ASSERT_EQ(rig.sw->whichChild.getValue(), 2);

  rig.sw->removeChild(2);
  rig.button->reshape();
  EXPECT_EQ(rig.sw->whichChild.getValue(), 1);
  EXPECT_EQ(rig.choiceFor(3.0f), 1);
  const SbBox3f box = boxOf(rig.button.get());
  EXPECT_NEAR(box.getMax()[0] - box.getMin()[0], 3.0f, 1e-5f);

  rig.sw->removeAllChildren();
  const std::string before = transformText(rig.xf);
  rig.button->reshape();
  KdMultiButton::aspectFieldChangedCB(rig.button.get(), nullptr);
  EXPECT_EQ(transformText(rig.xf), before);
  EXPECT_EQ(rig.sw->whichChild.getValue(), 1);
}
