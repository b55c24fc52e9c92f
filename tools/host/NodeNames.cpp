#include "NodeNames.h"

#include <Inventor/SbName.h>
#include <Inventor/nodes/SoNode.h>

namespace wtivhost {

std::string fileTypeName(SoType type)
{
  std::string text = type.getName().getString();
  if (text.size() > 4 && (text.rfind("VRML", 0) == 0 || text.rfind("Vrml", 0) == 0))
    text = text.substr(4);
  return text;
}

std::string describeNode(const SoNode *node)
{
  std::string text = fileTypeName(node->getTypeId());
  if (node->getName().getLength())
    text += std::string(" \"") + node->getName().getString() + "\"";
  return text;
}

} // namespace wtivhost
