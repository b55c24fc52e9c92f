#pragma once
// StrictFile: the text of a strict VRML 2.0 file, written from the converted scene.

#include <string>

class SoNode;
class SoOutput;

namespace strictvrml {

/*!
  Writes the converted scene (standard VRML 2.0 nodes only) as VRML 97 text, without Coin's
  write action, which a plain reader cannot always follow:

  - A node is written with DEF only when it bears a name (nameUniquely() names every node
    that is used twice or routed); Coin's writer DEFs every child of a VRML group under a
    made-up name ("_+0").
  - Each ROUTE names the event it reaches as VRML 97 spells it: `set_spine` for a field
    that is not exposed, where Coin writes the field's name (`spine`), which a plain reader
    rejects. The routes follow the nodes, at the end of the file.
  - The indentation stops growing past a few levels, so the size of the file follows the
    number of nodes, not their depth.

  Fields at their default value and the events of a node are not written, except a
  Script's declarations. Each value is written as Coin writes that field.
*/
void writeStrictFile(SoNode *root, SoOutput *out);

/// The event a route into `field` of `node` reaches, as VRML 97 names it.
std::string eventInName(const SoNode *node, const char *field);

} // namespace strictvrml
