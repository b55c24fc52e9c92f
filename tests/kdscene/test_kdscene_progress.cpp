// kdscene's progress line: run on a terminal (a pseudo-terminal the test holds, standard
// output and standard error both on it, as in a shell), and in pipes, where it never shows.
// KDSCENE_PROGRESS_DELAY=0 shows the line from the start of the job, so a small scene shows it.

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ToolRun.h"

using namespace wtivtest;

namespace {

const std::string kClear = "\r\033[K";

bool has(const std::string &text, const std::string &part)
{
  return text.find(part) != std::string::npos;
}

// Variables set (a value) or unset (none) for a run.
using Environment = std::map<std::string, std::optional<std::string>>;

// The terminal's environment with the line shown from the start.
Environment shownAtOnce()
{
  return {{"TERM", "xterm"}, {"CI", std::nullopt}, {"KDSCENE_PROGRESS_DELAY", "0"}};
}

struct TerminalRun {
  int status = -1;
  std::string screen; ///< what the terminal received, standard output and error as they came
};

// Runs kdscene with `args` on a new pseudo-terminal, in `dir`, with `env`.
TerminalRun onTerminal(const std::vector<std::string> &args, const Environment &env,
                       const std::string &dir)
{
  TerminalRun run;
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  if (child < 0) {
    ADD_FAILURE() << "forkpty: " << std::strerror(errno);
    return run;
  }
  if (child == 0) {
    for (const auto &[name, value] : env) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    const char *lsan = std::getenv("LSAN_OPTIONS");
    setenv("LSAN_OPTIONS", (std::string(lsan ? lsan : "") + ":print_suppressions=0").c_str(), 1);
    if (chdir(dir.c_str()) != 0)
      _exit(126);
    std::vector<char *> argv = {const_cast<char *>(KDSCENE)};
    for (const std::string &a : args)
      argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(KDSCENE, argv.data());
    _exit(127);
  }
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0)
      run.screen.append(buffer, static_cast<size_t>(n));
    else if (n < 0 && errno == EINTR)
      continue;
    else
      break; // EIO once the terminal's last writer has gone
  }
  close(master);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// A scene with a button the layout warns of and an Inline Coin cannot find (a read warning).
const std::string kScene =
    "#Inventor V2.1 ascii\n"
    "Separator {\n"
    "  VRMLInline { url \"nosuch.wrl\" }\n"
    "  DEF T KdTextGraph { string \"label\" }\n"
    "  DEF B KdMultiButton { geometry Separator { Switch { Cube { } } }\n"
    "    attachTo USE T }\n"
    "  DEF Alone KdMultiButton { geometry Separator { Switch { Cube { } } } }\n"
    "  KdBMRenderOptions { }\n"
    "}\n";

// Every message of `prefix` starts its own line: after a line's end or the line's clearing.
void expectMessagesOnTheirOwnLines(const std::string &screen, const std::string &prefix)
{
  for (size_t at = screen.find(prefix); at != std::string::npos; at = screen.find(prefix, at + 1)) {
    const bool afterNewline = at > 0 && screen[at - 1] == '\n';
    const bool afterClear =
        at >= kClear.size() && screen.compare(at - kClear.size(), kClear.size(), kClear) == 0;
    EXPECT_TRUE(afterNewline || afterClear) << "at " << at << " in\n" << screen;
  }
}

// No line stands on the screen where `mark` starts ("" for the end): the last one drawn
// before it was cleared, and none is drawn after it.
void expectClearedBefore(const std::string &screen, const std::string &mark)
{
  const size_t at = mark.empty() ? screen.size() : screen.find(mark);
  ASSERT_NE(at, std::string::npos) << mark << " in\n" << screen;
  const size_t drawn = screen.rfind("... ", at);
  ASSERT_NE(drawn, std::string::npos) << screen;
  const size_t cleared = screen.rfind(kClear, at);
  EXPECT_TRUE(cleared != std::string::npos && cleared > drawn)
      << "a line stands before " << mark << " in\n"
      << screen;
  EXPECT_FALSE(has(screen.substr(at), "... ")) << "a line drawn after " << mark << " in\n"
                                               << screen;
}

} // namespace

// On a terminal the line names each step of the command, is cleared before each warning
// (which stands on its own line) and before standard output, and is gone at the end.
TEST(KdsceneProgress, ShowsEachStepOnATerminalAndClearsItForOtherOutput)
{
  TempDir tmp;
  tmp.write("scene.iv", kScene);
  const struct {
    const char *name;
    std::vector<std::string> args;
    std::vector<std::string> steps;
    std::string firstOutput; // standard output's first words ("" when it gets nothing)
  } rows[] = {
      {"layout", {"layout", "scene.iv"}, {"reading", "laying out", "writing"}, "button B\r\n"},
      {"layout json", {"layout", "--json", "scene.iv"}, {"reading", "laying out", "writing"}, "{"},
      {"convert",
       {"convert", "scene.iv", "-o", "out.wrl", "--strict-vrml"},
       {"reading", "laying out", "writing"},
       ""},
      {"convert to the terminal",
       {"convert", "scene.iv", "-o", "-", "--vrml"},
       {"reading", "writing"},
       "#VRML V2.0 utf8"},
      {"render",
       {"render", "scene.iv", "-o", "out.png", "--size", "64x48"},
       {"reading", "laying out", "drawing", "writing"},
       ""},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    const TerminalRun run = onTerminal(row.args, shownAtOnce(), tmp.path(""));
    ASSERT_EQ(run.status, 0) << run.screen;
    const std::string command = "kdscene " + row.args[0] + ": ";
    size_t at = 0;
    for (const std::string &step : row.steps) {
      at = run.screen.find("\r" + command + step + "... ", at);
      EXPECT_NE(at, std::string::npos) << step << ", in order, in\n" << run.screen;
    }
    expectMessagesOnTheirOwnLines(run.screen, "kdscene: warning: ");
    expectMessagesOnTheirOwnLines(run.screen, command + "warning: ");
    expectMessagesOnTheirOwnLines(run.screen, command + "left out");
    expectClearedBefore(run.screen, row.firstOutput);
  }
  // The warnings were there to clear the line for.
  const TerminalRun layout = onTerminal({"layout", "scene.iv"}, shownAtOnce(), tmp.path(""));
  EXPECT_TRUE(has(layout.screen, kClear + "kdscene: warning: Coin: Inline")) << layout.screen;
  EXPECT_TRUE(has(layout.screen, kClear + "kdscene layout: warning: button Alone"))
      << layout.screen;
  // The writer, a child of the process that keeps the line, wrote the whole file.
  EXPECT_TRUE(has(slurp(tmp.path("out.wrl")), "#VRML V2.0 utf8"));
  EXPECT_TRUE(has(slurp(tmp.path("out.png")), "PNG"));
}

// A terminal that cannot rewrite a line, a CI run, and a job shorter than the delay show no line.
TEST(KdsceneProgress, NoLineWhereItDoesNotBelong)
{
  TempDir tmp;
  tmp.write("scene.iv", kScene);
  const struct {
    const char *name;
    Environment env;
  } rows[] = {
      {"dumb terminal", {{"TERM", "dumb"}, {"CI", std::nullopt}, {"KDSCENE_PROGRESS_DELAY", "0"}}},
      {"no TERM", {{"TERM", std::nullopt}, {"CI", std::nullopt}, {"KDSCENE_PROGRESS_DELAY", "0"}}},
      {"CI", {{"TERM", "xterm"}, {"CI", "true"}, {"KDSCENE_PROGRESS_DELAY", "0"}}},
      {"CI set empty", {{"TERM", "xterm"}, {"CI", ""}, {"KDSCENE_PROGRESS_DELAY", "0"}}},
      {"shorter than the delay",
       {{"TERM", "xterm"}, {"CI", std::nullopt}, {"KDSCENE_PROGRESS_DELAY", "100000"}}},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    const TerminalRun run = onTerminal({"layout", "scene.iv"}, row.env, tmp.path(""));
    ASSERT_EQ(run.status, 0) << run.screen;
    EXPECT_TRUE(has(run.screen, "button B\r\n")) << run.screen;
    EXPECT_TRUE(has(run.screen, "kdscene layout: warning: button Alone")) << run.screen;
    EXPECT_FALSE(has(run.screen, "\033[K")) << run.screen;
    EXPECT_FALSE(has(run.screen, "... ")) << run.screen;
  }
}

// Standard error in a pipe or a file never gets the line, whatever the environment says.
TEST(KdsceneProgress, NoLineInPipes)
{
  TempDir tmp;
  const std::string scene = tmp.write("scene.iv", kScene);
  setenv("TERM", "xterm", 1);
  unsetenv("CI");
  setenv("KDSCENE_PROGRESS_DELAY", "0", 1);
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"layout", scene},
        std::vector<std::string>{"convert", scene, "-o", tmp.path("out.wrl"), "--strict-vrml"},
        std::vector<std::string>{"render", scene, "-o", tmp.path("out.png"), "--size", "64x48"}}) {
    SCOPED_TRACE(args[0]);
    const ToolRun run = kdscene(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(has(run.err, "kdscene: warning: Coin: Inline")) << run.err;
    EXPECT_FALSE(has(run.err, "\r")) << run.err;
    EXPECT_FALSE(has(run.err, "... ")) << run.err;
  }
  unsetenv("KDSCENE_PROGRESS_DELAY");
}
