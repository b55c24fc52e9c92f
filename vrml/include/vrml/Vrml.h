#pragma once
// Start-up of the VRML node library, and the rule that tells its VRML classes.

#include <Inventor/SoType.h>
#include <vrml/VrmlExport.h>

/*!
  Vrml::init() registers the library's classes with Coin's type system and makes the
  "FontStyle" node of VRML 2.0 files create a VrmlFontStyle. A host calls it after
  SoDB::init() (it starts Coin itself if that has not been done); later calls do nothing.
  The node classes' initClass functions call it themselves when it has not been called,
  so the library's classes may be registered in any order.
*/
class VRML_EXPORT Vrml {
public:
  static void init(void);
  static bool isInitialized(void);

  /// Whether `type` is a VRML class: one of this library's VrmlNode classes, or one of
  /// Coin's VRML 2.0 classes or a class derived from them (their types descend from a type
  /// named "VRML..."). Coin's node type flag cannot tell: every node read from a VRML 2.0
  /// file is marked VRML2, whatever its class. Every writer of the library asks this.
  static bool isVrmlClass(SoType type);

  /// Whether a VRML 2.0 reader would take the file name of `type`, an Inventor class, for
  /// a VRML node: Coin looks a name up with a "VRML" prefix first, so an Inventor Switch,
  /// Transform, Material, ... written under its plain name comes back as the VRML node.
  /// Such a class is written into VRML 2.0 files as "So" + name, which Coin reads as the
  /// Inventor class in either format. A second name that only speeds up reads ("VRML" +
  /// name, a type that makes nodes of the class itself) does not count.
  static bool isReadAsVrmlNode(SoType type);

private:
  Vrml() = delete;
};
