/*
 * Sorts a subcommand's words into option values and positional arguments, and words the message
 * for an option that is not known. The constructor parses in one pass and stops at the first
 * error, so ok() has to be asked before the values and arguments are used: they may be only partly
 * filled. For a misspelt option it offers the nearest known one by edit distance.
 */
#include "CommandLine.h"

#include <algorithm>

namespace kdscene {

namespace {
// The edit distance (insertions, deletions, substitutions) between two words.
size_t editDistance(const std::string &a, const std::string &b)
{
  // One row of the table is enough: after pass i, row[j] is the distance from the first i letters
  // of a to the first j of b. From "ab" to "b" the row goes 0 1, then 1 1, then 2 1, so the result
  // is 1.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j)
    row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}
} // namespace

std::string nearestWord(const std::string &word, const std::vector<std::string> &known)
{
  // Close enough to be a slip of the keyboard: within a third of the word's length.
  std::string best;
  // The + 1 lets the strict test below accept the limit itself: "--jsn" has five characters, so
  // distances up to 2 pass. Of equally near words the first stays.
  size_t bestDistance = std::max<size_t>(2, word.size() / 3) + 1;
  for (const std::string &k : known) {
    const size_t d = editDistance(word, k);
    if (d < bestDistance) {
      bestDistance = d;
      best = k;
    }
  }
  return best;
}

std::string unknownWord(const std::string &what, const std::string &word,
                        const std::vector<std::string> &known)
{
  const std::string near = nearestWord(word, known);
  return "unknown " + what + " " + word + (near.empty() ? "" : " (did you mean " + near + "?)");
}

CommandLine::CommandLine(const std::vector<std::string> &words,
                         const std::vector<std::string> &flags,
                         const std::vector<std::string> &valued)
{
  auto known = [](const std::vector<std::string> &list, const std::string &w) {
    return std::find(list.begin(), list.end(), w) != list.end();
  };
  std::vector<std::string> options(flags);
  options.insert(options.end(), valued.begin(), valued.end());
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string &w = words[i];
    if (w.size() > 1 && w[0] == '-') {
      // --name=VALUE is --name VALUE in one word; a single-dash option takes its value in
      // the next word only.
      const size_t equals = w.compare(0, 2, "--") == 0 ? w.find('=') : std::string::npos;
      if (equals != std::string::npos) {
        const std::string name = w.substr(0, equals);
        if (known(valued, name)) {
          values[name] = w.substr(equals + 1);
        } else {
          error = known(flags, name) ? "option " + name + " takes no value"
                                     : unknownWord("option", name, options);
          return;
        }
      } else if (known(flags, w)) {
        // The empty value still makes an entry, which is what has() looks for.
        values[w] = "";
      } else if (known(valued, w)) {
        if (i + 1 >= words.size()) {
          error = "option " + w + " needs a value";
          return;
        }
        // The next word is taken even when it starts with a dash, so "-o -" works.
        values[w] = words[++i];
      } else {
        error = unknownWord("option", w, options);
        return;
      }
    } else {
      args.push_back(w);
    }
  }
}

std::string CommandLine::value(const std::string &option, const std::string &fallback) const
{
  auto it = values.find(option);
  return it == values.end() ? fallback : it->second;
}

} // namespace kdscene
