/*!
  \file StrictFile.cpp
  The file is built node by node on an explicit stack and handed to the output in pieces
  of about 64 KB as it grows, so that the text of a large scene is never held whole.
*/

#include "StrictFile.h"

#include <Inventor/SbName.h>
#include <Inventor/SbString.h>
#include <Inventor/SoOutput.h>
#include <Inventor/VRMLnodes/SoVRMLScript.h>
#include <Inventor/engines/SoEngineOutput.h>
#include <Inventor/engines/SoNodeEngine.h>
#include <Inventor/fields/SoField.h>
#include <Inventor/fields/SoFieldData.h>
#include <Inventor/fields/SoMFInt32.h>
#include <Inventor/fields/SoMFNode.h>
#include <Inventor/fields/SoMFVec3f.h>
#include <Inventor/fields/SoSFNode.h>
#include <Inventor/lists/SoFieldList.h>
#include <Inventor/nodes/SoNode.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace strictvrml {

namespace {
const int kMaxIndent = 12; // levels; deeper lines start where level 12 does

// SoField::writeValue is protected; SoField::get(), its public face, makes and destroys an
// SoOutput (with Coin's reference-counting tables) for every value, which took most of the
// writing time of a large scene. One output serves every value here.
struct ValueWriter : SoField {
  static void (SoField::*method(void))(SoOutput *) const { return &ValueWriter::writeValue; }
};

class Values {
public:
  Values()
  {
    out.setBuffer(std::malloc(1024), 1024, std::realloc);
    out.write(""); // the header, once: the values come after it
    void *buffer = NULL;
    out.getBuffer(buffer, start);
    out.setStage(SoOutput::WRITE);
    learnListLayout();
  }
  ~Values()
  {
    void *buffer = NULL;
    size_t size = 0;
    out.getBuffer(buffer, size);
    std::free(buffer);
  }
  // Appends the value of `f` as Coin writes it: the value the copy holds, not one pulled
  // through the routes the copy was given (a copied TimeSensor would work one out from the
  // clock at the moment of writing).
  void append(const SoField *f, std::string &text)
  {
    SoField *held = const_cast<SoField *>(f);
    const SbBool connected = held->isConnectionEnabled();
    held->enableConnection(FALSE);
    if (!appendList(f, text))
      appendByCoin(f, text);
    held->enableConnection(connected);
  }

private:
  void appendByCoin(const SoField *f, std::string &text)
  {
    void *buffer = NULL;
    size_t size = 0;
    (f->*ValueWriter::method())(&out);
    out.getBuffer(buffer, size);
    text.append(static_cast<const char *>(buffer) + start, size - start);
    out.resetBuffer(); // the header stays written: the next value starts the buffer
    start = 0;
  }

  // Lists of points, vectors and indices (a drawn text has thousands) are formatted here,
  // as Coin formats them: Coin sets and resets the locale around every number it writes,
  // which took most of the time of writing such a list. Coin's layout of a list (the
  // separator that ends a line, with the indentation its settings give) is learnt from
  // Coin's own writing of a short list, and the numbers of a sample must come out as
  // Coin's do; otherwise every list is left to Coin.
  void learnListLayout(void)
  {
    SoMFInt32 ints;
    for (int i = 0; i < 9; ++i)
      ints.set1Value(i, i);
    std::string text;
    appendByCoin(&ints, text);
    const size_t from = text.find("7,"), to = text.rfind('8');
    if (from == std::string::npos || to == std::string::npos || to < from + 2)
      return;
    lineBreak = text.substr(from + 1, to - from - 1);
    fastLists = true;
    SoMFVec3f points;
    const float samples[] = {0.1f, -3, 1.5e-5f, 2.5e20f, 0.80000001f, -1e-30f, 123456789.0f, 0};
    for (int i = 0; i < 8; ++i)
      points.set1Value(i, SbVec3f(samples[i], -samples[7 - i], samples[i] / 7));
    ints.set1Value(9, -2147483647 - 1);
    const SoField *const fields[] = {&ints, &points};
    for (const SoField *f : fields) {
      std::string coin, ours;
      appendByCoin(f, coin);
      fastLists = appendList(f, ours) && ours == coin;
      if (!fastLists)
        return;
    }
  }

  bool appendList(const SoField *f, std::string &text)
  {
    if (!fastLists)
      return false;
    const SoType type = f->getTypeId();
    if (type == SoMFVec3f::getClassTypeId()) {
      const SoMFVec3f *mf = static_cast<const SoMFVec3f *>(f);
      const SbVec3f *v = mf->getValues(0);
      appendValues(mf->getNum(), 1, text, [&](int i) {
        appendFloat(v[i][0], text);
        text += ' ';
        appendFloat(v[i][1], text);
        text += ' ';
        appendFloat(v[i][2], text);
      });
      return true;
    }
    if (type == SoMFInt32::getClassTypeId()) {
      const SoMFInt32 *mf = static_cast<const SoMFInt32 *>(f);
      const int32_t *v = mf->getValues(0);
      appendValues(mf->getNum(), 8, text, [&](int i) {
        char number[16];
        text.append(number, std::to_chars(number, number + sizeof number, v[i]).ptr);
      });
      return true;
    }
    return false;
  }

  // Coin's layout of a list: one value bare, else in brackets, `perLine` to a line.
  template <class Each>
  void appendValues(int count, int perLine, std::string &text, const Each &each) const
  {
    if (count != 1)
      text += "[ ";
    for (int i = 0; i < count; ++i) {
      each(i);
      if (i != count - 1)
        text += (i + 1) % perLine == 0 ? lineBreak : std::string(", ");
    }
    if (count != 1)
      text += " ]";
  }

  // A float as Coin writes it: "%.8g", with the exponent's digits padded to three.
  static void appendFloat(float value, std::string &text)
  {
    char number[48];
    const char *end =
        std::to_chars(number, number + sizeof number, double(value), std::chars_format::general, 8)
            .ptr;
    const size_t n = size_t(end - number);
    const char *e = static_cast<const char *>(std::memchr(number, 'e', n));
    if (!e || e == number || e + 1 == end) {
      text.append(number, n);
      return;
    }
    text.append(number, size_t(e - number + 2)); // up to the exponent's sign
    char exponent[16];
    const int k = std::snprintf(exponent, sizeof exponent, "%03d", std::atoi(e + 2));
    text.append(exponent, size_t(k));
  }

  SoOutput out;
  size_t start = 0;
  bool fastLists = false;
  std::string lineBreak; // what ends a line of a list, with the next line's indentation
};

bool isNodeField(const SoField *f)
{
  return f->isOfType(SoSFNode::getClassTypeId()) || f->isOfType(SoMFNode::getClassTypeId());
}

// A Script's fields other than these three are declared by its file.
bool isScriptBuiltIn(const SbName &name)
{
  return name == "url" || name == "directOutput" || name == "mustEvaluate";
}

class FileText {
public:
  explicit FileText(SoOutput *out) : out(out) {}

  std::string text; // what is written and not yet handed to the output

  // Hands the text so far to the output.
  void flush(void)
  {
    if (text.empty())
      return;
    out->write(text.c_str());
    text.clear();
  }

  void write(SoNode *root)
  {
    // One step: a node to open, a line of text, or a node field's values.
    struct Step {
      SoNode *node;     // a node to write (NULL: `line` is text)
      std::string line; // text written as it is
      int level;        // indentation of the node or line
    };
    std::vector<Step> stack;
    stack.push_back({root, "", 0});
    while (!stack.empty()) {
      Step step = std::move(stack.back());
      stack.pop_back();
      if (!step.node) {
        text += step.line;
        continue;
      }
      writeNode(step.node, step.level, stack);
      if (text.size() >= kPiece)
        flush();
    }
  }

  void writeRoutes(void)
  {
    for (const std::string &r : routes) {
      text += r;
      if (text.size() >= kPiece)
        flush();
    }
  }

  template <class Step> void writeNode(SoNode *node, int level, std::vector<Step> &stack)
  {
    const SbName name = node->getName();
    if (!written.insert(node).second) {
      text += "USE ";
      text += name.getString();
      text += "\n";
      return;
    }
    if (name.getLength()) {
      text += "DEF ";
      text += name.getString();
      text += " ";
    }
    SbString type = node->getTypeId().getName().getString();
    if (type.getLength() > 4 && std::strncmp(type.getString(), "VRML", 4) == 0)
      type = type.getSubString(4);
    text += type.getString();
    text += " {\n";
    noteRoutes(node);

    // Fields are written in order; node values are pushed on the stack in reverse, so
    // everything after the first node value waits behind it.
    std::vector<Step> later;
    const std::string in = indent(level + 1);
    const bool script = node->isOfType(SoVRMLScript::getClassTypeId());
    const SoFieldData *fd = node->getFieldData();
    std::string pending;
    auto flushText = [&]() {
      if (!pending.empty())
        later.push_back({NULL, std::move(pending), 0});
      pending.clear();
    };
    for (int i = 0; fd && i < fd->getNumFields(); ++i) {
      SoField *f = fd->getField(node, i);
      const SbName fname = fd->getFieldName(i);
      const int kind = f->getFieldType();
      std::string declaration;
      if (script && !isScriptBuiltIn(fname)) {
        static const char *const words[] = {"field ", "eventIn ", "eventOut ", "exposedField "};
        if (kind < SoField::NORMAL_FIELD || kind > SoField::EXPOSED_FIELD)
          continue;
        declaration = std::string(words[kind]) + f->getTypeId().getName().getString() + " ";
        if (kind == SoField::EVENTIN_FIELD || kind == SoField::EVENTOUT_FIELD) {
          pending += in + declaration + fname.getString() + "\n";
          continue;
        }
      } else if (kind == SoField::EVENTIN_FIELD || kind == SoField::EVENTOUT_FIELD ||
                 f->isDefault()) {
        continue;
      }
      pending += in + declaration + fname.getString() + " ";
      if (!isNodeField(f)) {
        values.append(f, pending);
        pending += "\n";
        continue;
      }
      std::vector<SoNode *> held;
      if (f->isOfType(SoSFNode::getClassTypeId())) {
        if (SoNode *n = static_cast<SoSFNode *>(f)->getValue())
          held.push_back(n);
      } else {
        SoMFNode *mf = static_cast<SoMFNode *>(f);
        for (int k = 0; k < mf->getNum(); ++k)
          if ((*mf)[k])
            held.push_back((*mf)[k]);
      }
      const bool list = f->isOfType(SoMFNode::getClassTypeId());
      if (held.empty()) {
        pending += list ? "[ ]\n" : "NULL\n";
        continue;
      }
      if (list)
        pending += "[\n";
      for (size_t k = 0; k < held.size(); ++k) {
        if (list)
          pending += indent(level + 2);
        flushText();
        later.push_back({held[k], "", list ? level + 2 : level + 1});
      }
      if (list)
        pending += in + "]\n";
    }
    pending += indent(level) + "}\n";
    flushText();
    for (auto it = later.rbegin(); it != later.rend(); ++it)
      stack.push_back(std::move(*it));
  }

private:
  static std::string indent(int level)
  {
    return std::string(2 * size_t(level < kMaxIndent ? level : kMaxIndent), ' ');
  }

  // Every route into a field of `node` from a named node; a route from a node not written
  // yet is checked once the whole scene is (see resolveRoutes).
  void noteRoutes(SoNode *node)
  {
    if (!node->getName().getLength())
      return;
    const SoFieldData *fd = node->getFieldData();
    for (int i = 0; fd && i < fd->getNumFields(); ++i) {
      SoField *f = fd->getField(node, i);
      const char *to = fd->getFieldName(i).getString();
      SoFieldList masters;
      f->getConnections(masters);
      for (int m = 0; m < masters.getLength(); ++m) {
        SoFieldContainer *fc = masters[m]->getContainer();
        SbName from;
        if (!fc || !fc->isOfType(SoNode::getClassTypeId()) || !fc->getFieldName(masters[m], from))
          continue;
        candidates.push_back({static_cast<SoNode *>(fc), from.getString(), node, to});
      }
      SoEngineOutput *output = NULL;
      if (f->getConnectedEngine(output) && output->isNodeEngineOutput()) {
        SbName from;
        SoNodeEngine *engine = output->getNodeContainer();
        if (engine->getOutputName(output, from))
          candidates.push_back({engine, from.getString(), node, to});
      }
    }
  }

public:
  void resolveRoutes(void)
  {
    for (const Candidate &c : candidates) {
      if (!written.count(c.from) || !c.from->getName().getLength())
        continue;
      routes.push_back("ROUTE " + std::string(c.from->getName().getString()) + "." + c.fromField +
                       " TO " + c.to->getName().getString() + "." + eventInName(c.to, c.toField) +
                       "\n");
    }
  }

private:
  struct Candidate {
    SoNode *from;
    std::string fromField;
    SoNode *to;
    const char *toField;
  };
  static const size_t kPiece = size_t(64) << 10;
  SoOutput *out;
  Values values;
  std::unordered_set<SoNode *> written;
  std::vector<Candidate> candidates;
  std::vector<std::string> routes;
};
} // namespace

std::string eventInName(const SoNode *node, const char *field)
{
  const SoField *f = node->getField(field);
  // A field that is not exposed takes events only through its set_ eventIn (a Script's
  // fields take none; its eventIns are fields of their own).
  if (f && f->getFieldType() == SoField::NORMAL_FIELD &&
      !node->isOfType(SoVRMLScript::getClassTypeId()))
    return std::string("set_") + field;
  return field;
}

void writeStrictFile(SoNode *root, SoOutput *out)
{
  out->setHeaderString("#VRML V2.0 utf8");
  FileText file(out);
  file.write(root);
  file.resolveRoutes();
  file.text += "\n";
  file.writeRoutes();
  file.flush();
}

} // namespace strictvrml
