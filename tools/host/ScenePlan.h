#pragma once
// What the Inventor and VRML writers decide before Coin's writer runs: the name each node is
// written under, the ROUTEs of the file, and (Inventor) how PROTO instances are written.

#include "NameSpace.h"
#include "ProtoWriter.h"

#include <map>
#include <set>
#include <string>
#include <vector>

class SoBase;
class SoField;
class SoFieldContainer;
class SoNode;
class SoProtoInstance;
class SoSFNode;

namespace wtivhost {

/*!
  The plan of one write of `root`.

  - The nodes of the file are those Coin's writer writes: children of Inventor groups and the
    nodes held in node fields; in VRML output a PROTO instance is written as the instance
    (its body is its definition's), in Inventor output as its expanded body. In VRML output
    each PROTO definition's text is made here, in the order of the file (ProtoWriter), and
    written in place of Coin's.
  - A node has a name in the output only if it had one, is written more than once (DEF/USE)
    or is an end of a ROUTE. Names are made legal in both formats (no reserved word, no
    character a reader stops at) and unique in the file: the first node keeps its name, the
    next ones are written `T_1`, `T_2`, ...
  - Every route between nodes of the file is written once, at the end, under those names. In
    Inventor output a route into or out of an instance's interface follows the connections
    of the interface to the body's own fields (through instances nested in instances); a
    route that reaches no field of the file is lost and named.
*/
class ScenePlan {
public:
  ScenePlan(SoNode *root, bool vrml);

  /// The name `base` is written under ("" for none). Nodes the plan did not meet (the
  /// bodies of PROTO definitions) are named by nameFor().
  const std::string *nameOf(const SoBase *base) const;
  /// A legal, unique name like `wanted` for a node the plan did not meet.
  std::string nameFor(const std::string &wanted);

  /// VRML: the text of a PROTO definition met in the file, written in its place.
  std::string protoText(const SoNode *proto) const;
  /// VRML: PROTO definitions to write before `node`, a statement of the file, once: those of
  /// instances below it whose definition stands in no node's children (Coin keeps a PROTO
  /// defined in a node's field list nowhere else). Empty after the first call.
  std::string takeTextBefore(const SoNode *node);

  /// "ROUTE A.f TO B.g" lines, in the order of the nodes that the routes lead into.
  const std::vector<std::string> &getRoutes(void) const { return routes; }
  /// Routes of the scene the file cannot hold: "ROUTE A.f TO B.g: why".
  const std::vector<std::string> &getLostRoutes(void) const { return lostRoutes; }
  /// Inventor: the instances whose bodies are written in their place.
  const std::vector<SoProtoInstance *> &getExpanded(void) const { return expanded; }
  /// The nodes outside the scene's graph that feed Inventor fields of the file (a
  /// connection "= Sphere { } . radius"): Coin's writer writes such a connection only when
  /// its source was counted as a node of the file, which the output does (SceneOutput).
  const std::vector<SoNode *> &getOutsideSources(void) const { return outsideSources; }
  /// Inventor: node fields set to no node, which Coin's Inventor reader does not take.
  const std::vector<SoSFNode *> &getEmptyNodeFields(void) const { return emptyNodeFields; }

private:
  struct End {
    SoFieldContainer *container;
    std::string field;
  };
  void walk(SoNode *root);
  void visit(SoFieldContainer *container, SoNode *node);
  void markConnected(SoFieldContainer *c);
  void collectRoutes(void);
  void sourcesOf(const SoField *field, std::vector<End> &ends, std::vector<const SoField *> &path,
                 bool &throughInterface, std::vector<End> *lost = nullptr);
  bool reachesFile(const SoField *field, std::vector<const SoField *> &path);
  bool inFile(const SoFieldContainer *c) const;
  void assignNames(void);
  std::string label(const SoFieldContainer *c) const;

  const bool vrml;
  std::vector<SoFieldContainer *> order; // the file's containers, first meeting first
  std::map<const SoBase *, int> refs;    // how often each is written
  std::map<const SoBase *, bool> routed;
  std::set<const SoFieldContainer *> engines; // engines whose inputs were looked at
  std::set<const SoBase *> routeNamed;        // ends of the file's ROUTEs
  int unnamed = 0;                            // "+N" names given so far
  std::vector<std::pair<End, End>> routeEnds;
  std::map<const SoBase *, std::string> names;
  NameSpace space; // the file's DEF names
  std::vector<std::string> routes, lostRoutes;
  std::vector<SoProtoInstance *> expanded;
  std::vector<SoSFNode *> emptyNodeFields;
  std::vector<SoNode *> outsideSources;
  ProtoWriter protos;                               // VRML: the definitions of the file
  std::map<const SoNode *, std::string> protoTexts; // PROTO node -> its definition
  std::map<const SoNode *, std::string> textBefore; // statement -> definitions it needs
};

} // namespace wtivhost
