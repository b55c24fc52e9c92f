// VrmlRoute: routes read from a VRML 2.0 file are listed, add and remove change the ROUTE
// lines of the next write, and connections a VrmlNode calls wiring are never listed.
// VrmlRouteHandOver: the routes a node hands to its strict VRML replacement, and back.

#include <Inventor/VRMLnodes/SoVRMLText.h>
#include <Inventor/fields/SoMFString.h>
#include <Inventor/fields/SoSFFloat.h>
#include <Inventor/lists/SoFieldList.h>
#include <Inventor/nodes/SoSeparator.h>
#include <gtest/gtest.h>
#include <vrml/VrmlNode.h>
#include <vrml/VrmlRoute.h>
#include <vrml/VrmlRouteHandOver.h>
#include <vrml/VrmlText.h>

#include <set>
#include <string>

#include "SceneIO.h"
#include "WtivTestEnv.h"

using namespace wtivtest;

namespace {
// A VRML node with one field that is fed by a connection it calls its own wiring.
class WiredNode : public VrmlNode {
  typedef VrmlNode inherited;
  VRML_NODE_HEADER(WiredNode);

public:
  static void initClass()
  {
    if (getClassTypeId() == SoType::badType())
      VRML_NODE_INIT_CLASS(WiredNode, "WiredNode", VrmlNode, WiredNode::createInstance);
  }
  WiredNode()
  {
    VRML_NODE_CONSTRUCTOR(WiredNode);
    VRML_NODE_ADD_EMPTY_MFIELD(wired);
    VRML_NODE_ADD_EMPTY_MFIELD(routed);
    wired.setFieldType(SoField::EXPOSED_FIELD);
    routed.setFieldType(SoField::EXPOSED_FIELD);
    isBuiltIn = TRUE;
  }
  SoMFString wired;  // connections into or out of it are the node's wiring
  SoMFString routed; // an ordinary field
  SbBool isVrmlRoute(const SoField *from, const SoField *to) const override
  {
    if (from == &wired || to == &wired)
      return FALSE;
    return inherited::isVrmlRoute(from, to);
  }
};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
VRML_NODE_SOURCE(WiredNode);
#pragma GCC diagnostic pop

class VrmlRouteTest : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    initAll();
    WiredNode::initClass();
  }
  void SetUp() override
  {
    std::string err;
    root = readScene(kScene, &err);
    ASSERT_NE(root, nullptr) << err;
    src = static_cast<SoVRMLText *>(SoNode::getByName("SRC"));
    mid = static_cast<VrmlText *>(SoNode::getByName("MID"));
    dst = static_cast<SoVRMLText *>(SoNode::getByName("DST"));
    other = static_cast<SoVRMLText *>(SoNode::getByName("OTHER"));
    ASSERT_TRUE(src && mid && dst && other);
    ASSERT_EQ(mid->getTypeId(), VrmlText::getClassTypeId());
  }
  void TearDown() override
  {
    if (root)
      root->unref();
  }

  static const char *const kScene;
  SoSeparator *root = nullptr;
  SoVRMLText *src = nullptr, *dst = nullptr, *other = nullptr;
  VrmlText *mid = nullptr;
};

const char *const VrmlRouteTest::kScene = "#VRML V2.0 utf8\n"
                                          "DEF SRC Text { string \"from\" }\n"
                                          "DEF MID VrmlText { string \"mid\" }\n"
                                          "DEF DST Text { }\n"
                                          "DEF OTHER Text { string \"other\" }\n"
                                          "ROUTE SRC.string TO MID.string\n"
                                          "ROUTE MID.string TO DST.string\n";

std::set<const SoField *> asSet(const SoFieldList &l)
{
  std::set<const SoField *> s;
  for (int i = 0; i < l.getLength(); ++i)
    s.insert(l[i]);
  return s;
}

std::set<const SoField *> incoming(const SoField *f)
{
  SoFieldList l;
  VrmlRoute::getIncoming(f, l);
  return asSet(l);
}

std::set<const SoField *> outgoing(const SoField *f)
{
  SoFieldList l;
  VrmlRoute::getOutgoing(f, l);
  return asSet(l);
}

bool has(const std::string &text, const char *line)
{
  return text.find(line) != std::string::npos;
}
} // namespace

TEST_F(VrmlRouteTest, RoutesReadFromAFileAreListed)
{
  typedef std::set<const SoField *> Fields;
  EXPECT_EQ(incoming(&mid->string), Fields{&src->string});
  EXPECT_EQ(outgoing(&mid->string), Fields{&dst->string});
  EXPECT_EQ(outgoing(&src->string), Fields{&mid->string});
  EXPECT_EQ(incoming(&dst->string), Fields{&mid->string});
  EXPECT_TRUE(incoming(&src->string).empty());
  EXPECT_TRUE(outgoing(&dst->string).empty());

  // Coin's own list also holds the connection into the private text, which is wiring.
  SoFieldList raw;
  EXPECT_EQ(mid->string.getForwardConnections(raw), 2);
  SoVRMLText *priv = static_cast<SoVRMLText *>((*mid->getChildren())[0]);
  EXPECT_TRUE(asSet(raw).count(&priv->string));
  EXPECT_TRUE(incoming(&priv->string).empty());
  EXPECT_FALSE(mid->isVrmlRoute(&mid->string, &priv->string));
  EXPECT_TRUE(mid->isVrmlRoute(&mid->string, &dst->string));

  // Appending keeps what the list held.
  SoFieldList l;
  l.append(&other->string);
  VrmlRoute::getIncoming(&mid->string, l);
  ASSERT_EQ(l.getLength(), 2);
  EXPECT_EQ(l[0], &other->string);
  EXPECT_EQ(l[1], &src->string);

  // The values flow as routes do.
  EXPECT_EQ(dst->string[0], SbString("from"));
}

TEST_F(VrmlRouteTest, AddAndRemoveShowInTheNextWrite)
{
  const std::string before = writeScene(root, kVrml2Header);
  EXPECT_TRUE(has(before, "ROUTE SRC.string TO MID.string")) << before;
  EXPECT_TRUE(has(before, "ROUTE MID.string TO DST.string")) << before;

  VrmlRoute::remove(&src->string, &mid->string);
  VrmlRoute::add(&other->string, &mid->string, 1);
  VrmlRoute::add(&mid->string, &other->string, 1);
  VrmlRoute::add(&src->string, &dst->string, 1); // fans in beside MID's route

  typedef std::set<const SoField *> Fields;
  EXPECT_EQ(incoming(&mid->string), Fields{&other->string});
  EXPECT_EQ(outgoing(&mid->string), (Fields{&dst->string, &other->string}));
  EXPECT_EQ(incoming(&dst->string), (Fields{&mid->string, &src->string}));

  const std::string after = writeScene(root, kVrml2Header);
  struct Row {
    const char *line;
    bool present;
  };
  const Row rows[] = {
      {"ROUTE SRC.string TO MID.string", false},  {"ROUTE OTHER.string TO MID.string", true},
      {"ROUTE MID.string TO OTHER.string", true}, {"ROUTE MID.string TO DST.string", true},
      {"ROUTE SRC.string TO DST.string", true},
  };
  for (const Row &r : rows)
    EXPECT_EQ(has(after, r.line), r.present) << r.line << "\n" << after;

  // The private text's wiring survived the edits: MID still shows its lines.
  other->string.setValue("fresh");
  SoVRMLText *priv = static_cast<SoVRMLText *>((*mid->getChildren())[0]);
  EXPECT_EQ(priv->string[0], SbString("fresh"));
}

TEST_F(VrmlRouteTest, AddAndRemoveEdgeCases)
{
  typedef std::set<const SoField *> Fields;
  // A second add of the same route makes no second connection.
  VrmlRoute::add(&src->string, &mid->string, 1);
  SoFieldList masters;
  EXPECT_EQ(mid->string.getConnections(masters), 1);
  // Removing a route that is not there, or with a missing end, changes nothing.
  VrmlRoute::remove(&other->string, &mid->string);
  VrmlRoute::remove(nullptr, &mid->string);
  VrmlRoute::add(nullptr, &mid->string, 1);
  EXPECT_EQ(incoming(&mid->string), Fields{&src->string});
  // Fields of types Coin cannot convert are not connected.
  SoSFFloat lone;
  VrmlRoute::add(&mid->fontStyle, &lone, 1);
  EXPECT_FALSE(lone.isConnected());
  // Removing one route into a field leaves the other.
  VrmlRoute::add(&other->string, &dst->string, 1);
  VrmlRoute::remove(&mid->string, &dst->string);
  EXPECT_EQ(incoming(&dst->string), Fields{&other->string});
}

// The node at either end may call a connection its wiring: listing leaves it out, asked
// from either side.
TEST_F(VrmlRouteTest, WiringOfEitherEndIsNeverListed)
{
  WiredNode *w = new WiredNode;
  w->setName("W");
  root->addChild(w);
  ASSERT_TRUE(w->wired.connectFrom(&src->string));   // wiring, called so by the destination
  ASSERT_TRUE(other->string.connectFrom(&w->wired)); // wiring, called so by the source
  VrmlRoute::add(&src->string, &w->routed, 1);       // a route

  typedef std::set<const SoField *> Fields;
  EXPECT_EQ(outgoing(&src->string), (Fields{&mid->string, &w->routed}));
  EXPECT_TRUE(incoming(&w->wired).empty());
  EXPECT_TRUE(outgoing(&w->wired).empty());
  EXPECT_TRUE(incoming(&other->string).empty());
  EXPECT_EQ(incoming(&w->routed), Fields{&src->string});
  EXPECT_TRUE(VrmlRoute::isWiring(&src->string, &w->wired));
  EXPECT_FALSE(VrmlRoute::isWiring(&src->string, &w->routed));
}

// ---------------------------------------------------------------------------------------
// VrmlRouteHandOver

namespace {
// A node that hands out a VRML Text as its replacement, as a KdTextGraph does: the Text is
// fed from `string` by wiring of the node's own, takes the node's name and the routes of
// `string`. `other` has routes that stay.
class StandInNode : public VrmlNode {
  typedef VrmlNode inherited;
  VRML_NODE_HEADER(StandInNode);

public:
  static void initClass()
  {
    if (getClassTypeId() == SoType::badType())
      VRML_NODE_INIT_CLASS(StandInNode, "StandInNode", VrmlNode, StandInNode::createInstance);
  }
  StandInNode()
  {
    VRML_NODE_CONSTRUCTOR(StandInNode);
    VRML_NODE_ADD_EMPTY_MFIELD(string);
    VRML_NODE_ADD_EMPTY_MFIELD(other);
    string.setFieldType(SoField::EXPOSED_FIELD);
    other.setFieldType(SoField::EXPOSED_FIELD);
    isBuiltIn = TRUE;
    text = new SoVRMLText;
    text->ref();
    text->string.connectFrom(&string);
  }
  SoMFString string;
  SoMFString other;
  SoVRMLText *text;

  SbBool isVrmlRoute(const SoField *from, const SoField *to) const override
  {
    if (from == &string && to == &text->string)
      return FALSE;
    return inherited::isVrmlRoute(from, to);
  }
  SoNode *strictVrmlReplacement() override
  {
    text->setName(getName());
    VrmlRouteHandOver::moveRoutes(&string, &text->string, 1);
    return text;
  }

protected:
  ~StandInNode() override
  {
    text->string.disconnect(&string);
    text->unref();
  }
};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
VRML_NODE_SOURCE(StandInNode);
#pragma GCC diagnostic pop

const char *const kStandInScene = "DEF SRC Text { string \"from\" }\n"
                                  "DEF N StandInNode { string \"mine\" }\n"
                                  "DEF DST Text { }\n"
                                  "DEF SIDE Text { string \"side\" }\n"
                                  "ROUTE SRC.string TO N.string\n"
                                  "ROUTE N.string TO DST.string\n"
                                  "ROUTE SIDE.string TO N.other\n";

struct StandInScene {
  SoSeparator *root = nullptr;
  StandInNode *node = nullptr;
  SoVRMLText *src = nullptr, *dst = nullptr, *side = nullptr;
  explicit StandInScene()
  {
    std::string err;
    root = readScene(std::string(kVrml2Header) + "\n" + kStandInScene, &err);
    EXPECT_NE(root, nullptr) << err;
    node = static_cast<StandInNode *>(SoNode::getByName("N"));
    src = static_cast<SoVRMLText *>(SoNode::getByName("SRC"));
    dst = static_cast<SoVRMLText *>(SoNode::getByName("DST"));
    side = static_cast<SoVRMLText *>(SoNode::getByName("SIDE"));
  }
  ~StandInScene()
  {
    if (root)
      root->unref();
  }
  bool ok() const { return root && node && src && dst && side; }
};
typedef std::set<const SoField *> Fields;

class VrmlRouteHandOverTest : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    initAll();
    StandInNode::initClass();
  }
};
} // namespace

TEST_F(VrmlRouteHandOverTest, HandingOutTheReplacementMovesTheRoutesOfItsFieldAndItsName)
{
  StandInScene s;
  ASSERT_TRUE(s.ok());
  SoVRMLText *text = static_cast<SoVRMLText *>(s.node->strictVrmlReplacement());
  ASSERT_EQ(text, s.node->text);
  EXPECT_EQ(incoming(&text->string), Fields{&s.src->string});
  EXPECT_EQ(outgoing(&text->string), Fields{&s.dst->string});
  EXPECT_TRUE(incoming(&s.node->string).empty());
  EXPECT_TRUE(outgoing(&s.node->string).empty());
  // The field the replacement lacks keeps its route, and the wiring stays.
  EXPECT_EQ(incoming(&s.node->other), Fields{&s.side->string});
  EXPECT_TRUE(VrmlRoute::isConnected(&s.node->string, &text->string));
  EXPECT_EQ(text->getName(), SbName("N"));
  EXPECT_EQ(s.node->getName(), SbName("N"));
}

TEST_F(VrmlRouteHandOverTest, PutBackLeavesTheSceneAsItWasAndTheReplacementsOwnRoutesInPlace)
{
  StandInScene s;
  ASSERT_TRUE(s.ok());
  // A route the replacement had before it was handed out is its own.
  SoVRMLText *own = new SoVRMLText;
  own->ref();
  VrmlRoute::add(&own->string, &s.node->text->string, 1);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    VrmlRouteHandOver handOver(s.node);
    SoVRMLText *text = static_cast<SoVRMLText *>(s.node->strictVrmlReplacement());
    ASSERT_EQ(text->getName(), SbName("N"));
    handOver.putBack(text);

    EXPECT_EQ(incoming(&s.node->string), Fields{&s.src->string});
    EXPECT_EQ(outgoing(&s.node->string), Fields{&s.dst->string});
    EXPECT_EQ(incoming(&s.node->other), Fields{&s.side->string});
    EXPECT_EQ(incoming(&text->string), Fields{&own->string});
    EXPECT_TRUE(outgoing(&text->string).empty());
    EXPECT_TRUE(VrmlRoute::isConnected(&s.node->string, &text->string)) << "wiring cut";
    EXPECT_EQ(text->getName(), SbName::empty());
    EXPECT_EQ(s.node->getName(), SbName("N"));
    EXPECT_EQ(SoNode::getByName("N"), s.node);
  }
  // The routes still carry events through the node.
  s.src->string.setValue("changed");
  ASSERT_EQ(s.dst->string.getNum(), 1);
  EXPECT_STREQ(s.dst->string[0].getString(), "changed");
  VrmlRoute::remove(&own->string, &s.node->text->string);
  own->unref();
}
