#pragma once
// The nesting of a scene as Coin reads it, and the bytes of a scene file, read once.

#include <Inventor/SoInput.h>

#include <cstddef>
#include <string>

namespace wtivhost {

/// The braces Coin has read in one scene and the files it includes, against a limit. Every
/// node's fields sit inside one pair of them, and Coin's reader recurses once for each, so the
/// count is the nesting Coin's reader has reached.
struct NestingCount {
  int limit = 0;
  int depth = 0;       ///< braces open now
  bool passed = false; ///< a brace took the count past `limit`; every read fails from then on
  std::string where;   ///< the file (as messages name it) and
  int line = 0;        ///< the line of the brace that passed the limit
};

/*!
  Coin's input over a scene's text in memory, which counts the braces Coin's reader takes from
  it as it takes them: '{' and '}' read as characters open and close a level (whatever else
  reads them, strings and comments among them, reads them as text), a character put back is
  taken back. Coin reads a node's body between two such reads, so the count sees exactly the
  nesting Coin reads, however the text hides it from a scan of its own. A brace past the limit
  fails that read and every read after it (Coin then gives up the read), with a read error.
  Binary files hold no braces: their nesting is bounded by the stack they are read on.
*/
class SceneInput : public SoInput {
public:
  /// `name` names the text in messages (for the line where the limit is passed). A text
  /// read `asFile` needs a header, as Coin needs one of a file it opens (text handed over in
  /// memory reads as Inventor without one).
  SceneInput(NestingCount &count, const std::string &name, bool asFile)
      : count(count), name(name), asFile(asFile)
  {
  }

  SbBool get(char &c) override;
  SbBool read(char &c) override;
  SbBool read(char &c, SbBool skip) override;
  void putBack(const char c) override;
  void putBack(const char *str) override;
  SbBool eof() const override;
  SbBool isValidFile() override;
  SbBool isValidBuffer() override;
  /// Coin's location, with the text's name for "<memory>".
  void getLocationString(SbString &string) const override;

  using SoInput::popFile;
  using SoInput::skipWhiteSpace;

private:
  /// Counts a character taken; false when it passed the limit.
  bool took(char c);

  NestingCount &count;
  const std::string name;
  const bool asFile;
};

/// The directory of a scene file read from memory is searched first for what it includes, as
/// when Coin opens the file itself; for as long as the object lives ("" or a bare name: none).
class SearchDirectory {
public:
  explicit SearchDirectory(const std::string &path);
  ~SearchDirectory();
  SearchDirectory(const SearchDirectory &) = delete;
  SearchDirectory &operator=(const SearchDirectory &) = delete;

private:
  std::string dir;
};

/// The stack a thread needs to read a binary Inventor file of `length` bytes, however it
/// nests; 0 when that is more than the reader reserves.
size_t binaryReadStack(size_t length);

/// How a scene file may be read.
struct FileRead {
  /// Only a regular file, opened without waiting: what a scene includes (a device, a FIFO or a
  /// directory named there would block or never end).
  bool regularOnly = false;
  /// The most bytes to read, as stored and uncompressed (0: no bound); past it nothing is kept.
  size_t limit = 0;
};

/*!
  Reads the file at `path` through one open, to its end, uncompressed when it is gzip or
  bzip2 compressed (Coin reads both): what Coin is then given to read, so that the bytes
  counted are the bytes read, and a pipe (standard input, a process substitution) is read as
  a file. Returns false with `why` set ("cannot open PATH: reason", "...: it is a directory",
  "...: not a regular file", "...: more than N bytes") when there is nothing to read.
*/
bool readFileBytes(const std::string &path, const FileRead &how, std::string &text,
                   std::string &why);

} // namespace wtivhost
