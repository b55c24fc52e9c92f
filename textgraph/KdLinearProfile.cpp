/*!
  \class KdLinearProfile
  A linear profile for the text graph's bevel. In every action it behaves as Coin's
  SoLinearProfile (it adds itself to the profile element); only the resolution of `index`
  into points differs: a value of -1 stands for every coordinate after the last one named
  (all of them when -1 comes first).

  FILE FORMAT/DEFAULTS:
    KdLinearProfile {
        index 0
        linkage START_FIRST
    }
*/

#include "KdLinearProfile.h"

#include <Inventor/elements/SoProfileCoordinateElement.h>

SO_NODE_SOURCE(KdLinearProfile);

void KdLinearProfile::initClass(void)
{
  if (classTypeId != SoType::badType())
    return;
  SO_NODE_INIT_CLASS(KdLinearProfile, SoLinearProfile, "SoLinearProfile");
}

KdLinearProfile::KdLinearProfile(void)
{
  SO_NODE_CONSTRUCTOR(KdLinearProfile);
}

KdLinearProfile::~KdLinearProfile() {}

int32_t KdLinearProfile::resolve(SoState *state)
{
  this->resolved.clear();
  const SoProfileCoordinateElement *elem = SoProfileCoordinateElement::getInstance(state);
  const int32_t numcoords = elem->getNum();

  // 3D profile coordinates contribute their x and y, as in Coin.
  auto coord = [elem](int32_t i) {
    if (elem->is2D())
      return elem->get2(i);
    const SbVec3f &c = elem->get3(i);
    return SbVec2f(c[0], c[1]);
  };

  int32_t next = 0; // the coordinate after the last one named
  const int n = this->index.getNum();
  for (int i = 0; i < n; i++) {
    const int32_t idx = this->index[i];
    if (idx == -1) {
      for (int32_t c = next; c < numcoords; c++)
        this->resolved.push_back(coord(c));
      next = numcoords;
    } else if (idx >= 0 && idx < numcoords) {
      this->resolved.push_back(coord(idx));
      next = idx + 1;
    } else {
      this->resolved.push_back(SbVec2f(0.0f, 0.0f));
    }
  }
  // Coin's 3D text reads the last vertex of a profile without checking that there is one:
  // a profile that resolves to nothing (an empty `bevelCoords` or `index`) is one point at
  // the origin, a bevel of no depth.
  if (this->resolved.empty())
    this->resolved.push_back(SbVec2f(0.0f, 0.0f));
  return (int32_t)this->resolved.size();
}

void KdLinearProfile::getVertices(SoState *state, int32_t &numvertices, SbVec2f *&vertices)
{
  numvertices = this->resolve(state);
  vertices = numvertices ? this->resolved.data() : NULL;
}

void KdLinearProfile::getTrimCurve(SoState *state, int32_t &numpoints, float *&points,
                                   int &floatspervec, int32_t &numknots, float *&)
{
  numpoints = this->resolve(state);
  points = numpoints ? (float *)this->resolved.data() : NULL;
  floatspervec = 2;
  numknots = 0;
}
