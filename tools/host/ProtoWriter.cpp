#include "ProtoWriter.h"

#include "NameSpace.h"

#include <Inventor/SbName.h>
#include <Inventor/SbString.h>
#include <Inventor/SoOutput.h>
#include <Inventor/VRMLnodes/SoVRMLScript.h>
#include <Inventor/actions/SoWriteAction.h>
#include <Inventor/engines/SoEngineOutput.h>
#include <Inventor/engines/SoNodeEngine.h>
#include <Inventor/fields/SoField.h>
#include <Inventor/fields/SoFieldData.h>
#include <Inventor/fields/SoMFNode.h>
#include <Inventor/fields/SoMFString.h>
#include <Inventor/fields/SoSFNode.h>
#include <Inventor/fields/SoSFString.h>
#include <Inventor/lists/SoEngineOutputList.h>
#include <Inventor/lists/SoFieldList.h>
#include <Inventor/misc/SoChildList.h>
#include <Inventor/misc/SoProto.h>
#include <Inventor/misc/SoProtoInstance.h>
#include <Inventor/nodes/SoGroup.h>

#include <cstdlib>
#include <map>
#include <vector>

#include <vrml/Vrml.h>

namespace wtivhost {

namespace {

// The name a node's class is written under in a file (Coin keeps it protected: an unknown
// node's is the name it was read under).
struct FileFormat : SoNode {
  static const char *nameOf(const SoNode *node)
  {
    return (node->*(&FileFormat::getFileFormatName))();
  }
};

SoFieldContainer *containerOf(SoNode *node)
{
  SoProtoInstance *inst = SoProtoInstance::findProtoInstance(node);
  return inst ? static_cast<SoFieldContainer *>(inst) : node;
}

bool isInstance(const SoFieldContainer *c)
{
  return c->isOfType(SoProtoInstance::getClassTypeId());
}

bool isNodeField(const SoField *f)
{
  return f->isOfType(SoSFNode::getClassTypeId()) || f->isOfType(SoMFNode::getClassTypeId());
}

bool isEvent(const SoField *f)
{
  return f->getFieldType() == SoField::EVENTIN_FIELD ||
         f->getFieldType() == SoField::EVENTOUT_FIELD;
}

// The word a node is written under: its PROTO's name, a VRML node's name without Coin's
// "VRML", or an Inventor node VRML 2.0 has a node of the same name for as "So" + its name
// (read back as the Inventor node).
std::string typeName(const SoFieldContainer *c)
{
  if (isInstance(c))
    return static_cast<const SoProtoInstance *>(c)->getProtoName().getString();
  const SoNode *node = static_cast<const SoNode *>(c);
  const std::string name = FileFormat::nameOf(node);
  if ((node->getNodeType() & SoNode::VRML2) && name.rfind("VRML", 0) == 0 && name.size() > 4)
    return name.substr(4);
  if (Vrml::isReadAsVrmlNode(node->getTypeId()))
    return "So" + name;
  return name;
}

std::string quoted(const char *s)
{
  std::string q = "\"";
  for (; *s; ++s) {
    if (*s == '"' || *s == '\\')
      q += '\\';
    q += *s;
  }
  return q + "\"";
}

// A value as VRML 2.0 has it; strings are escaped here, as Coin escapes them by the kind of
// node that holds them and an interface belongs to no VRML node.
std::string valueText(SoField *f)
{
  if (f->isOfType(SoSFString::getClassTypeId()))
    return quoted(static_cast<SoSFString *>(f)->getValue().getString());
  if (f->isOfType(SoMFString::getClassTypeId())) {
    const SoMFString *mf = static_cast<const SoMFString *>(f);
    if (mf->getNum() == 1)
      return quoted((*mf)[0].getString());
    std::string list = "[";
    for (int i = 0; i < mf->getNum(); ++i)
      list += (i ? ", " : " ") + quoted((*mf)[i].getString());
    return list + " ]";
  }
  SbString text;
  f->get(text);
  return text.getString();
}

const char *kindOf(const SoField *f)
{
  switch (f->getFieldType()) {
  case SoField::EXPOSED_FIELD:
    return "exposedField";
  case SoField::EVENTIN_FIELD:
    return "eventIn";
  case SoField::EVENTOUT_FIELD:
    return "eventOut";
  default:
    return "field";
  }
}

// A field a Script declares itself (every field but url, directOutput and mustEvaluate): it
// is written as a declaration, with its value whatever it is.
bool declared(const SoFieldContainer *c, const SbName &name)
{
  return c->isOfType(SoVRMLScript::getClassTypeId()) && name != "url" && name != "directOutput" &&
         name != "mustEvaluate";
}

std::vector<SoNode *> nodesOf(const SoField *f)
{
  std::vector<SoNode *> nodes;
  if (f->isOfType(SoSFNode::getClassTypeId())) {
    if (SoNode *n = static_cast<const SoSFNode *>(f)->getValue())
      nodes.push_back(n);
  } else if (f->isOfType(SoMFNode::getClassTypeId())) {
    const SoMFNode *mf = static_cast<const SoMFNode *>(f);
    for (int i = 0; i < mf->getNum(); ++i)
      if ((*mf)[i])
        nodes.push_back((*mf)[i]);
  }
  return nodes;
}

// The children an Inventor group writes after its fields.
std::vector<SoNode *> childrenOf(const SoFieldContainer *c)
{
  std::vector<SoNode *> kids;
  if (isInstance(c) || !c->isOfType(SoGroup::getClassTypeId()) ||
      (static_cast<const SoNode *>(c)->getNodeType() & SoNode::VRML2))
    return kids;
  SoChildList *list = static_cast<const SoNode *>(c)->getChildren();
  for (int i = 0; list && i < list->getLength(); ++i)
    kids.push_back((*list)[i]);
  return kids;
}

std::string fieldName(const SoField *f)
{
  SbName name;
  f->getContainer()->getFieldName(f, name);
  return name.getString();
}

// Lines of text at a nesting level.
struct Text {
  std::string text;
  int level = 0;

  void line(const std::string &s) { this->text += std::string(2 * this->level, ' ') + s + "\n"; }
  // Lines written from column 0, each put at this level.
  void block(const std::string &lines)
  {
    for (size_t at = 0; at < lines.size();) {
      const size_t end = lines.find('\n', at);
      this->line(lines.substr(at, end - at));
      at = end == std::string::npos ? lines.size() : end + 1;
    }
  }
};

// The nodes of one namespace: a PROTO body (with the instance whose interface its IS name),
// or the default values of an interface. Counted first (names, ROUTEs), then written.
class Scope {
public:
  Scope(ProtoWriter &owner, SoProtoInstance *inst) : owner(owner), inst(inst)
  {
    const SoFieldData *fd = inst ? static_cast<SoFieldContainer *>(inst)->getFieldData() : nullptr;
    for (int i = 0; fd && i < fd->getNumFields(); ++i) {
      SoField *g = fd->getField(inst, i);
      SoFieldList masters;
      g->getConnections(masters);
      for (int m = 0; m < masters.getLength(); ++m)
        this->sending[masters[m]].push_back(g);
      SoEngineOutput *output = nullptr;
      if (g->getConnectedEngine(output) && output->isNodeEngineOutput())
        this->sendingOutput[output].push_back(g);
    }
  }

  void count(SoNode *node);
  void finish(void);
  void write(SoNode *node, Text &t);
  void writeRoutes(Text &t) const;
  /// `head` (a field's name or declaration) and the field's value.
  void writeValue(const std::string &head, SoField *f, Text &t);

private:
  std::vector<std::string> isOf(SoField *f, const std::string &name);
  // The node itself, or the instance it is the root of (not the body's own instance).
  SoFieldContainer *containerOf(SoNode *node) const
  {
    SoFieldContainer *c = wtivhost::containerOf(node);
    return c == this->inst ? node : c;
  }
  std::vector<SoNode *> held(SoFieldContainer *c);

  ProtoWriter &owner;
  SoProtoInstance *const inst;
  std::map<const SoField *, std::vector<SoField *>> sending; // body field -> interface fields
  std::map<const SoEngineOutput *, std::vector<SoField *>> sendingOutput;
  std::vector<SoFieldContainer *> order;
  std::map<const SoFieldContainer *, int> refs;
  std::map<const SoFieldContainer *, std::string> names;
  std::set<const SoFieldContainer *> routed, defined;
  std::vector<std::string> routeEnds; // from container, field, to container, field
  std::vector<const SoFieldContainer *> routeNodes;
  NameSpace space;
};

// "field IS name" for each interface field `f` (named `name` in its node) stands for; an
// exposedField's events are written under their own names.
std::vector<std::string> Scope::isOf(SoField *f, const std::string &name)
{
  std::vector<std::string> words;
  if (!this->inst)
    return words;
  std::vector<SoField *> ends;
  SoFieldList masters;
  f->getConnections(masters);
  for (int m = 0; m < masters.getLength(); ++m)
    if (masters[m]->getContainer() == this->inst)
      ends.push_back(masters[m]);
  auto out = this->sending.find(f);
  if (out != this->sending.end())
    ends.insert(ends.end(), out->second.begin(), out->second.end());
  for (SoField *g : ends) {
    std::string word = name;
    if (f->getFieldType() == SoField::EXPOSED_FIELD && g->getFieldType() == SoField::EVENTIN_FIELD)
      word = "set_" + name;
    else if (f->getFieldType() == SoField::EXPOSED_FIELD &&
             g->getFieldType() == SoField::EVENTOUT_FIELD)
      word = name + "_changed";
    const std::string line = word + " IS " + fieldName(g);
    bool seen = false;
    for (const std::string &w : words)
      seen = seen || w == line;
    if (!seen)
      words.push_back(line);
  }
  return words;
}

// The nodes `c` writes: the values of its written node fields, then an Inventor group's
// children.
std::vector<SoNode *> Scope::held(SoFieldContainer *c)
{
  std::vector<SoNode *> nodes;
  const SoFieldData *fd = c->getFieldData();
  for (int i = 0; fd && i < fd->getNumFields(); ++i) {
    SoField *f = fd->getField(c, i);
    const bool always = declared(c, fd->getFieldName(i));
    if (!isNodeField(f) || isEvent(f) || (f->isDefault() && !always) ||
        !this->isOf(f, fd->getFieldName(i).getString()).empty())
      continue;
    for (SoNode *n : nodesOf(f))
      nodes.push_back(n);
  }
  for (SoNode *n : childrenOf(c))
    nodes.push_back(n);
  return nodes;
}

void Scope::count(SoNode *node)
{
  if (node->isOfType(SoProto::getClassTypeId()))
    return; // a definition, not a node of the namespace
  SoFieldContainer *c = containerOf(node);
  if (this->refs[c]++ > 0)
    return;
  this->order.push_back(c);
  for (SoNode *n : this->held(c))
    this->count(n);
}

// The ROUTEs between nodes of the namespace, then the names.
void Scope::finish(void)
{
  for (SoFieldContainer *to : this->order) {
    const SoFieldData *fd = to->getFieldData();
    for (int i = 0; fd && i < fd->getNumFields(); ++i) {
      const SoField *f = fd->getField(to, i);
      SoFieldList masters;
      f->getConnections(masters);
      std::vector<std::pair<const SoFieldContainer *, std::string>> from;
      for (int m = 0; m < masters.getLength(); ++m)
        if (this->refs.count(masters[m]->getContainer()))
          from.push_back({masters[m]->getContainer(), fieldName(masters[m])});
      SoEngineOutput *output = nullptr;
      if (f->getConnectedEngine(output) && output->isNodeEngineOutput() &&
          this->refs.count(output->getNodeContainer())) {
        SbName name;
        output->getNodeContainer()->getOutputName(output, name);
        from.push_back({output->getNodeContainer(), name.getString()});
      }
      for (const auto &end : from) {
        this->routeNodes.push_back(end.first);
        this->routeEnds.push_back(end.second);
        this->routeNodes.push_back(to);
        this->routeEnds.push_back(fd->getFieldName(i).getString());
        this->routed.insert(end.first);
        this->routed.insert(to);
      }
    }
  }
  for (SoFieldContainer *c : this->order) {
    std::string name = c->getName().getString();
    if (name.empty() && this->refs[c] < 2 && !this->routed.count(c))
      continue;
    if (name.empty()) {
      name = typeName(c);
      if (name.rfind("So", 0) == 0 && name.size() > 2)
        name = name.substr(2);
    }
    this->names[c] = this->space.unique(name);
  }
}

void Scope::write(SoNode *node, Text &t)
{
  if (node->isOfType(SoProto::getClassTypeId())) {
    t.block(this->owner.definition(static_cast<SoProto *>(node)));
    return;
  }
  SoFieldContainer *c = containerOf(node);
  const auto named = this->names.find(c);
  const std::string name = named == this->names.end() ? "" : named->second;
  if (!this->defined.insert(c).second) {
    t.line("USE " + name);
    return;
  }
  t.line((name.empty() ? "" : "DEF " + name + " ") + typeName(c) + " {");
  ++t.level;
  std::vector<SoNode *> values;
  const SoFieldData *fd = c->getFieldData();
  for (int i = 0; fd && i < fd->getNumFields(); ++i)
    for (SoNode *n : nodesOf(fd->getField(c, i)))
      values.push_back(n);
  for (SoNode *n : childrenOf(c))
    values.push_back(n);
  t.block(this->owner.neededBy(values));
  if (!isInstance(c) && !c->getIsBuiltIn() && fd && fd->getNumFields() > 0) {
    std::string fields = "fields [ ";
    for (int i = 0; i < fd->getNumFields(); ++i)
      fields += std::string(i ? ", " : "") + fd->getField(c, i)->getTypeId().getName().getString() +
                " " + fd->getFieldName(i).getString();
    t.line(fields + " ]");
  }
  if (c->isOfType(SoNodeEngine::getClassTypeId())) {
    // An engine's outputs (a VRML interpolator's value_changed) are no fields.
    SoNodeEngine *engine = static_cast<SoNodeEngine *>(c);
    SoEngineOutputList outputs;
    for (int i = 0; i < engine->getOutputs(outputs); ++i) {
      auto at = this->sendingOutput.find(outputs[i]);
      SbName output;
      if (at == this->sendingOutput.end() || !engine->getOutputName(outputs[i], output))
        continue;
      for (SoField *g : at->second)
        t.line(std::string(output.getString()) + " IS " + fieldName(g));
    }
  }
  for (int i = 0; fd && i < fd->getNumFields(); ++i) {
    SoField *f = fd->getField(c, i);
    const std::string field = fd->getFieldName(i).getString();
    const std::vector<std::string> is = this->isOf(f, field);
    if (declared(c, fd->getFieldName(i))) {
      const std::string head =
          std::string(kindOf(f)) + " " + f->getTypeId().getName().getString() + " ";
      if (!is.empty())
        t.line(head + is.front()); // "name IS interface"
      else if (isEvent(f))
        t.line(head + field);
      else
        this->writeValue(head + field, f, t);
      continue;
    }
    for (const std::string &line : is)
      t.line(line);
    if (!is.empty() || isEvent(f) || f->isDefault())
      continue;
    this->writeValue(field, f, t);
  }
  for (SoNode *n : childrenOf(c))
    this->write(n, t);
  --t.level;
  t.line("}");
}

void Scope::writeValue(const std::string &head, SoField *f, Text &t)
{
  if (!isNodeField(f)) {
    t.line(head + " " + valueText(f));
    return;
  }
  const std::vector<SoNode *> values = nodesOf(f);
  const bool list = f->isOfType(SoMFNode::getClassTypeId());
  if (values.empty()) {
    t.line(head + (list ? " [ ]" : " NULL"));
    return;
  }
  t.line(head + (list ? " [" : ""));
  ++t.level;
  for (SoNode *n : values)
    this->write(n, t);
  --t.level;
  if (list)
    t.line("]");
}

void Scope::writeRoutes(Text &t) const
{
  for (size_t i = 0; i + 1 < this->routeNodes.size(); i += 2)
    t.line("ROUTE " + this->names.at(this->routeNodes[i]) + "." + this->routeEnds[i] + " TO " +
           this->names.at(this->routeNodes[i + 1]) + "." + this->routeEnds[i + 1]);
}

// Coin's own text of an EXTERNPROTO (interface and URLs), without the file header it writes.
std::string coinText(SoProto *proto)
{
  SoOutput out;
  out.setHeaderString("");
  out.setBuffer(std::malloc(1 << 12), 1 << 12, std::realloc);
  SoWriteAction wa(&out);
  wa.apply(proto);
  void *buffer = nullptr;
  size_t size = 0;
  out.getBuffer(buffer, size);
  std::string text(static_cast<char *>(buffer), size);
  std::free(buffer);
  const size_t start = text.find_first_not_of(" \n");
  text = start == std::string::npos ? "" : text.substr(start);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
    text.pop_back();
  return text + "\n";
}

} // namespace

std::string ProtoWriter::neededBy(const std::vector<SoNode *> &nodes)
{
  std::string text;
  for (SoNode *n : nodes) {
    SoProtoInstance *held = SoProtoInstance::findProtoInstance(n);
    if (held && !this->isWritten(held->getProtoDefinition()))
      text += this->definition(held->getProtoDefinition());
  }
  return text;
}

std::string ProtoWriter::definition(SoProto *proto)
{
  if (!proto || !this->written.insert(proto).second)
    return "";
  SoProtoInstance *inst = proto->createProtoInstance();
  if (!inst)
    return "";
  // The root node holds the instance and lets it go when it goes; a body of one PROTO
  // definition has no node of the instance's own, and the instance is let go by hand.
  SoNode *root = inst->getRootNode();
  const bool ownRoot = root && !root->isOfType(SoProto::getClassTypeId());
  if (ownRoot)
    root->ref();
  auto release = [&]() {
    if (ownRoot) {
      root->unref();
    } else {
      inst->setRootNode(nullptr);
      inst->unref();
    }
  };
  if (inst->getProtoDefinition() != proto) {
    release();
    return coinText(proto); // an EXTERNPROTO: its instances are those of the file it names
  }

  std::string before;
  Text t;
  t.line("PROTO " + std::string(proto->getProtoName().getString()) + " [");
  ++t.level;
  {
    // The interface, with the defaults a new instance has; their nodes belong to the file's
    // namespace, as a reader reads them before the body.
    const SoFieldData *fd = static_cast<SoFieldContainer *>(inst)->getFieldData();
    Scope defaults(*this, nullptr);
    for (int i = 0; fd && i < fd->getNumFields(); ++i)
      if (!isEvent(fd->getField(inst, i)))
        for (SoNode *n : nodesOf(fd->getField(inst, i)))
          defaults.count(n);
    defaults.finish();
    for (int i = 0; fd && i < fd->getNumFields(); ++i) {
      SoField *f = fd->getField(inst, i);
      const std::string head = std::string(kindOf(f)) + " " + f->getTypeId().getName().getString() +
                               " " + fd->getFieldName(i).getString();
      if (isEvent(f)) {
        t.line(head);
        continue;
      }
      for (SoNode *n : nodesOf(f))
        before += this->neededBy({n});
      defaults.writeValue(head, f, t);
    }
  }
  --t.level;
  t.line("]");
  t.line("{");
  ++t.level;
  // The body: a copy of the definition's one node, or an Inventor group of its nodes.
  std::vector<SoNode *> body;
  if (root && root->getTypeId() == SoGroup::getClassTypeId() && root->getName().getLength() == 0)
    body = childrenOf(root);
  else if (root)
    body.push_back(root);
  Scope scope(*this, inst);
  for (SoNode *n : body)
    scope.count(n);
  scope.finish();
  for (SoNode *n : body) {
    t.block(this->neededBy({n}));
    scope.write(n, t);
  }
  scope.writeRoutes(t);
  --t.level;
  t.line("}");
  release();
  return before + t.text;
}

} // namespace wtivhost
