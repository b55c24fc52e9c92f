// The layout pass's bounding-box action. Two of Coin's own mechanisms carry it:
// - a reset path makes SoSeparator (and VRML groups) neither read nor build a bounding-box
//   cache; the path here names a node that no scene holds, so nothing is ever reset;
// - an action's traversal goes through its method table: a table whose every entry first
//   checks for a left-out node, then calls the bounding-box method of the node's type.

#include "KdButtonMeasure.h"

#include <Inventor/SbViewportRegion.h>
#include <Inventor/SoDB.h>
#include <Inventor/SoFullPath.h>
#include <Inventor/SoPath.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/elements/SoCacheElement.h>
#include <Inventor/lists/SoActionMethodList.h>
#include <Inventor/lists/SoPathList.h>
#include <Inventor/misc/SoNotification.h>
#include <Inventor/misc/SoState.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoInfo.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoTransform.h>
#include <wtivnodes/KdMultiButton.h>
#include <wtivnodes/KdSceneSearch.h>
#include <wtivnodes/KdTextGraph.h>

#include <unordered_set>
#include <vector>

namespace kdbutton {

namespace {
// A path whose tail no traversal reaches; kept for the process.
const SoPath *neverReached(void)
{
  static SoPath *path = [] {
    SoPath *p = new SoPath(new SoInfo);
    p->ref();
    return p;
  }();
  return path;
}

// What the passes of buttons attached to one content (their common parent, say) find the
// same: its own children, its first text, and the box its measurements give every button it
// holds among its children and that is attached to it. Each of those buttons is left out of
// each one's measurement (the button itself, or one in a ring with it), so when nothing else
// differs between them they measure the same. Kept while the content has not been notified
// since (its node id); the content is never dereferenced through it.
struct SharedContent {
  const SoNode *content = NULL;
  SbUniqueId id = 0;
  bool hasChildren = false;
  std::unordered_set<const SoNode *> children;
  bool hasText = false;
  SoType textType;
  SoNode *text = NULL;
  bool hasBox = false;
  unsigned long links = 0; // buttonLinks when the box was measured
  SbBox3f box;
  // The nodes other than buttons the measurement met: a button whose geometry is among
  // them would leave it out of its own measurement, so it does not share the box.
  std::unordered_set<const SoNode *> met;
};
SharedContent shared;

// Counts the writes of any button's `attachTo` or `geometry`: which buttons a measurement
// leaves out, and which nodes.
unsigned long buttonLinks = 1;

// Whether what is kept describes `content` as it now stands.
bool sharedHolds(const SoNode *content)
{
  return content && shared.content == content && shared.id == content->getNodeId();
}

// The kept findings for `content`, started afresh when they describe anything else.
SharedContent &sharedFor(const SoNode *content)
{
  if (!sharedHolds(content)) {
    shared.content = content;
    shared.id = content->getNodeId();
    shared.hasChildren = shared.hasText = shared.hasBox = false;
    // clear() also wipes every bucket: a set that once held a large content's nodes would
    // cost that much on every fresh start.
    if (!shared.children.empty())
      shared.children.clear();
    if (!shared.met.empty())
      shared.met.clear();
  }
  return shared;
}

bool sharedBoxHolds(const SoNode *content)
{
  return sharedHolds(content) && shared.hasBox && shared.links == buttonLinks;
}
} // namespace

BoxAction::BoxAction(void)
    : SoGetBoundingBoxAction(SbViewportRegion(1, 1)), leftOutA(NULL), leftOutB(NULL),
      metLeftOut(false)
{
}

void BoxAction::run(SoNode *node, bool cached)
{
  this->setResetPath(cached ? NULL : neverReached(), TRUE, SoGetBoundingBoxAction::BBOX);
  // Coin keeps an action's state from one apply to the next: without a push and pop, a
  // Group at the top of one measurement would leave its transform in the next one.
  SoState *state = this->getState();
  state->push();
  this->apply(node);
  state->pop();
  this->setResetPath(NULL);
}

void BoxAction::Remembered::begin(void)
{
  this->nodes.clear();
  this->values.clear();
}

void BoxAction::Remembered::add(const SoNode *node)
{
  this->nodes.emplace_back(node, node ? node->getNodeId() : 0);
}

bool BoxAction::Remembered::holds(const Remembered &now) const
{
  return this->valid && this->nodes == now.nodes && this->values == now.values;
}

SbBox3f BoxAction::measure(SoNode *node)
{
  this->key.begin();
  this->key.add(node);
  if (this->plainBox.holds(this->key))
    return this->plainBox.box;
  this->run(node, true);
  std::swap(this->plainBox, this->key);
  this->plainBox.box = this->getBoundingBox();
  this->plainBox.valid = true;
  return this->plainBox.box;
}

namespace {
template <class V> void addValues(std::vector<float> &out, const V &v, int n)
{
  const float *f = v.getValue();
  out.insert(out.end(), f, f + n);
}
} // namespace

SbBox3f BoxAction::measureUncached(SoNode *node, SoTransform *written)
{
  // The box is made from the node, what it holds (a write below any of them is notified
  // up to it) and the transform's values, which the pass writes unheard.
  this->key.begin();
  this->key.add(node);
  SoChildList *held = node->getChildren();
  for (int i = 0; held && i < held->getLength(); i++)
    this->key.add((*held)[i]);
  this->key.add(written);
  addValues(this->key.values, written->translation.getValue(), 3);
  addValues(this->key.values, written->scaleFactor.getValue(), 3);
  addValues(this->key.values, written->rotation.getValue(), 4);
  addValues(this->key.values, written->scaleOrientation.getValue(), 4);
  addValues(this->key.values, written->center.getValue(), 3);
  if (this->buttonBox.holds(this->key))
    return this->buttonBox.box;

  static SoActionMethodList *methods = [] {
    SoActionMethodList *list =
        new SoActionMethodList(SoGetBoundingBoxAction::getClassActionMethods());
    list->addMethod(SoNode::getClassTypeId(), traverseCachingOutsideStale);
    return list;
  }();
  // The groups on every path from `node` to `written`. A search does not enter a button,
  // so it starts from the nodes the button's children list holds.
  this->stale.clear();
  this->stale.push_back(node);
  SoSearchAction search;
  search.setNode(written);
  search.setInterest(SoSearchAction::ALL);
  search.setSearchingAll(TRUE);
  SoChildList *children = node->getChildren();
  for (int i = 0; children && i < children->getLength(); i++) {
    search.apply((*children)[i]);
    const SoPathList &paths = search.getPaths();
    for (int p = 0; p < paths.getLength(); p++) {
      const SoFullPath *path = static_cast<const SoFullPath *>(paths[p]);
      for (int k = 0; k < path->getLength(); k++)
        this->stale.push_back(path->getNode(k));
    }
    search.reset();
  }
  SoActionMethodList *plain = this->traversalMethods;
  this->traversalMethods = methods;
  this->run(node, false);
  this->traversalMethods = plain;
  this->stale.clear();
  std::swap(this->buttonBox, this->key);
  this->buttonBox.box = this->getBoundingBox();
  this->buttonBox.valid = true;
  return this->buttonBox.box;
}

SbBox3f BoxAction::measureWithout(SoNode *node, const SoNode *a, const SoNode *b, bool cached,
                                  bool &met)
{
  static SoActionMethodList *methods = [] {
    SoActionMethodList *list =
        new SoActionMethodList(SoGetBoundingBoxAction::getClassActionMethods());
    list->addMethod(SoNode::getClassTypeId(), traverseUnlessLeftOut);
    return list;
  }();
  this->prepareRing(a);
  // A button held directly by its content shares the box that content gave the buttons
  // measured before it, unless its geometry is among the nodes that box counts.
  const bool sharing =
      !cached && a && a->isOfType(KdMultiButton::getClassTypeId()) && holdsDirectly(node, a);
  if (sharing && sharedBoxHolds(node) && (b == NULL || shared.met.count(b) == 0)) {
    this->measuredAt = SoNode::getNextNodeId();
    met = true; // the button itself is one of the content's children
    return shared.box;
  }
  // Content without buttons has a box made from its own graph alone: what a change below
  // it notifies. With buttons in it, the ring test also looks outside the content.
  this->key.begin();
  this->key.add(node);
  this->key.add(a);
  this->key.add(b);
  this->key.values.push_back(cached ? 1.0f : 0.0f);
  if (this->contentBox.holds(this->key)) {
    this->measuredAt = SoNode::getNextNodeId();
    met = false;
    return this->contentBox.box;
  }
  const SbUniqueId idBefore = node->getNodeId();
  const unsigned long linksBefore = buttonLinks;
  if (sharing) {
    this->recording = node;
    this->recordSpoiled = false;
    if (!this->recordMet.empty())
      this->recordMet.clear();
  }
  this->leftOutA = a;
  this->leftOutB = b;
  this->metLeftOut = false;
  this->metButton = false;
  SoActionMethodList *plain = this->traversalMethods;
  this->traversalMethods = methods;
  this->run(node, cached);
  this->traversalMethods = plain;
  this->measuredAt = SoNode::getNextNodeId();
  this->leftOutA = this->leftOutB = NULL;
  met = this->metLeftOut;
  const SbBox3f box = this->getBoundingBox();
  if (sharing) {
    // Shared only when every button met was left out for being attached to the content,
    // nothing else was, and the measurement changed nothing it stands on.
    this->recording = NULL;
    if (!this->recordSpoiled && node->getNodeId() == idBefore && buttonLinks == linksBefore) {
      SharedContent &kept = sharedFor(node);
      kept.hasBox = true;
      kept.links = linksBefore;
      kept.box = box;
      kept.met.swap(this->recordMet);
    }
    if (!this->recordMet.empty())
      this->recordMet.clear();
  }
  std::swap(this->contentBox, this->key);
  this->contentBox.box = box;
  this->contentBox.valid = !this->metLeftOut && !this->metButton;
  return box;
}

bool BoxAction::holdsDirectly(const SoNode *group, const SoNode *child)
{
  if (!group || !child)
    return false;
  const SoType type = group->getTypeId();
  if (type != SoSeparator::getClassTypeId() && type != SoGroup::getClassTypeId())
    return false;
  // Looked up in a set of the group's children kept with the other shared findings: the
  // group may have thousands of children, each asking.
  SharedContent &kept = sharedFor(group);
  if (!kept.hasChildren) {
    const SoChildList *children = const_cast<SoNode *>(group)->getChildren();
    for (int i = 0; children && i < children->getLength(); i++)
      kept.children.insert((*children)[i]);
    kept.hasChildren = true;
  }
  return kept.children.count(child) != 0;
}

void BoxAction::record(SoNode *node, bool leftOut)
{
  if (node->isOfType(KdMultiButton::getClassTypeId())) {
    if (!leftOut || static_cast<KdMultiButton *>(node)->attachTo.getValue() != this->recording)
      this->recordSpoiled = true;
  } else if (leftOut) {
    this->recordSpoiled = true; // the geometry of the button measured
  } else {
    this->recordMet.insert(node);
  }
}

// Whether `target` can be reached from the content of buttons: through the nodes a
// search traverses, and from every button met on the way through its own content in turn
// (buttons laid out around each other's content). One search action serves a whole
// measurement, and a node is visited once in it: what a fruitless search of one button's
// content visited leads nowhere for the next button either, so a chain of N buttons costs
// N visits, not N^2 searches.
class ContentReach : public SoSearchAction {
public:
  explicit ContentReach(const SoNode *target) : target(target)
  {
    static SoActionMethodList *methods = [] {
      SoActionMethodList *list = new SoActionMethodList(SoSearchAction::getClassActionMethods());
      list->addMethod(SoNode::getClassTypeId(), visit);
      return list;
    }();
    this->traversalMethods = methods;
  }

  const SoNode *aim(void) const { return this->target; }
  // Whether what was found may depend on `node`: it was visited, or some content was found
  // to lead back (its way there is not kept).
  bool mayDependOn(const SoNode *node) const
  {
    return !this->leadsBack.empty() || this->visited.count(node) != 0;
  }
  // A new target whose content leads to the old one: a node that does not lead to the old
  // target does not lead to the new one either (it would lead on to the old one through
  // it), so what fruitless searches visited stays; what led back to the old one is
  // forgotten. A chain of buttons, laid out one after another from its start, then costs
  // one visit per button in all instead of a walk down the chain for each.
  void retarget(const SoNode *next)
  {
    this->target = next;
    this->leadsBack.clear();
  }

  bool reaches(const KdMultiButton *button)
  {
    // Buttons attached to one node (their common parent, say) ask the same question.
    SoNode *content = button->attachTo.getValue();
    if (this->leadsBack.count(content))
      return true;
    this->found = false;
    this->todo.assign(1, content);
    while (!this->todo.empty() && !this->found) {
      SoNode *next = this->todo.back();
      this->todo.pop_back();
      if (next)
        this->apply(next);
      this->reset();
    }
    // Nodes visited on the way to the target may lead to it from elsewhere too: they are
    // forgotten, so the next question looks again.
    if (this->found) {
      this->visited.clear();
      this->leadsBack.insert(content);
    }
    return this->found;
  }

private:
  static void visit(SoAction *action, SoNode *node)
  {
    ContentReach *self = static_cast<ContentReach *>(action);
    if (self->found || !self->visited.insert(node).second)
      return;
    if (node == self->target) {
      self->found = true;
      self->setTerminated(TRUE);
      return;
    }
    self->followWhatMeasurementEnters(node);
    (*SoSearchAction::getClassActionMethods())[SoNode::getActionMethodIndex(node->getTypeId())](
        action, node);
  }

  // A search enters groups alone; a measurement also enters the parts of a node kit, an
  // Inline's or a File's children, and shows a text's alternate image while textType is 2.
  // Each of those is looked into as well (a text's hidden graph holds no node of the scene
  // but the image), and so is a button's content, which its size follows. A button's
  // geometry is not: following it would cost every pass a walk through every button graph
  // met on the way (a ring through a button graph is the one this test does not see).
  // Groups, the most common nodes, are told apart first.
  void followWhatMeasurementEnters(SoNode *node)
  {
    const SoType type = node->getTypeId();
    if (type.isDerivedFrom(SoGroup::getClassTypeId()))
      return;
    if (type.isDerivedFrom(KdTextGraph::getClassTypeId())) {
      const KdTextGraph *text = static_cast<const KdTextGraph *>(node);
      if (text->textType.getValue() == 2)
        this->todo.push_back(text->alternateImage.getValue());
      return;
    }
    if (type.isDerivedFrom(KdMultiButton::getClassTypeId())) {
      this->todo.push_back(static_cast<KdMultiButton *>(node)->attachTo.getValue());
      return;
    }
    const SoChildList *children = node->getChildren();
    for (int i = 0; children && i < children->getLength(); i++)
      this->todo.push_back((*children)[i]);
  }

  const SoNode *target;
  std::unordered_set<const SoNode *> visited;
  std::unordered_set<const SoNode *> leadsBack; // contents found to lead to the target
  std::vector<SoNode *> todo;
  bool found = false;
};

BoxAction::~BoxAction() = default;

void BoxAction::prepareRing(const SoNode *target)
{
  // The findings of the last measurement hold while the graph is as it was then: no node
  // was notified of a change or made since the pass that ran it ended (Coin gives every
  // node it notifies, and every new one, the next node id), and that pass notified only
  // through its own writes of sizes and the transform.
  if (!this->reach)
    return;
  const bool unchanged = this->reachStamp != 0 && SoNode::getNextNodeId() == this->reachStamp;
  this->reachStamp = 0;
  if (unchanged && this->reach->aim() == target)
    return;
  if (unchanged && target->isOfType(KdMultiButton::getClassTypeId()) &&
      static_cast<const KdMultiButton *>(target)->attachTo.getValue() == this->reach->aim()) {
    this->reach->retarget(target);
    return;
  }
  this->reach.reset();
}

void BoxAction::passEnded(bool quiet)
{
  // A pass that notified nothing since its measurement is as quiet as one run from the
  // immediate queue, where no other sensor runs until it returns.
  if (quiet || SoNode::getNextNodeId() == this->measuredAt)
    this->reachStamp = SoNode::getNextNodeId();
  else
    this->forgetRing();
}

void BoxAction::switchWritten(const SoNode *sw)
{
  // A switch decides what a search enters: what the ring test found may no longer hold if
  // it visited the switch. A fruitless search visits everything it can reach, so a switch
  // it did not visit (one in a button graph, which it does not follow) is behind none of
  // those findings; a search that found its target forgot what it visited, so any content
  // found to lead back counts as depending on it.
  if (this->reach && this->reach->mayDependOn(sw))
    this->forgetRing();
}

void BoxAction::forgetRing(void)
{
  this->reach.reset();
  this->reachStamp = 0;
}

void BoxAction::traverseUnlessLeftOut(SoAction *action, SoNode *node)
{
  BoxAction *self = static_cast<BoxAction *>(action);
  // Another button in the content is left out too when its own content holds this one:
  // each would grow around the other by the margins on every pass, without end.
  bool inRing = false;
  const bool button = node->isOfType(KdMultiButton::getClassTypeId());
  self->metButton = self->metButton || button;
  if (self->leftOutA != NULL && node != self->leftOutA && button) {
    if (!self->reach)
      self->reach.reset(new ContentReach(self->leftOutA));
    inRing = self->reach->reaches(static_cast<const KdMultiButton *>(node));
  }
  const bool leftOut = node == self->leftOutA || node == self->leftOutB || inRing;
  if (self->recording)
    self->record(node, leftOut);
  if (leftOut) {
    self->metLeftOut = true;
    SoCacheElement::invalidate(action->getState());
    return;
  }
  SoActionMethodList &plain = *SoGetBoundingBoxAction::getClassActionMethods();
  plain[SoNode::getActionMethodIndex(node->getTypeId())](action, node);
}

void BoxAction::traverseCachingOutsideStale(SoAction *action, SoNode *node)
{
  BoxAction *self = static_cast<BoxAction *>(action);
  // A separator decides whether to cache when it is entered, from the reset path: set for
  // the groups above the unheard writes, clear for everything else.
  bool stale = false;
  for (const SoNode *s : self->stale)
    stale = stale || s == node;
  self->setResetPath(stale ? neverReached() : NULL, TRUE, SoGetBoundingBoxAction::BBOX);
  SoActionMethodList &plain = *SoGetBoundingBoxAction::getClassActionMethods();
  plain[SoNode::getActionMethodIndex(node->getTypeId())](action, node);
}

namespace {
BoxAction *keptBox = NULL;
SoSearchAction *keptSearch = NULL;
// The kept search's last answer and what it was found in (compared, never used).
struct Found {
  const SoNode *root = NULL;
  SbUniqueId rootId = 0;
  SoType type = SoType::badType();
  SoNode *node = NULL;
} keptFound;
bool kept = false;           // lent to a pass
bool immediateQueue = false; // the pass runs from the immediate queue
} // namespace

PassActions::FromImmediateQueue::FromImmediateQueue(void) : before(immediateQueue)
{
  immediateQueue = true;
}

PassActions::FromImmediateQueue::~FromImmediateQueue()
{
  immediateQueue = this->before;
}

bool PassActions::FromImmediateQueue::active(void)
{
  return immediateQueue;
}

PassActions::PassActions(void)
{
  this->own = kept;
  if (this->own) {
    this->boxAction = new BoxAction;
    this->searchAction = new SoSearchAction;
    return;
  }
  if (!keptBox) {
    keptBox = new BoxAction;
    keptSearch = new SoSearchAction;
  }
  kept = true;
  this->boxAction = keptBox;
  this->searchAction = keptSearch;
}

PassActions::~PassActions()
{
  if (this->own) {
    delete this->boxAction;
    delete this->searchAction;
  } else {
    kept = false;
  }
}

bool PassActions::passRunning(void)
{
  return kept;
}

void PassActions::passEnded(bool quiet)
{
  if (keptBox && !kept)
    keptBox->passEnded(quiet);
}

void PassActions::switchWritten(const SoNode *variants)
{
  if (keptBox)
    keptBox->switchWritten(variants);
}

SoNode *PassActions::findFirst(SoNode *root, SoType type)
{
  if (this->own || root == NULL)
    return KdSceneSearch::firstOfType(root, type, this->searchAction);
  // A graph whose id is unchanged holds what it held: the node found is still in it.
  const SbUniqueId id = root->getNodeId();
  if (keptFound.root == root && keptFound.rootId == id && keptFound.type == type)
    return keptFound.node;
  SoNode *found = KdSceneSearch::firstOfType(root, type, this->searchAction);
  keptFound.root = root;
  keptFound.rootId = id;
  keptFound.type = type;
  keptFound.node = found;
  return found;
}

SoNode *PassActions::findText(SoNode *content, SoType type)
{
  if (!content)
    return NULL;
  if (sharedHolds(content) && shared.hasText && shared.textType == type)
    return shared.text;
  const SbUniqueId idBefore = content->getNodeId();
  SoNode *text = this->findFirst(content, type);
  if (content->getNodeId() == idBefore) {
    SharedContent &kept = sharedFor(content);
    kept.hasText = true;
    kept.textType = type;
    kept.text = text;
  }
  return text;
}

void PassActions::buttonLinksChanged(void)
{
  ++buttonLinks;
}

void PassActions::touchKeepingShared(SoNode *button, SoNode *content, const SoNotList *round)
{
  // One round of notification: the immediate queue runs at its end, after the shared
  // findings were brought up to the content's new node id.
  SoDB::startNotify();
  const bool held = sharedHolds(content);
  if (round) {
    // As touch() does, with the round's time stamp. The button's own node id is fresh
    // already: the writes of its pass reached it, its notification held back. Its
    // auditors are told directly: the button itself may have been reached by an earlier
    // touch of the round (an inner button's, while this one was still held), and would
    // then pass this one on no further.
    SoNotList list(round);
    SoNotRec rec(button);
    list.append(&rec);
    list.setLastType(SoNotRec::CONTAINER);
    button->SoBase::notify(&list);
  } else {
    button->touch();
  }
  if (held)
    shared.id = content->getNodeId();
  SoDB::endNotify();
}

} // namespace kdbutton
