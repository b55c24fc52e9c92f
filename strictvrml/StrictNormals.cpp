// The strict writer's face sets: no empty Normal node.

#include "StrictNormals.h"

#include <Inventor/VRMLnodes/SoVRMLIndexedFaceSet.h>
#include <Inventor/VRMLnodes/SoVRMLNormal.h>
#include <vrml/VrmlHeldNodes.h>

#include <vector>

#include "StrictGraphWalk.h"

namespace strictvrml {

// Visits every node below the converted root and clears the normal and normal indices of each
// indexed face set whose Normal holds no vectors; face sets with real normals stay as they are.
void dropEmptyNormals(SoNode *converted)
{
  postOrder(converted, VrmlHeldNodes::append, [](SoNode *n) {
    if (!n->isOfType(SoVRMLIndexedFaceSet::getClassTypeId()))
      return;
    SoVRMLIndexedFaceSet *faces = static_cast<SoVRMLIndexedFaceSet *>(n);
    SoNode *normal = faces->normal.getValue();
    if (!normal || !normal->isOfType(SoVRMLNormal::getClassTypeId()) ||
        static_cast<SoVRMLNormal *>(normal)->vector.getNum() > 0)
      return;
    faces->normal = NULL;
    faces->normalIndex.setNum(0);
    // Changing a field clears its default flag, so setDefault() has to come after the change.
    faces->normalIndex.setDefault(TRUE);
    faces->normalPerVertex = TRUE;
    faces->normalPerVertex.setDefault(TRUE);
  });
}

} // namespace strictvrml
