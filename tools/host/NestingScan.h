#pragma once
// The nesting of a scene as Coin reads it, and the bytes of a scene file, read once.

#include <Inventor/SoInput.h>

#include <cstddef>
#include <string>
#include <vector>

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
  /// Why the read was refused (empty: it was not): a node whose class shares one field list
  /// among its nodes declared a field the class does not have, which Coin's reader would add
  /// to that list for every node of the class; or a PROTO's definition used the PROTO, which
  /// Coin would instantiate without end. Every read fails from then on.
  std::string refused;
};

/*!
  Coin's input over a scene's text in memory, which counts the braces Coin's reader takes from
  it as it takes them: '{' and '}' read as characters open and close a level (whatever else
  reads them, strings and comments among them, reads them as text), a character put back is
  taken back. Coin reads a node's body between two such reads, so the count sees exactly the
  nesting Coin reads, however the text hides it from a scan of its own. A brace past the limit
  fails that read and every read after it (Coin then gives up the read), with a read error.
  Binary files hold no braces: their nesting is bounded by the stack they are read on.

  It also watches the field declarations Coin reads (an extension node's `fields [ SFNode
  extra ]`, or a binary file's field descriptions): Coin adds a declared field its node's
  class does not have to the field list the class shares among all its nodes, where it
  stands at the offset of the declaring node's new field, so that every other node of the
  class then has a field at a wild address (the next read of such a node, or any walk of its
  fields, reads through it). Such a declaration fails the read before Coin adds it, with a
  read error and NestingCount::refused set; declarations of fields the class has (as Coin
  writes our nodes) and those of nodes with field lists of their own (unknown nodes, Scripts,
  PROTO instances) read as ever. A PROTO whose definition uses the PROTO itself (Coin would
  instantiate it without end) fails the read the same way.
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
  SbBool read(SbName &n, SbBool validIdent = FALSE) override;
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
  /// A PROTO whose definition is being read: its name, the braces open before it, whether
  /// its body has begun, the line of its name.
  struct Proto {
    SbName name;
    int depth;
    bool inBody;
    int line;
  };
  /// Counts a character taken; false when it passed the limit.
  bool took(char c);
  /// Follows the identifiers Coin reads for the field declarations among them; false when
  /// one declares a field the declaring node's class does not have (refused).
  bool declares(const SbName &n);
  /// Refuses the read: `proto`'s definition names it.
  bool usesItself(const Proto &proto);
  /// The line Coin's reader stands on.
  int line() const;
  /// The reads go on: the limit not passed, nothing refused.
  bool reading() const { return !count.passed && count.refused.empty(); }

  NestingCount &count;
  const std::string name;
  const bool asFile;
  SbName lastNode;             ///< the last identifier that may name the node being read
  SbName owner;                ///< the node whose field declarations are being read
  bool afterFieldType = false; ///< a field type was read: the declared name comes next
  bool afterDeclared = false;  ///< the last identifier was a declared field's name
  bool afterProto = false;     ///< PROTO or EXTERNPROTO was read: its name comes next
  bool afterExtern = false;    ///< and it was EXTERNPROTO, which has no body
  std::vector<Proto> protos;   ///< innermost last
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
