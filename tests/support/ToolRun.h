#pragma once
// Running the project's programs from a test, on files in a temporary directory.

#include <string>
#include <vector>

namespace wtivtest {

/// The whole content of a file ("" when it cannot be read).
std::string slurp(const std::string &path);

/// A fresh directory for the files of one test, removed with its contents at the end.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  std::string path(const std::string &name) const { return dir + "/" + name; }
  /// Writes `text` to the file `name` in the directory and returns its path.
  std::string write(const std::string &name, const std::string &text) const;

private:
  std::string dir;
};

struct ToolRun {
  int status = -1;      ///< exit status; -1 when the process did not exit normally
  bool crashed = false; ///< ended by a signal
  std::string out, err;
};

/// The file name ending kdscene convert writes a format flag's output under: ".iv" for
/// --inventor, ".wrl" for --vrml and --strict-vrml (convert takes the format from it).
inline std::string convertEnding(const std::string &flag)
{
  return flag == "--inventor" ? ".iv" : ".wrl";
}

/// One word for the shell, in single quotes.
std::string shellQuote(const std::string &word);

/// Runs `program` with `args`; `input` (when given) is its standard input, else /dev/null.
/// In the sanitizer build the programs are sanitized too; LeakSanitizer's summary of the
/// suppressions it used is kept off standard error, which the tests read.
ToolRun runProgram(const std::string &program, const std::vector<std::string> &args,
                   const std::string *input = nullptr);

// The test programs that run a built program are given its path as a definition.
#ifdef KDSCENE
/// Runs kdscene with `args`; `input` (when given) is its standard input, else /dev/null.
inline ToolRun kdscene(const std::vector<std::string> &args, const std::string *input = nullptr)
{
  return runProgram(KDSCENE, args, input);
}
#endif
#ifdef PLAIN_READER
/// Plain Coin (no library classes) reading `file`: one line per node ("node TYPE NAME"),
/// route, VRML text line and WorldInfo line; status 1 when the file cannot be read.
inline ToolRun plainRead(const std::string &file)
{
  return runProgram(PLAIN_READER, {file});
}
#endif

} // namespace wtivtest
