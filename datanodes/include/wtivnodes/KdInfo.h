#pragma once
// KdInfo: a VRML node that carries one descriptive string.

#include <Inventor/fields/SoSFString.h>
#include <vrml/VrmlNode.h>
#include <wtivnodes/KdSubNode.h>
#include <wtivnodes/WtivExport.h>

class WTIV_EXPORT KdInfo : public VrmlNode {
  typedef VrmlNode inherited;
  KD_NODE_HEADER(KdInfo);
  KD_NODE_GUARD_HEADER();

public:
  KdInfo(void);

  SoSFString string; ///< the descriptive text; default "<Undefined info>"

  /// 0 (a plain field) for this node's own `string`; any other field is answered by VrmlNode.
  virtual int getFieldType(const SoField *field) override;

protected:
  virtual ~KdInfo();
};
