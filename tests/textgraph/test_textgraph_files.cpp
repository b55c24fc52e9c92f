// KdTextGraph in files and on the VRML side: the FontStyle reading rule, round trips, field
// kinds, which connections are routes, and the strict-VRML stand-in with its moved routes.

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/VRMLnodes/SoVRMLFontStyle.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/fields/SoSFFloat.h>
#include <Inventor/lists/SoFieldList.h>
#include <Inventor/nodes/SoCube.h>
#include <Inventor/nodes/SoFont.h>
#include <Inventor/nodes/SoFontStyle.h>
#include <Inventor/nodes/SoProfileCoordinate2.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSwitch.h>
#include <Inventor/nodes/SoText3.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <vrml/VrmlFontStyle.h>
#include <vrml/VrmlRoute.h>
#include <vrml/VrmlText.h>
#include <wtivnodes/KdTextGraph.h>

#include "FieldCompare.h"
#include "SceneIO.h"
#include "WtivTestEnv.h"

using namespace wtivtest;

namespace {
// Reads a scene; the result is referenced once and released by the holder.
struct Scene {
  // A failed read leaves root null and the reason in errors, which the tests print with their
  // assertions. A successful read stays alive until the Scene goes out of scope, so raw pointers
  // taken from it must not outlive that.
  explicit Scene(const std::string &text) { root = readScene(text, &errors); }
  ~Scene()
  {
    if (root)
      root->unref();
  }
  SoSeparator *root = nullptr;
  std::string errors;
};

// Every node of the given type in the scene, nodes held in fields included.
std::vector<SoNode *> findAll(SoNode *root, SoType type, SbBool derived = TRUE)
{
  // Nodes are listed parent first. Nothing records what was already visited, so a node shared by
  // two parents appears twice in the result, and a scene with a cycle would never finish.
  std::vector<SoNode *> found;
  // The walk is held in a std::function because the lambda has to call itself by name.
  std::function<void(SoNode *)> visit = [&](SoNode *node) {
    if (!node)
      return;
    // With derived left TRUE a subclass of the type counts as a hit; with FALSE the type must
    // match exactly.
    if (derived ? node->isOfType(type) : node->getTypeId() == type)
      found.push_back(node);
    // Follow node fields (fontStyle, alternateImage) and group children, not hidden graphs.
    SoFieldList fields;
    // The walk goes through single-node fields; nodes held in a multiple-value node field are not
    // entered.
    node->getFields(fields);
    for (int i = 0; i < fields.getLength(); i++) {
      if (fields[i]->isOfType(SoSFNode::getClassTypeId()))
        visit(static_cast<SoSFNode *>(fields[i])->getValue());
    }
    if (node->isOfType(SoGroup::getClassTypeId())) {
      SoGroup *g = static_cast<SoGroup *>(node);
      for (int i = 0; i < g->getNumChildren(); i++)
        visit(g->getChild(i));
    }
  };
  visit(root);
  return found;
}

// When several live nodes carry the same name, Inventor's lookup gives the one named last. The
// round-trip test depends on this to get the copy it has just read rather than the original. A
// node of another type under that name yields null, as a missing one does.
KdTextGraph *textNamed(const char *name)
{
  SoNode *n = SoNode::getByName(name);
  return n && n->isOfType(KdTextGraph::getClassTypeId()) ? static_cast<KdTextGraph *>(n) : nullptr;
}

// Null means either that no such text node exists or that its fontStyle field is empty.
SoNode *fontStyleOf(const char *textName)
{
  KdTextGraph *t = textNamed(textName);
  return t ? t->fontStyle.getValue() : nullptr;
}

// A missing node becomes the word NULL, so a comparison fails with a readable message instead of a
// crash.
std::string typeName(SoNode *n)
{
  return n ? n->getTypeId().getName().getString() : "NULL";
}

// The hidden nodes whose fields take part in the internal wiring.
struct Wired {
  VrmlText *vrmlText = nullptr;
  SoFont *font = nullptr;
  SoText3 *text3 = nullptr;
  SoProfileCoordinate2 *coords = nullptr;
};

// Finds the hidden nodes by fixed child positions. The single child is a switch: its child 0 holds
// the VrmlText, its child 1 the solid form. In the solid form, child 0 is the bevel group (whose
// child 1 starts with the profile coordinates), child 2 the font and child 3 the text. The casts
// are unchecked, so these indices must change together with the order in which KdTextGraph builds
// its graph.
Wired wiredOf(KdTextGraph *tg)
{
  Wired w;
  SoChildList *kids = tg->getChildren();
  // No child means the graph has not been built yet. All four pointers then stay null, and callers
  // that may come this early have to test them.
  if (kids->getLength() != 1)
    return w;
  SoSwitch *root = static_cast<SoSwitch *>((*kids)[0]);
  SoGroup *vrmlBranch = static_cast<SoGroup *>(root->getChild(0));
  SoGroup *solid = static_cast<SoGroup *>(root->getChild(1));
  w.vrmlText = static_cast<VrmlText *>(vrmlBranch->getChild(0));
  SoGroup *bevel = static_cast<SoGroup *>(solid->getChild(0));
  SoGroup *profileGroup = static_cast<SoGroup *>(bevel->getChild(1));
  w.coords = static_cast<SoProfileCoordinate2 *>(profileGroup->getChild(0));
  w.font = static_cast<SoFont *>(solid->getChild(2));
  w.text3 = static_cast<SoText3 *>(solid->getChild(3));
  return w;
}

// Looks for the very same field object, not for a field with an equal value.
bool contains(const SoFieldList &list, const SoField *f)
{
  for (int i = 0; i < list.getLength(); i++)
    if (list[i] == f)
      return true;
  return false;
}
} // namespace

// --- The FontStyle reading rule -----------------------------------------------------------

TEST(Reading, FontStyleKindByPlaceAndHeader)
{
  const SoType vrml = VrmlFontStyle::getClassTypeId();
  const SoType inventor = SoFontStyle::getClassTypeId();
  struct Row {
    const char *what;
    std::string scene;
    // name of a node -> the exact type expected of it (for a text node: of its fontStyle)
    std::vector<std::pair<const char *, SoType>> expect;
  };
  const std::string iv = "#Inventor V2.1 ascii\n";
  // Each row lists the nodes to look up after reading. In the first row, T is a text node, so the
  // type compared is that of its fontStyle, VrmlFontStyle, while AFTER is compared directly and
  // must be Inventor's SoFontStyle.
  const std::vector<Row> rows = {
      {"Inventor file: the field, and a font style after the node",
       iv + "Separator { DEF T KdTextGraph { fontStyle FontStyle { size 3 } } DEF AFTER FontStyle "
            "{ } }",
       {{"T", vrml}, {"AFTER", inventor}}},
      {"Inventor file: inside the alternate image",
       iv + "Separator { DEF T KdTextGraph { alternateImage Separator { DEF IN FontStyle { } } }"
            " DEF AFTER FontStyle { } }",
       {{"IN", vrml}, {"AFTER", inventor}}},
      {"Inventor file: after a text node nested in the image",
       iv + "Separator { DEF T KdTextGraph { alternateImage Separator {"
            "   DEF INNER KdTextGraph { fontStyle FontStyle { } } DEF LATER FontStyle { } } }"
            " DEF AFTER FontStyle { } }",
       {{"INNER", vrml}, {"LATER", vrml}, {"AFTER", inventor}}},
      {"Inventor file: before the node",
       iv + "Separator { DEF BEFORE FontStyle { } DEF T KdTextGraph { fontStyle FontStyle { } } }",
       {{"BEFORE", inventor}, {"T", vrml}}},
      {"no header at all",
       "Separator { DEF T KdTextGraph { fontStyle FontStyle { size 3 } }"
       " DEF AFTER FontStyle { } }",
       {{"T", vrml}, {"AFTER", inventor}}},
      {"VRML 2.0",
       "#VRML V2.0 utf8\nDEF T KdTextGraph { fontStyle FontStyle { size 3 } }",
       {{"T", vrml}}},
      {"a first line that only begins like a VRML header: Inventor",
       "#VRMLntor V2.1 ascii\nSeparator { DEF T KdTextGraph { fontStyle FontStyle { size 3 } }"
       " DEF AFTER FontStyle { } }",
       {{"T", vrml}, {"AFTER", inventor}}},
      {"VRML 1.0: counts as VRML, nothing re-pointed",
       "#VRML V1.0 ascii\nSeparator { DEF T KdTextGraph { fontStyle FontStyle { size 3 } } }",
       {{"T", inventor}}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    // The scene is released at the end of each pass. The rows reuse names such as T and AFTER, and
    // destroying the nodes takes their names out of the lookup before the next row is read.
    Scene scene(row.scene);
    ASSERT_NE(scene.root, nullptr) << scene.errors;
    for (const auto &e : row.expect) {
      SoNode *n = SoNode::getByName(e.first);
      ASSERT_NE(n, nullptr) << e.first;
      // A text node stands for the font style it holds, so n is swapped for that before the
      // comparison. If the field is empty, n becomes null and the next check reports NULL.
      if (n->isOfType(KdTextGraph::getClassTypeId()))
        n = fontStyleOf(e.first);
      EXPECT_EQ(typeName(n), e.second.getName().getString()) << e.first;
    }
  }
  // Afterwards the name means Inventor's font style again.
  Scene later(iv + "DEF X FontStyle { }");
  ASSERT_NE(later.root, nullptr);
  EXPECT_EQ(typeName(SoNode::getByName("X")), "FontStyle");
  // The type itself is compared as well as its printed name, so another class answering to the
  // same name would not pass.
  EXPECT_EQ(SoNode::getByName("X")->getTypeId(), inventor);
}

TEST(Reading, TheReadFontStyleIsUsed)
{
  Scene scene("#Inventor V2.1 ascii\nDEF T KdTextGraph { fontStyle FontStyle { size 7 "
              "justify \"MIDDLE\" spacing 2 family \"SANS\" style \"BOLD\" } }");
  ASSERT_NE(scene.root, nullptr) << scene.errors;
  KdTextGraph *t = textNamed("T");
  ASSERT_NE(t, nullptr);
  // This getter also builds the hidden graph. It has to run before wiredOf below, which would
  // otherwise return null pointers that the last two checks dereference.
  EXPECT_FLOAT_EQ(t->getFontSize(), 7.0f);
  EXPECT_FLOAT_EQ(t->getSpacing(), 2.0f);
  EXPECT_EQ(*t->getJustify(), "MIDDLE");
  EXPECT_EQ(*t->getFontFamily(), "SANS");
  EXPECT_EQ(t->getFontStyle(), "BOLD");
  // The font style's justify string has to arrive in the hidden text as Inventor's enum value:
  // MIDDLE becomes CENTER.
  EXPECT_EQ(wiredOf(t).text3->justification.getValue(), SoText3::CENTER);
  EXPECT_FLOAT_EQ(wiredOf(t).font->size.getValue(), 7.0f);
}

TEST(Reading, BadInputFailsOrFallsBackAndRestoresTheName)
{
  struct Row {
    const char *what;
    const char *scene;
    bool readOk;
  };
  // A complete node of the wrong kind in fontStyle still reads, and the text then behaves as if it
  // had no font style. Undefined names, unterminated input, unknown fields and bad values make the
  // whole read fail, so no root comes back.
  const std::vector<Row> rows = {
      {"a cube as font style", "KdTextGraph { fontStyle Cube { } }", true},
      {"a material", "KdTextGraph { fontStyle Material { } }", true},
      {"USE of an undefined name", "KdTextGraph { fontStyle USE nothing }", false},
      {"unterminated nested node", "KdTextGraph { fontStyle FontStyle { size 3 ", false},
      {"unterminated field", "KdTextGraph { string [ \"a\", ", false},
      {"unterminated node", "KdTextGraph { textType 1 ", false},
      {"unknown field", "KdTextGraph { colour 1 }", false},
      {"bad field value", "KdTextGraph { textType \"one\" }", false},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    Scene scene(std::string("#Inventor V2.1 ascii\nSeparator { ") + row.scene +
                (row.readOk ? " }" : ""));
    EXPECT_EQ(scene.root != nullptr, row.readOk) << scene.errors;
    if (scene.root) {
      std::vector<SoNode *> texts = findAll(scene.root, KdTextGraph::getClassTypeId());
      ASSERT_EQ(texts.size(), 1u);
      KdTextGraph *t = static_cast<KdTextGraph *>(texts[0]);
      // The cube or material is not handed out as a font style, and the size falls back to 1.
      EXPECT_EQ(t->getFontStyleNode(), nullptr);
      EXPECT_FLOAT_EQ(t->getFontSize(), 1.0f) << "a default font style's values";
      // The next calls have no expected values. They drive a setter, a field change and a
      // traversal over a node whose fontStyle holds a foreign node, and the test passes if they
      // get through.
      t->setFontSize(5);
      t->textType = 1;
      SoSearchAction sa; // a traversal that reaches the node
      sa.setType(KdTextGraph::getClassTypeId());
      sa.apply(scene.root);
    }
    // Reading FontStyle inside a KdTextGraph temporarily gives the name another meaning. The check
    // runs after every row, failed reads included, because an early way out of the reader must
    // restore the name as well; otherwise later files would get the wrong class.
    Scene after("#Inventor V2.1 ascii\nDEF X FontStyle { }");
    ASSERT_NE(after.root, nullptr);
    EXPECT_EQ(SoNode::getByName("X")->getTypeId(), SoFontStyle::getClassTypeId())
        << "the FontStyle name is Inventor's again";
  }
}

// --- Round trips --------------------------------------------------------------------------

TEST(Files, RoundTripsKeepFieldsNamesAndRoutes)
{
  struct Row {
    const char *what;
    const char *header;
  };
  const std::vector<Row> rows = {{"Inventor", kInventorHeader}, {"VRML 2.0", kVrml2Header}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    SoSeparator *root = new SoSeparator;
    root->ref();
    // The first node has every kind of field set away from its default, while the second stays at
    // its defaults, so both written values and omitted ones are compared after reading.
    KdTextGraph *a = new KdTextGraph;
    a->setName("FIRST");
    const char *lines[] = {"one", "two"};
    a->string.setValues(0, 2, lines);
    a->textType = 1;
    a->fontName = "Times-Roman";
    a->isBeveled = TRUE;
    const SbVec2f coords[] = {SbVec2f(0, 0), SbVec2f(1, 0.5f)};
    a->bevelCoords.setValues(0, 2, coords);
    a->renderAlternateImage = TRUE;
    a->alternateImage = new SoCube;
    a->alternateRep = new SoCube;
    a->setFontSize(12);
    a->setJustify("END");
    KdTextGraph *b = new KdTextGraph; // all defaults, fontStyle included
    b->setName("SECOND");
    root->addChild(a);
    root->addChild(b);
    // One field connection is tested in both formats. The VRML output must spell it as a ROUTE,
    // checked in the text below, and in both formats it must be a live connection after reading.
    b->string.connectFrom(&a->string);
    a->getFontSize(); // both graphs built: none of it may appear in the output
    b->getFontSize();

    const std::string out = writeScene(root, row.header);
    // These are node types from the built graph, which must stay out of the file. The last entry
    // carries its brace because the bare word Text also occurs inside KdTextGraph.
    for (const char *hidden : {"Switch", "Text3", "ProfileCoordinate2", "LinearProfile",
                               "Complexity", "ShapeHints", "Text {"})
      EXPECT_EQ(out.find(hidden), std::string::npos) << hidden << " in\n" << out;
    // Inventor writes a fields list for node classes it does not treat as built in, and neither
    // text node may carry one.
    EXPECT_EQ(out.find("fields ["), std::string::npos) << out;
    size_t fontStyles = 0;
    // The search is case sensitive, so it counts the field name and not the node type FontStyle.
    // Two text nodes give two hits.
    for (size_t at = out.find("fontStyle"); at != std::string::npos;
         at = out.find("fontStyle", at + 1))
      ++fontStyles;
    EXPECT_EQ(fontStyles, 2u) << "fontStyle written for the default node too\n" << out;
    if (std::string(row.header) == kVrml2Header) {
      EXPECT_NE(out.find("ROUTE FIRST.string TO SECOND.string"), std::string::npos) << out;
    }

    // The original scene is still alive here, so two nodes are named FIRST and two SECOND. The
    // lookups return the newly read ones, and the a2 against a check confirms it.
    Scene back(out);
    ASSERT_NE(back.root, nullptr) << back.errors << "\n" << out;
    KdTextGraph *a2 = textNamed("FIRST");
    KdTextGraph *b2 = textNamed("SECOND");
    ASSERT_NE(a2, nullptr) << out;
    ASSERT_NE(b2, nullptr) << out;
    EXPECT_NE(a2, a);
    // An empty string from fieldDifferences means the fields agree. The font styles are compared
    // separately as nodes of their own, and each copy must hold a VrmlFontStyle whichever header
    // was used.
    for (const auto &pair : {std::make_pair(a, a2), std::make_pair(b, b2)}) {
      EXPECT_EQ(fieldDifferences(pair.first, pair.second), "") << out;
      EXPECT_EQ(
          fieldDifferences(pair.first->fontStyle.getValue(), pair.second->fontStyle.getValue()),
          "");
      EXPECT_EQ(typeName(pair.second->fontStyle.getValue()), "VrmlFontStyle");
    }
    // The copy's string must have one master, the copied FIRST, and not the original node's field.
    // Setting a2's string then has to reach b2, which shows that the connection carries values.
    SoFieldList masters;
    b2->string.getConnections(masters);
    EXPECT_EQ(masters.getLength(), 1) << out;
    EXPECT_TRUE(contains(masters, &a2->string)) << out;
    a2->string.setValue("changed");
    EXPECT_EQ(b2->string[0], "changed");
    root->unref();
  }
}

// --- Field kinds and routes ---------------------------------------------------------------

TEST(Vrml, FieldKinds)
{
  SoSeparator *holder = new SoSeparator;
  holder->ref();
  KdTextGraph *t = new KdTextGraph;
  holder->addChild(t);
  struct Row {
    const char *name;
    int kind;
  };
  const std::vector<Row> rows = {
      {"textType", 0},     {"string", 1},      {"fontName", 0},       {"fontStyle", 0},
      {"isBeveled", 0},    {"bevelCoords", 0}, {"alternateImage", 0}, {"renderAlternateImage", 0},
      {"alternateRep", 0},
  };
  // In this table string is the one field with kind 1; the others answer 0.
  for (const Row &row : rows)
    EXPECT_EQ(t->getFieldType(t->getField(row.name)), row.kind) << row.name;
  // Another node's fields are answered as VrmlNode answers them.
  KdTextGraph *other = new KdTextGraph;
  holder->addChild(other);
  SoSFFloat loose;
  // The qualified call runs VrmlNode's own version on the other node, giving the plain base answer
  // to compare with. The field loose belongs to no node, and other->string shares its name with a
  // field of t, so neither may be mistaken for one of t's own.
  EXPECT_EQ(t->getFieldType(&loose), other->VrmlNode::getFieldType(&loose));
  EXPECT_EQ(t->getFieldType(&other->string), other->VrmlNode::getFieldType(&other->string));
  holder->unref();
}

TEST(Vrml, InternalWiringIsNoRoute)
{
  SoSeparator *holder = new SoSeparator;
  holder->ref();
  KdTextGraph *t = new KdTextGraph;
  KdTextGraph *other = new KdTextGraph;
  holder->addChild(t);
  holder->addChild(other);
  // Building the other node first makes its hidden fields available in both phases, including the
  // one in which t has no graph yet.
  other->getFontSize();
  const Wired theirs = wiredOf(other);

  // The two ends are functions, not pointers, because t's hidden fields come into being between
  // the phases. Each call looks them up afresh and may return null.
  struct Pair {
    const char *what;
    std::function<const SoField *()> from, to;
    bool routeBefore, routeAfter; // before and after t builds its graph
  };
  auto fs = [t]() -> VrmlFontStyle * {
    return static_cast<VrmlFontStyle *>(t->fontStyle.getValue());
  };
  // The lambdas below capture this variable by reference, so filling it in the second phase is
  // enough to give them the hidden fields.
  Wired mine; // filled once built
  // Pairs expected to be false after the build are the ones the node connects itself. Those that
  // stay true differ in one respect: the wrong source field, another node at one end, or the
  // direction reversed. The answer therefore has to depend on the exact pair, not on a hidden
  // field merely being involved.
  const std::vector<Pair> pairs = {
      {"string -> vrmlText.string", [&] { return &t->string; },
       [&] { return mine.vrmlText ? &mine.vrmlText->string : nullptr; }, true, false},
      {"fontName -> font.name", [&] { return &t->fontName; },
       [&] { return mine.font ? &mine.font->name : nullptr; }, true, false},
      {"string -> text3.string", [&] { return &t->string; },
       [&] { return mine.text3 ? &mine.text3->string : nullptr; }, true, false},
      {"bevelCoords -> coords.point", [&] { return &t->bevelCoords; },
       [&] { return mine.coords ? &mine.coords->point : nullptr; }, true, false},
      {"fontStyle -> vrmlText.fontStyle", [&] { return &t->fontStyle; },
       [&] { return mine.vrmlText ? &mine.vrmlText->fontStyle : nullptr; }, true, false},
      {"fs.size -> font.size", [&] { return &fs()->size; },
       [&] { return mine.font ? &mine.font->size : nullptr; }, true, false},
      {"fs.spacing -> text3.spacing", [&] { return &fs()->spacing; },
       [&] { return mine.text3 ? &mine.text3->spacing : nullptr; }, true, false},
      {"textType -> text3.string", [&] { return &t->textType; },
       [&] { return mine.text3 ? &mine.text3->string : nullptr; }, true, true},
      {"string -> the other node's string", [&] { return &t->string; },
       [&] { return &other->string; }, true, true},
      {"string -> the other node's hidden text", [&] { return &t->string; },
       [&] { return &theirs.vrmlText->string; }, true, true},
      {"the other's string -> my hidden text", [&] { return &other->string; },
       [&] { return mine.vrmlText ? &mine.vrmlText->string : nullptr; }, true, true},
      {"reversed: vrmlText.string -> string",
       [&] { return mine.vrmlText ? &mine.vrmlText->string : nullptr; }, [&] { return &t->string; },
       true, true},
      {"fs.spacing -> font.size", [&] { return &fs()->spacing; },
       [&] { return mine.font ? &mine.font->size : nullptr; }, true, true},
  };
  // In phase 0 mine is empty, so just the two pairs leading from t's string to the other node can
  // be checked. Phase 1 builds t's graph and checks the whole list.
  for (int phase = 0; phase < 2; phase++) {
    if (phase == 1) {
      t->getFontSize();
      mine = wiredOf(t);
      ASSERT_NE(mine.vrmlText, nullptr);
    }
    for (const Pair &p : pairs) {
      const SoField *from = p.from(), *to = p.to();
      if (!from || !to)
        continue; // before the build the hidden fields do not exist
      EXPECT_EQ(t->isVrmlRoute(from, to), phase ? p.routeAfter : p.routeBefore)
          << p.what << (phase ? " after the build" : " before the build");
    }
  }
  // A font style that is not a VRML one: its pairs match nothing.
  VrmlFontStyle *old = fs();
  // The extra reference keeps the old font style alive once the field lets go of it; the checks
  // below still use the addresses of its fields.
  old->ref();
  t->fontStyle = new SoCube;
  // The size and spacing pairs count as wiring while the style is the one in fontStyle. Once a
  // cube or nothing has taken its place, the same pairs are ordinary routes. The string pair does
  // not go through the font style and stays internal.
  EXPECT_TRUE(t->isVrmlRoute(&old->size, &mine.font->size));
  t->fontStyle = nullptr;
  EXPECT_TRUE(t->isVrmlRoute(&old->spacing, &mine.text3->spacing));
  EXPECT_FALSE(t->isVrmlRoute(&t->string, &mine.text3->string));
  old->unref();
  // The route registry never lists the wiring.
  SoFieldList out;
  // The string field does feed hidden fields by now, yet the registry must report no outgoing
  // routes for it.
  VrmlRoute::getOutgoing(&t->string, out);
  EXPECT_EQ(out.getLength(), 0);
  holder->unref();
}

// --- Strict VRML stand-in ------------------------------------------------------------------

TEST(Vrml, StrictReplacementIsTheNamedVrmlTextWithTheRoutesOfString)
{
  SoSeparator *holder = new SoSeparator;
  holder->ref();
  KdTextGraph *t = new KdTextGraph;
  KdTextGraph *source = new KdTextGraph;
  KdTextGraph *sink = new KdTextGraph;
  KdTextGraph *typeSink = new KdTextGraph;
  holder->addChild(t);
  holder->addChild(source);
  holder->addChild(sink);
  holder->addChild(typeSink);
  t->setName("LABEL");
  // The routes form a chain from source to t to sink on string, plus one on textType. The
  // replacement must take over t's place in the chain and leave the textType route alone.
  VrmlRoute::add(&source->string, &t->string, 1);
  VrmlRoute::add(&t->string, &sink->string, 1);
  VrmlRoute::add(&t->textType, &typeSink->textType, 1);
  // Adding routes must not build the hidden graph, so that the call below is what builds it.
  EXPECT_EQ(t->getChildren()->getLength(), 0);

  SoNode *replacement = t->strictVrmlReplacement();
  ASSERT_NE(replacement, nullptr);
  EXPECT_EQ(t->getChildren()->getLength(), 1) << "built on the way";
  EXPECT_EQ(replacement, t->getVrmlTextNode());
  EXPECT_EQ(replacement->getTypeId(), VrmlText::getClassTypeId());
  EXPECT_EQ(replacement->getName(), SbName("LABEL"));
  EXPECT_EQ(t->getName(), SbName("LABEL")) << "the node keeps its name";
  VrmlText *text = static_cast<VrmlText *>(replacement);

  SoFieldList in, out;
  // Both directions have moved: source now feeds the hidden text directly, and the hidden text
  // feeds sink.
  VrmlRoute::getIncoming(&text->string, in);
  VrmlRoute::getOutgoing(&text->string, out);
  EXPECT_EQ(in.getLength(), 1);
  EXPECT_TRUE(contains(in, &source->string));
  EXPECT_EQ(out.getLength(), 1);
  EXPECT_TRUE(contains(out, &sink->string));
  SoFieldList left;
  VrmlRoute::getIncoming(&t->string, left);
  VrmlRoute::getOutgoing(&t->string, left);
  EXPECT_EQ(left.getLength(), 0) << "no route left on the node's string";
  SoFieldList typeRoutes;
  VrmlRoute::getOutgoing(&t->textType, typeRoutes);
  EXPECT_TRUE(contains(typeRoutes, &typeSink->textType)) << "other fields keep their routes";

  // Values run along the moved routes, and a later font-style change keeps them.
  t->setFontSize(30);
  t->fontStyle = new VrmlFontStyle;
  source->string.setValue("from the source");
  EXPECT_EQ(text->string[0], "from the source");
  // The hidden text now has two sources, the moved route and the node's own string, and the latest
  // change wins. This value goes from t's string to the hidden text and on to sink.
  t->string.setValue("from the node");
  EXPECT_EQ(text->string[0], "from the node") << "the wiring stays";
  EXPECT_EQ(sink->string[0], "from the node");

  // A second call moves nothing and gives the same node, named again.
  t->setName("RENAMED");
  // The name is copied over on each call, so a rename between calls shows up on the same
  // replacement node. The incoming count below must still be 1, since a repeated call may not add
  // the route twice.
  EXPECT_EQ(t->strictVrmlReplacement(), replacement);
  EXPECT_EQ(replacement->getName(), SbName("RENAMED"));
  SoFieldList again;
  VrmlRoute::getIncoming(&text->string, again);
  EXPECT_EQ(again.getLength(), 1);

  // An unnamed node gives the empty name.
  KdTextGraph *unnamed = new KdTextGraph;
  holder->addChild(unnamed);
  // Here the replacement is requested from a node that was neither named nor built beforehand.
  EXPECT_EQ(unnamed->strictVrmlReplacement()->getName(), SbName(""));
  holder->unref();
}
