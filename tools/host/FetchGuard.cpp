/*
  The reading of Inline nodes, EXTERNPROTO definitions and Inventor File nodes, through Coin's
  callbacks, so that no scene brings the host down by the files it includes: a file that is
  being read already (files that include one another), or one that would take the files read
  inside one another past kFileNestingLimit or their nesting past kNestingLimit, is not read.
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
#include <Inventor/misc/SoProto.h>
#include <Inventor/nodes/SoFile.h>
#include <Inventor/nodes/SoSeparator.h>

#include <cstdlib>
#include <functional>
#include <unordered_map>
#include <vector>

namespace wtivhost {

namespace {

// The files being read, outermost first, each with the brace depth it brings, and the
// input each is read through.
struct Reading {
  std::string path; // as the system names it (realpath), "" for standard input
  int depth;
  SoInput *input;
};

struct GuardState {
  std::vector<Reading> chain;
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

// Where Coin would find `name`: the directories of the files being read come first.
std::string locate(const SbString &name)
{
  SbStringList none;
  const SbString full = SoInput::searchForFile(name, SoInput::getDirectories(), none);
  return full.getLength() ? realPath(full.getString()) : std::string();
}

int chainDepth()
{
  int sum = 0;
  for (const Reading &r : guard->chain)
    sum += r.depth;
  return sum;
}

// Whether `path` may be read inside the files being read; if not, the reason.
bool mayRead(const std::string &path, int depth, std::string &why)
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
  if (depth > kNestingLimit || chainDepth() + depth > kNestingLimit) {
    why = "the files read inside one another would nest more than " +
          std::to_string(kNestingLimit) + " levels deep";
    return false;
  }
  return true;
}

// What a file to be read inside the files being read brings: its nesting, the stack it is
// read on (0: here; a binary file gets one that holds its deepest nesting), and why it is
// not read (empty when it may be).
struct Inclusion {
  Nesting nesting;
  size_t stack = 0;
  std::string why;
};

Inclusion scanInclusion(const std::string &path)
{
  Inclusion file;
  size_t length;
  file.nesting = scanFileNesting(path, kNestingLimit, length);
  file.stack = file.nesting.binary ? binaryReadStack(length) : 0;
  if (file.nesting.binary && !file.stack)
    file.why = "a binary file this long is not read";
  else
    mayRead(path, file.nesting.depth, file.why);
  return file;
}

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

// Reads a whole file through its own input, as an Inline or an EXTERNPROTO includes it;
// NULL (with a read error posted at `at`) when it is not to be read or cannot be.
SoSeparator *readIncluded(const char *what, const SbString &name, SoInput *at)
{
  const std::string path = locate(name);
  if (path.empty()) {
    SoReadError::post(at, "%s file \"%s\" not found", what, name.getString());
    return nullptr;
  }
  const Inclusion file = scanInclusion(path);
  if (!file.why.empty()) {
    SoReadError::post(at, "%s file \"%s\" not read: %s", what, name.getString(), file.why.c_str());
    return nullptr;
  }
  SoInput in;
  if (!in.openFile(path.c_str()))
    return nullptr; // Coin has posted why
  guard->chain.push_back({path, file.nesting.depth, &in});
  SoSeparator *root = nullptr;
  if (!readOnStack(file.stack, [&] { root = SoDB::readAll(&in); }))
    SoReadError::post(at, "%s file \"%s\" not read: no thread with a stack for it", what,
                      name.getString());
  guard->chain.pop_back();
  if (!root)
    SoReadError::post(at, "Unable to read %s file: \"%s\"", what, name.getString());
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
    root = readIncluded("Inline", node->url[0], currentInput());
    path = root ? locate(node->url[0]) : std::string();
    guard->inlineFound[name] = path;
  } else {
    // Outside a read (a copy, an edit), the file is read as at the top of one, where the
    // read found it. A file the read did not find was warned about then; a name no read
    // has seen is looked for as it stands, and a warning says when it is not found.
    const auto seen = guard->inlineFound.find(name);
    path = seen != guard->inlineFound.end() ? seen->second : locate(node->url[0]);
    if (!path.empty()) {
      SoInput outside;
      guard->chain.push_back({std::string(), 0, &outside});
      root = readIncluded("Inline", SbString(path.c_str()), &outside);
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
  SoSeparator *root = readIncluded("EXTERNPROTO", file, in);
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

// Coin's File node, read through the guard. It has no type of its own: it is written, copied
// and searched for as "File".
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
      guard->chain.push_back({std::string(), 0, in});
      const SbBool ok = this->readNamedFile(in);
      guard->chain.pop_back();
      return ok;
    }
    const std::string path = locate(this->name.getValue());
    if (path.empty())
      return SoFile::readNamedFile(in); // Coin reports it missing
    const Inclusion file = scanInclusion(path);
    if (!file.why.empty()) {
      SoReadError::post(in, "File \"%s\" not read: %s", this->name.getValue().getString(),
                        file.why.c_str());
      return TRUE;
    }
    guard->chain.push_back({path, file.nesting.depth, in});
    SbBool ok = TRUE;
    if (!readOnStack(file.stack, [&] { ok = SoFile::readNamedFile(in); }))
      SoReadError::post(in, "File \"%s\" not read: no thread with a stack for it",
                        this->name.getValue().getString());
    guard->chain.pop_back();
    return ok;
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

FetchGuard::FetchGuard(SoInput *input, const std::string &path, int depth)
{
  installGuards();
  guard->chain.push_back({path.empty() ? std::string() : realPath(path), depth, input});
}

FetchGuard::~FetchGuard()
{
  guard->chain.pop_back();
}

} // namespace wtivhost
