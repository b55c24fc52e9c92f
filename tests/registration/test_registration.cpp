// The library's start-up calls in orders a host may get wrong. Each row runs in a child
// process of its own (a death-test fork), so that nothing is registered before it starts.
#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/nodes/SoSeparator.h>
#include <gtest/gtest.h>
#include <vrml/Vrml.h>
#include <vrml/VrmlCountAction.h>
#include <vrml/VrmlFontStyle.h>
#include <vrml/VrmlGeometry.h>
#include <vrml/VrmlNode.h>
#include <vrml/VrmlText.h>
#include <wtivnodes/KdBMRenderOptions.h>
#include <wtivnodes/KdInfo.h>
#include <wtivnodes/KdMultiButton.h>
#include <wtivnodes/KdTextGraph.h>
#include <wtivnodes/wtivnodes.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

namespace {

// One start-up order. The letters of calls are played from left to right, and a row may leave some
// out: "BTRI" has no V and no W, yet registerAndUse() still wants the VRML library, the node
// library and every checked class ready afterwards.
struct Order {
  const char *name;
  bool coinFirst;    // SoDB::init() before anything else
  std::string calls; // V = Vrml::init, I = KdInfo, R = KdBMRenderOptions,
                     // T = KdTextGraph, B = KdMultiButton, W = wtivnodes::init
};

// GoogleTest finds this overload through the namespace of Order, so it has to stay beside the
// type.
void PrintTo(const Order &order, std::ostream *os)
{
  *os << order.name << " (" << order.calls << ")";
}

void call(char c)
{
  // A letter without a case is passed over in silence, so a new letter needs its case here before
  // a row uses it.
  switch (c) {
  case 'V':
    Vrml::init();
    break;
  case 'I':
    KdInfo::initClass();
    break;
  case 'R':
    KdBMRenderOptions::initClass();
    break;
  case 'T':
    KdTextGraph::initClass();
    break;
  case 'B':
    KdMultiButton::initClass();
    break;
  case 'W':
    wtivnodes::init();
    break;
  }
}

// Ends the child process with a status other than the 0 that the parent test waits for. _Exit runs
// no destructors or exit handlers, hence the explicit flush.
[[noreturn]] void fail(const char *what)
{
  std::fprintf(stderr, "registration check failed: %s\n", what);
  std::fflush(stderr);
  std::_Exit(3);
}

// Returns the first match in traversal order, or NULL; a node of a derived class matches too.
// Searching all also enters children that a switch leaves out. The result carries no reference of
// its own, so it is good only while root keeps it alive.
SoNode *findType(SoNode *root, SoType type)
{
  SoSearchAction search;
  search.setType(type);
  search.setSearchingAll(TRUE);
  search.apply(root);
  return search.getPath() ? search.getPath()->getTail() : NULL;
}

// Registers in the row's order, then reads and measures a scene of every class, and a VRML
// file whose FontStyle must come out as the library's. Exits 0 when all of it holds.
void registerAndUse(const Order &order)
{
  // Without this call, the first letter of the row has to cope with Coin not being started: T in
  // "TBIR", W in "W".
  if (order.coinFirst)
    SoDB::init();
  for (char c : order.calls)
    call(c);

  if (!Vrml::isInitialized())
    fail("VRML library not initialised");
  if (!wtivnodes::isInitialized())
    fail("the library does not call itself started");
  // The order matters: the scene check below picks the first four by index, as the classes its
  // scene contains. Further types belong at the end.
  const SoType types[] = {KdInfo::getClassTypeId(),      KdBMRenderOptions::getClassTypeId(),
                          KdTextGraph::getClassTypeId(), KdMultiButton::getClassTypeId(),
                          VrmlText::getClassTypeId(),    VrmlFontStyle::getClassTypeId()};
  for (const SoType &t : types)
    if (t == SoType::badType())
      fail("a class has no type");
  // A type's parent is fixed when the type is created, so these two checks catch a class that was
  // registered before its base had a type.
  if (!KdInfo::getClassTypeId().isDerivedFrom(VrmlNode::getClassTypeId()))
    fail("KdInfo is not a VRML node");
  if (!KdTextGraph::getClassTypeId().isDerivedFrom(VrmlGeometry::getClassTypeId()))
    fail("KdTextGraph is not a VRML geometry");

  // DEF and USE make the button attach to the very text node that also stands in the scene.
  const char *scene = "#Inventor V2.1 ascii\n"
                      "Separator { KdInfo { string \"x\" } KdBMRenderOptions { }\n"
                      " DEF T KdTextGraph { string \"Typography\" }\n"
                      " KdMultiButton { geometry Separator { Transform { } Switch { Cube { } } }\n"
                      "                 attachTo USE T } }\n";
  SoInput in;
  in.setBuffer(scene, std::strlen(scene));
  SoSeparator *root = SoDB::readAll(&in);
  if (!root)
    fail("the Inventor scene was not read");
  // readAll hands back a node with a count of zero; without this reference, the first action
  // applied to it would delete the scene.
  root->ref();
  // Coin reads an unregistered class name as an unknown node, so a successful read alone does not
  // show that the classes were found.
  for (const SoType &t : {types[0], types[1], types[2], types[3]})
    if (!findType(root, t))
      fail("a node of the scene was not created as its class");
  SoGetBoundingBoxAction bba(SbViewportRegion(100, 100));
  bba.apply(findType(root, KdTextGraph::getClassTypeId()));
  if (bba.getBoundingBox().isEmpty())
    fail("the text node measures nothing");
  root->unref();

  // Coin has a FontStyle node of its own under the same VRML name; this file shows which class the
  // name now creates.
  const char *vrml =
      "#VRML V2.0 utf8\n"
      "Shape { geometry Text { string \"a\" fontStyle DEF F FontStyle { size 2 } } }\n";
  SoInput vin;
  vin.setBuffer(vrml, std::strlen(vrml));
  SoSeparator *vroot = SoDB::readAll(&vin);
  if (!vroot)
    fail("the VRML scene was not read");
  vroot->ref();
  // The lookup has to come before vroot is released, as the style dies with its scene.
  SoNode *style = SoNode::getByName("F");
  if (!style || !style->isOfType(VrmlFontStyle::getClassTypeId()))
    fail("FontStyle is not the library's");
  vroot->unref();
  // EXPECT_EXIT needs the statement to end the process; simply returning would count as a failure.
  std::_Exit(0);
}

class Registration : public ::testing::TestWithParam<Order> {};

TEST_P(Registration, EveryClassWorksWhateverTheOrder)
{
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // The threadsafe style starts the test program afresh for the child, so registrations made in
  // the parent are not inherited. The empty pattern accepts whatever is on stderr, leaving the
  // exit code to decide.
  EXPECT_EXIT(registerAndUse(GetParam()), ::testing::ExitedWithCode(0), "")
      << "order " << GetParam().calls << (GetParam().coinFirst ? " after SoDB::init" : "");
}

const Order orders[] = {
    {"Documented", true, "VIRTB"},
    {"ButtonFirst", true, "BTIRV"},
    {"TextGraphFirst", true, "TVBIR"},
    {"InfoFirst", true, "IRTB"},
    {"RenderOptionsFirst", true, "RBTI"},
    {"NeverVrmlInit", true, "BTRI"},
    {"EveryCallTwice", true, "BBTTIIRRVV"},
    {"BeforeCoin", false, "TBIR"},
    {"OneInit", false, "W"},
    {"OneInitAfterCoin", true, "W"},
    {"OneInitAfterOthersTwice", true, "TBWW"},
};

INSTANTIATE_TEST_SUITE_P(Orders, Registration, ::testing::ValuesIn(orders),
                         [](const ::testing::TestParamInfo<Order> &info) {
                           // The name becomes part of the test's name, so it must be unique in the
                           // table and hold no spaces or punctuation.
                           return std::string(info.param.name);
                         });

// A host that forgets start-up and makes a node first: the node registers its class and
// what it stands on, and a button made that way lays out its text. Each row makes a
// different node first, after SoDB::init only.
struct FirstNode {
  const char *name;
  // Returns a node with a count of zero, which the caller references. A plain function pointer
  // takes only lambdas that capture nothing.
  SoNode *(*make)();
};

void makeBeforeRegistering(const FirstNode &first)
{
  SoDB::init();
  SoNode *node = first.make();
  node->ref();
  if (node->getTypeId() == SoType::badType())
    fail("the first node has no type");
  KdTextGraph *text = new KdTextGraph;
  text->ref();
  // The word is about five times as wide as it is high (5.114 by 1.001 font sizes in the text
  // tests), well clear of the factor 2 tested below.
  text->string.setValue("Typography");
  KdMultiButton *button = new KdMultiButton;
  button->ref();
  // Comparing the types is not enough: two unregistered types would both be bad and so equal.
  if (text->getTypeId() != KdTextGraph::getClassTypeId() ||
      button->getTypeId() != KdMultiButton::getClassTypeId() ||
      text->getTypeId() == SoType::badType() || button->getTypeId() == SoType::badType())
    fail("a node made before its class was registered has no type");
  const char *geometry = "#Inventor V2.1 ascii\nSeparator { Transform { } Switch { Cube { } } }\n";
  SoInput in;
  in.setBuffer(geometry, std::strlen(geometry));
  SoSeparator *graph = SoDB::readAll(&in);
  if (!graph)
    fail("the button geometry was not read");
  button->geometry.setValue(graph);
  button->attachTo.setValue(text);
  // Lays the button out within the call, so no sensor queue has to run before the size is read.
  button->reshape();
  // A button that cannot find the text (no text type) would be sized from the content's
  // height alone: as wide as it is high.
  if (!(button->width.getValue() > 2.0f * button->height.getValue()))
    fail("the button was not laid out around its text");
  button->unref();
  text->unref();
  node->unref();
  std::_Exit(0);
}

void PrintTo(const FirstNode &first, std::ostream *os)
{
  *os << first.name;
}

class MadeBeforeRegistration : public ::testing::TestWithParam<FirstNode> {};

TEST_P(MadeBeforeRegistration, TheNodeRegistersItsClassAndTheButtonLaysOut)
{
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(makeBeforeRegistering(GetParam()), ::testing::ExitedWithCode(0), "")
      << GetParam().name << " made first";
}

const FirstNode firstNodes[] = {
    {"TextGraph", [] { return static_cast<SoNode *>(new KdTextGraph); }},
    {"MultiButton", [] { return static_cast<SoNode *>(new KdMultiButton); }},
    {"Info", [] { return static_cast<SoNode *>(new KdInfo); }},
    {"RenderOptions", [] { return static_cast<SoNode *>(new KdBMRenderOptions); }},
    {"VrmlText", [] { return static_cast<SoNode *>(new VrmlText); }},
    {"VrmlFontStyle", [] { return static_cast<SoNode *>(new VrmlFontStyle); }},
    {"CountActionAppliedToAText",
     [] {
       // The action is constructed before the text, so that it is the first thing to need the
       // classes.
       VrmlCountAction count;
       SoNode *text = new KdTextGraph;
       text->ref();
       count.apply(text);
       if (count.getCount(KdTextGraph::getClassTypeId()) != 1)
         fail("the count action made first counts no text");
       // Takes the count back to zero without deleting the node, so the caller receives it like
       // the fresh nodes of the other rows.
       text->unrefNoDelete();
       return text;
     }},
};

INSTANTIATE_TEST_SUITE_P(FirstNodes, MadeBeforeRegistration, ::testing::ValuesIn(firstNodes),
                         [](const ::testing::TestParamInfo<FirstNode> &info) {
                           return std::string(info.param.name);
                         });

// The headers' version, the library's run-time version and the build's version agree.
TEST(Version, HeadersLibraryAndBuildAgree)
{
  // The functions answer from the linked library and the macros from the headers this test was
  // compiled with, so a mixed pair shows up here.
  EXPECT_STREQ(wtivnodes::version(), WTIVNODES_VERSION_STRING);
  EXPECT_EQ(wtivnodes::versionNumber(), WTIVNODES_VERSION);
  EXPECT_STREQ(WTIVNODES_VERSION_STRING, WTIV_PROJECT_VERSION);
  // Version 1.2.3 would give 10203; minor and patch must stay below 100 to keep the numbers
  // distinct and in order.
  EXPECT_EQ(WTIVNODES_VERSION, WTIVNODES_VERSION_MAJOR * 10000 + WTIVNODES_VERSION_MINOR * 100 +
                                   WTIVNODES_VERSION_PATCH);
}

} // namespace
