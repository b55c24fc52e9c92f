#pragma once
// VrmlFontStyle: the VRML 2.0 FontStyle node of the library.

#include <Inventor/VRMLnodes/SoVRMLFontStyle.h>
#include <vrml/VrmlExport.h>

/*!
  Coin's VRML FontStyle, under the library's own type so that nodes can tell it from
  other font styles. It is written as "FontStyle" in VRML 2.0 files and as
  "VRMLFontStyle" in Inventor files (see getFileFormatName), and has the fields and
  defaults of Coin's SoVRMLFontStyle; Coin's VRML Text renders with it.
*/
class VRML_EXPORT VrmlFontStyle : public SoVRMLFontStyle {
  typedef SoVRMLFontStyle inherited;

public:
  static void initClass(void);
  static SoType getClassTypeId(void);
  virtual SoType getTypeId(void) const override;
  static void *createInstance(void);

  VrmlFontStyle(void);

  /// The name in scene files: "FontStyle" in VRML 2.0 files; in Inventor files the name
  /// plain Coin writes, "VRMLFontStyle", since "FontStyle" there is Inventor's font style.
  /// A node that a BareName names is written as "FontStyle" in Inventor files too.
  virtual const char *getFileFormatName(void) const override;
  /// A field by name; NULL for a field whose IS reference, in a PROTO body, the node that
  /// holds this one took over (VrmlNode::getField).
  virtual SoField *getField(const SbName &name) const override;

  /*!
    While an object of this class lives, `node` is written under the bare name "FontStyle"
    in Inventor files as well: a node whose reading rule reads "FontStyle" among its fields
    as a VRML font style names its own font style so while it writes itself, and files
    written before keep their form. Objects nest; each restores what was named before.
  */
  class BareName {
  public:
    explicit BareName(const SoNode *node);
    ~BareName();
    BareName(const BareName &) = delete;
    BareName &operator=(const BareName &) = delete;

  private:
    const SoNode *before;
  };

protected:
  virtual ~VrmlFontStyle();

private:
  static SoType classTypeId;
  static const SoNode *bareNamed;
};
