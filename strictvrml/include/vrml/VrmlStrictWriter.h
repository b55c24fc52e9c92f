#pragma once
// VrmlStrictWriter: writes a scene as VRML 2.0 that a plain VRML 2.0 reader understands.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>
#include <vrml/VrmlExport.h>

class SoNode;
class SoOutput;

/*!
  Builds a copy of a scene made of standard VRML 2.0 nodes only, and writes it.

  - A VrmlNode with a strictVrmlReplacement() is written as that replacement, under the
    node's name and with the node's routes. A replacement that is geometry (a KdTextGraph's
    VRML Text) and stands directly in a group is put in a Shape whose Appearance holds the
    material the state gives the node where it stands (diffuse and emissive colour,
    transparency).
  - A VrmlNode that draws something other than its replacement (strictVrmlDrawing(): a
    KdTextGraph's solid or bevelled text, its alternate image) is written as what it draws:
    the triangles as IndexedFaceSets with normals, in the node's space, with the material
    the state gives each part; the image converted as the rest of the scene. A route into
    a field the written node lacks (the solid text's `string`) is named by getLostRoutes().
  - A VrmlNode of no standard VRML type and without a replacement is written as a
    WorldInfo whose `info` holds the values of its string fields.
  - Standard VRML nodes are copied with their field values; the nodes they hold are
    converted in turn.
  - Inventor parts are converted with Coin's SoToVRML2Action, which turns shapes (a
    KdMultiButton's geometry among them) into VRML geometry under VRML transforms. An
    Inventor group that holds VRML nodes becomes a VRML Group (a Switch a VRML Switch with
    the same choice), each VRML child under the transformation its Inventor siblings set
    up. A perspective camera becomes a Viewpoint, an orthographic camera a Viewpoint far
    back along its view direction whose narrow field of view frames its height (named by
    getApproximated()).
  - What cannot be expressed (nodes that carry no geometry,
    transform or appearance such as KdBMRenderOptions) is left out; getLeftOut() names
    each such node.
  - Every route between converted nodes runs between their copies, and every DEF name in
    the output is unique, so each ROUTE resolves when the file is read back. A route that
    cannot be written (one end left out or converted by Coin, or a field the copy lacks)
    is named by getLostRoutes().

  The scene itself is not changed: routes that a replacement takes over are put back, and
  the replacement keeps its own name. (A KdTextGraph builds its hidden graph when asked for
  its replacement.)

  The conversion keeps its own stack, and Coin's recursive conversion and writer run on a
  thread with a stack sized for the scene's depth. A scene nested deeper than maxDepth is
  refused with an error.
*/
class VRML_EXPORT VrmlStrictWriter {
public:
  /// Nesting depth (nodes below nodes, through children and node fields) past which
  /// convert() and write() refuse a scene.
  static const int maxDepth = 100000;

  VrmlStrictWriter(void);
  ~VrmlStrictWriter();

  /// The strict VRML 2.0 copy of `root`, referenced once (the caller unrefs it). NULL when
  /// the scene cannot be converted (getError() says why). The copy has the depth of the
  /// scene: destroying a very deep copy takes as much stack as converting it.
  SoNode *convert(SoNode *root);
  /// Converts `root` and writes it to `out` with the "#VRML V2.0 utf8" header. FALSE, with
  /// nothing written, when the scene cannot be converted.
  bool write(SoNode *root, SoOutput *out);

  /// One line per node left out by the last conversion: its type and, if named, its name.
  const std::vector<std::string> &getLeftOut(void) const { return leftOut; }
  /// One line per node of the last conversion written as something that shows nearly what it
  /// shows (an orthographic camera): its type, its name if it has one, and how.
  const std::vector<std::string> &getApproximated(void) const { return approximated; }
  /// One line per route of the scene that the last conversion could not write:
  /// "ROUTE From.field TO To.field" and the reason.
  const std::vector<std::string> &getLostRoutes(void) const { return lostRoutes; }
  /// Why the last convert() or write() failed; empty after a success.
  const std::string &getError(void) const { return error; }

private:
  // Clears the reports, measures the scene's depth and refuses a scene deeper than maxDepth.
  bool start(SoNode *root, size_t &depth);
  // Runs `work` on a thread with a stack for `depth` levels; FALSE when none can start.
  bool runDeep(size_t depth, const std::function<void()> &work);
  // The conversion itself, on the calling thread (an empty Group for no scene).
  SoNode *convertHere(SoNode *root);

  std::vector<std::string> leftOut;
  std::vector<std::string> approximated;
  std::vector<std::string> lostRoutes;
  std::string error;
};
