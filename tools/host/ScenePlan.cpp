#include "ScenePlan.h"

#include <Inventor/SbName.h>
#include <Inventor/engines/SoEngine.h>
#include <Inventor/engines/SoEngineOutput.h>
#include <Inventor/engines/SoNodeEngine.h>
#include <Inventor/fields/SoField.h>
#include <Inventor/fields/SoFieldData.h>
#include <Inventor/fields/SoMFNode.h>
#include <Inventor/fields/SoSFNode.h>
#include <Inventor/lists/SoFieldList.h>
#include <Inventor/misc/SoChildList.h>
#include <Inventor/misc/SoProto.h>
#include <Inventor/misc/SoProtoInstance.h>
#include <Inventor/nodes/SoGroup.h>

#include <algorithm>
#include <set>

#include "NodeNames.h"

namespace wtivhost {

namespace {

// A field Coin's writer writes: set, ignored or connected, and no event (VRML nodes never
// write their eventIns and eventOuts).
bool written(const SoField *f)
{
  if (f->getFieldType() == SoField::EVENTIN_FIELD || f->getFieldType() == SoField::EVENTOUT_FIELD)
    return false;
  return f->shouldWrite();
}

// Fields whose connections Coin writes as ROUTEs (those of VRML nodes and PROTO instances).
bool routedField(const SoFieldContainer *c)
{
  if (c->isOfType(SoProtoInstance::getClassTypeId()))
    return true;
  return c->isOfType(SoNode::getClassTypeId()) &&
         (static_cast<const SoNode *>(c)->getNodeType() & SoNode::VRML2);
}

std::string fieldName(const SoField *f)
{
  SbName name;
  f->getContainer()->getFieldName(f, name);
  return name.getString();
}

bool isSourceNode(const SoFieldContainer *c)
{
  return c->isOfType(SoNode::getClassTypeId()) && !c->isOfType(SoProtoInstance::getClassTypeId());
}

// The nodes that feed `field` of an Inventor node through a connection Coin writes in place:
// the node of a connected field or of a node engine's output, and those that feed the inputs
// of an engine that feeds it, through engines feeding engines ("= Calculator { a =
// Sphere { } . radius } . oa"). Each engine is looked at once (`engines`).
void feedingNodes(const SoField *field, std::set<const SoFieldContainer *> &engines,
                  std::vector<SoNode *> &nodes)
{
  std::vector<const SoField *> todo{field};
  while (!todo.empty()) {
    const SoField *f = todo.back();
    todo.pop_back();
    SoFieldContainer *from = nullptr;
    SoField *master = nullptr;
    SoEngineOutput *output = nullptr;
    if (f->getConnectedField(master))
      from = master->getContainer();
    else if (f->getConnectedEngine(output))
      from = output->getFieldContainer();
    if (!from)
      continue;
    if (isSourceNode(from)) {
      nodes.push_back(static_cast<SoNode *>(from));
      continue;
    }
    if (from->isOfType(SoNode::getClassTypeId()) || !engines.insert(from).second)
      continue; // a PROTO instance, or an engine already looked at
    const SoFieldData *fd = from->getFieldData();
    for (int i = fd ? fd->getNumFields() - 1 : -1; i >= 0; --i)
      todo.push_back(fd->getField(from, i));
  }
}

} // namespace

ScenePlan::ScenePlan(SoNode *root, bool vrml) : vrml(vrml)
{
  this->walk(root);
  for (SoFieldContainer *c : std::vector<SoFieldContainer *>(this->order))
    this->markConnected(c);
  this->collectRoutes();
  this->assignNames();
}

// The nodes of the file in the order Coin's writer meets them (node fields, then an Inventor
// group's children), each counted every time it is written; on an explicit stack, for the
// deepest scenes.
void ScenePlan::walk(SoNode *root)
{
  // Each node with the child of the root it stands under: the statement before which the
  // PROTO definitions it needs are written (see textBefore).
  // A node that feeds an Inventor field's connection is written where the connection is,
  // if not before ("width = Sphere { } . radius"), also through the engines Coin writes in
  // the connection (feedingNodes): `viaConnection` marks those meetings.
  struct Meeting {
    SoNode *node, *top;
    bool viaConnection;
  };
  std::vector<Meeting> stack;
  std::set<const SoNode *> inGraph;              // met as a child or a node field's value
  std::vector<SoNode *> fed;                     // nodes that feed Inventor fields' connections
  std::set<const SoFieldContainer *> fedEngines; // engines whose inputs were followed
  if (root)
    stack.push_back({root, root, false});
  while (!stack.empty()) {
    SoNode *node = stack.back().node;
    SoNode *top = stack.back().top;
    if (!stack.back().viaConnection)
      inGraph.insert(node);
    stack.pop_back();
    if (node->isOfType(SoProto::getClassTypeId())) {
      // A definition: its body is not part of the file's namespace.
      if (this->vrml)
        this->protoTexts[node] = this->protos.definition(static_cast<SoProto *>(node));
      continue;
    }
    SoProtoInstance *inst = SoProtoInstance::findProtoInstance(node);
    SoFieldContainer *container = node;
    if (inst && this->vrml)
      container = inst;
    else if (inst &&
             std::find(this->expanded.begin(), this->expanded.end(), inst) == this->expanded.end())
      this->expanded.push_back(inst);
    if (this->refs[container]++ > 0)
      continue;
    this->order.push_back(container);
    if (inst && this->vrml && !this->protos.isWritten(inst->getProtoDefinition()))
      this->textBefore[top] += this->protos.definition(inst->getProtoDefinition());

    std::vector<std::pair<SoNode *, bool>> below; // with viaConnection
    const bool inventorFields = !routedField(container);
    const SoFieldData *fd = container->getFieldData();
    for (int i = 0; fd && i < fd->getNumFields(); ++i) {
      SoField *f = fd->getField(container, i);
      if (inventorFields && f->isConnected()) {
        std::vector<SoNode *> sources;
        feedingNodes(f, fedEngines, sources);
        for (SoNode *source : sources) {
          below.push_back({source, true});
          fed.push_back(source);
        }
      }
      const bool sf = f->isOfType(SoSFNode::getClassTypeId());
      if (!sf && !f->isOfType(SoMFNode::getClassTypeId()))
        continue;
      if (!written(f))
        continue;
      if (sf) {
        SoSFNode *field = static_cast<SoSFNode *>(f);
        if (field->getValue())
          below.push_back({field->getValue(), false});
        else if (!this->vrml && !field->isDefault())
          this->emptyNodeFields.push_back(field);
      } else {
        const SoMFNode *mf = static_cast<const SoMFNode *>(f);
        for (int k = 0; k < mf->getNum(); ++k)
          if ((*mf)[k])
            below.push_back({(*mf)[k], false});
      }
    }
    if (container == node && node->isOfType(SoGroup::getClassTypeId()) &&
        !(node->getNodeType() & SoNode::VRML2)) {
      SoChildList *kids = node->getChildren();
      for (int i = 0; kids && i < kids->getLength(); ++i)
        below.push_back({(*kids)[i], false});
    }
    for (auto it = below.rbegin(); it != below.rend(); ++it)
      stack.push_back({it->first, node == root ? it->first : top, it->second});
  }
  std::set<const SoNode *> listed;
  for (SoNode *source : fed)
    if (!inGraph.count(source) && listed.insert(source).second)
      this->outsideSources.push_back(source);
}

// An Inventor field connection is written as "= USE Node . field" (or with the engine that
// feeds it written in place): the nodes it names, also through the inputs of engines, need
// names.
void ScenePlan::markConnected(SoFieldContainer *c)
{
  if (routedField(c) && c->isOfType(SoNode::getClassTypeId()))
    return; // its connections are ROUTEs
  const SoFieldData *fd = c->getFieldData();
  for (int i = 0; fd && i < fd->getNumFields(); ++i) {
    const SoField *f = fd->getField(c, i);
    SoField *master = nullptr;
    SoEngineOutput *output = nullptr;
    if (f->getConnectedField(master)) {
      this->routed[master->getContainer()] = true;
      if (!master->getContainer()->isOfType(SoNode::getClassTypeId()) &&
          this->engines.insert(master->getContainer()).second)
        this->markConnected(master->getContainer());
    } else if (f->getConnectedEngine(output)) {
      SoFieldContainer *engine = output->getFieldContainer();
      this->routed[engine] = true;
      if (this->engines.insert(engine).second)
        this->markConnected(engine);
    }
  }
}

bool ScenePlan::inFile(const SoFieldContainer *c) const
{
  return this->refs.count(c) > 0;
}

// The ends in the file that feed `field`. A PROTO instance that Inventor output expands is
// not in the file: what feeds its interface field feeds the field in its place. `lost`, if
// given, gets the sources a ROUTE cannot name: a node that is not in the file, an engine
// (a ROUTE runs between nodes), a VRML interpolator or sensor that is not in the file.
void ScenePlan::sourcesOf(const SoField *field, std::vector<End> &ends,
                          std::vector<const SoField *> &path, bool &throughInterface,
                          std::vector<End> *lost)
{
  path.push_back(field);
  SoFieldList masters;
  field->getConnections(masters);
  for (int m = 0; m < masters.getLength(); ++m) {
    SoField *master = masters[m];
    SoFieldContainer *c = master->getContainer();
    const bool self = master == field && path.size() == 1; // ROUTE G.f TO G.f
    if (!self && std::find(path.begin(), path.end(), master) != path.end())
      continue; // an exposedField's IS runs both ways
    if (this->inFile(c))
      ends.push_back({c, fieldName(master)});
    else if (c->isOfType(SoProtoInstance::getClassTypeId())) {
      if (!this->vrml) {
        throughInterface = true;
        this->sourcesOf(master, ends, path, throughInterface);
      }
    } else if (lost && c->isOfType(SoNode::getClassTypeId())) {
      // (A global field, such as the realTime a TimeSensor follows, is no route's end:
      // the node connects itself to it again when it is read.)
      lost->push_back({c, fieldName(master)});
    }
  }
  SoEngineOutput *output = nullptr;
  if (field->getConnectedEngine(output)) {
    SoFieldContainer *engine = output->getFieldContainer();
    SbName name;
    if (output->isNodeEngineOutput())
      output->getNodeContainer()->getOutputName(output, name);
    else
      output->getContainer()->getOutputName(output, name);
    if (output->isNodeEngineOutput() && this->inFile(engine))
      ends.push_back({engine, name.getString()});
    else if (lost)
      lost->push_back({engine, name.getString()});
  }
  path.pop_back();
}

// Whether what `field` sends reaches a field of the file (through the interfaces of
// expanded instances).
bool ScenePlan::reachesFile(const SoField *field, std::vector<const SoField *> &path)
{
  path.push_back(field);
  SoFieldList slaves;
  field->getForwardConnections(slaves);
  bool reached = false;
  for (int s = 0; s < slaves.getLength() && !reached; ++s) {
    SoField *slave = slaves[s];
    SoFieldContainer *c = slave->getContainer();
    if (std::find(path.begin(), path.end(), slave) != path.end())
      continue;
    if (this->inFile(c))
      reached = true;
    else if (c->isOfType(SoProtoInstance::getClassTypeId()))
      reached = this->reachesFile(slave, path);
  }
  path.pop_back();
  return reached;
}

void ScenePlan::collectRoutes(void)
{
  std::vector<const SoField *> path;
  for (SoFieldContainer *to : this->order) {
    if (!routedField(to))
      continue;
    const SoFieldData *fd = to->getFieldData();
    for (int i = 0; fd && i < fd->getNumFields(); ++i) {
      const SoField *f = fd->getField(to, i);
      if (!f->isConnected())
        continue;
      std::vector<End> ends, lost;
      bool through = false;
      this->sourcesOf(f, ends, path, through, &lost);
      for (const End &from : lost)
        this->lostRoutes.push_back("ROUTE " + this->label(from.container) + "." + from.field +
                                   " TO " + this->label(to) + "." +
                                   fd->getFieldName(i).getString() + ": " +
                                   (from.container->isOfType(SoNode::getClassTypeId())
                                        ? "its source is no node of the file"
                                        : "a ROUTE cannot start at an engine"));
      for (const End &from : ends) {
        this->routeEnds.push_back({from, {to, fd->getFieldName(i).getString()}});
        this->routed[from.container] = this->routed[to] = true;
        this->routeNamed.insert(from.container);
        this->routeNamed.insert(to);
      }
      // A route out of an expanded instance's interface that nothing in the file feeds.
      SoFieldList masters;
      f->getConnections(masters);
      for (int m = 0; m < masters.getLength(); ++m) {
        SoFieldContainer *c = masters[m]->getContainer();
        if (!this->vrml && !this->inFile(c) && c->isOfType(SoProtoInstance::getClassTypeId())) {
          std::vector<End> fed;
          bool ignored = false;
          this->sourcesOf(masters[m], fed, path, ignored);
          if (fed.empty())
            this->lostRoutes.push_back("ROUTE " + this->label(c) + "." + fieldName(masters[m]) +
                                       " TO " + this->label(to) + "." +
                                       fd->getFieldName(i).getString() +
                                       ": nothing in the PROTO body sends that event");
        }
      }
    }
  }
  // Routes into an expanded instance's interface that reach nothing of its body.
  if (this->vrml)
    return;
  for (SoProtoInstance *inst : this->expanded) {
    const SoFieldData *fd = static_cast<SoFieldContainer *>(inst)->getFieldData();
    for (int i = 0; fd && i < fd->getNumFields(); ++i) {
      const SoField *f = fd->getField(inst, i);
      SoFieldList masters;
      f->getConnections(masters);
      for (int m = 0; m < masters.getLength(); ++m) {
        if (!this->inFile(masters[m]->getContainer()) || this->reachesFile(f, path))
          continue;
        this->lostRoutes.push_back("ROUTE " + this->label(masters[m]->getContainer()) + "." +
                                   fieldName(masters[m]) + " TO " + this->label(inst) + "." +
                                   fd->getFieldName(i).getString() +
                                   ": no field of the PROTO body receives that event");
      }
    }
  }
}

std::string ScenePlan::label(const SoFieldContainer *c) const
{
  const SbName name = c->isOfType(SoBase::getClassTypeId())
                          ? static_cast<const SoBase *>(c)->getName()
                          : SbName::empty();
  if (name.getLength())
    return name.getString();
  // The type as a file spells it ("FontStyle" for a font style of the VRML node library).
  const std::string type = c->isOfType(SoProtoInstance::getClassTypeId())
                               ? static_cast<const SoProtoInstance *>(c)->getProtoName().getString()
                               : fileTypeName(c->getTypeId());
  return "(unnamed " + type + ")";
}

std::string ScenePlan::nameFor(const std::string &wanted)
{
  return this->space.unique(wanted);
}

void ScenePlan::assignNames(void)
{
  for (SoFieldContainer *c : this->order) {
    std::string name = c->getName().getString();
    const bool needed = !name.empty() || this->refs[c] > 1 || this->routed.count(c);
    if (!needed)
      continue;
    if (name.empty() && !this->vrml && !this->routeNamed.count(c)) {
      // Inventor's own spelling of a name that only ties a DEF to its USEs: "+N", which its
      // readers read back as no name.
      this->names[c] = "+" + std::to_string(this->unnamed++);
      continue;
    }
    if (name.empty()) {
      name = c->isOfType(SoProtoInstance::getClassTypeId())
                 ? static_cast<SoProtoInstance *>(c)->getProtoName().getString()
                 : c->getTypeId().getName().getString();
      if (name.rfind("VRML", 0) == 0 && name.size() > 4)
        name = name.substr(4);
    }
    this->names[c] = this->nameFor(name);
  }
  for (const auto &r : this->routeEnds)
    this->routes.push_back("ROUTE " + this->names[r.first.container] + "." + r.first.field +
                           " TO " + this->names[r.second.container] + "." + r.second.field);
}

std::string ScenePlan::protoText(const SoNode *proto) const
{
  auto at = this->protoTexts.find(proto);
  return at == this->protoTexts.end() ? "" : at->second;
}

std::string ScenePlan::takeTextBefore(const SoNode *node)
{
  auto at = this->textBefore.find(node);
  if (at == this->textBefore.end())
    return "";
  const std::string text = at->second;
  this->textBefore.erase(at);
  return text;
}

const std::string *ScenePlan::nameOf(const SoBase *base) const
{
  auto at = this->names.find(base);
  if (at != this->names.end())
    return &at->second;
  static const std::string none;
  return this->refs.count(base) ? &none : nullptr;
}

} // namespace wtivhost
