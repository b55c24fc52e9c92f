#pragma once
// KdLinearProfile: a linear profile that honours -1 as "the rest of the coordinates".

#include <Inventor/nodes/SoLinearProfile.h>
#include <Inventor/nodes/SoSubNode.h>
#include <vector>

/*!
  An SoLinearProfile whose `index` may hold -1, the marker for "all the remaining profile
  coordinates in order": an index list of [-1] runs through every coordinate, [0, 3, -1]
  through 0, 3 and then 4 to the last. Coin's own linear profile treats -1 as a bad index
  and puts a dummy point in its place, so a text bevel made from it collapses. Indices out
  of range still give a (0, 0) point, as in Coin.

  The text graph keeps one of these in its hidden graph, so its bevel follows `bevelCoords`
  whatever their number. It is registered by KdTextGraph::initClass().
*/
class KdLinearProfile : public SoLinearProfile {
  typedef SoLinearProfile inherited;
  SO_NODE_HEADER(KdLinearProfile);

public:
  static void initClass(void);
  KdLinearProfile(void);

  virtual void getTrimCurve(SoState *state, int32_t &numpoints, float *&points, int &floatspervec,
                            int32_t &numknots, float *&knotvector) override;
  virtual void getVertices(SoState *state, int32_t &numvertices, SbVec2f *&vertices) override;

protected:
  virtual ~KdLinearProfile();

private:
  // Fills `resolved` from `index` and the coordinates in the state; returns their number.
  int32_t resolve(SoState *state);
  std::vector<SbVec2f> resolved; // valid until the next call on this node
};
