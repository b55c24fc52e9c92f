#pragma once
// A file a kdscene command writes, which appears whole or not at all.

#include <cstdio>
#include <string>

namespace kdscene {

/*!
  The output a command names with -o. Everything is written to a temporary file first and
  reaches the name only once it is complete, so a write that fails (a full disk, a crash of
  Coin's writer, an interrupt) leaves whatever the name held before, the input file of an
  in-place convert included, and no partial file:

  - a file name: the temporary file lies beside it (same folder, so that the rename is one
    step), named `.NAME.kdscene-XXXXXX`; commit() flushes it to the disk and renames it over
    the name, with the mode the name had (a new file: 0666 less the umask). Until then a
    SIGINT, SIGTERM, SIGHUP or SIGPIPE removes it before the process ends.
  - `-` (standard output): the temporary file lies in $TMPDIR (else /tmp) with no name at
    all, so nothing is left whatever ends the process; commit() copies it to standard output.
  - an existing file that is not a regular one (a FIFO, a device) is written directly.

  A file that the command did not make is never removed.
*/
class OutputFile {
public:
  OutputFile() = default;
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;
  /// Removes the temporary file unless commit() succeeded.
  ~OutputFile();

  /// Makes the temporary file for `name`. False, with why, when it cannot be made.
  bool open(const std::string &name, std::string &error);
  /// Where the output is written: a stream on the temporary file (binary, at its start).
  std::FILE *file() const { return stream; }
  /// The name in messages: the file name, or "standard output".
  const std::string &displayName() const { return shownName; }
  /// Puts what was written in place. False, with why, when it cannot (the name then keeps
  /// what it held).
  bool commit(std::string &error);

private:
  void discard();

  std::string target;    // the name given to open(), a symbolic link followed
  std::string shownName; // how messages name it
  std::string temporary; // the temporary file's name; empty when it has none
  std::FILE *stream = nullptr;
  bool toStandardOutput = false;
  bool direct = false; // written to the target itself (not a regular file)
  unsigned mode = 0;   // the mode the renamed file gets
};

} // namespace kdscene
