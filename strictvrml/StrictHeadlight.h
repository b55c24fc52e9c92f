#pragma once
// StrictHeadlight: the headlight a viewer adds, kept as kdscene shows the scene.

class SoNode;

namespace strictvrml {

/// `result` (the strict copy of `scene`, referenced or not), or a Group holding it, led by
/// `NavigationInfo { headlight FALSE }` when `scene` brings a light that a render reaches
/// and no NavigationInfo of its own. kdscene and its render add a headlight only to a scene
/// without lights, while a plain VRML viewer adds one to every scene that does not ask for
/// none: without the NavigationInfo a lit scene would be drawn with one light more. A
/// result that is a VRML Group takes the NavigationInfo as its first child.
SoNode *withSceneHeadlight(SoNode *scene, SoNode *result);

} // namespace strictvrml
