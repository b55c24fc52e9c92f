#pragma once
// VrmlGeometry: the base of VRML geometry nodes that are not Coin shapes.

#include <Inventor/SbBox3f.h>
#include <Inventor/SbVec3f.h>
#include <vrml/VrmlExport.h>
#include <vrml/VrmlNode.h>

class SoDetail;
class SoPrimitiveVertex;
class SoFaceDetail;
class SoPickedPoint;

/*!
  A VRML geometry node. It measures itself through computeBBox() and produces triangles
  and lines through generatePrimitives(); its bounding-box and callback traversals call
  those two, so a subclass that fills them in measures and collects like a shape.
*/
class VRML_EXPORT VrmlGeometry : public VrmlNode {
  typedef VrmlNode inherited;
  VRML_NODE_ABSTRACT_HEADER(VrmlGeometry);

public:
  static void initClass(void);

  /// The node's box and centre in its own object space. The default gives an empty box.
  virtual void computeBBox(SoAction *action, SbBox3f &box, SbVec3f &center);
  /// Sends the node's primitives to the action. The default sends none.
  virtual void generatePrimitives(SoAction *action);

  virtual void getBoundingBox(SoGetBoundingBoxAction *action) override;
  virtual void callback(SoCallbackAction *action) override;

  // Defaults the library's interface names for its users; no code of the library calls them.
  virtual SbBool shouldGLRender(SoGLRenderAction *action);
  virtual SbBool ignoresLight(void) const;
  virtual uint32_t getContainerFlags(void) const;
  virtual SoDetail *createTriangleDetail(SoRayPickAction *action, const SoPrimitiveVertex *v1,
                                         const SoPrimitiveVertex *v2, const SoPrimitiveVertex *v3,
                                         SoPickedPoint *pp);
  virtual SoDetail *createLineSegmentDetail(SoRayPickAction *action, const SoPrimitiveVertex *v1,
                                            const SoPrimitiveVertex *v2, SoPickedPoint *pp);
  virtual SoDetail *createPointDetail(SoRayPickAction *action, const SoPrimitiveVertex *v,
                                      SoPickedPoint *pp);

protected:
  VrmlGeometry(void);
  virtual ~VrmlGeometry();
};
