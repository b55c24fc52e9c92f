#include "SceneOutput.h"

#include <Inventor/SbName.h>
#include <Inventor/SbString.h>

#include <Inventor/actions/SoWriteAction.h>
#include <Inventor/nodes/SoNode.h>

#include <cstring>

#include <vrml/Vrml.h>

namespace wtivhost {

SceneOutput *SceneOutput::active = nullptr;

namespace {
const char kOpenBrace[] = " {"; // what Coin writes right after a node's class name
}

SceneOutput::SceneOutput(bool vrml) : previous(active), vrml(vrml)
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
  out->beginNode(node);
  SoNode::writeS(action, node);
  out->endNode();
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
  this->nodes.push_back(node);
  this->pendingName = nullptr;
  if (this->vrml && this->getStage() == SoOutput::WRITE && !this->isBinary() && this->renamed(node))
    this->pendingName = node->getTypeId().getName().getString(); // its file-format name
}

void SceneOutput::endNode(void)
{
  this->flushHeld(false);
  this->nodes.pop_back();
  this->pendingName = nullptr;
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
  // Coin hands a string value here with the backslashes of the node's kind (see above);
  // they are put right for the file. Node values are written while their node is the
  // innermost one being written.
  const SoNode *node = this->nodes.empty() ? nullptr : this->nodes.back();
  const bool doubled = node && (node->getNodeType() & SoNode::VRML2);
  if (this->writingName || this->isBinary() || !node || doubled == this->vrml ||
      std::strchr(s.getString(), '\\') == nullptr) {
    SoOutput::write(s);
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
  SoOutput::write(fixed);
}

void SceneOutput::write(const char c)
{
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
  this->flushHeld(false);
  this->separateUse('0');
  SoOutput::write(i);
}
void SceneOutput::write(const unsigned int i)
{
  this->flushHeld(false);
  this->separateUse('0');
  SoOutput::write(i);
}
void SceneOutput::write(const short s)
{
  this->flushHeld(false);
  this->separateUse('0');
  SoOutput::write(s);
}
void SceneOutput::write(const unsigned short s)
{
  this->flushHeld(false);
  this->separateUse('0');
  SoOutput::write(s);
}
void SceneOutput::write(const float f)
{
  this->flushHeld(false);
  this->separateUse('0');
  SoOutput::write(f);
}
void SceneOutput::write(const double d)
{
  this->flushHeld(false);
  this->separateUse('0');
  SoOutput::write(d);
}
void SceneOutput::writeBinaryArray(const unsigned char *c, const int length)
{
  this->flushHeld(false);
  SoOutput::writeBinaryArray(c, length);
}
void SceneOutput::writeBinaryArray(const int32_t *const l, const int length)
{
  this->flushHeld(false);
  SoOutput::writeBinaryArray(l, length);
}
void SceneOutput::writeBinaryArray(const float *const f, const int length)
{
  this->flushHeld(false);
  SoOutput::writeBinaryArray(f, length);
}
void SceneOutput::writeBinaryArray(const double *const d, const int length)
{
  this->flushHeld(false);
  SoOutput::writeBinaryArray(d, length);
}
void SceneOutput::indent(void)
{
  this->flushHeld(false);
  this->separateUse(' ');
  SoOutput::indent();
}

} // namespace wtivhost
