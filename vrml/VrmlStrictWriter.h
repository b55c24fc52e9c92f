#pragma once
// VrmlStrictWriter: writes a scene as VRML 2.0 that a plain VRML 2.0 reader understands.

#include <map>
#include <set>
#include <string>
#include <vector>

class SoNode;
class SoOutput;
class SoFieldContainer;

/*!
  Builds a copy of a scene made of standard VRML 2.0 nodes only, and writes it.

  - A VrmlNode with a strictVrmlReplacement() is written as that replacement (so a node
    keeps its name and the routes that the replacement took over).
  - A VrmlNode of no standard VRML type and without a replacement is written as a
    WorldInfo whose `info` holds the values of its string fields.
  - Standard VRML nodes are copied with their field values; the nodes they hold are
    converted in turn. Routes between converted nodes are kept; a node's internal wiring
    (connections its VrmlNode ends call no route) is not.
  - Inventor parts are converted with Coin's SoToVRML2Action, which turns shapes (a
    KdMultiButton's geometry among them) into VRML geometry under VRML transforms.
  - What cannot be expressed (nodes that carry no geometry, transform or appearance, such
    as KdBMRenderOptions) is left out; getLeftOut() names each such node.

  The scene itself is not changed, except by what replacements do when they are asked for
  (a KdTextGraph builds its hidden graph and hands its routes to its VRML Text).
*/
class VrmlStrictWriter {
public:
  VrmlStrictWriter(void);
  ~VrmlStrictWriter();

  /// The strict VRML 2.0 copy of `root`, referenced once (the caller unrefs it).
  SoNode *convert(SoNode *root);
  /// Converts `root` and writes it to `out` with the "#VRML V2.0 utf8" header.
  void write(SoNode *root, SoOutput *out);
  /// One line per node left out by the last convert(): its type and, if named, its name.
  const std::vector<std::string> &getLeftOut(void) const { return leftOut; }

private:
  SoNode *convertNode(SoNode *node);
  SoNode *convertVrml(SoNode *node);
  SoNode *convertInventor(SoNode *node);
  SoNode *convertMixedGroup(SoNode *group);
  SoNode *copyStandardVrml(SoNode *node);
  SoNode *makeWorldInfo(SoNode *node);
  SoNode *convertInventorRun(const std::vector<SoNode *> &run);
  bool holdsVrml(SoNode *node);
  void reportUnconvertible(SoNode *node);
  void noteLeftOut(SoNode *node);
  void copyRoutes(void);

  std::map<SoNode *, SoNode *> converted; // original -> copy (NULL: left out)
  std::set<SoNode *> inProgress;
  std::map<SoNode *, bool> vrmlInside;
  std::set<SoNode *> reported;
  std::vector<std::string> leftOut;
};
