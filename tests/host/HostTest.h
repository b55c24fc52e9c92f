#pragma once
// What the host library's tests share: reading what a call said.

#include <string>
#include <vector>

namespace hosttest {

inline bool has(const std::string &text, const std::string &part)
{
  return text.find(part) != std::string::npos;
}

/// The lines of a warning list, one a line, for a failure message.
inline std::string joined(const std::vector<std::string> &lines)
{
  std::string all;
  for (const std::string &l : lines)
    all += l + "\n";
  return all;
}

} // namespace hosttest
