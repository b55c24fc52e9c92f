#include "SceneOutput.h"

#include <Inventor/SbName.h>
#include <Inventor/SbString.h>

#include <Inventor/actions/SoWriteAction.h>
#include <Inventor/misc/SoProto.h>
#include <Inventor/misc/SoProtoInstance.h>
#include <Inventor/nodes/SoNode.h>

#include <cstring>
#include <string>

#include <vrml/Vrml.h>

#include "NodeNames.h"
#include "ScenePlan.h"

namespace wtivhost {

SceneOutput *SceneOutput::active = nullptr;

namespace {
const char kOpenBrace[] = " {"; // what Coin writes right after a node's class name

// A string value as a message shows it: quoted, its line breaks, quotes and backslashes
// escaped, cut after 40 characters.
std::string shownValue(const char *value)
{
  std::string shown = "\"";
  size_t n = 0;
  for (const char *p = value; *p; ++p, ++n) {
    if (n == 40) {
      shown += "...";
      break;
    }
    if (*p == '\n')
      shown += "\\n";
    else if (*p == '\r')
      shown += "\\r";
    else if (*p == '"' || *p == '\\')
      shown += std::string("\\") + *p;
    else
      shown += *p;
  }
  return shown + "\"";
}
} // namespace

SceneOutput::SceneOutput(bool vrml, ScenePlan *plan) : previous(active), vrml(vrml), plan(plan)
{
  // Every node a write action writes, through node fields and child lists alike, passes
  // through the write action's method for its type; SoNode's entry is inherited by every
  // node class that registers none of its own (Coin's classes and ours register none).
  static bool installed = false;
  if (!installed) {
    installed = true;
    SoWriteAction::addMethod(SoNode::getClassTypeId(), SceneOutput::writeNode);
  }
  if (vrml)
    this->setHeaderString("#VRML V2.0 utf8");
  active = this;
}

SceneOutput::~SceneOutput()
{
  this->flushHeld(false);
  active = this->previous;
}

void SceneOutput::writeNode(SoAction *action, SoNode *node)
{
  SceneOutput *out = active;
  if (!out || static_cast<SoWriteAction *>(action)->getOutput() != out) {
    SoNode::writeS(action, node);
    return;
  }
  // An Inventor file holds no PROTO definitions: its instances are written as their bodies.
  // A VRML file holds the plan's text of each (Coin's writer loses parts of them).
  if (node->isOfType(SoProto::getClassTypeId())) {
    if (out->vrml && out->planned())
      out->writeText(out->plan->protoText(node));
    return;
  }
  if (out->vrml && out->planned())
    out->writeText(out->plan->takeTextBefore(node));
  out->beginNode(node);
  SoNode::writeS(action, node);
  out->endNode();
  // Once the whole scene is counted, the nodes outside its graph that feed its fields'
  // connections are counted as nodes of the file, so that Coin writes each connection with
  // its source in place rather than leaving it out.
  if (out->plan && out->nodes.empty() && out->getStage() == SoOutput::COUNT_REFS &&
      !out->countedSources) {
    out->countedSources = true;
    for (SoNode *source : out->plan->getOutsideSources()) {
      SoWriteAction count(out);
      count.continueToApply(source);
    }
  }
}

bool SceneOutput::renamed(SoNode *node)
{
  const SoType type = node->getTypeId();
  const size_t key = type.getKey();
  if (key >= this->byType.size())
    this->byType.resize(key + 1, -1);
  signed char &known = this->byType[key];
  if (known < 0)
    known = Vrml::isReadAsVrmlNode(type) ? 1 : 0;
  return known == 1;
}

void SceneOutput::beginNode(SoNode *node)
{
  this->flushHeld(false);
  this->releaseField();
  this->nodes.push_back(node);
  this->pendingName = nullptr;
  if (this->planned()) {
    SoProtoInstance *inst = this->vrml ? SoProtoInstance::findProtoInstance(node) : nullptr;
    this->headerNode = inst ? inst : node;
    this->state = Header::Expect;
    this->coinName.clear();
  }
  if (this->vrml && this->getStage() == SoOutput::WRITE && !this->isBinary() && this->renamed(node))
    this->pendingName = node->getTypeId().getName().getString(); // its file-format name
}

void SceneOutput::endNode(void)
{
  this->releaseField();
  this->flushHeld(false);
  this->state = Header::None;
  this->nodes.pop_back();
  this->pendingName = nullptr;
}

bool SceneOutput::planned(void) const
{
  return this->plan && this->getStage() == SoOutput::WRITE && !this->isBinary();
}

// Coin writes a header as "DEF", ' ', name, ' ', type, " {" or "USE", ' ', name (after a line
// break and an indent). The DEF and USE are taken out and written again under the plan's
// names; a node Coin writes without DEF gets one when the plan names it.
bool SceneOutput::header(const char *s)
{
  switch (this->state) {
  case Header::Expect:
    if (std::strcmp(s, "\n") == 0)
      return false;
    if (std::strcmp(s, "DEF") == 0) {
      this->state = Header::DefSpace;
      return true;
    }
    if (std::strcmp(s, "USE") == 0) {
      this->state = Header::UseSpace;
      return true;
    }
    this->writeDef(); // the type name follows
    return false;
  case Header::DefName:
    this->coinName = s;
    this->state = Header::DefSpace2;
    return true;
  case Header::UseName: {
    this->state = Header::None;
    const std::string *name = this->plan->nameOf(this->headerNode);
    const std::string written = name && !name->empty() ? *name : this->nameOf(s);
    SoOutput::write("USE");
    SoOutput::write(' ');
    SoOutput::write(written.c_str());
    this->afterUse = 2;
    return true;
  }
  default:
    return false;
  }
}

bool SceneOutput::header(char c)
{
  if (c != ' ')
    return false;
  switch (this->state) {
  case Header::DefSpace:
    this->state = Header::DefName;
    return true;
  case Header::DefSpace2:
    this->writeDef();
    return true;
  case Header::UseSpace:
    this->state = Header::UseName;
    return true;
  default:
    return false;
  }
}

void SceneOutput::writeDef(void)
{
  this->state = Header::None;
  const std::string *name = this->plan->nameOf(this->headerNode);
  std::string written;
  if (name) {
    written = *name;
  } else if (!this->coinName.empty()) {
    // A node of a PROTO definition: Coin's name, made legal and unique.
    std::string wanted = this->coinName.substr(0, this->coinName.rfind('+'));
    if (wanted.empty() || wanted == "_")
      wanted = this->headerNode->getTypeId().getName().getString();
    written = this->plan->nameFor(wanted);
  }
  if (!this->coinName.empty())
    this->coinNames[this->coinName] = written;
  if (written.empty())
    return;
  SoOutput::write("DEF");
  SoOutput::write(' ');
  SoOutput::write(written.c_str());
  SoOutput::write(' ');
}

std::string SceneOutput::nameOf(const std::string &coinName)
{
  auto at = this->coinNames.find(coinName);
  return at == this->coinNames.end() ? coinName : at->second;
}

// Coin writes a ROUTE as "ROUTE ", name, '.', field, " TO ", name, '.', field, "\n" at the
// end of the file; the plan writes its own instead.
bool SceneOutput::route(const char *s)
{
  if (this->routing == Route::None) {
    if (std::strcmp(s, "ROUTE ") != 0)
      return false;
    this->routing = Route::Skip;
    return true;
  }
  if (std::strcmp(s, "\n") == 0)
    this->routing = Route::None;
  return true;
}

// A field name written right after an indent is held until what follows shows whether Coin
// writes a value (or connection) for it.
bool SceneOutput::heldField(const char *s)
{
  if (this->nodes.empty() || this->state != Header::None)
    return false;
  SoNode *node = this->nodes.back();
  SoProtoInstance *inst = SoProtoInstance::findProtoInstance(node);
  const SbName name(s);
  if (!node->getField(name) && !(inst && inst->getField(name)))
    return false;
  this->field = s;
  return true;
}

void SceneOutput::releaseField(void)
{
  if (!this->field)
    return;
  const char *s = this->field;
  this->field = nullptr;
  SoOutput::write(s);
}

// Lines of text at the output's indentation, each on a line of its own.
void SceneOutput::writeText(const std::string &text)
{
  if (text.empty())
    return;
  this->releaseField();
  this->flushHeld(false);
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    SoOutput::write('\n');
    this->indenting = true;
    SoOutput::indent();
    this->indenting = false;
    SoOutput::write(text.substr(at, end - at).c_str());
    at = end == std::string::npos ? text.size() : end + 1;
  }
  SoOutput::write('\n');
}

void SceneOutput::writeRoutes(const std::vector<std::string> &routes)
{
  this->releaseField();
  for (const std::string &line : routes) {
    SoOutput::write(line.c_str());
    SoOutput::write('\n');
  }
}

void SceneOutput::flushHeld(bool headerFollows)
{
  if (!this->held)
    return;
  this->held = false;
  if (headerFollows)
    SoOutput::write("So");
  SoOutput::write(this->pendingName);
  if (headerFollows)
    this->pendingName = nullptr;
}

// Inventor names end at white space or a brace, not at a comma.
void SceneOutput::separateUse(char next)
{
  if (this->afterUse == 2 && !this->vrml && next != ' ' && next != '\n' && next != '\t')
    SoOutput::write(' ');
  this->afterUse = 0;
}

void SceneOutput::write(const char *s)
{
  if (this->indenting) {
    SoOutput::write(s);
    return;
  }
  if (this->planned()) {
    if (this->routing != Route::None || this->route(s))
      return;
    this->releaseField();
    if (this->header(s))
      return;
    const bool indented = this->afterIndent;
    this->afterIndent = false;
    if (indented && this->heldField(s))
      return;
  }
  if (this->afterUse == 1 && std::strcmp(s, "USE") != 0) {
    this->afterUse = 2; // the name that follows the keyword (the space is a char write)
    this->flushHeld(false);
    SoOutput::write(s);
    return;
  }
  this->separateUse(s[0]);
  if (std::strcmp(s, "USE") == 0)
    this->afterUse = 1;
  if (this->held) {
    this->flushHeld(std::strcmp(s, kOpenBrace) == 0);
  } else if (this->pendingName) {
    if (std::strcmp(s, "USE") == 0 || std::strcmp(s, kOpenBrace) == 0) {
      this->pendingName = nullptr; // a USE, or a header under another name: nothing to do
    } else if (std::strcmp(s, this->pendingName) == 0) {
      // The class name, or a DEF name spelled like it: the next word tells.
      this->held = true;
      return;
    }
  }
  SoOutput::write(s);
}

void SceneOutput::write(const SbName &n)
{
  // Names are written as they are in either format.
  this->writingName = true;
  SoOutput::write(n);
  this->writingName = false;
}

void SceneOutput::write(const SbString &s)
{
  this->releaseField();
  // Coin hands a string value here with the backslashes of the node's kind (see above);
  // they are put right for the file. Node values are written while their node is the
  // innermost one being written.
  const SoNode *node = this->nodes.empty() ? nullptr : this->nodes.back();
  const bool doubled = node && (node->getNodeType() & SoNode::VRML2);
  if (this->writingName || this->isBinary() || !node || doubled == this->vrml ||
      std::strchr(s.getString(), '\\') == nullptr) {
    this->writeValue(s, node);
    return;
  }
  SbString fixed;
  const char *p = s.getString();
  for (; *p; ++p) {
    if (*p != '\\') {
      fixed += *p;
    } else if (this->vrml) {
      fixed += "\\\\"; // an Inventor node's backslash, escaped for VRML 2.0
    } else {
      fixed += '\\'; // a VRML node's escaped backslash, as Inventor files have it
      if (p[1] == '\\')
        ++p;
    }
  }
  this->writeValue(fixed, node);
}

// Writes a string value as the file has it. An Inventor reader ends a string at a quote that
// a line break follows (its backslash read as a character of its own), and the format has no
// other spelling of either: such a value is written with a space between the quote and the
// line break, and named as not kept.
void SceneOutput::writeValue(const SbString &value, const SoNode *node)
{
  std::string spaced;
  bool changed = false;
  const bool inventorText = !this->vrml && !this->writingName && !this->isBinary();
  for (const char *p = value.getString(); inventorText && *p; ++p) {
    spaced += *p;
    if (*p == '"' && (p[1] == '\n' || p[1] == '\r')) {
      spaced += ' ';
      changed = true;
    }
  }
  if (changed)
    this->notKept.push_back("string " + shownValue(value.getString()) +
                            (node ? " in " + describeNode(node) : std::string()) +
                            ": an Inventor file ends a string at a quote before a line break; "
                            "written with a space between them");
  const SbString written = changed ? SbString(spaced.c_str()) : value;
  SoOutput::write(written);
  this->endLineAfterBackslash(written);
}

// An Inventor reader takes a backslash before the closing quote for an escaped quote unless
// a line break follows the quote.
void SceneOutput::endLineAfterBackslash(const SbString &written)
{
  const int n = written.getLength();
  if (!this->vrml && !this->writingName && !this->isBinary() && n > 0 &&
      written.getString()[n - 1] == '\\')
    SoOutput::write('\n');
}

void SceneOutput::write(const char c)
{
  if (this->indenting) {
    SoOutput::write(c);
    return;
  }
  if (this->planned()) {
    if (this->routing == Route::Skip)
      return;
    if (this->field && c == '\n') {
      this->field = nullptr; // a field with neither value nor connection: left out
      return;
    }
    this->releaseField();
    this->afterIndent = false;
    if (this->header(c))
      return;
  }
  this->flushHeld(false);
  if (this->afterUse == 1 && c == ' ') {
    SoOutput::write(c);
    return;
  }
  this->separateUse(c);
  SoOutput::write(c);
}
void SceneOutput::write(const int i)
{
  this->releaseField();
  this->afterIndent = false;
  this->flushHeld(false);
  this->separateUse('0');
  SoOutput::write(i);
}
void SceneOutput::write(const unsigned int i)
{
  this->releaseField();
  this->afterIndent = false;
  this->flushHeld(false);
  this->separateUse('0');
  SoOutput::write(i);
}
void SceneOutput::write(const short s)
{
  this->releaseField();
  this->afterIndent = false;
  this->flushHeld(false);
  this->separateUse('0');
  SoOutput::write(s);
}
void SceneOutput::write(const unsigned short s)
{
  this->releaseField();
  this->afterIndent = false;
  this->flushHeld(false);
  this->separateUse('0');
  SoOutput::write(s);
}
void SceneOutput::write(const float f)
{
  this->releaseField();
  this->afterIndent = false;
  this->flushHeld(false);
  this->separateUse('0');
  SoOutput::write(f);
}
void SceneOutput::write(const double d)
{
  this->releaseField();
  this->afterIndent = false;
  this->flushHeld(false);
  this->separateUse('0');
  SoOutput::write(d);
}
void SceneOutput::writeBinaryArray(const unsigned char *c, const int length)
{
  this->releaseField();
  this->flushHeld(false);
  SoOutput::writeBinaryArray(c, length);
}
void SceneOutput::writeBinaryArray(const int32_t *const l, const int length)
{
  this->releaseField();
  this->flushHeld(false);
  SoOutput::writeBinaryArray(l, length);
}
void SceneOutput::writeBinaryArray(const float *const f, const int length)
{
  this->releaseField();
  this->flushHeld(false);
  SoOutput::writeBinaryArray(f, length);
}
void SceneOutput::writeBinaryArray(const double *const d, const int length)
{
  this->releaseField();
  this->flushHeld(false);
  SoOutput::writeBinaryArray(d, length);
}
void SceneOutput::indent(void)
{
  if (this->routing == Route::Skip)
    return;
  this->releaseField();
  this->flushHeld(false);
  this->separateUse(' ');
  // Coin indents through write(), which must not take the spaces for a word of the file.
  this->indenting = true;
  SoOutput::indent();
  this->indenting = false;
  this->afterIndent = true;
}

} // namespace wtivhost
