#include "OutputFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace kdscene {

namespace {

// The temporary file a signal that ends the process removes first: one at a time, as a
// command writes one output. The handler may use only async-signal-safe calls, so the name
// is kept in a fixed buffer.
char pendingName[PATH_MAX + 1];
volatile std::sig_atomic_t havePending = 0;
const int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
struct sigaction savedActions[sizeof kCleanedSignals / sizeof kCleanedSignals[0]];

extern "C" void removePendingAndDie(int signal)
{
  if (havePending)
    unlink(pendingName);
  havePending = 0;
  std::signal(signal, SIG_DFL);
  raise(signal);
}

void watchTemporary(const std::string &name)
{
  if (name.size() > PATH_MAX)
    return;
  std::memcpy(pendingName, name.c_str(), name.size() + 1);
  havePending = 1;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = removePendingAndDie;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < sizeof kCleanedSignals / sizeof kCleanedSignals[0]; ++i) {
    sigaction(kCleanedSignals[i], nullptr, &savedActions[i]);
    // A signal the caller ignores (nohup, a shell's trap '') stays ignored.
    if (savedActions[i].sa_handler != SIG_IGN)
      sigaction(kCleanedSignals[i], &action, nullptr);
  }
}

void unwatchTemporary()
{
  if (!havePending)
    return;
  for (size_t i = 0; i < sizeof kCleanedSignals / sizeof kCleanedSignals[0]; ++i)
    sigaction(kCleanedSignals[i], &savedActions[i], nullptr);
  havePending = 0;
}

std::string why(const std::string &name, const std::string &what = std::string())
{
  return "cannot write " + name + ": " + (what.empty() ? "" : what + ": ") + std::strerror(errno);
}

// The folder a file name lies in ("." for a bare name) and its last part.
void splitName(const std::string &name, std::string &folder, std::string &base)
{
  const size_t slash = name.rfind('/');
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
  base = slash == std::string::npos ? name : name.substr(slash + 1);
}

// An unnamed file in $TMPDIR (else /tmp): O_TMPFILE where the file system has it, else a
// file unlinked as soon as it is made.
int unnamedTemporary()
{
  const char *dir = std::getenv("TMPDIR");
  const std::string folder = dir && *dir ? dir : "/tmp";
#ifdef O_TMPFILE
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0)
    return fd;
#endif
  std::string pattern = folder + "/kdscene-XXXXXX";
  const int made = mkostemp(&pattern[0], O_CLOEXEC);
  if (made >= 0)
    unlink(pattern.c_str());
  return made;
}

} // namespace

OutputFile::~OutputFile()
{
  discard();
}

bool OutputFile::open(const std::string &name, std::string &error)
{
  discard();
  target = name;
  toStandardOutput = name == "-";
  direct = false;
  shownName = toStandardOutput ? "standard output" : name;
  int fd = -1;
  if (toStandardOutput) {
    fd = unnamedTemporary();
    if (fd < 0) {
      error = why(shownName, "cannot make a temporary file");
      return false;
    }
  } else {
    struct stat existing;
    const bool exists = stat(name.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
      errno = EISDIR;
      error = why(name);
      return false;
    }
    direct = exists && !S_ISREG(existing.st_mode);
    if (direct) {
      fd = ::open(name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      if (fd < 0) {
        error = why(name);
        return false;
      }
    } else {
      // A symbolic link keeps pointing where it did: the file it names is replaced.
      if (exists) {
        char *real = realpath(name.c_str(), nullptr);
        if (real) {
          target = real;
          std::free(real);
        }
        mode = existing.st_mode & 07777;
      } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
      }
      std::string folder, base;
      splitName(target, folder, base);
      temporary = folder + "/." + base + ".kdscene-XXXXXX";
      fd = mkostemp(&temporary[0], O_CLOEXEC);
      if (fd < 0) {
        error = why(name, "cannot make a temporary file beside it");
        temporary.clear();
        return false;
      }
      watchTemporary(temporary);
    }
  }
  stream = fdopen(fd, toStandardOutput ? "w+b" : "wb");
  if (!stream) {
    error = why(shownName);
    ::close(fd);
    discard();
    return false;
  }
  return true;
}

bool OutputFile::commit(std::string &error)
{
  if (!stream) {
    error = "cannot write " + shownName + ": nothing was opened";
    return false;
  }
  if (std::fflush(stream) != 0 || std::ferror(stream)) {
    error = why(shownName);
    discard();
    return false;
  }
  if (toStandardOutput) {
    // Copied with the stream's own calls, after what the command printed before.
    std::rewind(stream);
    char buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) {
      if (std::fwrite(buffer, 1, n, stdout) != n)
        break;
    }
    const bool readAll = !std::ferror(stream);
    const bool wrote = std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (!readAll || !wrote)
      error = readAll ? why(shownName) : why(shownName, "cannot read back the temporary file");
    discard();
    return error.empty();
  }
  if (!direct && (fchmod(fileno(stream), mode) != 0 || fsync(fileno(stream)) != 0)) {
    error = why(shownName);
    discard();
    return false;
  }
  const int closed = std::fclose(stream);
  stream = nullptr;
  if (closed != 0) {
    error = why(shownName);
    discard();
    return false;
  }
  if (!direct && std::rename(temporary.c_str(), target.c_str()) != 0) {
    error = why(shownName);
    discard();
    return false;
  }
  if (!direct) {
    unwatchTemporary();
    temporary.clear();
  }
  return true;
}

void OutputFile::discard()
{
  if (stream)
    std::fclose(stream);
  stream = nullptr;
  if (!temporary.empty()) {
    unlink(temporary.c_str());
    unwatchTemporary();
    temporary.clear();
  }
}

} // namespace kdscene
