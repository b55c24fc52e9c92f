// The layout report: for each KdMultiButton its policy, margins, size, the variants and the
// one shown, the button transform and the content box it was sized to; for each
// KdTextGraph its form, lines and font metrics. Printed as text for people or as one JSON
// document for scripts and tests.

#include <wtivhost/LayoutReport.h>

#include "NodeNames.h"
#include "NodeWalk.h"

#include <Inventor/SbBox3f.h>
#include <Inventor/SbMatrix.h>
#include <Inventor/SbRotation.h>
#include <Inventor/SbVec3f.h>
#include <Inventor/SbViewportRegion.h>
#include <Inventor/SoFullPath.h>
#include <Inventor/VRMLnodes/SoVRMLSwitch.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/fields/SoFieldData.h>
#include <Inventor/fields/SoMFNode.h>
#include <Inventor/fields/SoSFNode.h>
#include <Inventor/lists/SoPathList.h>
#include <Inventor/misc/SoChildList.h>
#include <Inventor/nodes/SoSwitch.h>
#include <Inventor/nodes/SoTransform.h>
#include <vrml/VrmlFontStyle.h>
#include <wtivnodes/KdButtonStrings.h>
#include <wtivnodes/KdMultiButton.h>
#include <wtivnodes/KdSceneSearch.h>
#include <wtivnodes/KdTextGraph.h>

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <unordered_set>

namespace wtivhost {

namespace {

struct TextReport {
  std::string name; ///< DEF name, or the node's path when unnamed
  std::string path; ///< the path by which the report found the node
  int textType = 0;
  std::string form; ///< "vrml-text", "solid-text", "alternate-image" or "none"
  std::vector<std::string> lines;
  float fontSize = 0, spacing = 0;
  std::string justify;                 ///< the first justification, as the layout reads it
  std::vector<std::string> justifyAll; ///< every value of the FontStyle's justify
  std::string family, style, fontName;
  bool beveled = false, rendersImage = false;
  SbBox3f box; ///< the node's own bounding box
  /// What the text is measured with other than its fields say; empty when all is well.
  std::vector<std::string> warnings;
};
struct ButtonReport {
  std::string name;
  std::string path;
  std::string policy, alignment;
  float leftMargin = 0, rightMargin = 0, topMargin = 0, bottomMargin = 0; ///< in font sizes
  float fontSize = 0; ///< the length a margin of 1 stands for
  float width = 0, height = 0;
  int variant = -1; ///< whichChild of the button's variant switch; -1 when it has none
  int variants = 0; ///< children of that switch
  std::vector<float> variantAspects; ///< width / height of each variant's own box
  bool hasTransform = false;
  SbVec3f translation, scaleFactor; ///< what the button transform holds
  SbRotation rotation;
  SbMatrix transform;
  SbBox3f inked;    ///< bounding box of the attached content
  SbBox3f measured; ///< the content box the layout sizes the button to
  bool hasContent = false;
  std::string contentText; ///< name of the first KdTextGraph in the content, "" for none
  /// Why the layout cannot use the button, or what it made do with; empty when all is well.
  std::vector<std::string> warnings;
};

// The last node of a path. The public tail stops at a node that hides its children (a VRML
// Shape holding a text graph as its geometry); the full path goes on to the node found.
SoNode *fullTail(const SoPath *path)
{
  return static_cast<const SoFullPath *>(path)->getTail();
}

// Appends "/Type[index]", one step of a path to a child.
void appendChildStep(std::string &s, const SoNode *child, int index)
{
  const SbName &type = child->getTypeId().getName();
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, index).ptr;
  s.reserve(s.size() + type.getLength() + (end - digits) + 3);
  s += '/';
  s.append(type.getString(), type.getLength());
  s += '[';
  s.append(digits, end);
  s += ']';
}

std::string pathString(const SoPath *path, const std::string &prefix)
{
  std::string s = prefix;
  for (int i = 1; i < path->getLength(); ++i)
    appendChildStep(s, path->getNode(i), path->getIndex(i));
  if (path->getLength() == 1) {
    s += '/';
    s += path->getHead()->getTypeId().getName().getString();
  }
  return s;
}

std::string nameOr(const SoNode *node, const std::string &path)
{
  return node->getName().getLength() ? node->getName().getString() : path;
}

// The actions the report applies again and again, made once for the whole report: making
// an action costs more than most of its applications here.
struct ReportActions {
  SoSearchAction search;
  SoGetBoundingBoxAction box{SbViewportRegion(1, 1)};

  SoNode *findFirst(SoNode *root, SoType type)
  {
    return KdSceneSearch::firstOfType(root, type, &this->search);
  }

  // The node's own bounding box. The state is pushed around the application so that
  // nothing a node leaves in it reaches the next node's box.
  SbBox3f boxOf(SoNode *node)
  {
    SoState *state = this->box.getState();
    if (state)
      state->push();
    this->box.apply(node);
    if (state)
      state->pop();
    return this->box.getBoundingBox();
  }
};

const char *formOf(int textType)
{
  switch (textType) {
  case 0:
    return "vrml-text";
  case 1:
    return "solid-text";
  case 2:
    return "alternate-image";
  default:
    return "none";
  }
}

// A word of a node's field that is none of the words it takes, as a warning; "" when it is
// one. The library compares these words exactly (case counts) and silently takes a
// fallback for any other: `fallback` says which.
std::string unknownWord(const char *field, const std::string &word,
                        std::initializer_list<const char *> words, const char *fallback)
{
  std::string list;
  for (const char *w : words) {
    if (word == w)
      return std::string();
    list += (list.empty() ? "" : ", ") + std::string(w);
  }
  return std::string(field) + " \"" + word + "\" is none of " + list + "; " + fallback;
}

void addIfAny(std::vector<std::string> &warnings, const std::string &warning)
{
  if (!warning.empty())
    warnings.push_back(warning);
}

// The words of a text node's font style: justify, family and style.
void fontStyleWordWarnings(const VrmlFontStyle *fs, std::vector<std::string> &out)
{
  // The first justification also anchors a button around the text, which takes every word
  // but BEGIN and MIDDLE as END.
  for (int i = 0; i < fs->justify.getNum(); ++i)
    addIfAny(out,
             unknownWord("justify", fs->justify[i].getString(), {"BEGIN", "MIDDLE", "END", "FIRST"},
                         i == 0 ? "the text is drawn as for BEGIN, and a button around it "
                                  "anchors it as for END"
                                : "the text is drawn as for BEGIN"));
  for (int i = 0; i < fs->family.getNum(); ++i)
    addIfAny(out, unknownWord("family", fs->family[i].getString(), {"SERIF", "SANS", "TYPEWRITER"},
                              "Coin draws its default font"));
  for (int i = 0; i < fs->style.getNum(); ++i)
    addIfAny(out,
             unknownWord("style", fs->style[i].getString(),
                         {"PLAIN", "BOLD", "ITALIC", "BOLDITALIC"}, "Coin draws its default font"));
}

// The words of a button's resizePolicy and alignment.
void buttonWordWarnings(KdMultiButton *button, std::vector<std::string> &out)
{
  addIfAny(out, unknownWord("resizePolicy", button->resizePolicy.getValue().getString(),
                            {resizeGrow.getString(), resizeConstant.getString()},
                            "laid out as constant"));
  addIfAny(out, unknownWord("alignment", button->alignment.getValue().getString(),
                            {alignInkedArea.getString(), alignBaseline.getString()},
                            "laid out as inked_area"));
}

TextReport reportText(ReportActions &actions, KdTextGraph *text, const std::string &path)
{
  TextReport r;
  r.path = path;
  r.name = nameOr(text, path);
  r.textType = text->textType.getValue();
  r.form = formOf(r.textType);
  for (int i = 0; i < text->string.getNum(); ++i)
    r.lines.push_back(text->string[i].getString());
  r.fontSize = text->getFontSize();
  r.spacing = text->getSpacing();
  r.justify = text->getJustify()->getString();
  if (VrmlFontStyle *fs = text->getFontStyleNode())
    for (int i = 0; i < fs->justify.getNum(); ++i)
      r.justifyAll.push_back(fs->justify[i].getString());
  r.family = text->getFontFamily()->getString();
  r.style = text->getFontStyle().getString();
  r.fontName = text->fontName.getValue().getString();
  r.beveled = text->isBeveled.getValue();
  r.rendersImage = text->renderAlternateImage.getValue() && text->alternateImage.getValue();
  r.box = actions.boxOf(text);
  // A fontStyle that holds some other node is read as a default font style.
  SoNode *style = text->fontStyle.getRealValue();
  if (style && !style->isOfType(VrmlFontStyle::getClassTypeId())) {
    const std::string type = fileTypeName(style->getTypeId());
    const char *article = std::string("AEIOU").find(type[0]) != std::string::npos ? "an " : "a ";
    r.warnings.push_back("fontStyle holds " + (article + type) +
                         ", not a FontStyle; measured with a default FontStyle");
  }
  if (const VrmlFontStyle *fs = text->getFontStyleNode())
    fontStyleWordWarnings(fs, r.warnings);
  return r;
}

// What keeps the layout from using the button, checked as the layout proceeds: it needs an
// Inventor switch with children in `geometry`, a transform there (or a group to put one
// in), and attached content; content without a text node is measured with its own height
// standing for the font size.
// `sw` and `xf` are the first Switch and Transform in the button's geometry.
std::vector<std::string> layoutWarnings(ReportActions &actions, KdMultiButton *button,
                                        const ButtonReport &r, SoNode *sw, SoNode *xf)
{
  std::vector<std::string> out;
  SoNode *geometry = button->geometry.getValue();
  if (!geometry) {
    out.push_back("no Inventor Switch in its geometry (geometry holds no node); not laid out");
  } else if (!sw) {
    std::string why = "no Inventor Switch in its geometry";
    if (actions.findFirst(geometry, SoVRMLSwitch::getClassTypeId()))
      why += " (a VRML Switch is not one)";
    out.push_back(why + "; not laid out");
  } else if (static_cast<SoSwitch *>(sw)->getNumChildren() == 0) {
    out.push_back("its Switch is empty: no variant to show; not laid out");
  } else if (!xf && !KdMultiButton::takesTransform(geometry)) {
    // The pass puts a transform first in a geometry group that shows all its children;
    // the report may come before any pass, and says so only where there is nowhere to
    // put one.
    out.push_back("no transform to write: no Transform in its geometry, and its geometry (" +
                  std::string(geometry->getTypeId().getName().getString()) +
                  ") cannot take one (it is no group, or shows one child at a time); "
                  "not laid out");
  }
  SoNode *content = button->attachTo.getValue();
  if (!content) {
    out.push_back("nothing attached (attachTo holds no node); not laid out");
  } else if (r.inked.isEmpty()) {
    out.push_back("nothing attached: the attached " +
                  std::string(content->getTypeId().getName().getString()) +
                  " has nothing to measure");
  } else if (r.contentText.empty()) {
    char height[32];
    std::snprintf(height, sizeof height, "%.6g", r.fontSize);
    out.push_back(std::string("the attached content holds no KdTextGraph: laid out from the "
                              "content's height (") +
                  height + ") as its font size");
  }
  return out;
}

ButtonReport reportButton(ReportActions &actions, KdMultiButton *button, const std::string &path)
{
  ButtonReport r;
  r.path = path;
  r.name = nameOr(button, path);
  r.policy = button->resizePolicy.getValue().getString();
  r.alignment = button->alignment.getValue().getString();
  r.leftMargin = button->leftMargin.getValue();
  r.rightMargin = button->rightMargin.getValue();
  r.topMargin = button->topMargin.getValue();
  r.bottomMargin = button->bottomMargin.getValue();
  r.width = button->width.getValue();
  r.height = button->height.getValue();
  // The switch and transform the layout uses are the first of each kind in `geometry`.
  SoNode *geometry = button->geometry.getValue();
  SoNode *firstSwitch = actions.findFirst(geometry, SoSwitch::getClassTypeId());
  SoNode *firstTransform = actions.findFirst(geometry, SoTransform::getClassTypeId());
  if (firstSwitch) {
    SoSwitch *sw = static_cast<SoSwitch *>(firstSwitch);
    r.variant = sw->whichChild.getValue();
    r.variants = sw->getNumChildren();
    for (int i = 0; i < r.variants; ++i)
      r.variantAspects.push_back(KdMultiButton::variantAspectRatio(sw->getChild(i)));
  }
  if (firstTransform) {
    SoTransform *xf = static_cast<SoTransform *>(firstTransform);
    r.hasTransform = true;
    r.translation = xf->translation.getValue();
    r.rotation = xf->rotation.getValue();
    r.scaleFactor = xf->scaleFactor.getValue();
    r.transform.setTransform(r.translation, r.rotation, r.scaleFactor,
                             xf->scaleOrientation.getValue(), xf->center.getValue());
  }

  SoNode *content = button->attachTo.getValue();
  if (!content) {
    r.warnings = layoutWarnings(actions, button, r, firstSwitch, firstTransform);
    buttonWordWarnings(button, r.warnings);
    return r;
  }
  r.hasContent = true;
  // The figures the layout sizes the button to, from the layout's own measuring step.
  KdMultiButton::ContentMeasure measure;
  button->measureContent(measure);
  r.inked = measure.inked;
  r.measured.setBounds(measure.min, measure.max);
  r.fontSize = measure.fontSize;
  if (measure.text && measure.text->getName().getLength()) {
    r.contentText = measure.text->getName().getString();
  } else if (measure.text) {
    // The path by which the content reaches the unnamed text.
    SoSearchAction sa;
    sa.setNode(measure.text);
    sa.apply(content);
    r.contentText =
        sa.getPath() ? pathString(sa.getPath(), r.name + ".attachTo") : r.name + ".attachTo";
  }
  r.warnings = layoutWarnings(actions, button, r, firstSwitch, firstTransform);
  buttonWordWarnings(button, r.warnings);
  return r;
}

// The text report is written straight into one string: numbers through std::to_chars
// (the digits of printf's "%.6g", in the C locale whatever the process's locale), boxes and
// vectors piece by piece, with no stream and no string made for a piece.
class TextOut {
public:
  TextOut &operator<<(const char *text)
  {
    this->text += text;
    return *this;
  }
  TextOut &operator<<(const std::string &text)
  {
    this->text += text;
    return *this;
  }
  TextOut &operator<<(long long value)
  {
    char digits[24];
    this->text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    return *this;
  }
  TextOut &operator<<(int value) { return *this << static_cast<long long>(value); }
  TextOut &operator<<(size_t value) { return *this << static_cast<long long>(value); }

  // Short form for people; the JSON keeps every digit a float has.
  TextOut &num(float v)
  {
    if (std::isnan(v))
      return *this << "nan";
    if (std::isinf(v))
      return *this << (v > 0 ? "inf" : "-inf");
    char digits[32];
    this->text.append(
        digits,
        std::to_chars(digits, digits + sizeof digits, v, std::chars_format::general, 6).ptr);
    return *this;
  }
  TextOut &vec(const SbVec3f &v)
  {
    *this << "(";
    this->num(v[0]) << ", ";
    this->num(v[1]) << ", ";
    this->num(v[2]) << ")";
    return *this;
  }
  TextOut &box(const SbBox3f &b)
  {
    if (b.isEmpty())
      return *this << "empty";
    const SbVec3f size = b.getMax() - b.getMin();
    this->vec(b.getMin()) << " .. ";
    this->vec(b.getMax()) << "  (";
    this->num(size[0]) << " x ";
    this->num(size[1]) << ")";
    return *this;
  }
  TextOut &quoted(const std::vector<std::string> &list)
  {
    for (const std::string &l : list)
      *this << " \"" << l << "\"";
    return *this;
  }

  std::string text;
};

using NodeSet = std::unordered_set<SoNode *>;

// `walk` walks to KdTextGraph and, when `buttons` is given, KdMultiButton nodes.
void collectFrom(ReportActions &actions, TypeWalk &walk, SoNode *root, const std::string &prefix,
                 NodeSet &seen, std::vector<ButtonReport> *buttons,
                 std::vector<KdMultiButton *> *buttonNodes, std::vector<TextReport> &texts)
{
  // One walk finds both kinds; buttons are reported before texts, each in traversal order.
  // The two kinds share no node, so a node is taken where the walk first meets it, and only
  // a node not reported yet costs its path.
  std::vector<std::pair<SoNode *, std::string>> found[2];
  walk.apply(root, [&](const SoPath *path) {
    SoNode *node = fullTail(path);
    if (!seen.insert(node).second)
      return;
    const bool isButton = node->isOfType(KdMultiButton::getClassTypeId());
    found[isButton ? 0 : 1].emplace_back(node, pathString(path, prefix));
  });
  for (int kind = 0; kind < 2; ++kind) {
    for (const auto &f : found[kind]) {
      if (kind == 0) {
        buttons->push_back(reportButton(actions, static_cast<KdMultiButton *>(f.first), f.second));
        buttonNodes->push_back(static_cast<KdMultiButton *>(f.first));
      } else {
        texts.push_back(reportText(actions, static_cast<KdTextGraph *>(f.first), f.second));
      }
    }
  }
}

// One step of a path from a node to a node below it: "/Type[i]" to a child, ".field" (or
// ".field[k]" in a list) to a node a field holds, as a button's content is named
// ("B.attachTo"). The words are made only for a step on the path of a node reported.
struct Step {
  SoNode *node;
  int index; ///< the child's index, or the index in a list field; -1 for a single field
  int field; ///< the field's index in its node's field data; -1 for a child
  bool held() const { return this->field >= 0; } ///< through a node field
};

void appendStep(std::string &s, SoNode *from, const Step &step)
{
  if (!step.held()) {
    appendChildStep(s, step.node, step.index);
    return;
  }
  s += '.';
  s += from->getFieldData()->getFieldName(step.field).getString();
  if (step.index >= 0) {
    char digits[16];
    s += '[';
    s.append(digits, std::to_chars(digits, digits + sizeof digits, step.index).ptr);
    s += ']';
  }
}

// Appends what lies below a node as the layout's reach follows it: its children, then the
// nodes its node fields hold, in field order. A text node's children are its hidden graph,
// which holds nothing of the scene: only its fields.
void appendStepsBelow(SoNode *node, std::vector<Step> &below)
{
  SoChildList *children =
      node->isOfType(KdTextGraph::getClassTypeId()) ? nullptr : node->getChildren();
  for (int i = 0; children && i < children->getLength(); ++i)
    below.push_back({(*children)[i], i, -1});
  const SoFieldData *fields = node->getFieldData();
  for (int i = 0; fields && i < fields->getNumFields(); ++i) {
    const SoField *f = fields->getField(node, i);
    if (f->isOfType(SoSFNode::getClassTypeId())) {
      if (SoNode *held = static_cast<const SoSFNode *>(f)->getValue())
        below.push_back({held, -1, i});
    } else if (f->isOfType(SoMFNode::getClassTypeId())) {
      const SoMFNode *mf = static_cast<const SoMFNode *>(f);
      for (int k = 0; k < mf->getNum(); ++k)
        if (SoNode *held = (*mf)[k])
          below.push_back({held, k, i});
    }
  }
}

// Every KdMultiButton and KdTextGraph that the layout reaches from `root` (through child
// lists and node fields, an alternate image and attached content included) and `seen` does
// not hold yet, depth first, each under the first path that reaches it. The walk keeps its
// own stack, as deep scenes need: the steps below every node on it in one list, each
// node's from its `begin` on, taken back when the node is left.
void collectReached(ReportActions &actions, SoNode *root, NodeSet &seen,
                    std::vector<ButtonReport> &buttons, std::vector<TextReport> &texts)
{
  struct Frame {
    SoNode *node;
    Step via; ///< the step to it from the node below which it lies (unused for the root)
    size_t begin, next;
  };
  NodeSet visited = {root};
  std::vector<Step> steps;
  appendStepsBelow(root, steps);
  std::vector<Frame> stack = {{root, {root, -1, -1}, 0, 0}};
  std::vector<TextReport> reachedTexts;
  while (!stack.empty()) {
    Frame &top = stack.back();
    if (top.next == steps.size()) {
      steps.resize(top.begin);
      stack.pop_back();
      continue;
    }
    const Step step = steps[top.next++];
    SoNode *node = step.node;
    if (!visited.insert(node).second)
      continue;
    const bool isButton = node->isOfType(KdMultiButton::getClassTypeId());
    if ((isButton || node->isOfType(KdTextGraph::getClassTypeId())) && seen.insert(node).second) {
      std::string name;
      for (size_t i = 1; i < stack.size(); ++i)
        appendStep(name, stack[i - 1].node, stack[i].via);
      appendStep(name, top.node, step);
      // A node a field holds is named by the field and its type ("B.attachTo/KdTextGraph").
      if (step.held()) {
        name += '/';
        name += node->getTypeId().getName().getString();
      }
      if (isButton)
        buttons.push_back(reportButton(actions, static_cast<KdMultiButton *>(node), name));
      else
        reachedTexts.push_back(reportText(actions, static_cast<KdTextGraph *>(node), name));
    }
    const size_t begin = steps.size();
    appendStepsBelow(node, steps);
    stack.push_back({node, step, begin, begin}); // `top` dies here
  }
  texts.insert(texts.end(), reachedTexts.begin(), reachedTexts.end());
}

// Every KdMultiButton and KdTextGraph in the scene, in traversal order (each node once,
// however often it is used), then the text nodes reached only through a button's attachTo,
// then what else the layout reaches (buttons and texts in an alternate image, in attached
// content, in other nodes' node fields).
void collectReports(SoNode *root, std::vector<ButtonReport> &buttons,
                    std::vector<TextReport> &texts)
{
  ReportActions actions;
  NodeSet seen;
  std::vector<KdMultiButton *> nodes;
  TypeWalk both({KdTextGraph::getClassTypeId(), KdMultiButton::getClassTypeId()});
  collectFrom(actions, both, root, "", seen, &buttons, &nodes, texts);
  // Content a button is attached to need not stand in the scene graph itself.
  TypeWalk textsOnly({KdTextGraph::getClassTypeId()});
  for (size_t i = 0; i < nodes.size(); ++i)
    if (SoNode *content = nodes[i]->attachTo.getValue())
      collectFrom(actions, textsOnly, content, buttons[i].name + ".attachTo", seen, nullptr,
                  nullptr, texts);
  if (root)
    collectReached(actions, root, seen, buttons, texts);
}

std::string formatText(const std::vector<ButtonReport> &buttons,
                       const std::vector<TextReport> &texts)
{
  TextOut out;
  out.text.reserve(640 * buttons.size() + 320 * texts.size() + 64);
  for (const ButtonReport &b : buttons) {
    out << "button " << b.name << "\n";
    if (b.name != b.path)
      out << "  path       " << b.path << "\n";
    out << "  policy     " << b.policy << "   alignment " << b.alignment << "\n";
    out << "  margins    left ";
    out.num(b.leftMargin) << "  right ";
    out.num(b.rightMargin) << "  top ";
    out.num(b.topMargin) << "  bottom ";
    out.num(b.bottomMargin) << "  (font sizes of ";
    out.num(b.fontSize) << ")\n";
    out << "  size       ";
    out.num(b.width) << " x ";
    out.num(b.height) << "  (aspect ";
    out.num(b.width / b.height) << ")\n";
    out << "  variant    " << b.variant << " of " << b.variants;
    if (!b.variantAspects.empty()) {
      out << "  (aspects";
      for (float a : b.variantAspects) {
        out << " ";
        out.num(a);
      }
      out << ")";
    }
    out << "\n";
    if (b.hasTransform) {
      out << "  transform  translation ";
      out.vec(b.translation) << "  scale ";
      out.vec(b.scaleFactor) << "\n";
    } else {
      out << "  transform  none\n";
    }
    if (!b.hasContent) {
      out << "  content    nothing attached\n";
      continue;
    }
    out << "  content    ";
    out.box(b.measured) << "\n";
    if (alignBaseline == b.alignment.c_str() && b.contentText.size()) {
      out << "  inked      ";
      out.box(b.inked) << "\n";
    }
    out << "  text       " << (b.contentText.empty() ? "none" : b.contentText) << "\n";
  }
  for (const TextReport &t : texts) {
    out << "text " << t.name << "\n";
    if (t.name != t.path)
      out << "  path       " << t.path << "\n";
    out << "  form       " << t.form << " (textType " << t.textType << ")"
        << (t.beveled ? ", bevelled" : "") << (t.rendersImage ? ", renders its image" : "") << "\n";
    out << "  lines      " << t.lines.size();
    out.quoted(t.lines) << "\n";
    out << "  font       size ";
    out.num(t.fontSize) << "  spacing ";
    out.num(t.spacing) << "  justify";
    if (t.justifyAll.empty())
      out << " (none)";
    else
      out.quoted(t.justifyAll);
    out << "  family " << (t.family.empty() ? "(none)" : t.family) << "  style " << t.style;
    if (!t.fontName.empty())
      out << "  fontName \"" << t.fontName << "\"";
    out << "\n";
    out << "  box        ";
    out.box(t.box) << "\n";
  }
  if (buttons.empty() && texts.empty())
    out << "no buttons or text nodes\n";
  return std::move(out.text);
}

// The report's JSON document: keys in the order written, numbers held as float so that each
// is printed with the fewest digits that read back to the same float.
using Json = nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool,
                                  std::int64_t, std::uint64_t, float>;

Json jsonVec(const SbVec3f &v)
{
  return Json::array({v[0], v[1], v[2]});
}

// Coin's strings are bytes and a scene may hold any; JSON holds only UTF-8. A byte that is
// not part of a UTF-8 sequence goes into the document as U+0000 followed by the code point
// of the byte's value, and once the document is written becomes what the format asks for:
// U+FFFD (Json) or the escape \udcXX (JsonSurrogateEscapes). U+0000 never stands in a
// string of the report: Coin's strings end at their first zero byte.

// The length of the UTF-8 sequence starting at s[i] (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0 when s[i] does not start one.
size_t utf8Length(const std::string &s, size_t i)
{
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80)
    return 1;
  size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF; // the range of the second byte
  if (c >= 0xC2 && c <= 0xDF)
    n = 2;
  else if (c == 0xE0)
    n = 3, lo = 0xA0;
  else if (c == 0xED)
    n = 3, hi = 0x9F;
  else if (c >= 0xE1 && c <= 0xEF)
    n = 3;
  else if (c == 0xF0)
    n = 4, lo = 0x90;
  else if (c >= 0xF1 && c <= 0xF3)
    n = 4;
  else if (c == 0xF4)
    n = 4, hi = 0x8F;
  else
    return 0;
  if (i + n > s.size())
    return 0;
  for (size_t k = 1; k < n; ++k) {
    const unsigned char d = static_cast<unsigned char>(s[i + k]);
    if (d < (k == 1 ? lo : 0x80) || d > (k == 1 ? hi : 0xBF))
      return 0;
  }
  return n;
}

Json jsonText(const std::string &s)
{
  std::string marked;
  for (size_t i = 0; i < s.size();) {
    const size_t n = utf8Length(s, i);
    if (n) {
      marked.append(s, i, n);
      i += n;
      continue;
    }
    const unsigned char b = static_cast<unsigned char>(s[i++]);
    marked += '\0';
    marked += static_cast<char>(0xC0 | (b >> 6));
    marked += static_cast<char>(0x80 | (b & 0x3F));
  }
  return marked;
}

Json jsonTexts(const std::vector<std::string> &list)
{
  Json a = Json::array();
  for (const std::string &s : list)
    a.push_back(jsonText(s));
  return a;
}

// The written document with each marked byte as `format` writes it. Backslashes stand only
// in escapes inside strings, so reading escape by escape finds every "\u0000" nlohmann-json
// wrote and no other.
std::string writeStrayBytes(const std::string &json, ReportFormat format)
{
  std::string out;
  out.reserve(json.size());
  for (size_t i = 0; i < json.size(); ++i) {
    if (json[i] != '\\') {
      out += json[i];
    } else if (json.compare(i, 6, "\\u0000") == 0 && i + 7 < json.size()) {
      const unsigned char lead = static_cast<unsigned char>(json[i + 6]);
      const unsigned char cont = static_cast<unsigned char>(json[i + 7]);
      const unsigned byte = ((lead & 0x03) << 6) | (cont & 0x3F);
      if (format == ReportFormat::JsonSurrogateEscapes) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\udc%02x", byte);
        out += escape;
      } else {
        out += "\xEF\xBF\xBD"; // U+FFFD REPLACEMENT CHARACTER
      }
      i += 7;
    } else {
      out += json[i]; // any other escape: keep its backslash and the character after it
      if (i + 1 < json.size())
        out += json[++i];
    }
  }
  return out;
}

// An empty box is null.
Json jsonBox(const SbBox3f &b)
{
  if (b.isEmpty())
    return nullptr;
  return Json{{"min", jsonVec(b.getMin())}, {"max", jsonVec(b.getMax())}};
}

Json buttonJson(const ButtonReport &b)
{
  Json e;
  e["name"] = jsonText(b.name);
  e["path"] = jsonText(b.path);
  e["policy"] = jsonText(b.policy);
  e["alignment"] = jsonText(b.alignment);
  e["margins"] = Json{{"left", b.leftMargin},
                      {"right", b.rightMargin},
                      {"top", b.topMargin},
                      {"bottom", b.bottomMargin}};
  e["fontSize"] = b.fontSize;
  e["width"] = b.width;
  e["height"] = b.height;
  e["variant"] = b.variant;
  e["variants"] = b.variants;
  e["variantAspects"] = b.variantAspects;
  if (b.hasTransform) {
    SbVec3f axis;
    float angle;
    b.rotation.getValue(axis, angle);
    Json matrix = Json::array();
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        matrix.push_back(b.transform[r][c]);
    e["transform"] = Json{{"translation", jsonVec(b.translation)},
                          {"rotation", Json::array({axis[0], axis[1], axis[2], angle})},
                          {"scale", jsonVec(b.scaleFactor)},
                          {"matrix", matrix}};
  } else {
    e["transform"] = nullptr;
  }
  e["content"] = b.hasContent ? jsonBox(b.measured) : Json();
  e["inked"] = b.hasContent ? jsonBox(b.inked) : Json();
  e["text"] = b.contentText.empty() ? Json() : jsonText(b.contentText);
  return e;
}

Json textJson(const TextReport &t)
{
  Json e;
  e["name"] = jsonText(t.name);
  e["path"] = jsonText(t.path);
  e["textType"] = t.textType;
  e["form"] = jsonText(t.form);
  e["lines"] = jsonTexts(t.lines);
  e["fontSize"] = t.fontSize;
  e["spacing"] = t.spacing;
  e["justify"] = jsonText(t.justify);
  e["justifyAll"] = jsonTexts(t.justifyAll);
  e["family"] = jsonText(t.family);
  e["style"] = jsonText(t.style);
  e["fontName"] = jsonText(t.fontName);
  e["beveled"] = t.beveled;
  e["rendersImage"] = t.rendersImage;
  e["box"] = jsonBox(t.box);
  return e;
}

std::string formatJson(const std::vector<ButtonReport> &buttons,
                       const std::vector<TextReport> &texts, ReportFormat format)
{
  Json doc;
  doc["buttons"] = Json::array();
  for (const ButtonReport &b : buttons)
    doc["buttons"].push_back(buttonJson(b));
  doc["texts"] = Json::array();
  for (const TextReport &t : texts)
    doc["texts"].push_back(textJson(t));
  // A non-finite number is written as null.
  // Every string is UTF-8 by now; `replace` only keeps a fault of that from throwing.
  return writeStrayBytes(doc.dump(2, ' ', false, Json::error_handler_t::replace), format) + "\n";
}

} // namespace

LayoutReport layoutReport(SoNode *root, ReportFormat format)
{
  std::vector<ButtonReport> buttons;
  std::vector<TextReport> texts;
  collectReports(root, buttons, texts);
  LayoutReport out;
  out.report = format == ReportFormat::Text ? formatText(buttons, texts)
                                            : formatJson(buttons, texts, format);
  for (const ButtonReport &b : buttons)
    for (const std::string &w : b.warnings)
      out.warnings.push_back("button " + b.name + ": " + w);
  for (const TextReport &t : texts)
    for (const std::string &w : t.warnings)
      out.warnings.push_back("text " + t.name + ": " + w);
  return out;
}

} // namespace wtivhost
