/*
 * Reads the buttons and text nodes of a scene into plain records and prints those as text or JSON.
 * collectReports searches the graph and fills one record per node; formatText and formatJson work
 * from the records alone and do not touch the scene. Nothing here asks for a layout pass, so a
 * caller that wants laid-out values has to run it before collecting. Both formats share the number
 * formatting and the matrix decomposition, and differ in how they show a missing or non-finite
 * value.
 */
#include "LayoutReport.h"

#include <Inventor/SbViewportRegion.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/lists/SoPathList.h>
#include <Inventor/nodes/SoSwitch.h>
#include <Inventor/nodes/SoTransform.h>
#include <wtivnodes/KdMultiButton.h>
#include <wtivnodes/KdTextGraph.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>

namespace kdscene {

namespace {

// A named node goes by its name alone. Otherwise the name is built from type and child index at
// each step below the head of the path, which has no index of its own: a Separator as child 2
// holding a Group as child 0 gives "/Separator[2]/Group[0]". A path of one node has no steps and
// gives just its type.
std::string pathName(const SoPath *path)
{
  const SoNode *tail = path->getTail();
  if (tail->getName().getLength()) return tail->getName().getString();
  std::string s;
  for (int i = 1; i < path->getLength(); ++i) {
    const SoNode *n = path->getNode(i);
    s += "/" + std::string(n->getTypeId().getName().getString()) + "[" +
         std::to_string(path->getIndex(i)) + "]";
  }
  return s.empty() ? "/" + std::string(tail->getTypeId().getName().getString()) : s;
}

// The search also matches types derived from the one asked for, and root itself. The path belongs
// to the search action and goes with it; the node returned is not referenced here and lives only
// as long as the graph holds it.
SoNode *findFirst(SoNode *root, SoType type)
{
  if (!root) return nullptr;
  SoSearchAction sa;
  sa.setType(type);
  sa.setInterest(SoSearchAction::FIRST);
  sa.apply(root);
  return sa.getPath() ? sa.getPath()->getTail() : nullptr;
}

const char *formOf(int textType)
{
  switch (textType) {
  case 0: return "vrml-text";
  case 1: return "solid-text";
  case 2: return "alternate-image";
  default: return "none";
  }
}

TextReport reportText(KdTextGraph *text, const std::string &name)
{
  TextReport r;
  r.name = name;
  r.textType = text->textType.getValue();
  r.form = formOf(r.textType);
  for (int i = 0; i < text->string.getNum(); ++i) r.lines.push_back(text->string[i].getString());
  r.fontSize = text->getFontSize();
  r.spacing = text->getSpacing();
  r.justify = text->getJustify()->getString();
  r.family = text->getFontFamily()->getString();
  r.style = text->getFontStyle().getString();
  r.fontName = text->fontName.getValue().getString();
  r.beveled = text->isBeveled.getValue();
  // The flag alone is not enough: without an image node there is nothing to render.
  r.rendersImage = text->renderAlternateImage.getValue() && text->alternateImage.getValue();
  return r;
}

ButtonReport reportButton(KdMultiButton *button, const std::string &name)
{
  ButtonReport r;
  r.name = name;
  r.policy = button->resizePolicy.getValue().getString();
  r.alignment = button->alignment.getValue().getString();
  r.width = button->width.getValue();
  r.height = button->height.getValue();
  // The switch and transform the layout uses are the first of each kind in `geometry`.
  SoNode *geometry = button->geometry.getValue();
  // Without a switch or a transform in the geometry, the record keeps the values it was
  // constructed with.
  if (SoNode *sw = findFirst(geometry, SoSwitch::getClassTypeId())) {
    r.variant = static_cast<SoSwitch *>(sw)->whichChild.getValue();
    r.variants = static_cast<SoSwitch *>(sw)->getNumChildren();
  }
  if (SoNode *xf = findFirst(geometry, SoTransform::getClassTypeId())) {
    SbVec3f t, s;
    SbRotation rot, so;
    SoTransform *transform = static_cast<SoTransform *>(xf);
    // The matrix folds the centre into the translation, so the translation reported can differ
    // from the field. With no rotation, a zero translation and a uniform scale of 2 about centre
    // (1, 0, 0), x goes to 2x - 1 and the report says (-1, 0, 0).
    r.transform.setTransform(transform->translation.getValue(), transform->rotation.getValue(),
                             transform->scaleFactor.getValue(),
                             transform->scaleOrientation.getValue(), transform->center.getValue());
    r.hasTransform = true;
  }
  SoNode *content = button->attachTo.getValue();
  if (content) {
    // The action starts at the content, so the box is in the content's own space, without the
    // transforms above the button. It needs some viewport region; one pixel square is given.
    SoGetBoundingBoxAction bba(SbViewportRegion(1, 1));
    bba.apply(content);
    r.content = bba.getBoundingBox();
    SoSearchAction sa;
    sa.setType(KdTextGraph::getClassTypeId());
    sa.setInterest(SoSearchAction::FIRST);
    sa.apply(content);
    // This path starts at the content, not at the scene's root, so the indices in an unnamed
    // text's name count from there.
    if (sa.getPath()) r.contentText = pathName(sa.getPath());
  }
  return r;
}

// Six significant digits: 0.1f prints as 0.1 and 1234567 as 1.23457e+06. NaN and infinity are
// spelled out here because the C library's spelling of them varies.
std::string num(float v)
{
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

// JSON has no number for NaN or infinity, so these become null.
std::string jsonNum(float v) { return std::isfinite(v) ? num(v) : "null"; }

std::string jsonString(const std::string &s)
{
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\n': out += "\\n"; break;
    case '\t': out += "\\t"; break;
    case '\r': out += "\\r"; break;
    default:
      if (c < 0x20) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", c);
        out += buf;
      } else {
        out += static_cast<char>(c);
      }
    }
  }
  return out + "\"";
}

std::string vec(const SbVec3f &v, bool json)
{
  if (json) return "[" + jsonNum(v[0]) + ", " + jsonNum(v[1]) + ", " + jsonNum(v[2]) + "]";
  return "(" + num(v[0]) + ", " + num(v[1]) + ", " + num(v[2]) + ")";
}

// Rotation and scale orientation are worked out too, as getTransform gives all four parts, but are
// dropped: the reports show translation and scale only.
void decompose(const SbMatrix &m, SbVec3f &t, SbVec3f &s)
{
  SbRotation r, so;
  m.getTransform(t, r, s, so);
}

} // namespace

void collectReports(SoNode *root, std::vector<ButtonReport> &buttons, std::vector<TextReport> &texts)
{
  std::set<SoNode *> seen;
  const SoType types[] = {KdMultiButton::getClassTypeId(), KdTextGraph::getClassTypeId()};
  for (const SoType &type : types) {
    SoSearchAction sa;
    sa.setType(type);
    sa.setInterest(SoSearchAction::ALL);
    // Children that a switch does not show are searched too, so a button or text in a hidden
    // branch is still reported.
    sa.setSearchingAll(TRUE);
    sa.apply(root);
    const SoPathList &paths = sa.getPaths();
    for (int i = 0; i < paths.getLength(); ++i) {
      SoNode *node = paths[i]->getTail();
      // A node used in several places has a path for each. Only the first is kept, so the node is
      // reported once, under the name of that path.
      if (!seen.insert(node).second) continue;
      if (type == KdMultiButton::getClassTypeId())
        buttons.push_back(reportButton(static_cast<KdMultiButton *>(node), pathName(paths[i])));
      else
        texts.push_back(reportText(static_cast<KdTextGraph *>(node), pathName(paths[i])));
    }
  }
}

std::string formatText(const std::vector<ButtonReport> &buttons, const std::vector<TextReport> &texts)
{
  std::ostringstream out;
  for (const ButtonReport &b : buttons) {
    out << "button " << b.name << "\n";
    out << "  policy     " << b.policy << "   alignment " << b.alignment << "\n";
    out << "  size       " << num(b.width) << " x " << num(b.height) << "\n";
    // whichChild counts from 0, so the first of three variants reads "0 of 3"; -1 means that the
    // switch shows none.
    out << "  variant    " << b.variant << " of " << b.variants << "\n";
    if (b.hasTransform) {
      SbVec3f t, s;
      decompose(b.transform, t, s);
      out << "  transform  translation " << vec(t, false) << "  scale " << vec(s, false) << "\n";
    }
    // An empty box has no meaningful corners, so it is tested before they are read.
    if (b.content.isEmpty())
      out << "  content    empty";
    else
      out << "  content    " << vec(b.content.getMin(), false) << " .. " << vec(b.content.getMax(), false);
    out << (b.contentText.empty() ? "" : "  text " + b.contentText) << "\n";
  }
  for (const TextReport &t : texts) {
    out << "text " << t.name << "\n";
    out << "  form       " << t.form << " (textType " << t.textType << ")"
        << (t.beveled ? ", bevelled" : "") << (t.rendersImage ? ", renders its image" : "") << "\n";
    out << "  lines      " << t.lines.size();
    for (const std::string &l : t.lines) out << " \"" << l << "\"";
    out << "\n";
    out << "  font       size " << num(t.fontSize) << "  spacing " << num(t.spacing) << "  justify "
        << (t.justify.empty() ? "(none)" : t.justify) << "  family "
        << (t.family.empty() ? "(none)" : t.family) << "  style " << t.style << "\n";
  }
  if (buttons.empty() && texts.empty()) out << "no buttons or text nodes\n";
  return out.str();
}

std::string formatJson(const std::vector<ButtonReport> &buttons, const std::vector<TextReport> &texts)
{
  std::ostringstream out;
  out << "{\n  \"buttons\": [";
  for (size_t i = 0; i < buttons.size(); ++i) {
    const ButtonReport &b = buttons[i];
    // The comma goes before each entry but the first, which leaves none after the last.
    out << (i ? "," : "") << "\n    {\"name\": " << jsonString(b.name)
        << ", \"policy\": " << jsonString(b.policy) << ", \"alignment\": " << jsonString(b.alignment)
        << ", \"width\": " << jsonNum(b.width) << ", \"height\": " << jsonNum(b.height)
        << ", \"variant\": " << b.variant << ", \"variants\": " << b.variants;
    if (b.hasTransform) {
      SbVec3f t, s;
      decompose(b.transform, t, s);
      out << ", \"translation\": " << vec(t, true) << ", \"scale\": " << vec(s, true);
    } else {
      // The keys stay in place with null, so each button object has the same set of keys.
      out << ", \"translation\": null, \"scale\": null";
    }
    if (b.content.isEmpty())
      out << ", \"content\": null";
    else
      out << ", \"content\": {\"min\": " << vec(b.content.getMin(), true)
          << ", \"max\": " << vec(b.content.getMax(), true) << "}";
    out << ", \"text\": " << (b.contentText.empty() ? "null" : jsonString(b.contentText)) << "}";
  }
  // The closing bracket gets its own line only after entries; an empty list prints as [].
  out << (buttons.empty() ? "" : "\n  ") << "],\n  \"texts\": [";
  for (size_t i = 0; i < texts.size(); ++i) {
    const TextReport &t = texts[i];
    out << (i ? "," : "") << "\n    {\"name\": " << jsonString(t.name) << ", \"textType\": " << t.textType
        << ", \"form\": " << jsonString(t.form) << ", \"lines\": [";
    for (size_t k = 0; k < t.lines.size(); ++k) out << (k ? ", " : "") << jsonString(t.lines[k]);
    out << "], \"fontSize\": " << jsonNum(t.fontSize) << ", \"spacing\": " << jsonNum(t.spacing)
        << ", \"justify\": " << jsonString(t.justify) << ", \"family\": " << jsonString(t.family)
        << ", \"style\": " << jsonString(t.style) << ", \"beveled\": " << (t.beveled ? "true" : "false")
        << ", \"rendersImage\": " << (t.rendersImage ? "true" : "false") << "}";
  }
  out << (texts.empty() ? "" : "\n  ") << "]\n}\n";
  return out.str();
}

} // namespace kdscene
