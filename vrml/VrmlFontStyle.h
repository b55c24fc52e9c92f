#pragma once
// VrmlFontStyle: the VRML 2.0 FontStyle node of the library.

#include <Inventor/VRMLnodes/SoVRMLFontStyle.h>

/*!
  Coin's VRML FontStyle, under the library's own type so that nodes can tell it from
  other font styles. It is written as "FontStyle" and has the fields and defaults of
  Coin's SoVRMLFontStyle; Coin's VRML Text renders with it.
*/
class VrmlFontStyle : public SoVRMLFontStyle {
  typedef SoVRMLFontStyle inherited;

public:
  static void initClass(void);
  static SoType getClassTypeId(void);
  virtual SoType getTypeId(void) const override;
  static void *createInstance(void);

  VrmlFontStyle(void);

  /// The name in scene files: "FontStyle", in Inventor and VRML 2.0 files alike.
  virtual const char *getFileFormatName(void) const override;

protected:
  virtual ~VrmlFontStyle();

private:
  static SoType classTypeId;
};
