#pragma once
// VrmlText: the VRML 2.0 Text node of the library.

#include <Inventor/fields/SoMFFloat.h>
#include <Inventor/fields/SoMFString.h>
#include <Inventor/misc/SoChildList.h>
#include <vrml/VrmlExport.h>
#include <vrml/VrmlGeometry.h>
#include <vrml/VrmlSFNode.h>

class SoVRMLText;
class SoVRMLFontStyle;
struct VrmlTextInk;
class SoFieldSensor;
class SoSensor;

/*!
  A VRML Text node: lines of text laid out by the font style in `fontStyle`. It renders,
  picks and generates primitives through a private Coin VRML Text that follows its fields;
  that text is its only child, so pick paths run through this node into it. Its bounding
  box is the box of the triangles that text draws, kept until a field changes.
  Written as "Text".
*/
class VRML_EXPORT VrmlText : public VrmlGeometry {
  typedef VrmlGeometry inherited;
  VRML_NODE_HEADER(VrmlText);

public:
  static void initClass(void);
  VrmlText(void);

  SoMFString string;    ///< the lines; exposed field; default none
  VrmlSFNode fontStyle; ///< the font style; default NULL
  SoMFFloat length;     ///< per-line lengths; default none

  virtual const char *getFileFormatName(void) const override;
  virtual SoChildList *getChildren(void) const override;

  virtual void doAction(SoAction *action) override;
  virtual void GLRender(SoGLRenderAction *action) override;
  virtual void callback(SoCallbackAction *action) override;
  virtual void getBoundingBox(SoGetBoundingBoxAction *action) override;
  virtual void pick(SoPickAction *action) override;
  virtual void rayPick(SoRayPickAction *action) override;
  virtual void getPrimitiveCount(SoGetPrimitiveCountAction *action) override;

  virtual void computeBBox(SoAction *action, SbBox3f &box, SbVec3f &center) override;
  virtual void generatePrimitives(SoAction *action) override;

  /// Counted as one Text node; the private Coin text is not counted.
  virtual void count(VrmlCountAction *action) override;
  /// FALSE for the connections from this node's fields into its private Coin text.
  virtual SbBool isVrmlRoute(const SoField *from, const SoField *to) const override;

  /// Every change of the node (its fields, the held font style, the private text) drops
  /// the measured box; the ink of each line is kept and measured again only for the lines
  /// that changed.
  virtual void notify(SoNotList *list) override;

  /// The number of text lines whose ink has been measured in this process, by every
  /// VrmlText: a diagnostic that shows how much a change cost.
  static unsigned long getLinesMeasured(void);

protected:
  virtual ~VrmlText();
  virtual SbBool readInstance(SoInput *in, unsigned short flags) override;

private:
  static void fontStyleChangedCB(void *data, SoSensor *sensor);
  void updateFontStyle(void);
  // Makes the choice the sensor has not made yet, for a traversal that comes first: the
  // text built inside a button's layout pass, which runs from another priority-0 sensor
  // (Coin runs those one after another, never nested).
  void settleFontStyle(void);
  void measureInk(const SbName &font, float fontSize, float complexity);
  void measureWholeText(void);

  SoChildList *children;          // holds coinText, and only it
  SoVRMLText *coinText;           // the private Coin text; owned through children
  SoVRMLFontStyle *safeStyle;     // readable copy of a font style with empty lists; owned
  SoFieldSensor *fontStyleSensor; // on fontStyle: a new node or a change inside it

  // The box of the drawn triangles, in the node's space, for the font state it was
  // measured under; valid until the next notification.
  SbBox3f inkBox;
  SbName inkFontName;
  float inkFontSize;
  float inkComplexity;
  SbBool inkValid;
  // TRUE from a notification of the node until a traversal has settled the font-style
  // choice: only then can the sensor's choice still be pending.
  SbBool styleMayLag;
  // The ink of each line, kept from one measurement to the next; made at the first one.
  VrmlTextInk *lineInk;
};
