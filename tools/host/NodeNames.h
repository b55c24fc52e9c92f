#pragma once
// How the host library names a node in its messages.

#include <string>

class SoNode;
class SoType;

namespace wtivhost {

/// A type as a file names it: Coin's and the VRML node library's VRML classes without their
/// "VRML" or "Vrml" prefix ("VRMLText" is "Text", "VrmlFontStyle" is "FontStyle").
std::string fileTypeName(SoType type);

/// The node's file type name, followed by its DEF name in quotes when it has one.
std::string describeNode(const SoNode *node);

} // namespace wtivhost
