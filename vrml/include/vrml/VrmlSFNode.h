#pragma once
// VrmlSFNode: a single-node field of VRML nodes.

#include <Inventor/fields/SoSFNode.h>
#include <Inventor/fields/SoSubField.h>
#include <vrml/VrmlExport.h>

/*!
  An SoSFNode in every respect (reading, writing, copying, notification), with its own
  field type so that VRML nodes can say "this field holds a VRML node". getRealValue()
  gives the node that the value stands for; a plain node stands for itself.
*/
class VRML_EXPORT VrmlSFNode : public SoSFNode {
  typedef SoSFNode inherited;
  SO_SFIELD_CONSTRUCTOR_HEADER(VrmlSFNode);
  SO_SFIELD_REQUIRED_HEADER(VrmlSFNode);

public:
  static void initClass(void);

  SoNode *operator=(SoNode *newvalue)
  {
    this->setValue(newvalue);
    return newvalue;
  }

  /// The node the value stands for: the held node itself (NULL when there is none).
  SoNode *getRealValue(void) const;
};
