#pragma once
// The guard around the files a scene file includes (Inline, EXTERNPROTO, File).

#include <string>

class SoInput;

namespace wtivhost {

class SceneInput;
struct NestingCount;

/*!
  Marks the read of a scene file: `input` reads `path` ("" for text in memory), its braces
  counted in `count`. The first guard makes the host library read every Inline node,
  EXTERNPROTO definition and Inventor File node itself, for good (a node copied after the
  read reads its file again): each file once into memory, read by an input that adds its
  braces to the same count (so their nesting is summed as Coin reads it). A file that is being
  read already (a cycle), one that would take the files read inside one another past
  kFileNestingLimit, anything but a regular file (a device or a FIFO would never end or
  block), and a file past the kIncludedBytesLimit the scene's included files may read in all,
  is not read, with a read error posted at the including node. An Inline or
  File is then left empty; an EXTERNPROTO stays undefined, which fails the read as Coin fails
  it for a file it cannot find.
*/
class FetchGuard {
public:
  FetchGuard(SceneInput *input, const std::string &path, NestingCount &count);
  ~FetchGuard();

  FetchGuard(const FetchGuard &) = delete;
  FetchGuard &operator=(const FetchGuard &) = delete;

  /// The input that reads the innermost file being read under a guard, where Coin posts
  /// its read errors; NULL when no guarded read runs.
  static SoInput *readingInput();
};

} // namespace wtivhost
