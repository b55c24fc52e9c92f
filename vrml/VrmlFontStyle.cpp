/*!
  \class VrmlFontStyle
  FILE FORMAT/DEFAULTS:
    FontStyle {
        family      "SERIF"
        horizontal  TRUE
        justify     "BEGIN"
        language    ""
        leftToRight TRUE
        size        1.0
        spacing     1.0
        style       "PLAIN"
        topToBottom TRUE
    }
*/

#include <vrml/VrmlFontStyle.h>

#include <vrml/Vrml.h>

#include <Inventor/nodes/SoSubNode.h>

#include "VrmlProtoFields.h"

SoType VrmlFontStyle::classTypeId;

SoType VrmlFontStyle::getClassTypeId(void)
{
  return classTypeId;
}
SoType VrmlFontStyle::getTypeId(void) const
{
  return classTypeId;
}
void *VrmlFontStyle::createInstance(void)
{
  return new VrmlFontStyle;
}

void VrmlFontStyle::initClass(void)
{
  classTypeId = SoType::createType(SoVRMLFontStyle::getClassTypeId(), "VrmlFontStyle",
                                   VrmlFontStyle::createInstance,
                                   (uint16_t)SoNode::getNextActionMethodIndex());
  SoNode::incNextActionMethodIndex();
}

VrmlFontStyle::VrmlFontStyle(void)
{
  // Made before the library was started: start it, so that the node has its type.
  if (classTypeId == SoType::badType())
    Vrml::init();
  // SoVRMLFontStyle's constructor has declared the fields, made the node VRML2 and
  // marked it built-in; the class adds no fields of its own.
  this->isBuiltIn = TRUE;
}

VrmlFontStyle::~VrmlFontStyle()
{
  VrmlProtoFields::forget(this);
}

SoField *VrmlFontStyle::getField(const SbName &name) const
{
  return VrmlProtoFields::isHandedOver(this, name) ? NULL : inherited::getField(name);
}

const SoNode *VrmlFontStyle::bareNamed = NULL;

const char *VrmlFontStyle::getFileFormatName(void) const
{
  // Coin drops the "VRML" of a VRML2 node's name in VRML 2.0 files, so the node is written
  // as "FontStyle" there either way.
  return this == bareNamed ? "FontStyle" : "VRMLFontStyle";
}

VrmlFontStyle::BareName::BareName(const SoNode *node) : before(bareNamed)
{
  bareNamed = node;
}

VrmlFontStyle::BareName::~BareName()
{
  bareNamed = this->before;
}
