#pragma once
// Writing a scene in the three formats the library's hosts write.

#include <wtivhost/Export.h>

#include <cstdio>
#include <string>
#include <vector>

class SoNode;

namespace wtivhost {

enum class Format {
  /// Open Inventor ASCII, the scene as it stands: the four node names as they are, every
  /// string value as it was read, a VRML font style as `VRMLFontStyle` except as the
  /// `fontStyle` of a KdTextGraph. A PROTO instance is written as its expanded body and no
  /// PROTO definition is written; a route through an interface runs between the body's own
  /// fields, and one that cannot be kept is named in `lostRoutes`.
  Inventor,
  /// VRML 2.0 with the library's nodes as they are; an Inventor node whose name VRML 2.0
  /// also has (`Switch`, `Transform`, ...) is written as `SoSwitch` and so on, so that it is
  /// read back as the Inventor node.
  Vrml,
  /// VRML 2.0 that a plain VRML 2.0 reader understands (VrmlStrictWriter): write a laid-out
  /// scene, since it writes the geometry as laid out.
  StrictVrml
};

/// What a write gives back.
struct WriteResult {
  /// Why nothing (or not all) was written; empty after a success.
  std::string error;
  /// Strict VRML: one entry per node left out, as it had no VRML 2.0 equivalent.
  std::vector<std::string> leftOut;
  /// Strict VRML: one entry per node written as something that shows nearly what it shows
  /// (an orthographic camera as a Viewpoint far back), and how.
  std::vector<std::string> approximated;
  /// One entry per route left out ("ROUTE A.f TO B.g: why"): in Inventor and VRML output a
  /// route through a PROTO interface that reaches no field of the file, or one into a VRML
  /// node's field from an engine or from a node that is not in the file.
  std::vector<std::string> lostRoutes;
  /// One entry per value an Inventor file cannot spell, and how it was written instead (a
  /// string with a quote before a line break).
  std::vector<std::string> notKept;

  bool ok() const { return error.empty(); }
};

/// Writes root to the file at `path` (made or emptied). The writing runs in this process:
/// Coin's writer crashes on a few scenes it reads (kdscene runs this in a child process).
WTIVHOST_API WriteResult writeScene(SoNode *root, Format format, const std::string &path);
/// Writes root to an open file (standard output, say), which is flushed and left open;
/// `name` stands for it in messages.
WTIVHOST_API WriteResult writeScene(SoNode *root, Format format, std::FILE *file,
                                    const std::string &name);
/// Writes root into `text`.
WTIVHOST_API WriteResult writeSceneToText(SoNode *root, Format format, std::string &text);

} // namespace wtivhost
