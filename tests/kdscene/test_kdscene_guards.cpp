// kdscene's reading guards against input that hides its nesting from a scan, pipes, devices
// and files that include one another many times: each row is run as a user runs the tool, and
// none may end it by a signal or leave it waiting.

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "ToolRun.h"

using namespace wtivtest;

namespace {

const int kLimit = 10000;
const char *const kTooDeep = "nested more than 10000 levels deep";
const std::string kIv = "#Inventor V2.1 ascii\n";
const std::string kWrl = "#VRML V2.0 utf8\n";
const std::string kText = "KdTextGraph { string \"inside\" }";

bool has(const std::string &text, const std::string &part)
{
  return text.find(part) != std::string::npos;
}

std::string repeat(const std::string &s, int n)
{
  std::string out;
  for (int i = 0; i < n; ++i)
    out += s;
  return out;
}

// Groups nested `depth` deep, then closed.
std::string groups(int depth)
{
  return repeat("Group { ", depth) + "Cube { }" + repeat(" }", depth) + "\n";
}

// A run that cannot hang the test: ended after 60 s (status 124).
ToolRun bounded(const std::vector<std::string> &args)
{
  std::vector<std::string> all = {"60", KDSCENE};
  all.insert(all.end(), args.begin(), args.end());
  return runProgram("timeout", all);
}

// Coin reads an unquoted string up to white space, and in an Inventor file a \" at the end of
// a line closes a string: a quote or a '#' that Coin reads as part of a word, or a string that
// Coin has closed, must not hide the nesting after it. Each scene is one level past the limit.
struct HiddenRow {
  const char *name;
  std::string before; // what stands before the groups
};

class HiddenNesting : public ::testing::TestWithParam<HiddenRow> {};

TEST_P(HiddenNesting, IsCountedAsCoinReadsIt)
{
  TempDir tmp;
  const std::string scene =
      tmp.write("deep.iv", GetParam().before + groups(kLimit + 1) + "Info { string \"end\" }\n");
  for (const std::vector<std::string> &cmd :
       {std::vector<std::string>{"layout", scene},
        std::vector<std::string>{"convert", scene, "-o", tmp.path("out.iv")}}) {
    SCOPED_TRACE(cmd[0]);
    const ToolRun r = bounded(cmd);
    EXPECT_EQ(r.status, 1) << r.err.substr(0, 2000);
    EXPECT_TRUE(has(r.err, kTooDeep)) << r.err.substr(0, 2000);
    // Refused where the read passes the limit, not by the later check of the graph.
    EXPECT_TRUE(has(r.err, "deep.iv: line ")) << r.err.substr(0, 2000);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kdscene, HiddenNesting,
    ::testing::Values(HiddenRow{"QuoteInAWord", kIv + "Info { string x\" }\n"},
                      HiddenRow{"HashInAWord", kIv + "Info { string x# } "},
                      HiddenRow{"QuoteAfterAFieldName", kIv + "Info { string\"a \" }\n"},
                      HiddenRow{"BackslashQuoteAtALineEnd", kIv + "Info { string \"a\\\"\n}\n"},
                      HiddenRow{"DoubleBackslashQuoteInInventor",
                                kIv + "Info { string \"a\\\\\" \" }\n"},
                      // A header Coin reads as ASCII, though it says "binary" after it.
                      HiddenRow{"AsciiHeaderWithBinaryAfterIt", "#Inventor V2.1 ascii binary\n"}),
    [](const ::testing::TestParamInfo<HiddenRow> &info) { return std::string(info.param.name); });

// Within the limit the same tokens read as they always did.
TEST(HiddenNesting, WithinTheLimitReads)
{
  TempDir tmp;
  const std::string scene =
      tmp.write("ok.iv", kIv + "Separator { Info { string x\" } Info { string \"a\\\"\n} " + kText +
                             " }\n" + groups(kLimit - 2));
  const ToolRun r = bounded({"layout", scene});
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 2000);
  EXPECT_TRUE(has(r.out, "inside")) << r.out;
}

// A scene given through a pipe is read as Coin reads a file: standard input and a process
// substitution.
TEST(Pipes, SceneReadFromAPipe)
{
  TempDir tmp;
  const std::string scene = tmp.write("scene.iv", kIv + "Separator { " + kText + " }\n");
  const std::string tool = shellQuote(KDSCENE);
  for (const std::string &line :
       {"cat " + shellQuote(scene) + " | " + tool + " layout /dev/stdin",
        tool + " layout <(cat " + shellQuote(scene) + ")",
        "gzip -c " + shellQuote(scene) + " | " + tool + " layout /dev/stdin"}) {
    SCOPED_TRACE(line);
    const ToolRun r = runProgram("bash", {"-c", line});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.out, "inside")) << r.out;
    EXPECT_FALSE(has(r.err, "Not a valid")) << r.err;
  }
}

// What a scene includes is read only when it is a regular file: a FIFO would block the read,
// a device never end it. Each is skipped with a warning that says so; an EXTERNPROTO left
// undefined fails the read, as Coin fails it for a file it cannot find.
TEST(IncludedFiles, OnlyRegularFilesAreRead)
{
  TempDir tmp;
  const std::string fifo = tmp.path("fifo.wrl");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Row {
    std::string scene;
    int status;
  };
  for (const std::string &target : {fifo, std::string("/dev/zero"), std::string("/dev/urandom")}) {
    const Row rows[] = {
        {tmp.write("inline.wrl", kWrl + "Inline { url \"" + target + "\" }\n" + kText + "\n"), 0},
        {tmp.write("file.iv",
                   kIv + "Separator { File { name \"" + target + "\" } " + kText + " }\n"),
         0},
        {tmp.write("proto.wrl", kWrl + "EXTERNPROTO P [ ] \"" + target + "#P\"\nP { }\n"), 1},
    };
    for (const Row &row : rows) {
      SCOPED_TRACE(row.scene + " naming " + target);
      const ToolRun r = bounded({"layout", row.scene});
      EXPECT_FALSE(r.crashed) << r.err;
      EXPECT_EQ(r.status, row.status) << r.err.substr(0, 2000);
      EXPECT_TRUE(has(r.err, "not a regular file")) << r.err.substr(0, 2000);
      if (row.status == 0) {
        EXPECT_TRUE(has(r.out, "inside")) << r.out;
      }
    }
  }
}

// Files that each include the next twice multiply their reads: 21 of them would read the last
// 2^20 times. The reads stop at the bound on what one scene's included files read in all, with
// a warning, and the scene is read.
TEST(IncludedFiles, FanOutIsBounded)
{
  TempDir tmp;
  const int files = 21;
  for (int i = 0; i < files; ++i) {
    const std::string next = "f" + std::to_string(i + 1) + ".wrl";
    tmp.write("f" + std::to_string(i) + ".wrl",
              i + 1 < files
                  ? kWrl + "Inline { url \"" + next + "\" } Inline { url \"" + next + "\" }\n"
                  : kWrl + "Shape { geometry Box { } }\n");
  }
  const std::string scene =
      tmp.write("scene.wrl", kWrl + "Inline { url \"f0.wrl\" }\n" + kText + "\n");
  const ToolRun r = bounded({"layout", scene});
  EXPECT_FALSE(r.crashed) << r.err.substr(0, 2000);
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 2000);
  EXPECT_TRUE(has(r.err, "bytes in all")) << r.err.substr(0, 2000);
  EXPECT_TRUE(has(r.out, "inside")) << r.out;
}

} // namespace
