/*
 * Builds the words that messages use for node types and single nodes. describeNode relies on
 * fileTypeName, which looks at the type alone, while readWord also depends on the kind of file and
 * on which class SoFontStyle currently instantiates.
 */
#include "NodeNames.h"

#include <Inventor/SbName.h>
#include <Inventor/nodes/SoFontStyle.h>
#include <Inventor/nodes/SoNode.h>
#include <vrml/Vrml.h>
#include <vrml/VrmlFontStyle.h>

namespace wtivhost {

std::string fileTypeName(SoType type)
{
  std::string text = type.getName().getString();
  // The length test keeps a type named just "VRML" or "Vrml" from becoming an empty string.
  if (text.size() > 4 && (text.rfind("VRML", 0) == 0 || text.rfind("Vrml", 0) == 0))
    text = text.substr(4);
  return text;
}

std::string readWord(const std::string &typeName, bool vrmlFile)
{
  const SoType type = SoType::fromName(SbName(typeName.c_str()));
  if (type == SoType::badType() || !type.isDerivedFrom(SoNode::getClassTypeId()))
    return typeName;
  // Must come before the prefix test below, which matches only upper-case "VRML" and so would not
  // shorten "VrmlFontStyle".
  if (type.isDerivedFrom(VrmlFontStyle::getClassTypeId())) {
    // A KdTextGraph read from an Inventor file makes "FontStyle" create VRML font styles
    // while its fields are read.
    const bool fontStyleIsVrml =
        SoFontStyle::getClassTypeId().getInstantiationMethod() == VrmlFontStyle::createInstance;
    return vrmlFile || fontStyleIsVrml ? "FontStyle" : "VRMLFontStyle";
  }
  if (!vrmlFile)
    return typeName;
  if (typeName.rfind("VRML", 0) == 0 && typeName.size() > 4 && Vrml::isVrmlClass(type))
    return typeName.substr(4);
  if (Vrml::isReadAsVrmlNode(type))
    return "So" + typeName;
  return typeName;
}

std::string describeNode(const SoNode *node)
{
  std::string text = fileTypeName(node->getTypeId());
  if (node->getName().getLength())
    text += std::string(" \"") + node->getName().getString() + "\"";
  return text;
}

} // namespace wtivhost
