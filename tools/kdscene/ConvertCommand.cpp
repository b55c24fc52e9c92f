// kdscene convert: writes a scene as Inventor, VRML 2.0 or strict VRML 2.0, the format
// named by the output file.

#include "CommandLine.h"
#include "Commands.h"
#include "OutputFile.h"
#include "Progress.h"
#include "SceneInput.h"

#include <wtivhost/Init.h>
#include <wtivhost/SceneWriter.h>

#include <Inventor/nodes/SoSeparator.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace kdscene {

namespace {
using wtivhost::Format;

// What a strict VRML write left out or approximated, as kdscene lists it on standard error.
std::string notesOf(const wtivhost::WriteResult &written)
{
  std::string notes;
  for (const std::string &line : written.leftOut)
    notes += "kdscene convert: left out (no VRML 2.0 equivalent): " + line + "\n";
  for (const std::string &line : written.approximated)
    notes += "kdscene convert: warning: approximated: " + line + "\n";
  for (const std::string &line : written.lostRoutes)
    notes += "kdscene convert: route left out: " + line + "\n";
  for (const std::string &line : written.notKept)
    notes += "kdscene convert: warning: not kept: " + line + "\n";
  return notes;
}

// The format the output name asks for: `.iv` Open Inventor, `.wrl` VRML 2.0 (strict with
// --strict-vrml); standard output takes the flag, Open Inventor without one. `flag` is the
// format flag given, "" for none. A flag the name contradicts, or another name, is refused
// with the message for the usage error.
bool formatOf(const std::string &out, const std::string &flag, Format &format, std::string &message)
{
  const Format flagged = flag == "--vrml"          ? Format::Vrml
                         : flag == "--strict-vrml" ? Format::StrictVrml
                                                   : Format::Inventor;
  if (out == "-") {
    format = flagged;
    return true;
  }
  const size_t dot = out.rfind('.');
  std::string ending = dot == std::string::npos || out.find('/', dot) != std::string::npos
                           ? std::string()
                           : out.substr(dot);
  for (char &c : ending)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ending == ".iv") {
    format = Format::Inventor;
    if (flag.empty() || flag == "--inventor")
      return true;
    message = flag + " writes VRML 2.0, but the output '" + out +
              "' is named as an Open Inventor file (.iv): name it *.wrl";
    return false;
  }
  if (ending == ".wrl") {
    format = flag == "--strict-vrml" ? Format::StrictVrml : Format::Vrml;
    if (flag != "--inventor")
      return true;
    message = "--inventor writes Open Inventor, but the output '" + out +
              "' is named as a VRML 2.0 file (.wrl): name it *.iv";
    return false;
  }
  message = "cannot write '" + out +
            "': the output is named after its format, *.iv for Open Inventor or *.wrl for "
            "VRML 2.0 (--strict-vrml for strict VRML 2.0), or - for standard output";
  return false;
}

// Coin's writer and its conversion to VRML 2.0 crash on some scenes it reads (PROTO
// instances inside PROTO definitions nested three deep, an Image whose size is not its
// image's, 3D texture coordinates). The scene is written in a child process into the
// output's temporary file, so that a crash is reported and leaves the output's name as it
// was. The fork is the tool's, not the host library's: kdscene forks from its one work
// thread, while a library cannot know whether its host (Python, a Qt program) runs other
// threads, whose locks a child of fork() would find held.
bool writeGuarded(SoNode *root, const std::string &out, Format format, std::string &error,
                  std::string &notes)
{
  OutputFile output;
  if (!output.open(out, error))
    return false;
  int messages[2];
  if (pipe(messages) != 0) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  Progress::phase("writing");
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    error = std::string("cannot start a process: ") + std::strerror(errno);
    close(messages[0]);
    close(messages[1]);
    return false;
  }
  if (child == 0) {
    close(messages[0]);
    const wtivhost::WriteResult written =
        wtivhost::writeScene(root, format, output.file(), output.displayName());
    const std::string report = written.error + '\0' + notesOf(written);
    for (size_t at = 0; at < report.size();) {
      const ssize_t n = ::write(messages[1], report.data() + at, report.size() - at);
      if (n <= 0)
        break;
      at += static_cast<size_t>(n);
    }
    _exit(written.ok() ? 0 : 1); // no exit handlers: they belong to the parent
  }
  close(messages[1]);
  std::string report;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(messages[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0)
      report.append(buffer, static_cast<size_t>(n));
  close(messages[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  const size_t split = report.find('\0');
  error = report.substr(0, split);
  notes = split == std::string::npos ? std::string() : report.substr(split + 1);
  const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  // A write that failed without saying why ended in the writer (a sanitizer reports a crash
  // and exits).
  if (WIFSIGNALED(status) || (!ok && error.empty())) {
    error = "Coin's writer crashed on this scene (" +
            std::string(WIFSIGNALED(status) ? strsignal(WTERMSIG(status))
                                            : "it ended the writing process") +
            "): nothing written";
  }
  // Standard output, which may be the same terminal, takes the file at the commit.
  if (out == "-")
    Progress::finish();
  // A failed write leaves the output's name as it was (the temporary file goes).
  return ok && output.commit(error);
}
} // namespace

int runConvert(const std::vector<std::string> &args)
{
  CommandLine cl(args, {"--inventor", "--vrml", "--strict-vrml"}, {"-o", "--output"});
  if (!cl.ok())
    return usageError("convert", cl.getError());
  if (cl.positional().size() != 1)
    return usageError("convert", "expects exactly one FILE");
  const std::string out = cl.has("-o") ? cl.value("-o") : cl.value("--output");
  if (out.empty())
    return usageError("convert", "missing -o OUT");
  std::string flag;
  for (const char *option : {"--inventor", "--vrml", "--strict-vrml"}) {
    if (!cl.has(option))
      continue;
    if (!flag.empty())
      return usageError("convert", "choose one of --inventor, --vrml, --strict-vrml");
    flag = option;
  }
  Format format;
  std::string message;
  if (!formatOf(out, flag, format, message))
    return usageError("convert", message);

  wtivhost::init();
  Progress progress("convert");
  // Inventor and VRML 2.0 output write the scene as read: no layout, so no text node builds
  // its hidden graph. Strict output is made of the laid-out text and button geometry.
  SoSeparator *root = readInput(cl.positional()[0], format == Format::StrictVrml);
  if (!root)
    return kSceneError;
  std::string error, notes;
  const bool ok = writeGuarded(root, out, format, error, notes);
  root->unref();
  progress.finish();
  if (!notes.empty())
    std::cerr << notes;
  if (!ok) {
    std::cerr << "kdscene convert: " << error << "\n";
    return kSceneError;
  }
  return kOk;
}

} // namespace kdscene
