#pragma once
// What the layout made of a scene: every button and text node, as text or JSON.

#include <wtivhost/Export.h>

#include <string>
#include <vector>

class SoNode;

namespace wtivhost {

enum class ReportFormat {
  Text, ///< for people, as `kdscene layout` prints it
  /// One JSON document, as `kdscene layout --json` prints it: numbers at full float
  /// precision, in the fewest digits that read back to the same float. It is UTF-8 and valid
  /// JSON whatever the scene holds: a byte of a scene's string that is not part of a UTF-8
  /// sequence is written as U+FFFD (the replacement character).
  Json,
  /// As Json, but such a byte is written as the escape \udcXX (XX its value), the lone
  /// surrogate that Python's "surrogateescape" error handler makes of it: Python's json
  /// module reads the scene's bytes back (what the Python module's layout() uses). Readers
  /// that refuse lone surrogates (nlohmann-json among them) refuse such a document.
  JsonSurrogateEscapes
};

/// The layout report of a scene, and what the layout could not do with it.
struct LayoutReport {
  /// For each KdMultiButton its policy, margins, size, the variants and the one shown, the
  /// button transform and the content box it was sized to; for each KdTextGraph its form,
  /// lines and font metrics. Every such node the layout reaches, each once: in traversal
  /// order, then the text nodes reached only through a button's attachTo, then the rest
  /// (in an alternate image, in attached content, in node fields), depth first, each step
  /// through a node field named `.field`. A node is named by its DEF name, an
  /// unnamed one by its path (`/Separator[0]/KdMultiButton[3]`).
  std::string report;
  /// One entry per thing the layout cannot use or measured otherwise than the fields say:
  /// "button NAME: REASON" (no Inventor Switch in its geometry, nothing attached, ...), then
  /// "text NAME: REASON" (a fontStyle that holds no FontStyle). kdscene prints each as
  /// "kdscene COMMAND: warning: " and the entry.
  std::vector<std::string> warnings;
};

/// Reports the scene as it is: lay it out first (layOutScene, or a read with layOut).
WTIVHOST_API LayoutReport layoutReport(SoNode *root, ReportFormat format = ReportFormat::Text);

} // namespace wtivhost
