#pragma once
// VrmlCountAction: counts the nodes of a scene graph by type.

#include <Inventor/SbBasic.h>
#include <Inventor/actions/SoAction.h>
#include <Inventor/actions/SoSubAction.h>
#include <map>
#include <vrml/VrmlExport.h>

class VrmlNode;

/*!
  Traverses a scene graph as a render would and counts every node it reaches, by type.
  Groups traverse their children; switches traverse the child they select (so the action
  enables SoSwitchElement), an empty INHERIT switch none; level-of-detail groups all of
  theirs; VRML nodes are asked through VrmlNode::count(), which lets a node traverse a
  hidden graph of its own (a VrmlText counts as one node and hides its private text).

  Its enabled-element list and method table are public class statics, so that node
  classes can enable the elements their traversal needs.
*/
class VRML_EXPORT VrmlCountAction : public SoAction {
  typedef SoAction inherited;

public:
  static void initClass(void);
  static SoType getClassTypeId(void);
  virtual SoType getTypeId(void) const override;
  static void addMethod(const SoType type, SoActionMethod method);
  static void enableElement(const SoType type, const int stackindex);

  VrmlCountAction(void);
  virtual ~VrmlCountAction();

  /// Number of nodes traversed by the last apply().
  int getTotalCount(void) const { return total; }
  /// Number of nodes of exactly this type, or (derived TRUE) of this type or one derived.
  int getCount(const SoType type, SbBool derived = FALSE) const;

  static SoEnabledElementsList *enabledElements;
  static SoActionMethodList *methods;

protected:
  virtual const SoEnabledElementsList &getEnabledElements(void) const override;
  virtual void beginTraversal(SoNode *node) override;

private:
  static SoType classTypeId;
  static void countNodeS(SoAction *action, SoNode *node);
  static void countGroupS(SoAction *action, SoNode *node);
  static void countVrmlNodeS(SoAction *action, SoNode *node);
  static void countSwitchS(SoAction *action, SoNode *node);
  static void countAllChildrenS(SoAction *action, SoNode *node);
  void record(const SoNode *node);

  std::map<int16_t, int> counts; // keyed by SoType::getKey()
  int total;
};
