#pragma once
// Reading a scene file with the guards every host of the library's scenes needs.

#include <wtivhost/Export.h>

#include <cstddef>
#include <string>
#include <vector>

class SoSeparator;

namespace wtivhost {

/// The deepest nesting the reader reads and acts on: braces in a text file, summed over the
/// files that include one another, and levels of the graph read (a node below another as its
/// child or as the value of one of its node fields).
constexpr int kNestingLimit = 10000;

/// How many files may include one another (Inline, EXTERNPROTO, File) below the scene file.
constexpr int kFileNestingLimit = 64;

/// The most bytes the files one scene includes (Inline, EXTERNPROTO, File) may read in all,
/// each file counted as at least kIncludedFileCost: files that include others more than once
/// multiply their reads (21 small files, each inlining the next twice, make 2^20 reads).
/// Past it a file is not read, with a warning.
constexpr size_t kIncludedBytesLimit = size_t(64) << 20;
/// What each included file counts for at the least, however short: its read and its graph.
constexpr size_t kIncludedFileCost = 4096;

/// How a read ended.
enum class ReadStatus {
  Ok,       ///< a graph, with the read errors Coin went on from as warnings
  Refused,  ///< not read, or not acted on, for the reason in `error`: a file that cannot be
            ///< opened, nesting past the limit, a binary file too long, a graph that holds itself
  CoinError ///< Coin gave no graph, or stopped short of the text's end; `error` holds its messages
};

/// What a read gives back.
struct ReadResult {
  /// The scene, referenced once (the caller unrefs it); NULL unless status is Ok.
  SoSeparator *root = nullptr;
  /// Read errors Coin went on from ("Coin: " and its message, with file and line, a missing
  /// Inline, texture or File among them), then what the graph check cleared. One entry each;
  /// an entry may hold more than one line.
  std::vector<std::string> warnings;
  /// Why there is no scene: one line of the reader's own (Refused) or Coin's messages
  /// (CoinError); empty for Ok.
  std::string error;
  ReadStatus status = ReadStatus::Ok;

  bool ok() const { return status == ReadStatus::Ok; }
};

struct ReadOptions {
  /// Lay the scene out after reading it: a pass of every KdMultiButton, then the sensor
  /// queues processed (what a host that reports, strictly converts or draws needs). false
  /// leaves the buttons as read: no layout pass runs, so no text node builds its hidden graph
  /// (what a plain Inventor or VRML 2.0 conversion of the scene as read needs).
  bool layOut = true;
};

/*!
  Reads the scene file at `path`, as kdscene reads it: the file is read once, to its end
  (uncompressed when gzip or bzip2 compressed; a pipe reads as a file), and Coin reads those
  bytes. Its braces are counted as Coin reads them: input nested deeper than kNestingLimit is
  refused where it passes the limit; a binary Inventor file (as Coin tells one, by its header)
  is read on a thread whose stack holds the deepest nesting a file of its length can have.
  Inlines, EXTERNPROTOs and File nodes are read through the library's guards (cycles, depth,
  regular files only, kIncludedBytesLimit in all). After the read the graph is checked (its nesting,
  cycles through plain groups, VRML Text font styles Coin cannot use) and, with options.layOut, laid
  out. Call init() (Init.h) first. Coin's read errors go to the result, not to Coin's handler,
  with the node types they name as the file being read spells them (Coin names a VRML 2.0
  file's FontStyle "VrmlFontStyle", its Shape "VRMLShape"; see readWord in NodeNames.h).
*/
WTIVHOST_API ReadResult readSceneFile(const std::string &path, const ReadOptions &options = {});

/// As readSceneFile, for a scene's text held in memory; `name` stands for it in the
/// messages (Coin's and the reader's own).
WTIVHOST_API ReadResult readSceneText(const std::string &text, const std::string &name,
                                      const ReadOptions &options = {});

} // namespace wtivhost
