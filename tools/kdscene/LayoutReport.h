#pragma once
// What the layout made of a scene: every button and text node, as text or JSON.

#include <Inventor/SbBox3f.h>
#include <Inventor/SbMatrix.h>
#include <string>
#include <vector>

class SoNode;

namespace kdscene {

struct TextReport {
  std::string name;  ///< DEF name, or the node's path when unnamed
  int textType = 0;
  std::string form;  ///< "vrml-text", "solid-text", "alternate-image" or "none"
  std::vector<std::string> lines;
  float fontSize = 0, spacing = 0;
  std::string justify, family, style, fontName;
  bool beveled = false, rendersImage = false;
};

struct ButtonReport {
  std::string name;
  std::string policy, alignment;
  float width = 0, height = 0;
  int variant = -1;     ///< whichChild of the button's variant switch; -1 when it has none
  int variants = 0;     ///< children of that switch
  SbMatrix transform;   ///< what the button transform holds
  bool hasTransform = false;
  SbBox3f content;      ///< bounding box of the attached content, as measured
  std::string contentText; ///< name of the first KdTextGraph in the content, "" for none
};

/// Collects the reports of every KdMultiButton and KdTextGraph in the scene, in traversal
/// order (each node once, however often it is used).
void collectReports(SoNode *root, std::vector<ButtonReport> &buttons,
                    std::vector<TextReport> &texts);

std::string formatText(const std::vector<ButtonReport> &buttons,
                       const std::vector<TextReport> &texts);
std::string formatJson(const std::vector<ButtonReport> &buttons,
                       const std::vector<TextReport> &texts);

} // namespace kdscene
