#pragma once
// VrmlText: the VRML 2.0 Text node of the library.

#include <Inventor/fields/SoMFFloat.h>
#include <Inventor/fields/SoMFString.h>
#include <Inventor/misc/SoChildList.h>
#include <vrml/VrmlGeometry.h>
#include <vrml/VrmlSFNode.h>

class SoVRMLText;
class SoVRMLFontStyle;
class SoFieldSensor;

/*!
  A VRML Text node: lines of text laid out by the font style in `fontStyle`. It renders,
  measures, picks and generates primitives through a private Coin VRML Text that follows
  its fields; that text is its only child, so pick paths run through this node into it.
  Written as "Text".
*/
class VrmlText : public VrmlGeometry {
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

protected:
  virtual ~VrmlText();

private:
  // Implementation state (the private Coin text, its safe font style, the sensor that keeps
  // them in step) is declared by the implementation.
  SoChildList *children;
  SoVRMLText *coinText;
  SoVRMLFontStyle *safeStyle;
  SoFieldSensor *fontStyleSensor;
};
