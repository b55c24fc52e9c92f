/*
  Reading a scene file as every host of the library's scenes reads it: the file read once into
  memory, Coin's reader run over those bytes with its braces counted as it reads them and under
  the guards for the files the scene includes, only a whole read kept, the graph checked, then
  laid out. Each step is a function below, named for
  what it does; readSceneFile() and readSceneText() run them in order.
*/

#include <wtivhost/SceneReader.h>

#include "ConnectionSources.h"
#include "FetchGuard.h"
#include "GraphCheck.h"
#include "NestingScan.h"
#include "NodeNames.h"

#include <wtivhost/SceneLayout.h>
#include <wtivhost/WorkThread.h>

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/errors/SoReadError.h>
#include <Inventor/nodes/SoSeparator.h>

#include <regex>

namespace wtivhost {

namespace {

// Coin's read errors name a node by its type ("Unknown field \"x\" in \"VrmlFontStyle\"",
// "Couldn't read value for field \"size\" of VRMLText"), which is not always the word the
// file spells it with ("FontStyle", "Text"). `message` (one of Coin's, without its location)
// with each type name in those places as the file being read spells it.
std::string inTheFilesWords(const std::string &message, bool vrmlFile)
{
  // The places Coin's reader puts a node's type name: after `in "`, `in ``` (Coin's quotes
  // of a connection's source), `Type '`, `from '` or at the start in quotes, and at the end
  // after ` of ` or ` exist in `.
  static const std::regex places(
      R"re((in "|in ``|Type '|from '|^')(\w+)(?="|''|')|( of | exist in )(\w+)(?=\.?$))re");
  std::string out;
  size_t from = 0;
  for (auto m = std::sregex_iterator(message.begin(), message.end(), places);
       m != std::sregex_iterator(); ++m) {
    const int word = (*m)[2].matched ? 2 : 4;
    out.append(message, from, (*m).position(word) - from);
    out += readWord((*m)[word].str(), vrmlFile);
    from = (*m).position(word) + (*m).length(word);
  }
  return out + message.substr(from);
}

// Coin's read errors, one message each, as Coin reports them (with file and line), from the
// handler this object installs until finish() or its end, however the read ends.
class ReadErrors {
public:
  /// `memoryName` stands for "<memory>" in the messages of a read from memory.
  explicit ReadErrors(const std::string &memoryName)
      : memoryName(memoryName), oldCB(SoReadError::getHandlerCallback()),
        oldData(SoReadError::getHandlerData())
  {
    SoReadError::setHandlerCallback(collect, this);
  }
  ~ReadErrors() { finish(); }
  ReadErrors(const ReadErrors &) = delete;
  ReadErrors &operator=(const ReadErrors &) = delete;

  void finish()
  {
    if (!installed)
      return;
    SoReadError::setHandlerCallback(oldCB, oldData);
    installed = false;
  }

  const std::vector<std::string> &messages() const { return list; }

  /// The input of the scene file: what the messages are about when no guarded read of an
  /// included file says otherwise.
  void readBy(SoInput *input) { sceneInput = input; }

  /// Every message, a line (or more) each.
  std::string text() const
  {
    std::string all;
    for (const std::string &m : list)
      all += (all.empty() ? "" : "\n") + m;
    return all;
  }

private:
  static void collect(const SoError *error, void *data)
  {
    ReadErrors *self = static_cast<ReadErrors *>(data);
    std::string message = error->getDebugString().getString();
    // The type names of the first line, as the file the error is about spells them.
    SoInput *in = FetchGuard::readingInput();
    if (!in)
      in = self->sceneInput;
    const std::string coin = "Coin read error: ";
    if (message.rfind(coin, 0) == 0) {
      const size_t end = std::min(message.find('\n'), message.size());
      message =
          coin +
          inTheFilesWords(message.substr(coin.size(), end - coin.size()), in && in->isFileVRML2()) +
          message.substr(end);
    }
    if (!self->memoryName.empty()) {
      const std::string memory = "<memory>";
      for (size_t at = message.find(memory); at != std::string::npos; at = message.find(memory, at))
        message.replace(at, memory.size(), self->memoryName);
    }
    while (!message.empty() && message.back() == '\n')
      message.pop_back();
    self->list.push_back(message);
  }

  const std::string memoryName;
  SoInput *sceneInput = nullptr;
  std::vector<std::string> list;
  SoErrorCB *oldCB;
  void *oldData;
  bool installed = true;
};

ReadResult refused(const std::string &why, std::vector<std::string> warnings = {})
{
  ReadResult result;
  result.status = ReadStatus::Refused;
  result.error = why;
  result.warnings = std::move(warnings);
  return result;
}

// Coin's own messages say why, or the fallback when it said nothing.
ReadResult coinFailed(const ReadErrors &errors, const std::string &fallback)
{
  ReadResult result;
  result.status = ReadStatus::CoinError;
  result.error = errors.messages().empty() ? fallback : errors.text();
  return result;
}

std::string nestedTooDeep(const NestingCount &count)
{
  const std::string limit = std::to_string(kNestingLimit);
  return count.where + ": line " + std::to_string(count.line) + ": nested more than " + limit +
         " levels deep; the reader takes scenes nested up to " + limit + " levels";
}

// SoDB::readAll, which tells the text's end from a scene Coin stopped short of only in a
// message it posts once in a process: the same loop over the top-level nodes, which tells
// `stoppedShort` every time.
SoSeparator *readWhole(SceneInput &in, bool &stoppedShort)
{
  stoppedShort = false;
  if (!in.isValidFile())
    return SoDB::readAll(&in); // Coin says why (or reads a 3D Studio file)
  SoSeparator *root = new SoSeparator;
  root->ref();
  SoNode *top = nullptr;
  do {
    if (!SoDB::read(&in, top)) {
      root->unref();
      return nullptr;
    }
    if (top)
      root->addChild(top);
  } while (top && in.skipWhiteSpace());
  if (!in.eof()) {
    stoppedShort = true;
    // Coin reads the rest and says what it found there (once a process).
    if (SoSeparator *rest = SoDB::readAll(&in)) {
      rest->ref();
      rest->unref();
    }
  } else {
    // As readAll: done with the file, Coin connects its ROUTEs, releases its PROTO
    // definitions and runs its post-read callbacks (the file itself stays on the stack).
    in.popFile();
  }
  // As readAll: a lone top-level separator is the scene itself.
  if (root->getNumChildren() == 1 && root->getChild(0)->isOfType(SoSeparator::getClassTypeId())) {
    SoSeparator *only = static_cast<SoSeparator *>(root->getChild(0));
    only->ref();
    root->unref();
    only->unrefNoDelete();
    return only;
  }
  root->unrefNoDelete();
  return root;
}

// Runs Coin's reader over `in`. A binary file's nesting is not known before it is read (Coin
// tells a binary file by its header): the read gets a stack that holds the deepest nesting a
// file of this length can have. An ASCII file's braces are counted as Coin reads them (the
// read stops past the limit). Empty when it ran, else why it could not.
std::string readThroughCoin(SceneInput &in, size_t length, const std::string &shown,
                            SoSeparator *&root, bool &stoppedShort)
{
  root = nullptr;
  if (!in.isBinary()) {
    root = readWhole(in, stoppedShort);
    return std::string();
  }
  const size_t stack = binaryReadStack(length);
  std::string error;
  if (stack && runOnStack(
                   stack,
                   [&] {
                     root = readWhole(in, stoppedShort);
                     return 0;
                   },
                   error) >= 0)
    return std::string();
  return shown + ": a binary Inventor file of " + std::to_string(length) +
         " bytes is too long to be read safely" + (stack ? " (" + error + ")" : "") +
         "; write it as ASCII";
}

// Coin read the scene with errors it could go on from (a missing Inline, texture or File):
// the host goes on too, and they are warnings.
std::vector<std::string> warningsOf(const ReadErrors &errors)
{
  std::vector<std::string> warnings;
  const std::string coin = "Coin read error: ";
  for (const std::string &m : errors.messages())
    warnings.push_back(m.rfind(coin, 0) == 0 ? "Coin: " + m.substr(coin.size()) : m);
  return warnings;
}

// The steps over a scene's text: `path` is the file it was read from ("" for memory),
// `shown` how messages name it.
ReadResult readText(const std::string &text, const std::string &path, const std::string &shown,
                    const ReadOptions &options)
{
  ReadErrors errors(shown);
  NestingCount count;
  count.limit = kNestingLimit;
  SceneInput in(count, shown, !path.empty());
  in.setBuffer(text.data(), text.size());
  errors.readBy(&in);
  SoSeparator *root = nullptr;
  bool stoppedShort = false;
  {
    const SearchDirectory directory(path);
    FetchGuard fetching(&in, path, count);
    const std::string why = readThroughCoin(in, text.size(), shown, root, stoppedShort);
    if (!why.empty())
      return refused(why);
  }
  // The directories of the file read are no longer searched: what a node fetches after the
  // read (a copy of an Inline) is found where the read found it.
  in.closeFile();
  errors.finish();

  // Past the nesting limit Coin's reader gave up where the count stopped it (in this file or
  // one it includes): whatever it gave back is not the scene.
  if (count.passed) {
    if (root) {
      root->ref();
      root->unref();
    }
    return refused(nestedTooDeep(count));
  }
  // A node declared a field its class does not have: Coin's reader stopped before adding it
  // to the class's field list (NestingScan.h, SceneInput).
  if (!count.refused.empty()) {
    if (root) {
      root->ref();
      root->unref();
    }
    return refused(count.refused);
  }
  // Coin stops at what it cannot read as a node and gives back what it read before: the
  // rest of the file is lost, and a scene that is not what its file says is not acted on.
  if (root && stoppedShort) {
    root->ref();
    root->unref();
    return coinFailed(errors, shown + ": erroneous characters after end of scene graph");
  }
  if (!root)
    return coinFailed(errors, "cannot read " + shown);

  root->ref();
  holdConnectionSources(root);
  std::vector<std::string> warnings = warningsOf(errors);
  const std::string refusal = checkGraph(root, warnings);
  if (!refusal.empty()) {
    root->unref();
    return refused(refusal, std::move(warnings));
  }
  if (options.layOut)
    layOutScene(root);
  ReadResult result;
  result.root = root;
  result.warnings = std::move(warnings);
  return result;
}

} // namespace

// The file is read once, to its end, and Coin reads those bytes: what was counted is what
// was read, whatever happens to the file meanwhile, and a pipe reads like a file.
ReadResult readSceneFile(const std::string &path, const ReadOptions &options)
{
  std::string text, why;
  if (!readFileBytes(path, FileRead(), text, why))
    return refused(why);
  return readText(text, path, path, options);
}

ReadResult readSceneText(const std::string &text, const std::string &name,
                         const ReadOptions &options)
{
  return readText(text, std::string(), name, options);
}

} // namespace wtivhost
