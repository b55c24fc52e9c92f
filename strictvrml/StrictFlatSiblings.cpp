// StrictFlatSiblings: nested Transforms from Coin's conversion moved out beside each other.

#include "StrictFlatSiblings.h"

#include <Inventor/SbMatrix.h>
#include <Inventor/SbRotation.h>
#include <Inventor/VRMLnodes/SoVRMLDirectionalLight.h>
#include <Inventor/VRMLnodes/SoVRMLGroup.h>
#include <Inventor/VRMLnodes/SoVRMLTransform.h>

#include <cmath>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace strictvrml {

namespace {
bool isPlainTransform(const SoNode *n)
{
  return n->getTypeId() == SoVRMLTransform::getClassTypeId();
}

bool lightsItsChildren(SoVRMLTransform *xf)
{
  for (int i = 0; i < xf->getNumChildren(); ++i)
    if (xf->getChild(i)->isOfType(SoVRMLDirectionalLight::getClassTypeId()))
      return true;
  return false;
}

SbMatrix matrixOf(const SoVRMLTransform *xf)
{
  SbMatrix m;
  m.setTransform(xf->translation.getValue(), xf->rotation.getValue(), xf->scale.getValue(),
                 xf->scaleOrientation.getValue(), xf->center.getValue());
  return m;
}

// Sets `xf` to `m`; FALSE (and `xf` unchanged) when a Transform cannot hold `m`.
bool setMatrix(SoVRMLTransform *xf, const SbMatrix &m)
{
  SbVec3f t, s;
  SbRotation r, so;
  m.getTransform(t, r, s, so);
  SbMatrix back;
  back.setTransform(t, r, s, so);
  float scale = 1e-6f;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      scale = std::fmax(scale, std::fabs(m[i][j]));
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (std::fabs(back[i][j] - m[i][j]) > 1e-5f * scale)
        return false;
  xf->translation = t;
  xf->rotation = r;
  xf->scale = s;
  xf->scaleOrientation = so;
  xf->center = SbVec3f(0, 0, 0);
  return true;
}
} // namespace

void flattenTransformChains(SoNode *converted, const std::function<void(SoNode *)> &keep)
{
  if (!converted->isOfType(SoVRMLGroup::getClassTypeId()))
    return;
  // How many places of the conversion hold each node: only a Transform that stands in one
  // place is changed.
  std::unordered_map<SoNode *, int> places;
  std::vector<SoVRMLGroup *> groups{static_cast<SoVRMLGroup *>(converted)};
  places[converted] = 1;
  for (size_t at = 0; at < groups.size(); ++at)
    for (int i = 0; i < groups[at]->getNumChildren(); ++i) {
      SoNode *kid = groups[at]->getChild(i);
      if (places[kid]++ == 0 && kid->isOfType(SoVRMLGroup::getClassTypeId()))
        groups.push_back(static_cast<SoVRMLGroup *>(kid));
    }
  auto movable = [&](SoNode *n) { return isPlainTransform(n) && places[n] == 1; };

  for (SoVRMLGroup *parent : groups) {
    // The parent's new children: each Transform child followed by the Transforms it held.
    std::vector<SoNode *> next, order;
    bool changed = false;
    for (int i = parent->getNumChildren() - 1; i >= 0; --i)
      next.push_back(parent->getChild(i));
    while (!next.empty()) {
      SoNode *kid = next.back();
      next.pop_back();
      order.push_back(kid);
      if (!movable(kid) || lightsItsChildren(static_cast<SoVRMLTransform *>(kid)))
        continue;
      SoVRMLTransform *xf = static_cast<SoVRMLTransform *>(kid);
      const SbMatrix outer = matrixOf(xf);
      std::vector<SoNode *> moved;
      for (int k = 0; k < xf->getNumChildren(); ++k) {
        SoNode *inner = xf->getChild(k);
        if (!movable(inner))
          continue;
        SbMatrix m = matrixOf(static_cast<SoVRMLTransform *>(inner));
        m.multRight(outer); // the inner transformation first, then the outer one
        if (setMatrix(static_cast<SoVRMLTransform *>(inner), m))
          moved.push_back(inner);
      }
      if (moved.empty())
        continue;
      changed = true;
      for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
        keep(*it); // held while it moves, and for the conversion's end
        xf->removeChild(*it);
        next.push_back(*it);
      }
      // A Transform left with nothing to transform goes, unless it is named.
      if (xf->getNumChildren() == 0 && !xf->getName().getLength()) {
        order.pop_back();
        keep(xf);
      }
    }
    if (changed) {
      for (SoNode *kid : order)
        kid->ref();
      parent->removeAllChildren();
      for (SoNode *kid : order) {
        parent->addChild(kid);
        kid->unref();
      }
    }
  }
}

} // namespace strictvrml
