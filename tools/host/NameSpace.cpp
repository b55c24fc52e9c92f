#include "NameSpace.h"

#include <cctype>
#include <cstring>

namespace wtivhost {

namespace {

// Words either format reads as keywords, never as a DEF name.
const char *const kReserved[] = {
    "DEF",       "USE",        "ROUTE",          "TO",         "IS",       "PROTO", "EXTERNPROTO",
    "NULL",      "TRUE",       "FALSE",          "eventIn",    "eventOut", "field", "exposedField",
    "inputOnly", "outputOnly", "initializeOnly", "inputOutput"};

bool reserved(const std::string &name)
{
  for (const char *word : kReserved)
    if (name == word)
      return true;
  return false;
}

// Characters of a name that both readers take: no white space or control character, none of
// the characters either reader ends a name at ('+' starts Coin's own "+N" suffix), and no
// digit or '-' first.
std::string legal(const std::string &wanted)
{
  std::string name;
  for (unsigned char c : wanted)
    name += (c <= ' ' || c == 127 || std::strchr("\"#'+,.[\\]{}", c)) ? '_' : char(c);
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])) || name[0] == '-')
    name.insert(name.begin(), '_');
  if (reserved(name))
    name += '_';
  return name;
}

} // namespace

std::string NameSpace::unique(const std::string &wanted)
{
  const std::string base = legal(wanted);
  auto at = this->taken.find(base);
  if (at == this->taken.end()) {
    this->taken[base] = 0;
    return base;
  }
  for (;;) {
    const std::string next = base + "_" + std::to_string(++at->second);
    if (this->taken.emplace(next, 0).second)
      return next;
  }
}

} // namespace wtivhost
