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

#include <Inventor/nodes/SoSubNode.h>

SoType VrmlFontStyle::classTypeId;

SoType VrmlFontStyle::getClassTypeId(void) { return classTypeId; }
SoType VrmlFontStyle::getTypeId(void) const { return classTypeId; }
void *VrmlFontStyle::createInstance(void) { return new VrmlFontStyle; }

void VrmlFontStyle::initClass(void)
{
  classTypeId = SoType::createType(SoVRMLFontStyle::getClassTypeId(), "VrmlFontStyle",
                                   VrmlFontStyle::createInstance,
                                   (uint16_t)SoNode::getNextActionMethodIndex());
  SoNode::incNextActionMethodIndex();
}

VrmlFontStyle::VrmlFontStyle(void)
{
  // SoVRMLFontStyle's constructor has declared the fields, made the node VRML2 and
  // marked it built-in; the class adds no fields of its own.
  this->isBuiltIn = TRUE;
}

VrmlFontStyle::~VrmlFontStyle() {}

const char *VrmlFontStyle::getFileFormatName(void) const { return "FontStyle"; }
