// kdscene's command line as users of command-line tools expect it (the output format named
// by the output file, --version, --option=value) and its outputs: a file named by -o holds
// either the whole new output or what it held before, whatever stops the command (a crash
// of Coin's writer, a full disk, a closed pipe), and output that is lost is a failure.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <dirent.h>

#include <set>
#include <string>
#include <vector>

#include <wtivnodes/wtivnodes.h>

#include "Sanitizer.h"
#include "ToolRun.h"

using namespace wtivtest;

namespace {

const std::string kExamples = WTIV_EXAMPLES_DIR;
const std::string kButtons = kExamples + "/buttons.iv";

std::string joined(const std::vector<std::string> &words)
{
  std::string text;
  for (const std::string &w : words)
    text += (text.empty() ? "" : " ") + w;
  return text;
}

// The names in a folder, hidden ones included.
std::set<std::string> namesIn(const std::string &folder)
{
  std::set<std::string> names;
  if (DIR *dir = opendir(folder.c_str())) {
    while (const dirent *entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..")
        names.insert(name);
    }
    closedir(dir);
  }
  return names;
}

// Runs a shell command line (kdscene stands for the tool).
ToolRun shell(const std::string &line)
{
  return runProgram("/bin/sh", {"-c", "kdscene=" + shellQuote(KDSCENE) + "\n" + line});
}

// ---------------------------------------------------------------------------------------
// The output name and the format flags

// Which format each output name and flag write: the file's first line, or a usage error.
TEST(KdsceneConvertFormat, FollowsTheOutputName)
{
  const std::string inventor = "#Inventor V2.1 ascii", vrml = "#VRML V2.0 utf8";
  struct Row {
    const char *output;
    const char *flag; // "" for none
    int status;
    std::string header;  // what the output starts with (status 0)
    bool strict = false; // strict VRML: none of the library's node names
  };
  const std::vector<Row> rows = {
      {"b.iv", "", 0, inventor},
      {"b.iv", "--inventor", 0, inventor},
      {"b.IV", "", 0, inventor},
      {"b.wrl", "", 0, vrml},
      {"b.wrl", "--vrml", 0, vrml},
      {"b.wrl", "--strict-vrml", 0, vrml, true},
      {"b.WRL", "--strict-vrml", 0, vrml, true},
      {"b.iv", "--vrml", 2, ""},
      {"b.iv", "--strict-vrml", 2, ""},
      {"b.wrl", "--inventor", 2, ""},
      {"out.x3d", "", 2, ""},
      {"out.png", "", 2, ""},
      {"out", "--inventor", 2, ""},
      {"out.wrl.txt", "--vrml", 2, ""},
      {"iv", "", 2, ""},
      {"-", "", 0, inventor},
      {"-", "--inventor", 0, inventor},
      {"-", "--vrml", 0, vrml},
      {"-", "--strict-vrml", 0, vrml, true},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(std::string("-o ") + row.output + " " + row.flag);
    TempDir tmp;
    const std::string out = row.output == std::string("-") ? "-" : tmp.path(row.output);
    std::vector<std::string> args = {"convert", kButtons, "-o", out};
    if (*row.flag)
      args.push_back(row.flag);
    const ToolRun r = kdscene(args);
    EXPECT_FALSE(r.crashed) << r.err;
    ASSERT_EQ(r.status, row.status) << r.err;
    if (row.status == 2) {
      EXPECT_NE(r.err.find("usage: kdscene convert"), std::string::npos) << r.err;
      EXPECT_EQ(namesIn(tmp.path("")), std::set<std::string>()) << "nothing written";
      continue;
    }
    const std::string file = out == "-" ? r.out : slurp(out);
    EXPECT_EQ(file.rfind(row.header, 0), 0u) << file.substr(0, 80);
    EXPECT_EQ(file.find("KdMultiButton") == std::string::npos, row.strict);
  }
}

// A usage error names the flag and the name that disagree, and what to do.
TEST(KdsceneConvertFormat, ContradictionIsExplained)
{
  TempDir tmp;
  const ToolRun vrmlToIv = kdscene({"convert", kButtons, "-o", tmp.path("b.iv"), "--vrml"});
  EXPECT_NE(vrmlToIv.err.find("--vrml"), std::string::npos) << vrmlToIv.err;
  EXPECT_NE(vrmlToIv.err.find("*.wrl"), std::string::npos) << vrmlToIv.err;
  const ToolRun other = kdscene({"convert", kButtons, "-o", tmp.path("out.x3d")});
  EXPECT_NE(other.err.find("out.x3d"), std::string::npos) << other.err;
  EXPECT_NE(other.err.find("*.iv"), std::string::npos) << other.err;
}

// ---------------------------------------------------------------------------------------
// Conventions

TEST(KdsceneConventions, Version)
{
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"--version"}, {"layout", "--version"}, {"render", "--version"}}) {
    SCOPED_TRACE(joined(args));
    const ToolRun r = kdscene(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("kdscene " WTIVNODES_VERSION_STRING " (libwtivnodes ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("Coin"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
  }
}

// --option=value does what --option value does; a flag given a value is a usage error.
TEST(KdsceneConventions, OptionEqualsValue)
{
  TempDir tmp;
  struct Row {
    std::vector<std::string> args;
    int status;
    std::string output; // a file the command writes ("" none)
    std::string errHas;
  };
  const std::vector<Row> rows = {
      {{"convert", kButtons, "--output=" + tmp.path("a.wrl")}, 0, tmp.path("a.wrl"), ""},
      {{"render", kButtons, "--output=" + tmp.path("a.png"), "--size=40x30", "--samples=1",
        "--blending=solid", "--shadow=off", "--background=white"},
       0,
       tmp.path("a.png"),
       ""},
      {{"render", kButtons, "-o", tmp.path("b.png"), "--size=0x3"}, 2, "", "--size"},
      {{"render", kButtons, "-o", tmp.path("c.png"), "--size="}, 2, "", "--size"},
      {{"layout", kButtons, "--json=yes"}, 2, "", "option --json takes no value"},
      {{"layout", kButtons, "--nothing=1"}, 2, "", "unknown option --nothing"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(joined(row.args));
    const ToolRun r = kdscene(row.args);
    EXPECT_EQ(r.status, row.status) << r.err;
    if (!row.output.empty()) {
      EXPECT_FALSE(slurp(row.output).empty());
    }
    if (!row.errHas.empty()) {
      EXPECT_NE(r.err.find(row.errHas), std::string::npos) << r.err;
    }
  }
  // The same image either way.
  const ToolRun spaced =
      kdscene({"render", kButtons, "-o", tmp.path("d.png"), "--size", "40x30", "--samples", "1",
               "--blending", "solid", "--shadow", "off", "--background", "white"});
  ASSERT_EQ(spaced.status, 0) << spaced.err;
  EXPECT_EQ(slurp(tmp.path("d.png")), slurp(tmp.path("a.png")));
}

// ---------------------------------------------------------------------------------------
// Outputs whole or not at all

// A crash of the writer leaves the file -o names as it was: the input of an in-place
// convert, or any other file.
TEST(KdsceneOutputFiles, WriterCrashKeepsTheFileNamed)
{
  TempDir tmp;
  // Coin's writer crashes on an Image whose size is not its image's, in strict VRML output
  // (an Inventor file under a .wrl name, for the in-place convert).
  const std::string crashes = "#Inventor V2.1 ascii\n"
                              "Separator { Image { image 1 1 3 0xffffff width 10 height 10 } }\n";
  const std::string victim = tmp.write("victim.wrl", crashes);
  const std::string other = tmp.write("other.wrl", "what other.wrl held\n");
  for (const std::string &out : {victim, other}) {
    SCOPED_TRACE(out);
    const ToolRun r = kdscene({"convert", victim, "-o", out, "--strict-vrml"});
    EXPECT_FALSE(r.crashed) << r.err;
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
  }
  EXPECT_EQ(slurp(victim), crashes);
  EXPECT_EQ(slurp(other), "what other.wrl held\n");
  EXPECT_EQ(namesIn(tmp.path("")), (std::set<std::string>{"victim.wrl", "other.wrl"}))
      << "no temporary file is left";
}

// On a full disk (here a file-size limit of 512 bytes, which fails writes past it as a full
// disk does) an in-place convert keeps its input and render keeps the picture it would
// replace; a new output is not made at all. No temporary file is left.
TEST(KdsceneOutputFiles, FullDiskKeepsWhatTheNameHeld)
{
  TempDir tmp;
  const std::string scene = slurp(kButtons);
  ASSERT_GT(scene.size(), 2000u) << "the output must be larger than the limit";
  const std::string victim = tmp.write("victim.iv", scene);
  const std::string picture = tmp.write("old.png", "an older picture\n");
  struct Row {
    std::string command;
    std::string output;
    std::string before; // "" when the output does not exist before
  };
  const std::vector<Row> rows = {
      {"convert " + shellQuote(victim) + " -o " + shellQuote(victim), victim, scene},
      {"convert " + shellQuote(victim) + " -o " + shellQuote(tmp.path("new.wrl")),
       tmp.path("new.wrl"), ""},
      {"render " + shellQuote(victim) + " --size 200x150 -o " + shellQuote(picture), picture,
       "an older picture\n"},
      {"render " + shellQuote(victim) + " --size 200x150 -o " + shellQuote(tmp.path("new.png")),
       tmp.path("new.png"), ""},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.command);
    const ToolRun r = shell("trap '' XFSZ\nulimit -f 1\nexec \"$kdscene\" " + row.command);
    EXPECT_FALSE(r.crashed) << r.err;
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(row.output), std::string::npos) << "the message names the output\n"
                                                         << r.err;
    struct stat st;
    if (row.before.empty()) {
      EXPECT_NE(stat(row.output.c_str(), &st), 0) << "no partial file is made";
    } else {
      EXPECT_EQ(slurp(row.output), row.before);
    }
  }
  EXPECT_EQ(namesIn(tmp.path("")), (std::set<std::string>{"victim.iv", "old.png"}))
      << "no temporary file is left";
  // Without the limit the same commands write.
  const ToolRun inPlace = kdscene({"convert", victim, "-o", victim});
  ASSERT_EQ(inPlace.status, 0) << inPlace.err;
  EXPECT_EQ(slurp(victim).rfind("#Inventor V2.1 ascii", 0), 0u);
  EXPECT_EQ(namesIn(tmp.path("")), (std::set<std::string>{"victim.iv", "old.png"}));
}

// A file replaced by convert or render keeps its mode; a new one gets 0666 less the umask.
TEST(KdsceneOutputFiles, ReplacedFileKeepsItsMode)
{
  TempDir tmp;
  const std::string kept = tmp.write("kept.iv", "old\n");
  ASSERT_EQ(chmod(kept.c_str(), 0640), 0);
  ASSERT_EQ(kdscene({"convert", kButtons, "-o", kept}).status, 0);
  const std::string made = tmp.path("made.png");
  ASSERT_EQ(shell("umask 027\nexec \"$kdscene\" render " + shellQuote(kButtons) +
                  " --size 20x20 -o " + shellQuote(made))
                .status,
            0);
  struct stat st;
  ASSERT_EQ(stat(kept.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ASSERT_EQ(stat(made.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // A symbolic link stays a link to the file it named, which holds the new output.
  const std::string target = tmp.write("target.iv", "old\n");
  ASSERT_EQ(symlink(target.c_str(), tmp.path("link.iv").c_str()), 0);
  ASSERT_EQ(kdscene({"convert", kButtons, "-o", tmp.path("link.iv")}).status, 0);
  ASSERT_EQ(lstat(tmp.path("link.iv").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(slurp(target).rfind("#Inventor V2.1 ascii", 0), 0u);
}

// Standard output read only in part (a reader that stops, SIGPIPE) leaves no temporary
// file: convert's goes in $TMPDIR and has no name there.
TEST(KdsceneOutputFiles, ClosedPipeLeavesNoTemporaryFile)
{
  TempDir tmp;
  // A scene whose output is far larger than a pipe holds.
  std::string scene = "#Inventor V2.1 ascii\nSeparator {\n";
  for (int i = 0; i < 4000; ++i)
    scene += "  KdTextGraph { string \"line " + std::to_string(i) + " of a long scene\" }\n";
  scene += "}\n";
  const std::string file = tmp.write("long.iv", scene);
  const std::string temporaries = tmp.path("tmp");
  ASSERT_EQ(mkdir(temporaries.c_str(), 0700), 0);
  const ToolRun r = shell("TMPDIR=" + shellQuote(temporaries) + " \"$kdscene\" convert " +
                          shellQuote(file) + " -o - | head -c 100");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.size(), 100u);
  EXPECT_EQ(namesIn(temporaries), std::set<std::string>()) << "no temporary file is left";
  // The temporary file is made in $TMPDIR: one that cannot be made there fails the command.
  const ToolRun nowhere = shell("TMPDIR=" + shellQuote(tmp.path("missing")) +
                                " exec \"$kdscene\" convert " + shellQuote(file) + " -o -");
  EXPECT_EQ(nowhere.status, 1) << nowhere.err;
  EXPECT_NE(nowhere.err.find("temporary file"), std::string::npos) << nowhere.err;
  EXPECT_EQ(nowhere.out, "");
}

// Output written to a full standard output is a failure, for every command that prints.
TEST(KdsceneOutputFiles, LostStandardOutputFails)
{
  const std::vector<std::string> commands = {
      "layout " + shellQuote(kButtons),
      "layout --json " + shellQuote(kButtons),
      "convert " + shellQuote(kButtons) + " -o -",
      "render " + shellQuote(kButtons) + " --size 20x20 -o -",
      "--version",
      "--help",
  };
  for (const std::string &command : commands) {
    SCOPED_TRACE(command);
    const ToolRun r = shell("exec \"$kdscene\" " + command + " >/dev/full");
    EXPECT_FALSE(r.crashed) << r.err;
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("standard output"), std::string::npos) << r.err;
  }
}

// A picture too large for the memory there is (sorted_layers at 8192 x 8192 draws 16384 x
// 16384 pixels) fails with a message, not an abort.
TEST(KdsceneRenderMemory, PictureLargerThanTheMemoryFailsWithAMessage)
{
#ifdef WTIV_ASAN
  GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space limit";
#endif
  TempDir tmp;
  const std::string out = tmp.path("big.png");
  const ToolRun r = shell("ulimit -v 7000000\nexec \"$kdscene\" render " + shellQuote(kButtons) +
                          " --size 8192x8192 --blending sorted_layers -o " + shellQuote(out));
  EXPECT_FALSE(r.crashed) << r.err;
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("kdscene render: "), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("terminate called"), std::string::npos) << r.err;
  EXPECT_EQ(namesIn(tmp.path("")), std::set<std::string>()) << "no picture, no temporary file";
}

} // namespace

namespace {

// ---------------------------------------------------------------------------------------
// Words of our nodes' fields

// A word that is none of those a field takes (the library compares them exactly and takes a
// fallback in silence) is warned of by layout and render, naming the node, the field, the
// word and the fallback; the known words, in every field, give no warning.
TEST(KdsceneFieldWords, UnknownWordsAreWarnedOf)
{
  struct Row {
    const char *name;
    std::string text;   // the text node's font style fields
    std::string button; // the button's fields
    std::vector<std::string> warnings;
  };
  const std::vector<Row> rows = {
      {"known words",
       "justify [ \"MIDDLE\", \"FIRST\" ] family \"TYPEWRITER\" style \"BOLDITALIC\"",
       "resizePolicy \"constant\" alignment \"baseline\"",
       {}},
      {"every word wrong",
       "justify [ \"middle\", \"Begin\" ] family \"Sans\" style \"bold\"",
       "resizePolicy \"grown\" alignment \"inked area\"",
       {"button B: resizePolicy \"grown\" is none of grow, constant; laid out as constant",
        "button B: alignment \"inked area\" is none of inked_area, baseline; laid out as "
        "inked_area",
        "text T: justify \"middle\" is none of BEGIN, MIDDLE, END, FIRST; the text is drawn as "
        "for BEGIN, and a button around it anchors it as for END",
        "text T: justify \"Begin\" is none of BEGIN, MIDDLE, END, FIRST; the text is drawn as for "
        "BEGIN\n",
        "text T: family \"Sans\" is none of SERIF, SANS, TYPEWRITER",
        "text T: style \"bold\" is none of PLAIN, BOLD, ITALIC, BOLDITALIC"}},
  };
  TempDir tmp;
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    const std::string file =
        tmp.write("words.iv", "#Inventor V2.1 ascii\nSeparator {\n"
                              "  DEF T KdTextGraph { string \"a\" fontStyle FontStyle { " +
                                  row.text + " } }\n  DEF B KdMultiButton { " + row.button +
                                  " geometry Separator { Switch { Cube { } } } attachTo USE T }\n"
                                  "}\n");
    for (const std::string command : {"layout", "render"}) {
      SCOPED_TRACE(command);
      std::vector<std::string> args = {command, file};
      if (command == "render")
        args.insert(args.end(), {"--size", "16x16", "-o", tmp.path("w.png")});
      const ToolRun r = kdscene(args);
      EXPECT_EQ(r.status, 0) << r.err;
      size_t count = 0;
      for (size_t at = r.err.find("warning:"); at != std::string::npos;
           at = r.err.find("warning:", at + 1))
        ++count;
      EXPECT_EQ(count, row.warnings.size()) << r.err;
      for (const std::string &w : row.warnings)
        EXPECT_NE(r.err.find("kdscene " + command + ": warning: " + w), std::string::npos)
            << w << "\n"
            << r.err;
    }
  }
}

} // namespace
