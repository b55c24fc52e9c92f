/*!
  \class VrmlHeldNodes
  Reads node fields through the node's field data, so fields declared by the file (a
  Script's, a PROTO instance's) count as well as those of the class.
*/

#include <vrml/VrmlHeldNodes.h>

#include <Inventor/fields/SoFieldData.h>
#include <Inventor/fields/SoMFNode.h>
#include <Inventor/fields/SoSFNode.h>
#include <Inventor/nodes/SoNode.h>

void VrmlHeldNodes::append(const SoNode *node, std::vector<SoNode *> &out)
{
  const SoFieldData *fd = node->getFieldData();
  for (int i = 0; fd && i < fd->getNumFields(); ++i) {
    SoField *f = fd->getField(node, i);
    if (f->isOfType(SoSFNode::getClassTypeId())) {
      if (SoNode *n = static_cast<SoSFNode *>(f)->getValue())
        out.push_back(n);
    } else if (f->isOfType(SoMFNode::getClassTypeId())) {
      SoMFNode *mf = static_cast<SoMFNode *>(f);
      for (int k = 0; k < mf->getNum(); ++k)
        if ((*mf)[k])
          out.push_back((*mf)[k]);
    }
  }
}
