#pragma once
// KdMultiButton: a button graph kept sized and placed around attached content.

#include <Inventor/SbBox3f.h>
#include <Inventor/SbVec3f.h>
#include <Inventor/fields/SoMFFloat.h>
#include <Inventor/fields/SoSFBool.h>
#include <Inventor/fields/SoSFFloat.h>
#include <Inventor/fields/SoSFNode.h>
#include <Inventor/fields/SoSFString.h>
#include <Inventor/misc/SoChildList.h>
#include <Inventor/nodes/SoNode.h>
#include <vector>
#include <wtivnodes/KdButtonStrings.h>
#include <wtivnodes/KdSubNode.h>
#include <wtivnodes/WtivExport.h>

class KdTextGraph;
class SoAction;
class SoCallbackAction;
class SoFieldSensor;
class SoGLRenderAction;
class SoGetBoundingBoxAction;
class SoInput;
class SoNodeSensor;
class SoRayPickAction;
class SoSensor;
class SoSwitch;
class SoTransform;

class WTIV_EXPORT KdMultiButton : public SoNode {
  typedef SoNode inherited;
  KD_NODE_HEADER(KdMultiButton);
  KD_NODE_GUARD_HEADER();

public:
  KdMultiButton(void);

  SoSFFloat leftMargin;   ///< space left of the content, in font sizes; default 0
  SoSFFloat rightMargin;  ///< space right of the content, in font sizes; default 0
  SoSFFloat topMargin;    ///< space above the content, in font sizes; default 0
  SoSFFloat bottomMargin; ///< space below the content, in font sizes; default 0
  SoSFString
      resizePolicy;      ///< "grow": size from the content; any other word: width/height are inputs
  SoSFString alignment;  ///< "baseline": vertical extent from the font metrics; else the inked box
  SoSFFloat width;       ///< button width: output under "grow", input otherwise; default 1
  SoSFFloat height;      ///< button height: output under "grow", input otherwise; default 1
  SoSFFloat aspectRatio; ///< the target ratio aspectFieldChangedCB shows a variant for, when a
                         ///< host calls it (no sensor of the node watches it); default 1
  SoSFBool interpolate;  ///< stored and written only; default TRUE
  SoSFNode geometry;     ///< the button graph (a switch of variants, a transform); the only child
  SoSFNode attachTo;     ///< the content the button is laid out around; measured, never traversed

  // ---- What a host uses, besides the fields: traversal, the child list, the layout ----

  // Traversal: every action that reaches the node sees the geometry graph only.
  virtual void doAction(SoAction *action) override;
  virtual void GLRender(SoGLRenderAction *action) override;
  virtual void callback(SoCallbackAction *action) override;
  virtual void getBoundingBox(SoGetBoundingBoxAction *action) override;
  virtual void rayPick(SoRayPickAction *action) override;
  virtual SoChildList *getChildren(void) const override;
  /// Passes notifications on, except those of changes inside the attached content.
  virtual void notify(SoNotList *list) override;

  /// Entry `index` of the child list; 0 is the node in `geometry`.
  virtual SoNode *getChild(int index) const;
  /// The layout pass: measures the content, sizes the button, picks and places the variant.
  virtual void reshape(void);
  /// Lays out every KdMultiButton below `root` (and `root` itself), for a scene built or
  /// edited in code: the buttons held anywhere in it (switch children that are not shown,
  /// node fields such as a button's `geometry` and `attachTo` and a text's
  /// `alternateImage` included) each get one pass, buttons held by another's geometry or
  /// content before it, and the scene hears of the changes once, inner buttons first. The
  /// delay-queue passes the new sizes schedule then change nothing. A scene read from a
  /// file needs no call: its buttons are laid out when the delay queue runs or at their
  /// first traversal.
  static void reshapeAll(SoNode *root);
  /// Does nothing: the button's shapes live in `geometry`. No operation of the library
  /// calls it; it stays as part of the node's interface to hosts.
  virtual void generatePrimitives(SoAction *action);
  /// The zero box at the origin (not the empty box), centre (0, 0, 0). No operation of the
  /// library calls it; it stays as part of the node's interface to hosts.
  virtual void computeBBox(SoAction *action, SbBox3f &box, SbVec3f &center);

  /// Builds the variant table: finds the switch and the transform (inserting one when the
  /// graph has none) and measures the aspect ratio of every variant. The layout pass and
  /// aspectFieldChangedCB build it on first need; a host may build it beforehand.
  void sortChildren(void);
  /// Shows the variant chosen for `aspectRatio`, writing `whichChild` even when unchanged.
  /// The node attaches no sensor to it: a host calls it, or attaches it to a sensor of its
  /// own (on `aspectRatio`, say), with the node as the data pointer.
  static void aspectFieldChangedCB(KdMultiButton *node, SoSensor *sensor);

  // The node's sensor callbacks, each with the node as its data pointer. The node's own
  // sensors call them; a host may call them to run what a sensor would.
  /// Runs a layout pass (width, height, alignment and the attached node).
  static void fieldChangedCB(KdMultiButton *node, SoSensor *sensor);
  /// Makes attachedNodeSensor follow the node now held in `attachTo`.
  static void attachToFieldChangedCB(KdMultiButton *node, SoSensor *sensor);
  /// Makes the child list hold the node now held in `geometry`.
  static void geometryFieldChangedCB(KdMultiButton *node, SoSensor *sensor);

  // ---- For the library's own tools and tests (the layout report); not for hosts ----

  /// What a layout pass measures of the content held in `attachTo`, before it sizes the
  /// button: the one place the layout and any report of it take these figures from.
  struct ContentMeasure {
    /// The content's bounding box on a 1 x 1 viewport, this button and its geometry left
    /// out wherever the content holds them; empty when there is nothing to measure.
    SbBox3f inked;
    /// The box the button is sized to: the inked box (the origin when that is empty), its
    /// vertical extent taken from the font metrics under "baseline" with a text.
    SbVec3f min, max;
    /// The length a margin of 1 stands for: the text's font size, or the box's height
    /// when the content holds no text.
    float fontSize = 0.0f;
    float spacing = 0.0f; ///< the text's line spacing; 0 without a text
    int lineCount = 0;    ///< the number of values in the text's `string`; 0 without a text
    /// The first KdTextGraph that normal traversal of the content reaches; NULL for none.
    KdTextGraph *text = NULL;
  };
  /// Measures the content as a layout pass does. Returns FALSE, leaving `measure` at its
  /// defaults, when `attachTo` holds no node.
  SbBool measureContent(ContentMeasure &measure);
  /// The aspect ratio (width / height of its bounding box) the variant table keeps for one
  /// variant: NaN for a variant with an empty box, which the selection never picks.
  static float variantAspectRatio(SoNode *variant);
  /// TRUE when the variant table puts a transform into `geometry` that holds none: a group
  /// whose children are all traversed, in order (not a switch or a level of detail, which
  /// show one child at a time).
  static SbBool takesTransform(const SoNode *geometry);

protected:
  virtual ~KdMultiButton();
  /// Reads the fields with the delay-queue sensors on width, height and alignment held
  /// off; the node then joins the one layout pass that serves every button read since the
  /// delay queue last ran (or is laid out at its first traversal, if that comes first).
  virtual SbBool readInstance(SoInput *in, unsigned short flags) override;

private:
  // The variant the selection rule picks for `target`: the last entry of `aspectRatios` whose
  // ratio is <= target (NaN never is), 0 when none is. Only indices the switch still has count.
  int chooseVariant(float target) const;
  // Forgets the variant table so that the next pass builds it from the current graph.
  void clearVariantTable(void);
  void setButtonSwitch(SoSwitch *sw);
  void setButtonTransform(SoTransform *xf);
  // Makes the child list hold the node now held in `geometry`; a different graph clears
  // the variant table. Returns whether the list changed.
  SbBool updateChildList(void);
  // The layout pass proper, run with attachedNodeSensor detached and the node's
  // notification held back. Returns whether it changed any output.
  SbBool layout(void);
  // One attempt at it: FALSE when a host's sensor, run by one of its writes, changed what
  // it works on (content, graph, switch, transform) and the pass must start again.
  SbBool layoutOnce(SbBool &changed);

  // Sensor trampolines: the toolkit's callback signature, forwarding to the typed callbacks.
  static void fieldChangedS(void *data, SoSensor *sensor);
  static void attachToFieldChangedS(void *data, SoSensor *sensor);
  static void geometryFieldChangedS(void *data, SoSensor *sensor);
  // The class-wide delay-queue sensor's callback: one pass for each button in the list.
  static void readPassS(void *data, SoSensor *sensor);
  // A pass in place of the read-time pass: its own writes of `width` and `height` schedule
  // no further pass of the node.
  void reshapeForReadPass(void);
  // One pass of each button, in order, with the changes heard once at the end, in order.
  static void layOutBatch(const std::vector<KdMultiButton *> &batch);
  // Puts the node in the list of buttons the read-time pass serves (once).
  void joinReadPass(void);
  // Takes the node out of that list: a pass of its own (or its end) serves it.
  void leaveReadPass(void);

  SoFieldSensor *widthSensor;
  SoFieldSensor *heightSensor;
  SoFieldSensor *alignmentSensor;
  SoFieldSensor *attachToSensor;
  SoNodeSensor *attachedNodeSensor = nullptr; // made after the fields: notify() checks
  SoFieldSensor *geometrySensor;
  SoMFFloat aspectRatios;       // one width/height ratio per variant, in child order; not a field
  SbBool childrenSorted;        // the variant table is built
  SoSwitch *buttonSwitch;       // referenced while the table names it
  SoTransform *buttonTransform; // referenced while the table names it
  SoChildList *children;        // holds exactly the node in `geometry`
  SbBool reshaping;             // a layout pass of this node is running
  SbBool contentHoldsButton;    // the last content measurement met this node or its geometry
  SbBool traversing;            // an action is traversing `geometry` through this node
  int readPassSlot = -1;        // index in the read-time pass's list; -1 when not in it
  SbBool unheardChange = FALSE; // a pass changed the node while its notification was off
};
