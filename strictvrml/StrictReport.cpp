// StrictReport: the lines of the writer's reports.

#include "StrictReport.h"

#include <Inventor/SbName.h>
#include <Inventor/nodes/SoNode.h>

namespace strictvrml {

namespace {
// Formats what a conversion could not write exactly as lines of text and appends them to the lists
// handed to StrictReport by reference. A node's line starts with its type and adds a quoted name
// if there is one; a route's end gives the name alone, and only a nameless one its type in
// parentheses.
std::string nameOrType(const SoFieldContainer *fc)
{
  if (fc->isOfType(SoBase::getClassTypeId())) {
    const SbName name = static_cast<const SoBase *>(fc)->getName();
    if (name.getLength())
      return name.getString();
  }
  return std::string("(") + fc->getTypeId().getName().getString() + ")";
}
} // namespace

namespace {
std::string typeAndName(const SoNode *node)
{
  std::string line = node->getTypeId().getName().getString();
  // A Cube named Box gives Cube "Box", and a nameless one gives just Cube.
  if (node->getName() != SbName::empty())
    line += std::string(" \"") + node->getName().getString() + "\"";
  return line;
}
} // namespace

void StrictReport::leftOutNode(const SoNode *node)
{
  leftOut.push_back(typeAndName(node));
}

void StrictReport::leftOutNode(const SoNode *node, const char *why)
{
  leftOut.push_back(typeAndName(node) + " (" + why + ")");
}

void StrictReport::approximated(const SoNode *node, const char *how)
{
  approximated_.push_back(typeAndName(node) + " " + how);
}

void StrictReport::lostRoute(const SoFieldContainer *from, const SbName &fromField,
                             const SoNode *to, const SbName &toField, const char *why)
{
  lostRoutes.push_back("ROUTE " + nameOrType(from) + "." + fromField.getString() + " TO " +
                       nameOrType(to) + "." + toField.getString() + ": " + why);
}

} // namespace strictvrml
