// The strict writer's NavigationInfo for a scene that brings its own lights.

#include "StrictHeadlight.h"

#include <Inventor/VRMLnodes/SoVRMLGroup.h>
#include <Inventor/VRMLnodes/SoVRMLLight.h>
#include <Inventor/VRMLnodes/SoVRMLNavigationInfo.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/nodes/SoLight.h>

namespace strictvrml {

namespace {
// Whether a render of `scene` reaches a node of `type`: only the shown child of a switch.
bool reaches(SoNode *scene, SoType type)
{
  SoSearchAction search;
  search.setType(type);
  search.setInterest(SoSearchAction::FIRST);
  search.apply(scene);
  return search.getPath() != NULL;
}
} // namespace

SoNode *withSceneHeadlight(SoNode *scene, SoNode *result)
{
  if (!scene || !result)
    return result;
  scene->ref();
  const bool lit =
      reaches(scene, SoLight::getClassTypeId()) || reaches(scene, SoVRMLLight::getClassTypeId());
  const bool ownNavigation = reaches(scene, SoVRMLNavigationInfo::getClassTypeId());
  scene->unrefNoDelete();
  if (!lit || ownNavigation)
    return result;
  SoVRMLNavigationInfo *navigation = new SoVRMLNavigationInfo;
  navigation->headlight = FALSE;
  if (result->getTypeId() == SoVRMLGroup::getClassTypeId()) {
    static_cast<SoVRMLGroup *>(result)->insertChild(navigation, 0);
    return result;
  }
  SoVRMLGroup *group = new SoVRMLGroup;
  group->addChild(navigation);
  group->addChild(result);
  return group;
}

} // namespace strictvrml
