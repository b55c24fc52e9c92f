#pragma once
// The measuring action of KdMultiButton's layout pass (private to the multibutton room).

#include <Inventor/SbBox3f.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoSearchAction.h>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

class SoNode;
class SoNotList;
class SoTransform;

namespace kdbutton {

class ContentReach;

/// A bounding-box action on a 1 x 1 viewport for the layout pass. Besides the plain
/// measurement it can measure a graph written without notification as it now stands (no
/// separator cache read or built), and measure content while leaving chosen nodes out.
class BoxAction : public SoGetBoundingBoxAction {
public:
  BoxAction(void);
  ~BoxAction();

  /// The projected box of `node`, separator caches used as by any bounding-box action. The
  /// box of the node measured last is given again while the node is as it was then.
  SbBox3f measure(SoNode *node);
  /// The projected box of `node` as it now stands after writes to `written` made without
  /// notification: no cache is read or built in the groups that hold `written` (they have
  /// not heard of the writes), while every other separator reads and builds its cache as
  /// usual, so a graph that holds other laid-out buttons is not measured in full again.
  /// The box of a button measured before is given again while the nodes it holds and the
  /// values of `written` are as they were then.
  SbBox3f measureUncached(SoNode *node, SoTransform *written);
  /// The projected box of `node` in which `a` and `b`, wherever traversal meets them, add
  /// nothing. Caches are read only when `cached`; a cache open when a left-out node is met
  /// is invalidated, so no separator keeps a box without it. `met` tells whether either was.
  /// A box in which no button was met is given again while `node` is as it was then.
  SbBox3f measureWithout(SoNode *node, const SoNode *a, const SoNode *b, bool cached, bool &met);

  /// The ring test's findings stay for the next measurement when nothing was notified or
  /// made since this one (`quiet`: the pass that ran it notified only through its own
  /// writes of values); otherwise they are dropped. See ContentReach.
  void passEnded(bool quiet);
  /// Drops the ring test's findings.
  void forgetRing(void);
  /// Drops them when they may depend on which child `sw` shows.
  void switchWritten(const SoNode *sw);

  /// Whether `group`, a plain Group or Separator (every child traversed, in order, by a
  /// measurement and by a search), holds `child` among its own children. A button that
  /// its content holds so is met by every measurement of that content, and every other
  /// button in it that is attached to the same content is in a ring with it.
  static bool holdsDirectly(const SoNode *group, const SoNode *child);

private:
  // A box kept with what it was measured from: nodes and the ids they had then. Coin gives
  // a node the next id whenever it, or anything below it, notifies of a change, and every
  // new node an id of its own, so equal ids mean an unchanged graph (a node made at the
  // address of a freed one has another id). The nodes are compared, never used.
  struct Remembered {
    std::vector<std::pair<const SoNode *, SbUniqueId>> nodes;
    std::vector<float> values; // what else the box was measured from
    SbBox3f box;
    bool valid = false;

    void begin(void);
    void add(const SoNode *node);
    bool holds(const Remembered &now) const;
  };

  void run(SoNode *node, bool cached);
  // Keeps the ring test's findings for a measurement around `target`, or drops them.
  void prepareRing(const SoNode *target);
  static void traverseUnlessLeftOut(SoAction *action, SoNode *node);
  static void traverseCachingOutsideStale(SoAction *action, SoNode *node);
  // Notes what one node contributes to the shared box being recorded.
  void record(SoNode *node, bool leftOut);

  const SoNode *leftOutA;
  const SoNode *leftOutB;
  bool metLeftOut;
  bool metButton = false;
  std::vector<const SoNode *> stale;               // the groups that hold the node written unheard
  std::unique_ptr<ContentReach> reach;             // the ring test, made on first need
  Remembered plainBox, buttonBox, contentBox, key; // `key`: what a measurement is made from
  SbUniqueId measuredAt = 0; // the next node id when the last measurement ended
  SbUniqueId reachStamp = 0; // the next node id when the pass that ran it ended; 0: none
  // While a measurement is recorded as the shared box of `recording`: the nodes other than
  // buttons it met, and whether it met anything that keeps it from being shared.
  const SoNode *recording = NULL;
  bool recordSpoiled = false;
  std::unordered_set<const SoNode *> recordMet;
};

/// The actions of one layout pass. One search action and one bounding-box action are kept
/// for the process and lent to one pass at a time; a pass that starts while they are lent
/// (another button's pass, started from inside this one's writes) makes its own.
class PassActions {
public:
  PassActions(void);
  ~PassActions();
  PassActions(const PassActions &) = delete;
  PassActions &operator=(const PassActions &) = delete;

  BoxAction &box(void) { return *this->boxAction; }
  /// The first node of `type` (derived types too) that normal traversal of `root` reaches,
  /// through the full path (the public tail stops at a node that hides its children). The
  /// kept action's last answer is given again while `root` is as it was then.
  SoNode *findFirst(SoNode *root, SoType type);
  /// Whether a layout pass of any button is running.
  static bool passRunning(void);
  /// Tells the kept action that a pass ended (BoxAction::passEnded), unless it is lent.
  static void passEnded(bool quiet);
  /// Tells the kept action that a pass changed which variant `variants` shows.
  static void switchWritten(const SoNode *variants);
  /// The first KdTextGraph (`type`) that normal traversal of `content` reaches, kept for
  /// the next pass while `content` has not been notified since (a search never enters a
  /// button): buttons attached to one node ask the same question.
  SoNode *findText(SoNode *content, SoType type);
  /// Tells the shared findings that a button's `attachTo` or `geometry` was written: which
  /// buttons a measurement leaves out, and which nodes, may have changed.
  static void buttonLinksChanged(void);
  /// Touches `button` at the end of its pass. What its content's shared measurement and
  /// text search found stays valid through that notification when it held just before:
  /// the touch tells of writes inside the button alone, which both leave out. With `round`,
  /// the touch is part of that one round of notification (its time stamp): a node that an
  /// earlier touch of the round reached already (the buttons' common parent) passes it on
  /// no further.
  static void touchKeepingShared(SoNode *button, SoNode *content, const SoNotList *round = NULL);

  /// Marks the passes run while it lives as run from the immediate queue, where Coin runs no
  /// other sensor until the pass returns.
  class FromImmediateQueue {
  public:
    FromImmediateQueue(void);
    ~FromImmediateQueue();
    static bool active(void);

  private:
    bool before;
  };

private:
  BoxAction *boxAction;
  SoSearchAction *searchAction;
  bool own;
};

} // namespace kdbutton
