#pragma once
// Command-line parsing for kdscene's subcommands.

#include <map>
#include <string>
#include <vector>

namespace kdscene {

/*!
  The words after the subcommand: options of the form --name, --name VALUE, --name=VALUE,
  -o VALUE, and positional arguments ("-" alone is positional: standard input or output). Each
  subcommand says which options it knows and which take a value; anything else is a usage
  error with a message.
*/
class CommandLine {
public:
  CommandLine(const std::vector<std::string> &words, const std::vector<std::string> &flags,
              const std::vector<std::string> &valued);

  bool ok() const { return error.empty(); }
  const std::string &getError() const { return error; }
  bool has(const std::string &option) const { return values.count(option) != 0; }
  std::string value(const std::string &option, const std::string &fallback = "") const;
  const std::vector<std::string> &positional() const { return args; }

private:
  std::map<std::string, std::string> values;
  std::vector<std::string> args;
  std::string error;
};

/// The word of `known` nearest to `word` (a slip of the keyboard away: edit distance within
/// a third of its length, at least 2), or "" when none is that near.
std::string nearestWord(const std::string &word, const std::vector<std::string> &known);

/// "unknown WHAT WORD", with "(did you mean NEAREST?)" when a known word is near.
std::string unknownWord(const std::string &what, const std::string &word,
                        const std::vector<std::string> &known);

} // namespace kdscene
