// kdscene convert: writes a scene as Inventor, VRML 2.0 or strict VRML 2.0.

#include "CommandLine.h"
#include "Commands.h"
#include "SceneInput.h"

#include <wtivhost/Init.h>
#include <wtivhost/SceneWriter.h>

#include <Inventor/nodes/SoSeparator.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace kdscene {

namespace {
using wtivhost::Format;

// What a strict VRML write left out, as kdscene lists it on standard error.
std::string notesOf(const wtivhost::WriteResult &written)
{
  std::string notes;
  for (const std::string &line : written.leftOut)
    notes += "kdscene convert: left out (no VRML 2.0 equivalent): " + line + "\n";
  for (const std::string &line : written.lostRoutes)
    notes += "kdscene convert: route left out: " + line + "\n";
  return notes;
}

// Coin's writer and its conversion to VRML 2.0 crash on some scenes it reads (PROTO
// instances inside PROTO definitions nested three deep, an Image whose size is not its
// image's, 3D texture coordinates). The scene is written in a child process, to a file of its own
// when the output is standard output, so that a crash is reported and leaves no output behind.
// The fork is the tool's, not the host library's: kdscene forks from its one work thread,
// while a library cannot know whether its host (Python, a Qt program) runs other threads,
// whose locks a child of fork() would find held.
bool writeGuarded(SoNode *root, const std::string &out, Format format, std::string &error,
                  std::string &notes)
{
  std::string target = out;
  if (out == "-") {
    char name[] = "/tmp/kdscene-convert-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) {
      error = std::string("cannot make a temporary file: ") + std::strerror(errno);
      return false;
    }
    close(fd);
    target = name;
  }
  int messages[2];
  if (pipe(messages) != 0) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    error = std::string("cannot start a process: ") + std::strerror(errno);
    return false;
  }
  if (child == 0) {
    close(messages[0]);
    const wtivhost::WriteResult written = wtivhost::writeScene(root, format, target);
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
  bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  // A write that failed without saying why ended in the writer (a sanitizer reports a crash
  // and exits).
  const bool crashed = WIFSIGNALED(status) || (!ok && error.empty());
  if (crashed) {
    error = "Coin's writer crashed on this scene (" +
            std::string(WIFSIGNALED(status) ? strsignal(WTERMSIG(status))
                                            : "it ended the writing process") +
            "): nothing written";
  }
  if (out == "-") {
    if (ok) {
      FILE *written = std::fopen(target.c_str(), "rb");
      ok = written != nullptr;
      while (written &&
             (n = static_cast<ssize_t>(std::fread(buffer, 1, sizeof buffer, written))) > 0)
        std::fwrite(buffer, 1, static_cast<size_t>(n), stdout);
      if (written)
        std::fclose(written);
      ok = std::fflush(stdout) == 0 && ok;
      if (!ok && error.empty())
        error = "error while writing standard output";
    }
    std::remove(target.c_str());
  } else if (crashed) {
    std::remove(target.c_str());
  }
  return ok;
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
  const int formats = cl.has("--inventor") + cl.has("--vrml") + cl.has("--strict-vrml");
  if (formats > 1)
    return usageError("convert", "choose one of --inventor, --vrml, --strict-vrml");
  const Format format = cl.has("--vrml")          ? Format::Vrml
                        : cl.has("--strict-vrml") ? Format::StrictVrml
                                                  : Format::Inventor;

  wtivhost::init();
  // Inventor and VRML 2.0 output write the scene as read: no layout, so no text node builds
  // its hidden graph. Strict output is made of the laid-out text and button geometry.
  SoSeparator *root = readInput(cl.positional()[0], format == Format::StrictVrml);
  if (!root)
    return kSceneError;
  std::string error, notes;
  const bool ok = writeGuarded(root, out, format, error, notes);
  root->unref();
  if (!notes.empty())
    std::cerr << notes;
  if (!ok) {
    std::cerr << "kdscene convert: " << error << "\n";
    return kSceneError;
  }
  return kOk;
}

} // namespace kdscene
