/*
  The reading of Inline nodes, EXTERNPROTO definitions and Inventor File nodes, through Coin's
  callbacks, so that no scene brings the host down by the files it includes: a file that is
  being read already (files that include one another), one that would take the files read
  inside one another past kFileNestingLimit, anything but a regular file, or one past what the
  scene's included files may read in all, is not read. Each file is read once into memory and
  Coin reads those bytes, its braces added to the count of the scene (NestingScan.h).
*/

#include "FetchGuard.h"

#include "NestingScan.h"

#include <wtivhost/SceneReader.h>
#include <wtivhost/WorkThread.h>

#include <Inventor/SbString.h>
#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/VRMLnodes/SoVRMLInline.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/errors/SoDebugError.h>
#include <Inventor/errors/SoReadError.h>
#include <Inventor/lists/SbStringList.h>
#include <Inventor/lists/SoPathList.h>
#include <Inventor/misc/SoChildList.h>
#include <Inventor/misc/SoProto.h>
#include <Inventor/nodes/SoFile.h>
#include <Inventor/nodes/SoSeparator.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace wtivhost {

namespace {

// The files being read, outermost first, and the input each is read through.
struct Reading {
  std::string path; // as the system names it (realpath), "" for memory
  SoInput *input;
};

struct GuardState {
  std::vector<Reading> chain;
  // The braces of the outermost read, and what its included files may still read.
  NestingCount *count = nullptr;
  size_t bytesLeft = 0;
  // Where each Inline's file name was found while a scene was read ("" for nowhere): a copy
  // made after the read fetches its file again, when the directories of the read are gone.
  std::unordered_map<std::string, std::string> inlineFound;
};
GuardState *guard = nullptr;

std::string realPath(const std::string &path)
{
  char *real = ::realpath(path.c_str(), nullptr);
  if (!real)
    return path;
  std::string out(real);
  std::free(real);
  return out;
}

// Whether a file can be opened for reading, as Coin's search tests it, without waiting on a
// FIFO (Coin's own search opens each candidate and would block there).
bool opens(const std::string &path)
{
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0)
    return false;
  ::close(fd);
  return true;
}

// Where Coin would find `name` (SoInput::searchForFile's order: the name as it stands, then
// with its path in each directory, then its base name in each; the directories of the files
// being read come first).
std::string locate(const SbString &name)
{
  const std::string given = name.getString();
  if (given.empty())
    return std::string();
  if (opens(given))
    return realPath(given);
  const SbStringList &dirs = SoInput::getDirectories();
  const size_t slash = given.rfind('/');
  auto in = [](std::string dir, const std::string &file) {
    if (!dir.empty() && dir.back() != '/')
      dir += '/';
    return dir + file;
  };
  if (slash != std::string::npos) {
    for (int i = 0; i < dirs.getLength(); ++i)
      if (opens(in(dirs[i]->getString(), given)))
        return realPath(in(dirs[i]->getString(), given));
  }
  const std::string base = slash == std::string::npos ? given : given.substr(slash + 1);
  for (int i = 0; i < dirs.getLength(); ++i)
    if (opens(in(dirs[i]->getString(), base)))
      return realPath(in(dirs[i]->getString(), base));
  return std::string();
}

// Whether `path` may be read inside the files being read; if not, the reason.
bool mayRead(const std::string &path, std::string &why)
{
  for (const Reading &r : guard->chain) {
    if (!r.path.empty() && r.path == path) {
      why = "it is being read already (the files include one another)";
      return false;
    }
  }
  if (static_cast<int>(guard->chain.size()) > kFileNestingLimit) {
    why = "more than " + std::to_string(kFileNestingLimit) +
          " files would be read inside one another";
    return false;
  }
  if (guard->bytesLeft < kIncludedFileCost) {
    why = "the files this scene includes would read more than " +
          std::to_string(kIncludedBytesLimit) + " bytes in all";
    return false;
  }
  return true;
}

// A read outside every scene's read (a node copied or edited after it): it gets a count and
// an allowance of its own, for as long as the object lives.
class OutsideRead {
public:
  OutsideRead()
  {
    if (guard->count)
      return;
    own.limit = kNestingLimit;
    guard->count = &own;
    guard->bytesLeft = kIncludedBytesLimit;
  }
  ~OutsideRead()
  {
    if (guard->count == &own)
      guard->count = nullptr;
  }
  OutsideRead(const OutsideRead &) = delete;
  OutsideRead &operator=(const OutsideRead &) = delete;

private:
  NestingCount own;
};

// Runs a read here or, when `stack` is not 0 (a binary file), on a thread with a stack of
// that many bytes; false when no such thread can be made, and nothing is read.
bool readOnStack(size_t stack, const std::function<void()> &read)
{
  if (stack == 0) {
    read();
    return true;
  }
  std::string error;
  return runOnStack(
             stack,
             [&] {
               read();
               return 0;
             },
             error) == 0;
}

// Where read errors are posted: the input that reads the innermost file.
SoInput *currentInput()
{
  return guard->chain.back().input;
}

// Reads the file `name` names into memory, as an Inline, EXTERNPROTO or File (`what`)
// includes it, and runs `read` over an input that reads those bytes (on a stack that holds a
// binary file's nesting). False, with a read error posted at `at`, when it is not read.
bool readIncludedWith(const char *what, const SbString &name, SoInput *at,
                      const std::function<void(SceneInput &)> &read)
{
  const std::string path = locate(name);
  if (path.empty()) {
    SoReadError::post(at, "%s \"%s\" not found", what, name.getString());
    return false;
  }
  std::string why, text;
  FileRead how;
  how.regularOnly = true;
  how.limit = guard->bytesLeft;
  if (!mayRead(path, why) || !readFileBytes(path, how, text, why)) {
    SoReadError::post(at, "%s \"%s\" not read: %s", what, name.getString(), why.c_str());
    return false;
  }
  const size_t cost = std::max(text.size(), kIncludedFileCost);
  guard->bytesLeft -= std::min(cost, guard->bytesLeft);
  SceneInput in(*guard->count, path, true);
  in.setBuffer(text.data(), text.size());
  const size_t stack = in.isBinary() ? binaryReadStack(text.size()) : 0;
  if (in.isBinary() && !stack) {
    SoReadError::post(at, "%s \"%s\" not read: a binary file this long is not read", what,
                      name.getString());
    return false;
  }
  const SearchDirectory directory(path);
  guard->chain.push_back({path, &in});
  const bool ran = readOnStack(stack, [&] { read(in); });
  guard->chain.pop_back();
  if (!ran)
    SoReadError::post(at, "%s \"%s\" not read: no thread with a stack for it", what,
                      name.getString());
  return ran;
}

// Reads a whole file through its own input, as an Inline or an EXTERNPROTO includes it;
// NULL (with a read error posted at `at`) when it is not to be read or cannot be.
SoSeparator *readIncluded(const char *what, const SbString &name, SoInput *at)
{
  SoSeparator *root = nullptr;
  if (!readIncludedWith(what, name, at, [&](SceneInput &in) { root = SoDB::readAll(&in); }))
    return nullptr;
  if (root && guard->count->passed) {
    root->ref();
    root->unref();
    root = nullptr;
  }
  if (!root)
    SoReadError::post(at, "Unable to read %s: \"%s\"", what, name.getString());
  return root;
}

void fetchInline(const SbString &, void *, SoVRMLInline *node)
{
  if (!guard || node->url.getNum() == 0)
    return;
  const std::string name = node->url[0].getString();
  SoSeparator *root = nullptr;
  std::string path;
  if (!guard->chain.empty()) {
    root = readIncluded("Inline file", node->url[0], currentInput());
    path = root ? locate(node->url[0]) : std::string();
    guard->inlineFound[name] = path;
  } else {
    // Outside a read (a copy, an edit), the file is read as at the top of one, where the
    // read found it. A file the read did not find was warned about then; a name no read
    // has seen is looked for as it stands, and a warning says when it is not found.
    const auto seen = guard->inlineFound.find(name);
    path = seen != guard->inlineFound.end() ? seen->second : locate(node->url[0]);
    if (!path.empty()) {
      const OutsideRead outside;
      SoInput input;
      guard->chain.push_back({std::string(), &input});
      root = readIncluded("Inline file", SbString(path.c_str()), &input);
      guard->chain.pop_back();
    } else if (seen == guard->inlineFound.end()) {
      // No read is there to collect the warning: it goes to Coin's error handler.
      SoDebugError::postWarning("Inline", "file \"%s\" not found", name.c_str());
    }
  }
  if (root) {
    node->setFullURLName(SbString(path.c_str()));
    node->setChildData(root);
  } else {
    // A file that is there but was not read (it is being read already, or past a limit)
    // keeps where it was found, as Coin's own reading keeps it for a file it cannot read:
    // a writer then knows that the url leads to a file the scene does not show.
    if (!guard->chain.empty())
      node->setFullURLName(SbString(locate(node->url[0]).c_str()));
    node->setChildData(nullptr);
  }
}

// As Coin's own: the first URL names the file, "#Name" the prototype in it (else the only one).
SoProto *fetchExternProto(SoInput *in, const SbString *urls, const int numurls, void *)
{
  if (!guard || numurls == 0)
    return nullptr;
  SbString file(urls[0]), name;
  const int hash = file.find("#");
  if (hash >= 1) {
    name = file.getSubString(hash + 1);
    file = file.getSubString(0, hash - 1);
  }
  SoSeparator *root = readIncluded("EXTERNPROTO file", file, in);
  if (!root)
    return nullptr;
  root->ref();
  SoSearchAction sa;
  sa.setType(SoProto::getClassTypeId());
  sa.setSearchingAll(TRUE);
  sa.setInterest(SoSearchAction::ALL);
  sa.apply(root);
  const SoPathList &paths = sa.getPaths();
  SoProto *found = nullptr;
  for (int i = 0; i < paths.getLength(); ++i) {
    SoProto *proto = static_cast<SoProto *>(paths[i]->getTail());
    if (name.getLength() ? name == proto->getProtoName().getString() : paths.getLength() == 1) {
      found = proto;
      break;
    }
  }
  sa.reset();
  if (found)
    found->ref();
  root->unref();
  if (found)
    found->unrefNoDelete();
  return found;
}

// Coin's File node, read through the guard: its file read into memory and its top-level
// nodes made its children, as Coin's own File does with a file it opens itself. It has no type
// of its own: it is written, copied and searched for as "File".
class GuardedFile : public SoFile {
public:
  static void *createInstance() { return new GuardedFile; }

protected:
  SbBool readNamedFile(SoInput *in) override
  {
    if (!guard || this->name.getValue().getLength() == 0)
      return SoFile::readNamedFile(in);
    // Outside a read (a copy, an edit), the file is read as at the top of one.
    if (guard->chain.empty()) {
      const OutsideRead outside;
      guard->chain.push_back({std::string(), in});
      const SbBool ok = this->readNamedFile(in);
      guard->chain.pop_back();
      return ok;
    }
    SoChildList *children = this->getChildren();
    children->truncate(0);
    const SbString &file = this->name.getValue();
    SoGroup *read = new SoGroup;
    read->ref();
    bool ok = true;
    readIncludedWith("File", file, in, [&](SceneInput &included) {
      SoNode *node = nullptr;
      do {
        ok = SoDB::read(&included, node) != FALSE;
        if (ok && node)
          read->addChild(node);
      } while (ok && node && !included.eof());
      // Done with the file: Coin connects its ROUTEs and releases its PROTO definitions.
      included.popFile();
    });
    if (guard->count->passed)
      ok = false;
    if (ok) {
      for (int i = 0; i < read->getNumChildren(); ++i)
        children->append(read->getChild(i));
    } else {
      // As Coin's own File: the read goes on without what the file holds.
      SoReadError::post(in, "Unable to read subfile: \"%s\"", file.getString());
    }
    read->unref();
    return TRUE;
  }
};

// The callbacks stay installed once set: a node copied or edited after the read reads its
// file again through them.
void installGuards()
{
  if (guard)
    return;
  guard = new GuardState;
  SoVRMLInline::setReadAsSoFile(FALSE);
  SoVRMLInline::setFetchURLCallBack(fetchInline, nullptr);
  SoProto::setFetchExternProtoCallback(fetchExternProto, nullptr);
  SoType::overrideType(SoFile::getClassTypeId(), GuardedFile::createInstance);
  // Searches go into what File nodes include, so that buttons there are laid out and
  // reported like the others.
  SoFile::setSearchOK(TRUE);
}

} // namespace

FetchGuard::FetchGuard(SceneInput *input, const std::string &path, NestingCount &count)
{
  installGuards();
  if (guard->chain.empty()) {
    guard->count = &count;
    guard->bytesLeft = kIncludedBytesLimit;
  }
  guard->chain.push_back({path.empty() ? std::string() : realPath(path), input});
}

SoInput *FetchGuard::readingInput()
{
  return guard && !guard->chain.empty() ? currentInput() : nullptr;
}

FetchGuard::~FetchGuard()
{
  guard->chain.pop_back();
  if (guard->chain.empty())
    guard->count = nullptr;
}

} // namespace wtivhost
