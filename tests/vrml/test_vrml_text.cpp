// VrmlText: measuring through its private Coin text, the font style that text is handed,
// fields that follow, picking through the node, primitives, and the written form.

#include <Inventor/SoDB.h>
#include <Inventor/SoFullPath.h>
#include <Inventor/SoInput.h>
#include <Inventor/SoPickedPoint.h>
#include <Inventor/SoPrimitiveVertex.h>
#include <Inventor/VRMLnodes/SoVRMLFontStyle.h>
#include <Inventor/VRMLnodes/SoVRMLText.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoGetPrimitiveCountAction.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/nodes/SoComplexity.h>
#include <Inventor/nodes/SoCube.h>
#include <Inventor/nodes/SoFont.h>
#include <Inventor/nodes/SoFontStyle.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoSeparator.h>
#include <gtest/gtest.h>
#include <vrml/VrmlCountAction.h>
#include <vrml/VrmlFontStyle.h>
#include <vrml/VrmlText.h>

#include <functional>
#include <initializer_list>
#include <string>

#include "SceneIO.h"
#include "WtivTestEnv.h"

using namespace wtivtest;

namespace {
class VrmlTextTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { initAll(); }
};

SbBox3f measure(SoNode *node)
{
  SoGetBoundingBoxAction bba(SbViewportRegion(256, 256));
  bba.apply(node);
  return bba.getBoundingBox();
}

std::string boxText(const SbBox3f &b)
{
  if (b.isEmpty())
    return "(empty)";
  float x0, y0, z0, x1, y1, z1;
  b.getBounds(x0, y0, z0, x1, y1, z1);
  char buf[160];
  snprintf(buf, sizeof buf, "[%g %g %g]-[%g %g %g]", x0, y0, z0, x1, y1, z1);
  return buf;
}

::testing::AssertionResult sameBox(const SbBox3f &a, const SbBox3f &b, float tol = 1e-4f)
{
  if (a.isEmpty() != b.isEmpty() || (!a.isEmpty() && ((a.getMin() - b.getMin()).length() > tol ||
                                                      (a.getMax() - b.getMax()).length() > tol)))
    return ::testing::AssertionFailure() << boxText(a) << " vs " << boxText(b);
  return ::testing::AssertionSuccess();
}

SoVRMLText *privateText(VrmlText *t)
{
  SoChildList *kids = t->getChildren();
  if (!kids || kids->getLength() != 1)
    return nullptr;
  SoNode *n = (*kids)[0];
  return n->getTypeId() == SoVRMLText::getClassTypeId() ? static_cast<SoVRMLText *>(n) : nullptr;
}

VrmlFontStyle *vrmlStyle(float size, const char *justify = "BEGIN")
{
  VrmlFontStyle *fs = new VrmlFontStyle;
  fs->size = size;
  fs->justify.setValue(justify);
  return fs;
}

// The box of the triangles Coin's own VRML Text draws for the same text with a readable
// font style (its triangles are the ones its GLRender sends).
void extendByTriangle(void *data, SoCallbackAction *, const SoPrimitiveVertex *a,
                      const SoPrimitiveVertex *b, const SoPrimitiveVertex *c)
{
  SbBox3f *box = static_cast<SbBox3f *>(data);
  box->extendBy(a->getPoint());
  box->extendBy(b->getPoint());
  box->extendBy(c->getPoint());
}

SbBox3f trianglesBelow(SoNode *root)
{
  SbBox3f b;
  SoCallbackAction cba;
  cba.addTriangleCallback(SoVRMLText::getClassTypeId(), extendByTriangle, &b);
  cba.apply(root);
  return b;
}

SbBox3f coinInk(std::initializer_list<const char *> lines, float size, const char *justify)
{
  SoVRMLText *t = new SoVRMLText;
  t->ref();
  t->string.setValues(0, (int)lines.size(), const_cast<const char **>(lines.begin()));
  SoVRMLFontStyle *fs = new SoVRMLFontStyle;
  fs->size = size;
  fs->justify.setValue(justify);
  t->fontStyle = fs;
  const SbBox3f b = trianglesBelow(t);
  t->unref();
  return b;
}
} // namespace

TEST_F(VrmlTextTest, PrivateTextIsTheOnlyChildAndFollowsFields)
{
  VrmlText *t = new VrmlText;
  t->ref();
  EXPECT_EQ(t->getNodeType(), SoNode::VRML2);
  SoVRMLText *c = privateText(t);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->string.getNum(), 0);
  EXPECT_TRUE(measure(t).isEmpty()); // no lines: nothing to bound

  const char *lines[] = {"first", "second line"};
  t->string.setValues(0, 2, lines);
  t->length.setValue(7.0f);
  ASSERT_EQ(c->string.getNum(), 2);
  EXPECT_EQ(c->string[1], SbString("second line"));
  ASSERT_EQ(c->length.getNum(), 1);
  EXPECT_FLOAT_EQ(c->length[0], 7.0f);
  t->unref();
}

// Each row puts a node in fontStyle and says what the private text must be handed and
// which readable font style gives the same layout.
TEST_F(VrmlTextTest, MeasuresWithEveryKindOfFontStyle)
{
  enum Handed { SAME, COPY, NONE };
  struct Row {
    const char *name;
    std::function<SoNode *()> make;
    Handed handed;
    float size;          // of the equivalent readable font style
    const char *justify; // likewise
  };
  const Row rows[] = {
      {"NULL", [] { return (SoNode *)nullptr; }, NONE, 1.0f, "BEGIN"},
      {"size 1", [] { return vrmlStyle(1.0f); }, SAME, 1.0f, "BEGIN"},
      {"size 24", [] { return vrmlStyle(24.0f); }, SAME, 24.0f, "BEGIN"},
      {"size 24 MIDDLE", [] { return vrmlStyle(24.0f, "MIDDLE"); }, SAME, 24.0f, "MIDDLE"},
      {"size 24 END", [] { return vrmlStyle(24.0f, "END"); }, SAME, 24.0f, "END"},
      {"size 1 END", [] { return vrmlStyle(1.0f, "END"); }, SAME, 1.0f, "END"},
      {"empty family, size 24 END",
       [] {
         VrmlFontStyle *fs = vrmlStyle(24.0f, "END");
         fs->family.setNum(0);
         return fs;
       },
       COPY, 24.0f, "END"},
      {"empty style, size 2 MIDDLE",
       [] {
         VrmlFontStyle *fs = vrmlStyle(2.0f, "MIDDLE");
         fs->style.setNum(0);
         return fs;
       },
       COPY, 2.0f, "MIDDLE"},
      {"empty family and style",
       [] {
         VrmlFontStyle *fs = vrmlStyle(3.0f);
         fs->family.setNum(0);
         fs->style.setNum(0);
         return fs;
       },
       COPY, 3.0f, "BEGIN"},
      {"Coin's VRML FontStyle",
       [] {
         SoVRMLFontStyle *fs = new SoVRMLFontStyle;
         fs->size = 24.0f;
         return fs;
       },
       SAME, 24.0f, "BEGIN"},
      {"a cube", [] { return new SoCube; }, NONE, 1.0f, "BEGIN"},
      {"Inventor FontStyle size 24",
       [] {
         SoFontStyle *fs = new SoFontStyle;
         fs->size = 24.0f;
         return fs;
       },
       NONE, 1.0f, "BEGIN"},
  };
  const SbBox3f unit = coinInk({"Hello"}, 1.0f, "BEGIN");
  const float w = unit.getMax()[0] - unit.getMin()[0];
  const float cap = unit.getMax()[1]; // the top of H
  ASSERT_GT(w, 0.5f);
  ASSERT_GT(cap, 0.5f);
  ASSERT_LT(cap, 1.0f);

  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    VrmlText *t = new VrmlText;
    t->ref();
    t->string.setValue("Hello");
    SoNode *held = r.make();
    t->fontStyle = held;
    SoVRMLText *c = privateText(t);
    ASSERT_NE(c, nullptr);

    SoNode *given = c->fontStyle.getValue();
    switch (r.handed) {
    case SAME:
      EXPECT_EQ(given, held);
      break;
    case NONE:
      EXPECT_EQ(given, nullptr);
      break;
    case COPY: {
      ASSERT_NE(given, nullptr);
      EXPECT_NE(given, held);
      ASSERT_TRUE(given->isOfType(SoVRMLFontStyle::getClassTypeId()));
      const SoVRMLFontStyle *copy = static_cast<const SoVRMLFontStyle *>(given);
      const SoVRMLFontStyle *src = static_cast<const SoVRMLFontStyle *>(held);
      ASSERT_GE(copy->family.getNum(), 1);
      ASSERT_GE(copy->style.getNum(), 1);
      EXPECT_EQ(copy->family[0], src->family.getNum() ? src->family[0] : SbString("SERIF"));
      EXPECT_EQ(copy->style[0], src->style.getNum() ? src->style[0] : SbString("PLAIN"));
      EXPECT_FLOAT_EQ(copy->size.getValue(), src->size.getValue());
      EXPECT_EQ(copy->justify[0], src->justify[0]);
      break;
    }
    }

    const SbBox3f box = measure(t);
    EXPECT_TRUE(sameBox(box, coinInk({"Hello"}, r.size, r.justify)));

    // The box follows size and justification: width scales with size, MIDDLE centres
    // it on x = 0, END puts its right edge there.
    const float x0 = box.getMin()[0], x1 = box.getMax()[0];
    EXPECT_NEAR(x1 - x0, w * r.size, 1e-3f * r.size);
    EXPECT_NEAR(box.getMax()[1], cap * r.size, 1e-4f * r.size);
    const std::string j = r.justify;
    // (The ink stops short of the advance by the glyphs' side bearings.)
    EXPECT_NEAR(j == "BEGIN" ? x0 : j == "END" ? x1 : (x0 + x1) / 2, 0.0f, 0.02f * r.size);

    // computeBBox gives the same box and its centre.
    SoGetBoundingBoxAction bba(SbViewportRegion(256, 256));
    bba.apply(t); // sets up the action's state
    SbBox3f direct;
    SbVec3f center(9, 9, 9);
    t->computeBBox(&bba, direct, center);
    EXPECT_TRUE(sameBox(direct, box));
    EXPECT_LT((center - box.getCenter()).length(), 1e-4f);

    // An action whose state has no font elements still gets the box (measured apart).
    VrmlCountAction ca;
    SbBox3f apart;
    t->computeBBox(&ca, apart, center);
    EXPECT_TRUE(sameBox(apart, box));
    t->unref();
  }
}

// Later edits of the held font style, a new node in the field, and a font style that
// arrives through a field connection (as a text graph hands its own on) all reach the
// private text, and an edit that empties family never reaches Coin.
TEST_F(VrmlTextTest, FollowsFontStyleChanges)
{
  VrmlText *t = new VrmlText;
  t->ref();
  t->string.setValue("Hello");
  SoVRMLText *c = privateText(t);
  VrmlFontStyle *fs = vrmlStyle(1.0f);
  t->fontStyle = fs;
  EXPECT_TRUE(sameBox(measure(t), coinInk({"Hello"}, 1.0f, "BEGIN")));

  fs->size = 24.0f;
  EXPECT_TRUE(sameBox(measure(t), coinInk({"Hello"}, 24.0f, "BEGIN")));

  fs->family.setNum(0); // Coin would read past the end of family
  EXPECT_NE(c->fontStyle.getValue(), fs);
  EXPECT_TRUE(sameBox(measure(t), coinInk({"Hello"}, 24.0f, "BEGIN")));

  fs->justify.setValue("END"); // the copy follows the held node
  EXPECT_TRUE(sameBox(measure(t), coinInk({"Hello"}, 24.0f, "END")));

  fs->family.setValue("SANS");
  EXPECT_EQ(c->fontStyle.getValue(), fs);
  EXPECT_TRUE(sameBox(measure(t), coinInk({"Hello"}, 24.0f, "END")));

  t->fontStyle = new SoCube;
  EXPECT_EQ(c->fontStyle.getValue(), nullptr);
  EXPECT_TRUE(sameBox(measure(t), coinInk({"Hello"}, 1.0f, "BEGIN")));

  // Through a connection from another node's font-style field.
  VrmlText *source = new VrmlText;
  source->ref();
  VrmlFontStyle *shared = vrmlStyle(2.0f, "MIDDLE");
  source->fontStyle = shared;
  ASSERT_TRUE(t->fontStyle.connectFrom(&source->fontStyle));
  EXPECT_EQ(c->fontStyle.getValue(), shared);
  EXPECT_TRUE(sameBox(measure(t), coinInk({"Hello"}, 2.0f, "MIDDLE")));
  shared->style.setNum(0);
  EXPECT_NE(c->fontStyle.getValue(), shared);
  EXPECT_TRUE(sameBox(measure(t), coinInk({"Hello"}, 2.0f, "MIDDLE")));
  source->fontStyle = NULL;
  EXPECT_EQ(c->fontStyle.getValue(), nullptr);
  EXPECT_TRUE(sameBox(measure(t), coinInk({"Hello"}, 1.0f, "BEGIN")));

  t->unref();
  source->unref();
}

namespace {
struct TriangleTally {
  int triangles = 0;
  SbBox3f box;
  SbVec3f firstCentroid;
};
void onTriangle(void *data, SoCallbackAction *, const SoPrimitiveVertex *a,
                const SoPrimitiveVertex *b, const SoPrimitiveVertex *c)
{
  TriangleTally *t = static_cast<TriangleTally *>(data);
  if (t->triangles++ == 0)
    t->firstCentroid = (a->getPoint() + b->getPoint() + c->getPoint()) / 3.0f;
  t->box.extendBy(a->getPoint());
  t->box.extendBy(b->getPoint());
  t->box.extendBy(c->getPoint());
}
SoCallbackAction::Response generateInstead(void *, SoCallbackAction *action, const SoNode *node)
{
  const_cast<VrmlText *>(static_cast<const VrmlText *>(node))->generatePrimitives(action);
  return SoCallbackAction::PRUNE;
}
} // namespace

TEST_F(VrmlTextTest, RayPickPathRunsThroughTheNodeIntoItsPrivateText)
{
  SoSeparator *root = new SoSeparator;
  root->ref();
  VrmlText *t = new VrmlText;
  t->string.setValue("MMMM");
  t->fontStyle = vrmlStyle(1.0f);
  root->addChild(t);
  const SbBox3f box = measure(root);
  ASSERT_FALSE(box.isEmpty());
  TriangleTally tally;
  SoCallbackAction cba;
  cba.addTriangleCallback(SoShape::getClassTypeId(), onTriangle, &tally);
  cba.apply(root);
  ASSERT_GT(tally.triangles, 0);
  const SbVec3f onGlyph = tally.firstCentroid;

  // A ray through a glyph triangle hits; one beside the text does not.
  struct Row {
    const char *name;
    SbVec3f start;
    bool hits;
  };
  const Row rows[] = {
      {"through a glyph", SbVec3f(onGlyph[0], onGlyph[1], 5.0f), true},
      {"beside the text", SbVec3f(box.getMax()[0] + 1.0f, 0.5f, 5.0f), false},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    SoRayPickAction rpa(SbViewportRegion(256, 256));
    rpa.setRay(r.start, SbVec3f(0, 0, -1));
    rpa.apply(root);
    const SoPickedPoint *pp = rpa.getPickedPoint();
    ASSERT_EQ(pp != nullptr, r.hits);
    if (!pp)
      continue;
    EXPECT_NEAR(pp->getPoint()[2], 0.0f, 1e-5f);
    // The public path ends at the VrmlText; the full path goes on into the private text.
    const SoPath *path = pp->getPath();
    EXPECT_EQ(path->getTail(), t);
    const SoFullPath *full = static_cast<const SoFullPath *>(path);
    ASSERT_EQ(full->getLength(), 3);
    EXPECT_EQ(full->getNode(0), root);
    EXPECT_EQ(full->getNode(1), t);
    EXPECT_EQ(full->getNode(2), privateText(t));
  }
  root->unref();
}

// A callback action collects the glyph triangles; with an END font style of size 24 they
// lie left of x = 0 and fill the measured box's width.
TEST_F(VrmlTextTest, CallbackActionCollectsTheTriangles)
{
  struct Row {
    const char *name;
    float size;
    const char *justify;
  };
  const Row rows[] = {{"size 1 BEGIN", 1.0f, "BEGIN"}, {"size 24 END", 24.0f, "END"}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    VrmlText *t = new VrmlText;
    t->ref();
    t->string.setValue("Hello");
    t->fontStyle = vrmlStyle(r.size, r.justify);
    TriangleTally tally;
    SoCallbackAction cba;
    cba.addTriangleCallback(SoShape::getClassTypeId(), onTriangle, &tally);
    cba.apply(t);
    EXPECT_GT(tally.triangles, 10);
    const SbBox3f measured = measure(t);
    EXPECT_NEAR(tally.box.getMax()[0], measured.getMax()[0], 0.15f * r.size);
    EXPECT_NEAR(tally.box.getMin()[0], measured.getMin()[0], 0.15f * r.size);

    // generatePrimitives() called by hand, in place of the traversal, sends the same ones.
    TriangleTally direct;
    SoCallbackAction byHand;
    byHand.addTriangleCallback(SoShape::getClassTypeId(), onTriangle, &direct);
    byHand.addPreCallback(VrmlText::getClassTypeId(), generateInstead, nullptr);
    byHand.apply(t);
    EXPECT_EQ(direct.triangles, tally.triangles);
    // An action that has no use for them gets none, and nothing breaks.
    VrmlCountAction ca;
    ca.apply(t);
    t->generatePrimitives(&ca);

    // Counted as one text, or as its triangles.
    SoGetPrimitiveCountAction pca;
    pca.setCount3DTextAsTriangles(FALSE);
    pca.apply(t);
    EXPECT_EQ(pca.getTextCount(), 1);
    pca.setCount3DTextAsTriangles(TRUE);
    pca.apply(t);
    EXPECT_EQ(pca.getTriangleCount(), tally.triangles);
    t->unref();
  }
}

TEST_F(VrmlTextTest, WrittenAsAPlainVrmlText)
{
  SoSeparator *root = new SoSeparator;
  root->ref();
  VrmlText *t = new VrmlText;
  t->string.setValue("Hi there");
  VrmlFontStyle *fs = vrmlStyle(24.0f, "END");
  fs->family.setNum(0); // the private copy must not leak into the file
  t->fontStyle = fs;
  root->addChild(t);
  measure(root);

  const std::string text = writeScene(root, kVrml2Header);
  EXPECT_NE(text.find("Text {"), std::string::npos) << text;
  EXPECT_EQ(text.find("VrmlText"), std::string::npos) << text;
  EXPECT_EQ(text.find("fields ["), std::string::npos) << text;
  EXPECT_EQ(text.find("ROUTE"), std::string::npos) << text; // the wiring is not written
  EXPECT_EQ(text.find("SERIF"), std::string::npos) << text;
  EXPECT_EQ(text.find("Text {"), text.rfind("Text {")) << text; // one text: no private one

  // A plain VRML 2.0 reader (Coin's) reads it back with the same lines and font style.
  std::string err;
  SoSeparator *back = readScene(text, &err);
  ASSERT_NE(back, nullptr) << err;
  SoSearchAction sa;
  sa.setType(SoVRMLText::getClassTypeId());
  sa.apply(back);
  ASSERT_NE(sa.getPath(), nullptr);
  SoVRMLText *read = static_cast<SoVRMLText *>(sa.getPath()->getTail());
  ASSERT_EQ(read->string.getNum(), 1);
  EXPECT_EQ(read->string[0], SbString("Hi there"));
  SoNode *readFs = read->fontStyle.getValue();
  ASSERT_NE(readFs, nullptr);
  EXPECT_EQ(static_cast<SoVRMLFontStyle *>(readFs)->justify[0], SbString("END"));
  back->unref();
  root->unref();
}

// The node is known to the reader by its type name; what it reads is handed on to the
// private text, font style included.
TEST_F(VrmlTextTest, ReadByTypeName)
{
  std::string err;
  SoSeparator *root =
      readScene(std::string(kVrml2Header) + "\nVrmlText { string [ \"a\" \"bc\" ]"
                                            " fontStyle FontStyle {"
                                            " size 24 justify \"MIDDLE\" family [] } }\n",
                &err);
  ASSERT_NE(root, nullptr) << err;
  ASSERT_EQ(root->getNumChildren(), 1);
  ASSERT_EQ(root->getChild(0)->getTypeId(), VrmlText::getClassTypeId());
  VrmlText *t = static_cast<VrmlText *>(root->getChild(0));
  SoVRMLText *c = privateText(t);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->string.getNum(), 2);
  ASSERT_NE(c->fontStyle.getValue(), nullptr);
  EXPECT_NE(c->fontStyle.getValue(), t->fontStyle.getValue()); // empty family: a copy
  EXPECT_TRUE(sameBox(measure(root), coinInk({"a", "bc"}, 24.0f, "MIDDLE"), 1e-3f));
  root->unref();
}

TEST_F(VrmlTextTest, CopyHasItsOwnPrivateText)
{
  VrmlText *t = new VrmlText;
  t->ref();
  t->string.setValue("copy me");
  t->fontStyle = vrmlStyle(24.0f, "END");
  VrmlText *c = static_cast<VrmlText *>(t->copy());
  c->ref();
  ASSERT_NE(privateText(c), nullptr);
  EXPECT_NE(privateText(c), privateText(t));
  EXPECT_TRUE(sameBox(measure(c), measure(t)));
  t->string.setValue("changed after the copy");
  EXPECT_EQ(privateText(c)->string[0], SbString("copy me"));
  c->unref();
  t->unref();
}

// In a VRML scene the text is the geometry of a Shape; a pick runs through both.
TEST_F(VrmlTextTest, PickedAsTheGeometryOfAVrmlShape)
{
  std::string err;
  SoSeparator *root = readScene(std::string(kVrml2Header) +
                                    "\nTransform { translation 10 0 0 children ["
                                    " Shape { geometry DEF T VrmlText { string \"MMMM\" } } ] }\n",
                                &err);
  ASSERT_NE(root, nullptr) << err;
  VrmlText *t = static_cast<VrmlText *>(SoNode::getByName("T"));
  ASSERT_NE(t, nullptr);
  TriangleTally tally;
  SoCallbackAction cba;
  cba.addTriangleCallback(SoShape::getClassTypeId(), onTriangle, &tally);
  cba.apply(root);
  ASSERT_GT(tally.triangles, 0);

  // The triangles come in the text's own space; the transform moves them 10 along x.
  SoRayPickAction rpa(SbViewportRegion(256, 256));
  rpa.setRay(SbVec3f(tally.firstCentroid[0] + 10.0f, tally.firstCentroid[1], 5.0f),
             SbVec3f(0, 0, -1));
  rpa.apply(root);
  const SoPickedPoint *pp = rpa.getPickedPoint();
  ASSERT_NE(pp, nullptr);
  const SoFullPath *full = static_cast<const SoFullPath *>(pp->getPath());
  ASSERT_EQ(full->getLength(), 5);
  const char *names[] = {"Separator", "VRMLTransform", "VRMLShape", "VrmlText", "VRMLText"};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(full->getNode(i)->getTypeId().getName(), SbName(names[i])) << i;
  EXPECT_EQ(full->getNode(3), t);
  root->unref();
}

namespace {
// The box of the triangles Coin's own VRML Text generates for the node's lines, length and
// the font style the node hands its private text (a copy of it, so nothing is shared),
// under the font, font size and complexity set by `state` (nodes put before the text).
SoSeparator *sceneOf(SoNode *state, SoNode *text)
{
  SoSeparator *root = new SoSeparator;
  root->ref();
  root->addChild(state);
  root->addChild(text);
  return root;
}

SbBox3f trianglesUnder(SoNode *state, VrmlText *node)
{
  SoVRMLText *t = new SoVRMLText;
  t->string = node->string;
  t->length = node->length;
  SoNode *given = privateText(node)->fontStyle.getValue();
  t->fontStyle = given ? given->copy() : nullptr;
  SoSeparator *root = sceneOf(state, t);
  const SbBox3f b = trianglesBelow(root);
  root->unref();
  return b;
}

SbBox3f trianglesOf(VrmlText *node)
{
  return trianglesUnder(new SoGroup, node);
}

::testing::AssertionResult identicalBox(const SbBox3f &a, const SbBox3f &b)
{
  if (a.isEmpty() && b.isEmpty())
    return ::testing::AssertionSuccess();
  if (a.isEmpty() != b.isEmpty() || a.getMin() != b.getMin() || a.getMax() != b.getMax())
    return ::testing::AssertionFailure() << boxText(a) << " vs " << boxText(b);
  return ::testing::AssertionSuccess();
}

// Lines with what changes ink and placement: descenders, accents, an empty line, spaces only.
const char *kLines[] = {
    "First line", "\xc3\x84gypten caf\xc3\xa9", "", "   ", "gjpqy", "Middle of it", "last"};
const int kNumLines = sizeof(kLines) / sizeof(kLines[0]);

VrmlText *textOfLines(VrmlFontStyle *fs)
{
  VrmlText *t = new VrmlText;
  t->ref();
  t->string.setValues(0, kNumLines, kLines);
  t->fontStyle = fs;
  return t;
}
} // namespace

// After each edit the kept ink gives the box a fresh node gives for the same text, which is
// the box of every triangle Coin's text generates for it; and only the lines the edit
// changed are measured again.
TEST_F(VrmlTextTest, InkOfEachLineIsKeptAndOnlyChangedLinesAreMeasuredAgain)
{
  const int ALL = -1; // every line of the edited text
  struct Row {
    const char *name;
    std::function<void(VrmlText *, VrmlFontStyle *)> edit;
    int measured;
  };
  const float lengths[] = {0.0f, 12.0f};
  const Row rows[] = {
      {"nothing", [](VrmlText *, VrmlFontStyle *) {}, 0},
      {"change a line", [](VrmlText *t, VrmlFontStyle *) { t->string.set1Value(4, "changed"); }, 1},
      {"change a line to its own text",
       [](VrmlText *t, VrmlFontStyle *) { t->string.set1Value(4, "gjpqy"); }, 0},
      {"empty a line", [](VrmlText *t, VrmlFontStyle *) { t->string.set1Value(0, ""); }, 1},
      {"insert a line",
       [](VrmlText *t, VrmlFontStyle *) {
         t->string.insertSpace(2, 1);
         t->string.set1Value(2, "inserted");
       },
       1},
      {"insert a first line",
       [](VrmlText *t, VrmlFontStyle *) {
         t->string.insertSpace(0, 1);
         t->string.set1Value(0, "Top");
       },
       1},
      {"append a line", [](VrmlText *t, VrmlFontStyle *) { t->string.set1Value(kNumLines, "end"); },
       1},
      {"delete a line", [](VrmlText *t, VrmlFontStyle *) { t->string.deleteValues(4, 1); }, 0},
      {"delete the first line", [](VrmlText *t, VrmlFontStyle *) { t->string.deleteValues(0, 1); },
       0},
      {"delete every line", [](VrmlText *t, VrmlFontStyle *) { t->string.setNum(0); }, 0},
      {"swap two lines",
       [](VrmlText *t, VrmlFontStyle *) {
         t->string.set1Value(1, kLines[5]);
         t->string.set1Value(5, kLines[1]);
       },
       2},
      {"change the second and the last line",
       [](VrmlText *t, VrmlFontStyle *) {
         const char *two[] = {"second", "other last"};
         t->string.set1Value(1, two[0]);
         t->string.set1Value(kNumLines - 1, two[1]);
       },
       2},
      {"set every line anew, three of them different",
       [](VrmlText *t, VrmlFontStyle *) {
         const char *lines[kNumLines];
         for (int i = 0; i < kNumLines; ++i)
           lines[i] = kLines[i];
         lines[0] = "new first";
         lines[3] = "gg";
         lines[5] = "Middle";
         t->string.setValues(0, kNumLines, lines);
       },
       3},
      {"justify MIDDLE", [](VrmlText *, VrmlFontStyle *fs) { fs->justify.setValue("MIDDLE"); },
       ALL},
      {"justify END", [](VrmlText *, VrmlFontStyle *fs) { fs->justify.setValue("END"); }, ALL},
      {"minor justify MIDDLE",
       [](VrmlText *, VrmlFontStyle *fs) { fs->justify.set1Value(1, "MIDDLE"); }, 0},
      {"minor justify END", [](VrmlText *, VrmlFontStyle *fs) { fs->justify.set1Value(1, "END"); },
       0},
      {"size", [](VrmlText *, VrmlFontStyle *fs) { fs->size = 5.0f; }, ALL},
      {"spacing", [](VrmlText *, VrmlFontStyle *fs) { fs->spacing = 0.75f; }, 0},
      {"bottom to top", [](VrmlText *, VrmlFontStyle *fs) { fs->topToBottom = FALSE; }, 0},
      {"right to left", [](VrmlText *, VrmlFontStyle *fs) { fs->leftToRight = FALSE; }, ALL},
      {"family", [](VrmlText *, VrmlFontStyle *fs) { fs->family.setValue("SANS"); }, ALL},
      {"empty family (a private copy)", [](VrmlText *, VrmlFontStyle *fs) { fs->family.setNum(0); },
       0},
      {"no font style", [](VrmlText *t, VrmlFontStyle *) { t->fontStyle = NULL; }, ALL},
      {"length of one line",
       [&lengths](VrmlText *t, VrmlFontStyle *) { t->length.setValues(0, 2, lengths); }, 1},
      {"vertical text, measured whole",
       [](VrmlText *, VrmlFontStyle *fs) { fs->horizontal = FALSE; }, ALL},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    VrmlFontStyle *fs = vrmlStyle(2.0f);
    fs->spacing = 1.5f;
    VrmlText *t = textOfLines(fs);
    const unsigned long before = VrmlText::getLinesMeasured();
    measure(t);
    EXPECT_EQ(VrmlText::getLinesMeasured() - before, (unsigned long)kNumLines);

    r.edit(t, fs);
    const unsigned long edited = VrmlText::getLinesMeasured();
    const SbBox3f box = measure(t);
    const int expected = r.measured == ALL ? t->string.getNum() : r.measured;
    EXPECT_EQ(VrmlText::getLinesMeasured() - edited, (unsigned long)expected);

    VrmlText *fresh = new VrmlText;
    fresh->ref();
    fresh->string = t->string;
    fresh->length = t->length;
    fresh->fontStyle = t->fontStyle.getValue() ? t->fontStyle.getValue()->copy() : nullptr;
    EXPECT_TRUE(identicalBox(box, measure(fresh)));
    EXPECT_TRUE(identicalBox(box, trianglesOf(t)));
    EXPECT_EQ(box.isEmpty(), t->string.getNum() == 0);
    fresh->unref();
    t->unref();
  }
}

// The composed box is the box of the whole text's triangles for every placement of lines.
TEST_F(VrmlTextTest, LinesArePlacedAsCoinsTextPlacesThem)
{
  struct Row {
    const char *name;
    float size, spacing;
    std::initializer_list<const char *> justify;
    SbBool topToBottom, leftToRight;
  };
  const Row rows[] = {
      {"BEGIN", 1.0f, 1.0f, {"BEGIN"}, TRUE, TRUE},
      {"MIDDLE, size 24", 24.0f, 1.0f, {"MIDDLE"}, TRUE, TRUE},
      {"END, spacing 2.5", 3.0f, 2.5f, {"END"}, TRUE, TRUE},
      {"FIRST MIDDLE", 0.5f, 1.25f, {"FIRST", "MIDDLE"}, TRUE, TRUE},
      {"END END, bottom to top", 7.0f, 0.3f, {"END", "END"}, FALSE, TRUE},
      {"unknown words", 2.0f, 1.0f, {"LEFT", "CENTER"}, TRUE, TRUE},
      {"right to left, MIDDLE", 2.0f, 1.1f, {"MIDDLE", "BEGIN"}, TRUE, FALSE},
      {"spacing 0", 1.0f, 0.0f, {"BEGIN"}, TRUE, TRUE},
      {"negative spacing", 1.0f, -1.0f, {"BEGIN"}, TRUE, TRUE},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    VrmlFontStyle *fs = vrmlStyle(r.size);
    fs->spacing = r.spacing;
    fs->justify.setValues(0, (int)r.justify.size(), const_cast<const char **>(r.justify.begin()));
    fs->topToBottom = r.topToBottom;
    fs->leftToRight = r.leftToRight;
    VrmlText *t = textOfLines(fs);
    const float lengths[] = {0.0f, 20.0f, 3.0f};
    t->length.setValues(0, 3, lengths);
    EXPECT_TRUE(identicalBox(measure(t), trianglesOf(t)));
    t->unref();
  }
}

namespace {
// The node's box under the nodes of `state`, to set against trianglesUnder().
SbBox3f measuredUnder(SoNode *state, VrmlText *node)
{
  SoSeparator *root = sceneOf(state, node);
  const SbBox3f b = measure(root);
  root->unref();
  return b;
}
} // namespace

// Strings that reach every corner of the glyph walk, in every horizontal placement: each
// box is the box of the triangles Coin's text generates.
TEST_F(VrmlTextTest, InkOfEveryStringIsTheBoxOfItsTriangles)
{
  const char *strings[] = {
      "Hello",
      "AVAWAYToTa",                                      // pairs a font may kern
      "    ",                                            // spaces only: no ink
      "  lead and trail  ",                              // spaces at both ends
      "\xc3\xa9\xc3\xa0\xc3\xbc \xc3\x85ngstr\xc3\xb6m", // accents
      "\xe4\xb8\xad\xe6\x96\x87",                        // characters the built-in font lacks
      "tab\there",                                       // a control character
      "bad \xff\xfe utf-8",                              // not UTF-8: Coin lays out nothing
      "!\"#$%&'()*+,-./0123456789:;<=>?@[\\]^_`{|}~",
      "gjpqy_", // descenders
      "i",
      "",
  };
  struct Row {
    const char *name;
    float size;
    const char *justify;
    SbBool leftToRight;
    float length;
  };
  const Row rows[] = {
      {"size 1 BEGIN", 1.0f, "BEGIN", TRUE, 0.0f},
      {"size 24 MIDDLE", 24.0f, "MIDDLE", TRUE, 0.0f},
      {"size 0.01 END", 0.01f, "END", TRUE, 0.0f},
      {"size 3 FIRST, length 9", 3.0f, "FIRST", TRUE, 9.0f},
      {"size 2 END right to left", 2.0f, "END", FALSE, 0.0f},
      {"size 5 MIDDLE right to left, length 2", 5.0f, "MIDDLE", FALSE, 2.0f},
      {"size -2 MIDDLE", -2.0f, "MIDDLE", TRUE, 0.0f},
  };
  for (const Row &r : rows) {
    for (const char *s : strings) {
      SCOPED_TRACE(std::string(r.name) + ": \"" + s + "\"");
      VrmlFontStyle *fs = vrmlStyle(r.size, r.justify);
      fs->leftToRight = r.leftToRight;
      VrmlText *t = new VrmlText;
      t->ref();
      t->string.setValue(s);
      t->fontStyle = fs;
      if (r.length != 0.0f)
        t->length.setValue(r.length);
      EXPECT_TRUE(identicalBox(measure(t), trianglesOf(t)));
      t->unref();
    }
  }
}

// The font state of the scene reaches the measurement: another complexity, another font
// size, and a font named in the "Family:Style" form, whose lines are measured through their
// triangles.
TEST_F(VrmlTextTest, InkFollowsTheFontStateOfTheScene)
{
  struct Row {
    const char *name;
    const char *font;
    float fontSize, complexity;
  };
  const Row rows[] = {
      {"complexity 1", "defaultFont", 10.0f, 1.0f},
      {"complexity 0", "defaultFont", 10.0f, 0.0f},
      {"font size 40", "defaultFont", 40.0f, 0.5f},
      {"a family and style", "defaultFont:Bold", 10.0f, 0.5f},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    SoGroup *state = new SoGroup;
    state->ref();
    SoFont *font = new SoFont;
    font->name = r.font;
    font->size = r.fontSize;
    state->addChild(font);
    SoComplexity *complexity = new SoComplexity;
    complexity->value = r.complexity;
    state->addChild(complexity);
    VrmlText *t = textOfLines(vrmlStyle(2.0f, "MIDDLE"));
    const unsigned long before = VrmlText::getLinesMeasured();
    const SbBox3f box = measuredUnder(state, t);
    EXPECT_EQ(VrmlText::getLinesMeasured() - before, (unsigned long)kNumLines);
    EXPECT_FALSE(box.isEmpty());
    EXPECT_TRUE(identicalBox(box, trianglesUnder(state, t)));
    t->string.set1Value(0, "edited");
    EXPECT_TRUE(identicalBox(measuredUnder(state, t), trianglesUnder(state, t)));
    EXPECT_EQ(VrmlText::getLinesMeasured() - before, (unsigned long)kNumLines + 1);
    t->unref();
    state->unref();
  }
}

// Every text of the example scenes, measured as a VrmlText with its lines and font style.
TEST_F(VrmlTextTest, InkOfTheExamplesTextsIsTheBoxOfTheirTriangles)
{
  const char *files[] = {"buttons.iv", "buttons.wrl", "picture.iv", "text3d.iv"};
  const SoType textGraph = SoType::fromName("KdTextGraph");
  ASSERT_FALSE(textGraph.isBad());
  int texts = 0;
  for (const char *file : files) {
    SCOPED_TRACE(file);
    SoInput in;
    ASSERT_TRUE(in.openFile((std::string(WTIV_TEST_DATA_DIR) + "/../../examples/" + file).c_str()));
    SoSeparator *root = SoDB::readAll(&in);
    ASSERT_NE(root, nullptr);
    root->ref();
    SoSearchAction sa;
    sa.setType(textGraph);
    sa.setInterest(SoSearchAction::ALL);
    sa.apply(root);
    for (int i = 0; i < sa.getPaths().getLength(); ++i) {
      SoNode *graph = sa.getPaths()[i]->getTail();
      SoMFString *lines = static_cast<SoMFString *>(graph->getField("string"));
      SoSFNode *style = static_cast<SoSFNode *>(graph->getField("fontStyle"));
      ASSERT_TRUE(lines && style);
      VrmlText *t = new VrmlText;
      t->ref();
      t->string = *lines;
      t->fontStyle = style->getValue();
      const SbBox3f box = measure(t);
      EXPECT_FALSE(box.isEmpty()) << lines->getNum();
      EXPECT_TRUE(identicalBox(box, trianglesOf(t)));
      t->unref();
      ++texts;
    }
    root->unref();
  }
  EXPECT_GE(texts, 10);
}
