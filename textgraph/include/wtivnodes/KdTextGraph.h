#pragma once
// KdTextGraph: a VRML geometry node that shows lines of text as VRML text, solid 3D text or
// an alternate image, through a hidden scene graph of its own.

#include <Inventor/SbString.h>
#include <Inventor/fields/SoMFString.h>
#include <Inventor/fields/SoMFVec2f.h>
#include <Inventor/fields/SoSFBool.h>
#include <Inventor/fields/SoSFInt32.h>
#include <Inventor/fields/SoSFNode.h>
#include <Inventor/fields/SoSFString.h>
#include <Inventor/misc/SoChildList.h>
#include <Inventor/nodes/SoSwitch.h>
#include <vrml/VrmlGeometry.h>
#include <vrml/VrmlSFNode.h>
#include <wtivnodes/KdSubNode.h>
#include <wtivnodes/WtivExport.h>

class SoFieldSensor;
class SoFont;
class SoGetBoundingBoxAction;
class SoProfileCoordinate2;
class SoSensor;
class SoSeparator;
class SoText3;
class VrmlFontStyle;
class VrmlText;

/*!
  Shows the lines of `string` in the form `textType` selects: 0 a VRML Text node, 1 solid
  3D text (bevelled by `bevelCoords` while `isBeveled` is TRUE), 2 the node held in
  `alternateImage`. The node draws nothing itself: on first need it builds a hidden graph
  holding the three forms, keeps it in step with its fields and hands every action to it.
  Search and write treat it as a leaf.
*/
class WTIV_EXPORT KdTextGraph : public VrmlGeometry {
  typedef VrmlGeometry inherited;
  KD_NODE_HEADER(KdTextGraph);
  KD_NODE_GUARD_HEADER();

  // The members every traversal reads, declared first so that they sit beside the base
  // class's data in one cache line rather than behind the fields.
protected:
  SoChildList *children;
  SoSwitch *typeSwitch;

private:
  // TRUE while the node's hidden graph is being traversed or measured, so that the node
  // reached again inside its own graph traverses nothing.
  SbBool traversing;
  // TRUE from a notification of the node until the next traversal has checked that no
  // update of the hidden graph is still pending (catchUpLocalGraph).
  SbBool graphMayLag;

public:
  KdTextGraph(void);

  SoSFInt32 textType;            ///< 0 VRML text, 1 solid 3D text, 2 the alternate image; default 0
  SoMFString string;             ///< the text lines; default [""]
  SoSFString fontName;           ///< font of the 3D text; default "defaultFont"
  VrmlSFNode fontStyle;          ///< a VrmlFontStyle of size 24; always written
  SoSFBool isBeveled;            ///< bevel the 3D text along `bevelCoords`; default FALSE
  SoMFVec2f bevelCoords;         ///< bevel profile (x depth, y outward offset); default [(0, 0)]
  SoSFNode alternateImage;       ///< the alternate form; default NULL
  SoSFBool renderAlternateImage; ///< render the alternate image instead of the text; default FALSE
  SoSFNode alternateRep;         ///< stored, read and written only; default NULL

  /// The class-wide action computeBBox() measures every text node's hidden graph with:
  /// made by the first initClass(), never freed, and changed by computeBBox() only in its
  /// viewport region. It serves one measurement at a time; a host that applies it must not
  /// do so while a text node's computeBBox() runs, and must not delete or replace it.
  static SoGetBoundingBoxAction *bboxAction;

  // Font accessors. Each builds the hidden graph first. When `fontStyle` holds no
  // VrmlFontStyle the getters read a default VrmlFontStyle's values and the setters do
  // nothing. The pointer getters give the first string of their list, or an empty string
  // when the list is empty.
  float getFontSize(void);
  const SbString *getFontFamily(void);
  const SbString &getFontStyle(void);
  const SbString *getJustify(void);
  float getSpacing(void);
  void setFontSize(float size);
  void setFontFamily(const SbString &family);
  void setFontStyle(const SbString &style);
  void setJustify(const SbString &justify);
  void setSpacing(float spacing);
  /// The font style `fontStyle` stands for; NULL when that is no VrmlFontStyle.
  VrmlFontStyle *getFontStyleNode(void);
  /// The hidden graph's VRML Text node.
  VrmlText *getVrmlTextNode(void);

  /// The child list: empty until the hidden graph is built, then its root alone.
  virtual SoChildList *getChildren(void) const override;

  virtual void doAction(SoAction *action) override;
  virtual void GLRender(SoGLRenderAction *action) override;
  virtual void callback(SoCallbackAction *action) override;
  virtual void getBoundingBox(SoGetBoundingBoxAction *action) override;
  /// Every change of the node drops the measured box of the solid form.
  virtual void notify(SoNotList *list) override;
  virtual void getMatrix(SoGetMatrixAction *action) override;
  virtual void handleEvent(SoHandleEventAction *action) override;
  virtual void pick(SoPickAction *action) override;
  virtual void rayPick(SoRayPickAction *action) override;
  virtual void count(VrmlCountAction *action) override;
  virtual void computeBBox(SoAction *action, SbBox3f &box, SbVec3f &center) override;
  virtual void generatePrimitives(SoAction *action) override;

  /// Written as a VRML node with its fields; the hidden graph is never written.
  virtual void write(SoWriteAction *action) override;
  /// 1 (exposed) for `string`, 0 for the node's other fields; others as VrmlNode says.
  virtual int getFieldType(const SoField *field) override;
  /// FALSE for the node's internal wiring into its hidden graph, TRUE for anything else.
  virtual SbBool isVrmlRoute(const SoField *from, const SoField *to) const override;
  /// The hidden graph's VRML Text, named as this node, with the routes of `string` moved
  /// onto its own `string`.
  virtual SoNode *strictVrmlReplacement(void) override;
  /// What the node draws when that is not its VRML Text: the node held in `alternateImage`
  /// where a render shows it (`textType` 2, or `renderAlternateImage` TRUE), to be
  /// converted; the node itself, whose triangles are written, when it draws the solid text
  /// or nothing; NULL when it draws its VRML Text.
  virtual SoNode *strictVrmlDrawing(SbBool &asTriangles) override;

protected:
  virtual ~KdTextGraph();

  /// Reads the fields. In a file that is not VRML, a FontStyle inside the node (at any
  /// depth) is read as a VrmlFontStyle.
  virtual SbBool readInstance(SoInput *in, unsigned short flags) override;

  /// Builds the hidden graph once, on first need; never rebuilds it. The node's
  /// notification is left as its owner left it (a host may hold it off for a batch edit).
  void ensureLocalGraph(void)
  {
    if (this->typeSwitch != NULL)
      return;
    const SbBool notifying = this->enableNotify(FALSE);
    this->setupLocalGraph();
    this->children->append(this->typeSwitch);
    this->enableNotify(notifying);
  }

  /// Runs the update of any of the four sensors that is still pending, so that the hidden
  /// graph is traversed as the fields stand. Only a notification since the last check can
  /// have left one pending.
  void catchUpLocalGraph(void)
  {
    if (this->graphMayLag)
      this->runPendingUpdates();
  }
  void runPendingUpdates(void);

  /// Creates the hidden graph under `typeSwitch`, which keeps one reference of the node's.
  virtual void setupLocalGraph(void);
  void connectLocalGraph(SbBool update);
  void disconnectLocalGraph(void);

  void updateTextType(void);
  void updateIsBeveled(void);
  void updateAlternateImage(void);
  void updateFontStyle(void);
  void updateAll(void);

  static void typeSensorCB(void *data, SoSensor *sensor);
  static void fontStyleSensorCB(void *data, SoSensor *sensor);
  static void isBeveledSensorCB(void *data, SoSensor *sensor);
  static void alternateImageSensorCB(void *data, SoSensor *sensor);

  SoFieldSensor *typeSensor;
  SoFieldSensor *fontStyleSensor;
  SoFieldSensor *isBeveledSensor;
  SoFieldSensor *alternateImageSensor;
  SoSwitch *bevelSwitch;
  SoFont *fontNode;
  SoText3 *text3;
  SoSeparator *vrmlBranch;
  VrmlText *vrmlText;
  SoProfileCoordinate2 *profileCoords;

private:
  // The VrmlFontStyle whose values the getters and the graph read: the one held, or a
  // default one when the field holds none.
  const VrmlFontStyle *heldFontStyle(void) const;

  // The box of the triangles the solid form draws, in the node's space; valid until the
  // node or its solid branch changes.
  const SbBox3f &solidInkBox(void);
  SbBox3f solidInk;
  SbBool solidInkValid;
};
