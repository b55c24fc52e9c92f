#pragma once
// KdBMRenderOptions: rendering options carried in the scene for a consumer elsewhere.

#include <Inventor/fields/SoSFBool.h>
#include <Inventor/fields/SoSFFloat.h>
#include <Inventor/fields/SoSFString.h>
#include <Inventor/fields/SoSFVec2f.h>
#include <Inventor/nodes/SoNode.h>
#include <wtivnodes/KdSubNode.h>
#include <wtivnodes/WtivExport.h>

class WTIV_EXPORT KdBMRenderOptions : public SoNode {
  typedef SoNode inherited;
  KD_NODE_HEADER(KdBMRenderOptions);
  KD_NODE_GUARD_HEADER();

public:
  KdBMRenderOptions(void);

  SoSFVec2f shadowOffset;  ///< shadow offset; default (0, 0)
  SoSFFloat shadowFringe;  ///< shadow fringe; default 1.0
  SoSFFloat shadowOpacity; ///< shadow opacity; default 1.0
  SoSFBool shadowOn;       ///< shadow switched on; default FALSE
  SoSFString aastring;     ///< anti-aliasing setting, as a word; default "none"
  SoSFString blending;     ///< blending setting, as a word; default "solid"
  SoSFString options;      ///< free-form options; default ""

protected:
  virtual ~KdBMRenderOptions();
};
