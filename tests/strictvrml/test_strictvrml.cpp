// Strict VRML 2.0 output: what a plain VRML reader finds in it.

#include <Inventor/SoOutput.h>
#include <Inventor/nodes/SoSeparator.h>
#include <gtest/gtest.h>
#include <vrml/VrmlStrictWriter.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "SceneIO.h"
#include "WtivTestEnv.h"

using namespace wtivtest;

namespace {
struct PlainRead {
  int status = -1;
  std::string out, err, file;
  bool has(const std::string &line) const { return out.find(line + "\n") != std::string::npos; }
  int count(const std::string &prefix) const
  {
    int n = 0;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) n += l.rfind(prefix, 0) == 0;
    return n;
  }
};

std::string slurp(const std::string &path)
{
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Writes `root` strictly, then runs the plain reader on the file in a process of its own.
PlainRead strictRoundTrip(SoNode *root, std::vector<std::string> *leftOut = nullptr)
{
  char base[] = "/tmp/wtiv-strict-XXXXXX";
  const int fd = mkstemp(base);
  close(fd);
  const std::string wrl = std::string(base) + ".wrl";
  std::rename(base, wrl.c_str());
  FILE *fp = std::fopen(wrl.c_str(), "w");
  SoOutput out;
  out.setFilePointer(fp);
  VrmlStrictWriter writer;
  writer.write(root, &out);
  out.setFilePointer(stdout); // detach before closing
  std::fclose(fp);
  if (leftOut) *leftOut = writer.getLeftOut();

  PlainRead r;
  r.file = slurp(wrl);
  // In the sanitizer build the reader is sanitized too; keep LeakSanitizer's summary of
  // the suppressions it used off its standard error.
  const std::string cmd = "LSAN_OPTIONS=\"${LSAN_OPTIONS}:print_suppressions=0\" " +
                          std::string(PLAIN_READER) + " " + wrl + " >" + wrl + ".out 2>" + wrl + ".err";
  r.status = std::system(cmd.c_str());
  r.out = slurp(wrl + ".out");
  r.err = slurp(wrl + ".err");
  std::remove(wrl.c_str());
  std::remove((wrl + ".out").c_str());
  std::remove((wrl + ".err").c_str());
  return r;
}

SoSeparator *read(const std::string &body, const char *header = kInventorHeader)
{
  std::string err;
  SoSeparator *root = readScene(std::string(header) + "\n" + body, &err);
  EXPECT_NE(root, nullptr) << err;
  return root;
}
} // namespace

TEST(StrictVrml, DataNodesBecomeWorldInfoOrAreLeftOut)
{
  SoSeparator *root = read(R"(
    DEF About KdInfo { string "about this scene" }
    DEF Options KdBMRenderOptions { shadowOn TRUE }
    Cube { }
  )");
  ASSERT_NE(root, nullptr);
  std::vector<std::string> leftOut;
  PlainRead r = strictRoundTrip(root, &leftOut);
  EXPECT_EQ(r.status, 0) << r.err << r.file;
  EXPECT_EQ(r.err, "") << r.file;
  EXPECT_TRUE(r.has("node VRMLWorldInfo About")) << r.out;
  EXPECT_TRUE(r.has("info about this scene")) << r.out;
  EXPECT_EQ(r.count("node VRMLBox"), 1) << r.out;
  EXPECT_EQ(r.file.find("KdInfo"), std::string::npos) << r.file;
  EXPECT_EQ(r.file.find("KdBMRenderOptions"), std::string::npos) << r.file;
  ASSERT_EQ(leftOut.size(), 1u);
  EXPECT_EQ(leftOut[0], "KdBMRenderOptions \"Options\"");
  root->unref();
}

TEST(StrictVrml, RoutesAndSharingOfStandardNodesSurvive)
{
  SoSeparator *root = read(R"(
    DEF Clock TimeSensor { loop TRUE }
    DEF Mover PositionInterpolator { key [0 1] keyValue [0 0 0, 1 0 0] }
    DEF Box Transform { children [
      Shape { appearance DEF Look Appearance { material Material { } } geometry Box { } }
      Shape { appearance USE Look geometry Sphere { } }
    ] }
    ROUTE Clock.fraction_changed TO Mover.set_fraction
    ROUTE Mover.value_changed TO Box.set_translation
  )", kVrml2Header);
  ASSERT_NE(root, nullptr);
  PlainRead r = strictRoundTrip(root);
  EXPECT_EQ(r.status, 0) << r.err << r.file;
  EXPECT_TRUE(r.has("route Clock.fraction_changed Mover.set_fraction")) << r.out << r.file;
  EXPECT_TRUE(r.has("route Mover.value_changed Box.translation")) << r.out << r.file;
  EXPECT_EQ(r.count("node VRMLAppearance"), 1) << r.out; // shared, not copied twice
  EXPECT_EQ(r.count("node VRMLShape"), 2) << r.out;
  root->unref();
}

TEST(StrictVrml, InventorTransformsReachVrmlSiblings)
{
  SoSeparator *root = read(R"(
    Translation { translation 5 0 0 }
    DEF Note KdInfo { string "moved" }
    Cube { }
  )");
  ASSERT_NE(root, nullptr);
  PlainRead r = strictRoundTrip(root);
  EXPECT_EQ(r.status, 0) << r.err << r.file;
  EXPECT_TRUE(r.has("node VRMLWorldInfo Note")) << r.out;
  EXPECT_NE(r.file.find("translation 5 0 0"), std::string::npos) << r.file;
  EXPECT_EQ(r.count("node VRMLBox"), 1) << r.out;
  root->unref();
}

TEST(StrictVrml, EmptyAndNullScenes)
{
  SoSeparator *empty = new SoSeparator;
  empty->ref();
  PlainRead r = strictRoundTrip(empty);
  EXPECT_EQ(r.status, 0) << r.err << r.file;
  EXPECT_EQ(r.file.rfind("#VRML V2.0 utf8", 0), 0u) << r.file;
  empty->unref();

  VrmlStrictWriter writer;
  SoNode *none = writer.convert(nullptr);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->getRefCount(), 1);
  none->unref();
}

TEST(StrictVrml, FontStyleThatCoinCannotReadIsFilledIn)
{
  SoSeparator *root = read(R"(
    Shape { geometry DEF Words Text { string ["a", "b"] fontStyle FontStyle { family [] style [] } } }
  )", kVrml2Header);
  ASSERT_NE(root, nullptr);
  PlainRead r = strictRoundTrip(root);
  EXPECT_EQ(r.status, 0) << r.err << r.file;
  EXPECT_TRUE(r.has("text Words a")) << r.out;
  EXPECT_TRUE(r.has("text Words b")) << r.out;
  EXPECT_NE(r.file.find("family \"SERIF\""), std::string::npos) << r.file;
  root->unref();
}

TEST(StrictVrml, TextGraphButtonAndInfoForAPlainReader)
{
  // A routed, named text graph; another one routed from it; a button around it; an info.
  SoSeparator *root = read(R"(
    DEF Source KdTextGraph { string ["from", "source"] }
    DEF Label KdTextGraph { string "label" fontStyle FontStyle { size 2 family [] } }
    DEF Echo KdTextGraph { string "echo" }
    DEF Button KdMultiButton {
      leftMargin 0.5 rightMargin 0.5
      geometry Separator { Switch { Cube { width 2 height 1 } Cube { width 4 height 1 } } }
      attachTo USE Label
    }
    DEF About KdInfo { string "strict test" }
    DEF Options KdBMRenderOptions { }
    ROUTE Source.string TO Label.string
    ROUTE Label.string TO Echo.string
  )", kVrml2Header);
  ASSERT_NE(root, nullptr);
  std::vector<std::string> leftOut;
  PlainRead r = strictRoundTrip(root, &leftOut);
  EXPECT_EQ(r.status, 0) << r.err << r.file;
  EXPECT_EQ(r.err, "") << r.file;
  EXPECT_TRUE(r.has("node VRMLText Label")) << r.out;
  EXPECT_TRUE(r.has("text Label from")) << r.out; // the route already carried the lines
  EXPECT_TRUE(r.has("route Source.string Label.string")) << r.out << r.file;
  EXPECT_TRUE(r.has("route Label.string Echo.string")) << r.out << r.file;
  EXPECT_TRUE(r.has("node VRMLWorldInfo About")) << r.out;
  EXPECT_GE(r.count("node VRMLIndexedFaceSet") + r.count("node VRMLBox"), 1) << r.out;
  for (const char *ours : {"KdTextGraph", "KdMultiButton", "KdInfo", "KdBMRenderOptions"})
    EXPECT_EQ(r.file.find(ours), std::string::npos) << ours << "\n" << r.file;
  EXPECT_EQ(leftOut, std::vector<std::string>{"KdBMRenderOptions \"Options\""});
  root->unref();
}
