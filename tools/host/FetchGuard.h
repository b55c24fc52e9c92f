#pragma once
// The guard around the files a scene file includes (Inline, EXTERNPROTO, File).

#include <string>

class SoInput;

namespace wtivhost {

/*!
  Marks the read of a scene file: `input` reads `path` ("" for text in memory), whose text
  nests `depth` deep. The first guard makes the host library read every Inline node,
  EXTERNPROTO definition and Inventor File node itself, for good (a node copied after the
  read reads its file again). A file that is being read already (a cycle), or one that would
  take the files read inside one another past kFileNestingLimit or their nesting past
  kNestingLimit, is not read, with a read error posted at the including node. An Inline or
  File is then left empty; an EXTERNPROTO stays undefined, which fails the read as Coin fails
  it for a file it cannot find.
*/
class FetchGuard {
public:
  FetchGuard(SoInput *input, const std::string &path, int depth);
  ~FetchGuard();

  FetchGuard(const FetchGuard &) = delete;
  FetchGuard &operator=(const FetchGuard &) = delete;
};

} // namespace wtivhost
