// kdscene: check, convert, render and look at scenes that hold libwtivnodes nodes, in the
// manner of the classic Inventor tools.

#include "CommandLine.h"
#include "Commands.h"

#include <wtivhost/WorkThread.h>
#include <wtivnodes/wtivnodes.h>

#include <Inventor/SoDB.h>

#include <algorithm>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

using namespace kdscene;

namespace kdscene {

std::string usage(const std::string &command)
{
  if (command == "layout")
    return "usage: kdscene layout FILE [--json]\n"
           "  Reads FILE (\"-\" for standard input), lays out every KdMultiButton and prints, for\n"
           "  each button, its policy, margins, size, chosen variant, transform and the content\n"
           "  box it was sized to, and for each KdTextGraph its form, lines and font metrics.\n"
           "  Nodes are named by their DEF name, unnamed ones by their path.\n"
           "  --json   print the same as one JSON document, numbers at full precision\n";
  if (command == "convert")
    return "usage: kdscene convert FILE -o OUT [--inventor | --vrml | --strict-vrml]\n"
           "  Reads FILE and writes it to OUT in the format OUT is named for: OUT.iv Open\n"
           "  Inventor ASCII, OUT.wrl VRML 2.0 (strict with --strict-vrml); \"-\" writes\n"
           "  standard output, in the format a flag names (Open Inventor without one). A flag\n"
           "  that contradicts the name, or another name, is a usage error. OUT is replaced\n"
           "  only by a complete file.\n"
           "  --inventor     Open Inventor ASCII\n"
           "  --vrml         VRML 2.0 with the library's nodes as they are\n"
           "  --strict-vrml  VRML 2.0 that a plain VRML reader understands; what cannot be\n"
           "                 expressed is left out and listed on standard error\n";
  if (command == "render")
    return "usage: kdscene render FILE -o OUT.png [--size WxH] [--background COLOR] [--view-all]\n"
           "                      [--samples N] [--blending WORD] [--shadow on|off]\n"
           "  Renders FILE headless (no X server) to a PNG (\"-o -\" writes it to standard\n"
           "  output), through the scene's first camera, else its first VRML Viewpoint, else\n"
           "  a camera fitted to the whole scene; near and far planes are fitted to the scene.\n"
           "  A light is added when the scene has none. The scene's first KdBMRenderOptions\n"
           "  sets anti-aliasing, blending and a drop shadow; the options below override it.\n"
           "  --size WxH          image size in pixels (default 640x480)\n"
           "  --background COLOR  black, white, grey, or R,G,B with components 0..1 or\n"
           "                      #RRGGBB (default black)\n"
           "  --view-all          ignore the scene's cameras and Viewpoints: a perspective\n"
           "                      camera looking down -Z shows the whole scene\n"
           "  --samples N         samples per pixel, 1 for no anti-aliasing (default 4, or\n"
           "                      the most the OpenGL context offers when that is less)\n"
           "  --blending WORD     solid, blend (the default), add, screen_door, sorted_layers\n"
           "  --shadow on|off     the drop shadow of the scene's KdBMRenderOptions\n";
  if (command == "view")
    return "usage: kdscene view FILE [--size WxH] [--background COLOR] [--view-all]\n"
           "                    [--samples N] [--blending WORD] [--shadow on|off] [--snapshot "
           "OUT.png]\n"
           "  Shows FILE in an SoQt examiner viewer, starting with the camera render uses\n"
           "  (the whole scene when it brings none), anti-aliased through the window's\n"
           "  sample buffers; the scene's KdBMRenderOptions and the options work as for\n"
           "  render (the viewer draws no drop shadow). Needs a display; a kdscene built\n"
           "  without SoQt says so and exits with status 2.\n"
           "  --size WxH          the viewing area's size in pixels (default 640x480)\n"
           "  --snapshot OUT.png  write the picture the viewer opens with to OUT.png, then close\n";
  return "usage: kdscene <command> [options] FILE\n"
         "Check, convert, render and look at Inventor and VRML 2.0 scenes with libwtivnodes\n"
         "nodes (KdTextGraph, KdMultiButton, KdInfo, KdBMRenderOptions).\n"
         "\n"
         "commands:\n"
         "  layout   print the layout of every button and text node\n"
         "  convert  write the scene as Inventor, VRML 2.0 or strict VRML 2.0\n"
         "  render   render the scene to a PNG without a display\n"
         "  view     show the scene in an examiner viewer\n"
         "\n"
         "FILE may be \"-\" for standard input. An option's value follows it as the next\n"
         "word or after '=' (--size 800x600, --size=800x600).\n"
         "'kdscene <command> --help' tells more; 'kdscene --version' prints the version.\n"
         "On a terminal, a job that runs longer than a second shows what it is doing on\n"
         "standard error (reading, laying out, writing, drawing).\n"
         "Exit status: 0 success, 1 the scene could not be read or written, 2 bad usage.\n";
}

int usageError(const std::string &command, const std::string &message)
{
  std::cerr << "kdscene" << (command.empty() ? "" : " " + command) << ": " << message << "\n";
  // The synopsis, every line of it: the lines before the indented description.
  const std::string text = usage(command);
  size_t end = text.find('\n') + 1;
  while (end < text.size() && text.compare(end, 3, "   ") == 0) {
    const size_t next = text.find('\n', end);
    end = next == std::string::npos ? text.size() : next + 1;
  }
  std::cerr << text.substr(0, end);
  std::cerr << "Run 'kdscene " << (command.empty() ? "" : command + " ") << "--help' for more.\n";
  return kUsageError;
}

void printWarnings(const std::string &command, const std::vector<std::string> &warnings)
{
  for (const std::string &w : warnings)
    std::cerr << "kdscene " << command << ": warning: " << w << "\n";
}

} // namespace kdscene

namespace {
// The tool's version is the library's; the versions of the library and of Coin loaded at
// run time follow it, as a bug report needs them.
std::string versionText()
{
  return std::string("kdscene ") + WTIVNODES_VERSION_STRING + " (libwtivnodes " +
         wtivnodes::version() + ", " + SoDB::getVersion() + ")\n";
}

int runCommand(int argc, char **argv)
{
  if (argc < 2)
    return usageError("", "no command given");
  const std::string command = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);

  const std::vector<std::string> commands = {"layout", "convert", "render", "view"};
  const auto isCommand = [&commands](const std::string &w) {
    return std::find(commands.begin(), commands.end(), w) != commands.end();
  };
  if (command == "--help" || command == "-h" || command == "help") {
    if (!args.empty() && !isCommand(args[0]))
      return usageError("", "no help for an " + kdscene::unknownWord("command", args[0], commands));
    std::cout << usage(args.empty() ? "" : args[0]);
    return kOk;
  }
  if (command == "--version") {
    std::cout << versionText();
    return kOk;
  }
  for (const std::string &a : args) {
    if (a == "--help" || a == "-h") {
      std::cout << usage(command);
      return kOk;
    }
    if (a == "--version") {
      std::cout << versionText();
      return kOk;
    }
  }
  if (command == "layout")
    return runLayout(args);
  if (command == "convert")
    return runConvert(args);
  if (command == "render")
    return runRender(args);
  if (command == "view")
    return runView(args);
  const std::string near = kdscene::nearestWord(command, commands);
  return usageError("", "unknown command '" + command + "'" +
                            (near.empty() ? "" : " (did you mean " + near + "?)"));
}
} // namespace

namespace {
// What a command printed is still in the stream buffers when it returns: a full disk, a
// closed pipe's reader gone or /dev/full shows only when they are flushed. A command that
// succeeded fails then, as its output is lost.
int finishStandardOutput(int status)
{
  errno = 0;
  std::cout.flush();
  const bool lost = !std::cout || std::fflush(stdout) != 0 || std::ferror(stdout);
  if (!lost || status != kOk)
    return status;
  std::cerr << "kdscene: error while writing standard output"
            << (errno ? std::string(": ") + std::strerror(errno) : std::string()) << "\n";
  return kSceneError;
}

const char *const kStackMark = "KDSCENE_MAIN_STACK";

// Qt keeps its widgets, timers and GL contexts to the process's first thread, so the viewer
// runs there. That thread's stack can grow as far as the stack limit the program started
// with: the program starts itself again with a limit as large as the work thread's stack,
// and keeps the threads others start (Qt's, Mesa's) at the usual size.
// Returns false when the stack cannot grow so far (a hard limit below it).
bool growMainStack(char **argv)
{
  if (std::getenv(kStackMark)) {
    unsetenv(kStackMark);
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) == 0) {
      pthread_attr_setstacksize(&attr, size_t(8) << 20);
      pthread_setattr_default_np(&attr);
      pthread_attr_destroy(&attr);
    }
    return true;
  }
  struct rlimit limit;
  if (getrlimit(RLIMIT_STACK, &limit) != 0)
    return false;
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wtivhost::kWorkStackBytes)
    return true;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wtivhost::kWorkStackBytes)
    return false;
  struct rlimit wanted = limit;
  wanted.rlim_cur = wtivhost::kWorkStackBytes;
  if (setrlimit(RLIMIT_STACK, &wanted) != 0)
    return false;
  setenv(kStackMark, "1", 1);
  execv("/proc/self/exe", argv);
  unsetenv(kStackMark);
  setrlimit(RLIMIT_STACK, &limit);
  return false;
}
} // namespace

// The work runs on a thread whose stack holds the deepest nesting the tool reads; the
// viewer on the first thread, grown as large.
int main(int argc, char **argv)
{
  // When the first thread's stack cannot grow (a hard limit), the viewer runs on the work
  // thread too: Qt complains of timers stopped from another thread, but a deep scene holds.
  if (argc >= 2 && std::strcmp(argv[1], "view") == 0 && growMainStack(argv))
    return finishStandardOutput(runCommand(argc, argv));
  std::string error;
  const int status = wtivhost::runOnStack(
      wtivhost::kWorkStackBytes, [&] { return runCommand(argc, argv); }, error);
  if (status < 0) {
    std::cerr << "kdscene: " << error << "\n";
    return kSceneError;
  }
  return finishStandardOutput(status);
}
