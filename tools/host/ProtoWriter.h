#pragma once
// The PROTO definitions of a VRML 2.0 file, written by the host library itself: Coin's writer
// drops the ROUTEs of a PROTO body, the IS of an exposedField's events, PROTOs defined inside
// a node, and crashes on an instance of a PROTO defined inside another's body.

#include <set>
#include <string>
#include <vector>

class SoNode;
class SoProto;

namespace wtivhost {

/*!
  Writes PROTO definitions as text for one VRML 2.0 file:

  - the interface, each field and exposedField with its default value, events by type;
  - the body, each node with its field values or `IS`, DEF/USE where a node is written twice,
    and the body's ROUTEs; a body is a namespace of its own: a node has a name there only if
    it had one, is written twice or is an end of a ROUTE, and names are unique (`T_1`);
  - a PROTO defined in the body where it stands, and a PROTO an instance needs whose
    definition is in no node's children (Coin keeps those of a node's field list nowhere
    else) just before the first node that holds such an instance.

  The data comes from an instance made of the definition for the write (Coin keeps the body,
  its IS and its ROUTEs private): its body is a copy of the definition's, with the IS as
  connections from the instance's interface and the ROUTEs as connections between the copy's
  nodes; it is released after. An EXTERNPROTO is written by Coin's writer (its URLs are Coin's
  to know).

  Each definition is written once in the file; definition() of one written before gives "".
  Text lines end with '\n' and are indented from column 0 by their own nesting.
*/
class ProtoWriter {
public:
  /// The definitions `proto` needs that are not written yet, then its own.
  std::string definition(SoProto *proto);
  /// The definitions, not written yet, of the PROTOs of the instances among `nodes` (for
  /// nodes about to be written).
  std::string neededBy(const std::vector<SoNode *> &nodes);

  bool isWritten(const SoProto *proto) const { return written.count(proto) > 0; }

private:
  std::set<const SoProto *> written;
};

} // namespace wtivhost
