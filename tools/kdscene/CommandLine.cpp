#include "CommandLine.h"

#include <algorithm>

namespace kdscene {

CommandLine::CommandLine(const std::vector<std::string> &words,
                         const std::vector<std::string> &flags,
                         const std::vector<std::string> &valued)
{
  auto known = [](const std::vector<std::string> &list, const std::string &w) {
    return std::find(list.begin(), list.end(), w) != list.end();
  };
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
          error =
              known(flags, name) ? "option " + name + " takes no value" : "unknown option " + name;
          return;
        }
      } else if (known(flags, w)) {
        values[w] = "";
      } else if (known(valued, w)) {
        if (i + 1 >= words.size()) {
          error = "option " + w + " needs a value";
          return;
        }
        values[w] = words[++i];
      } else {
        error = "unknown option " + w;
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
