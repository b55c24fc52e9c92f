#pragma once
// Start-up of the VRML node library.

/*!
  Vrml::init() registers the library's classes with Coin's type system and makes the
  "FontStyle" node of VRML 2.0 files create a VrmlFontStyle. A host calls it once after
  SoDB::init(); later calls do nothing.
*/
class Vrml {
public:
  static void init(void);
  static bool isInitialized(void);

private:
  Vrml() = delete;
};
