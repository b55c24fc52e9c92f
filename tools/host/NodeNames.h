#pragma once
// How the host library names a node in its messages.

#include <string>

class SoNode;
class SoType;

namespace wtivhost {

/// A type as a file names it: Coin's and the VRML node library's VRML classes without their
/// "VRML" or "Vrml" prefix ("VRMLText" is "Text", "VrmlFontStyle" is "FontStyle").
std::string fileTypeName(SoType type);

/// The word a file being read spells the node type `typeName` with, as Coin's reader takes
/// it: in a VRML 2.0 file (`vrmlFile`) Coin's and the VRML node library's VRML classes
/// without their prefix ("VRMLShape" is "Shape", "VrmlFontStyle" "FontStyle"), and an
/// Inventor class that VRML 2.0 also names with "So" ("Switch" is "SoSwitch"); in an Inventor
/// file a VRML font style is "FontStyle" among a KdTextGraph's fields, else "VRMLFontStyle".
/// Any other name, or a name of no type, as it is.
std::string readWord(const std::string &typeName, bool vrmlFile);

/// The node's file type name, followed by its DEF name in quotes when it has one.
std::string describeNode(const SoNode *node);

} // namespace wtivhost
