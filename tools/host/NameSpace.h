#pragma once
// The DEF names of one namespace of a written file: the file's own, or one PROTO body's.

#include <map>
#include <string>

namespace wtivhost {

/*!
  Hands out names that both Inventor and VRML 2.0 readers take back as written: no reserved
  word (`TO` is written `TO_`), no character a reader ends a name at, no digit or '-' first,
  and unique in the namespace: the first `T` keeps its name, the next ones are `T_1`, `T_2`, ...
*/
class NameSpace {
public:
  /// A legal name like `wanted`, not given out before in this namespace.
  std::string unique(const std::string &wanted);

private:
  std::map<std::string, int> taken; // names given, and the last suffix given to each
};

} // namespace wtivhost
