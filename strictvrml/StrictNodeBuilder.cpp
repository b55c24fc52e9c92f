/*!
  \class StrictNodeBuilder
  Each builder reads the original and the copies of the nodes below it; none walks the
  scene. Copies are referenced once while kept (setCopy()), so a copy that a later builder
  drops does not go before the conversion ends.
*/

#include "StrictNodeBuilder.h"

#include <Inventor/SbMatrix.h>
#include <Inventor/SbRotation.h>
#include <Inventor/SbViewportRegion.h>
#include <Inventor/VRMLnodes/SoVRMLAppearance.h>
#include <Inventor/VRMLnodes/SoVRMLFontStyle.h>
#include <Inventor/VRMLnodes/SoVRMLGeometry.h>
#include <Inventor/VRMLnodes/SoVRMLGroup.h>
#include <Inventor/VRMLnodes/SoVRMLMaterial.h>
#include <Inventor/VRMLnodes/SoVRMLScript.h>
#include <Inventor/VRMLnodes/SoVRMLShape.h>
#include <Inventor/VRMLnodes/SoVRMLSwitch.h>
#include <Inventor/VRMLnodes/SoVRMLText.h>
#include <Inventor/VRMLnodes/SoVRMLTransform.h>
#include <Inventor/VRMLnodes/SoVRMLWorldInfo.h>
#include <Inventor/actions/SoGetMatrixAction.h>
#include <Inventor/fields/SoFieldData.h>
#include <Inventor/fields/SoMFNode.h>
#include <Inventor/fields/SoMFString.h>
#include <Inventor/fields/SoSFNode.h>
#include <Inventor/fields/SoSFString.h>
#include <Inventor/misc/SoChildList.h>
#include <Inventor/misc/SoProto.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSwitch.h>
#include <vrml/VrmlText.h>

#include <vector>

#include "StrictGraphWalk.h"
#include "StrictInventorRuns.h"
#include "StrictNames.h"
#include "StrictReport.h"
#include "StrictSceneState.h"

namespace strictvrml {

namespace {
// Copies each field of `from` into the field of the same name and type in `to`.
void copyFieldsByName(const SoFieldContainer *from, SoFieldContainer *to)
{
  const SoFieldData *fd = to->getFieldData();
  for (int i = 0; fd && i < fd->getNumFields(); ++i) {
    SoField *dst = fd->getField(to, i);
    SoField *src = from->getField(fd->getFieldName(i));
    if (src && (src->isOfType(dst->getTypeId()) || dst->isOfType(src->getTypeId()))) {
      dst->copyFrom(*src);
      if (src->isDefault())
        dst->setDefault(TRUE);
    }
  }
}

// Puts `node` under a VRML Transform holding `m`, unless `m` is the identity.
SoNode *underTransform(SoNode *node, const SbMatrix &m)
{
  if (!node || m == SbMatrix::identity())
    return node;
  SbVec3f t, s;
  SbRotation r, so;
  m.getTransform(t, r, s, so);
  SoVRMLTransform *xf = new SoVRMLTransform;
  xf->translation = t;
  xf->rotation = r;
  xf->scale = s;
  xf->scaleOrientation = so;
  xf->addChild(node);
  return xf;
}
} // namespace

StrictNodeBuilder::StrictNodeBuilder(const StrictSceneState &state, StrictInventorRuns &inventor,
                                     StrictReport &report)
    : state(state), inventor(inventor), report(report)
{
}

StrictNodeBuilder::~StrictNodeBuilder()
{
  releaseCopies();
}

void StrictNodeBuilder::setCopy(SoNode *original, SoNode *copy)
{
  if (copy)
    copy->ref();
  copies[original] = copy;
}

void StrictNodeBuilder::releaseCopies(void)
{
  for (auto &entry : copies)
    if (entry.second)
      entry.second->unref();
  copies.clear();
  for (auto &entry : shapes)
    entry.second->unref();
  shapes.clear();
}

SoNode *StrictNodeBuilder::copyStandardVrml(SoNode *node)
{
  SoNode *copy;
  if (node->isOfType(SoVRMLText::getClassTypeId()) || node->isOfType(VrmlText::getClassTypeId()))
    copy = new SoVRMLText;
  else if (node->isOfType(SoVRMLFontStyle::getClassTypeId()))
    copy = new SoVRMLFontStyle;
  else
    copy = static_cast<SoNode *>(node->getTypeId().createInstance());
  if (!copy) {
    report.leftOutNode(node);
    return NULL;
  }
  copy->ref();
  // A Script's fields and events are declared by its file, not by its class, and a new
  // instance has none of them (the routes to and from them would be lost). Its own
  // copyContents declares them in the copy. (Not copy(): a Script that is the root of a
  // PROTO instance would be copied as a new instance of the PROTO.) The nodes its fields
  // hold are replaced by their conversions below.
  if (node->isOfType(SoVRMLScript::getClassTypeId()))
    copy->copyContents(node, FALSE);
  copyFieldsByName(node, copy);
  nameLike(copy, node);
  copy->setNodeType(node->getNodeType());

  // The nodes held in node fields were converted before this node.
  const SoFieldData *fd = copy->getFieldData();
  for (int i = 0; fd && i < fd->getNumFields(); ++i) {
    SoField *f = fd->getField(copy, i);
    if (f->isOfType(SoSFNode::getClassTypeId())) {
      SoSFNode *sf = static_cast<SoSFNode *>(f);
      SoNode *held = sf->getValue();
      if (held) {
        const SbBool wasDefault = sf->isDefault();
        sf->setValue(copyOf(held));
        if (wasDefault)
          sf->setDefault(TRUE);
      }
    } else if (f->isOfType(SoMFNode::getClassTypeId())) {
      SoMFNode *mf = static_cast<SoMFNode *>(f);
      std::vector<SoNode *> kids;
      for (int k = 0; k < mf->getNum(); ++k)
        if ((*mf)[k])
          kids.push_back((*mf)[k]);
      mf->setNum(0);
      for (SoNode *kid : kids)
        if (SoNode *c = asChild(kid, copyOf(kid)))
          mf->set1Value(mf->getNum(), c);
    }
  }
  // Coin's VRML Text reads the first family and style of its font style without a check,
  // and takes any node there for a font style: a plain reader gets one it can use.
  if (copy->isOfType(SoVRMLFontStyle::getClassTypeId())) {
    SoVRMLFontStyle *fs = static_cast<SoVRMLFontStyle *>(copy);
    if (fs->family.getNum() == 0)
      fs->family.setValue("SERIF");
    if (fs->style.getNum() == 0)
      fs->style.setValue("PLAIN");
  }
  if (copy->isOfType(SoVRMLText::getClassTypeId())) {
    SoVRMLText *text = static_cast<SoVRMLText *>(copy);
    SoNode *fs = text->fontStyle.getValue();
    if (fs && !fs->isOfType(SoVRMLFontStyle::getClassTypeId()))
      text->fontStyle = NULL;
  }
  copy->unrefNoDelete();
  return copy;
}

SoNode *StrictNodeBuilder::asChild(SoNode *original, SoNode *copy)
{
  if (!copy || !copy->isOfType(SoVRMLGeometry::getClassTypeId()))
    return copy;
  auto known = shapes.find(copy);
  if (known != shapes.end())
    return known->second;
  StrictSceneState::Material m;
  if (const StrictSceneState::Material *recorded = state.materialAt(original))
    m = *recorded;
  SoVRMLMaterial *material = new SoVRMLMaterial;
  material->diffuseColor = m.diffuse;
  material->emissiveColor = m.emissive;
  material->transparency = m.transparency;
  SoVRMLAppearance *appearance = new SoVRMLAppearance;
  appearance->material = material;
  SoVRMLShape *shape = new SoVRMLShape;
  shape->ref();
  shape->appearance = appearance;
  shape->geometry = copy;
  shapes[copy] = shape;
  return shape;
}

SoNode *StrictNodeBuilder::makeWorldInfo(SoNode *node)
{
  SoVRMLWorldInfo *info = new SoVRMLWorldInfo;
  const SoFieldData *fd = node->getFieldData();
  for (int i = 0; fd && i < fd->getNumFields(); ++i) {
    SoField *f = fd->getField(node, i);
    if (f->isOfType(SoSFString::getClassTypeId())) {
      info->info.set1Value(info->info.getNum(), static_cast<SoSFString *>(f)->getValue());
    } else if (f->isOfType(SoMFString::getClassTypeId())) {
      SoMFString *mf = static_cast<SoMFString *>(f);
      for (int k = 0; k < mf->getNum(); ++k)
        info->info.set1Value(info->info.getNum(), (*mf)[k]);
    }
  }
  nameLike(info, node);
  return info;
}

SoNode *StrictNodeBuilder::convertMixedGroup(SoNode *group)
{
  if (group->isOfType(SoSwitch::getClassTypeId())) {
    SoSwitch *sw = static_cast<SoSwitch *>(group);
    int choice = sw->whichChild.getValue();
    if (choice == SO_SWITCH_INHERIT)
      choice = state.inheritedChoice(group);
    if (choice != SO_SWITCH_ALL)
      return convertMixedSwitch(sw, choice);
  }
  SoVRMLGroup *out = new SoVRMLGroup;
  out->ref();
  nameLike(out, group);
  SoChildList *kids = group->getChildren();
  SbMatrix current = SbMatrix::identity(), runStart = SbMatrix::identity();
  std::vector<SoNode *> run;
  auto flush = [&]() {
    if (run.empty())
      return;
    if (SoNode *c = inventor.convert(run))
      out->addChild(underTransform(c, runStart));
    run.clear();
  };
  SoGetMatrixAction ma{SbViewportRegion(1, 1)};
  for (int i = 0; kids && i < kids->getLength(); ++i) {
    SoNode *kid = (*kids)[i];
    if (kid->isOfType(SoProto::getClassTypeId()))
      continue; // instances stand expanded
    if (!holdsVrml(kid)) {
      if (run.empty())
        runStart = current;
      run.push_back(kid);
    } else {
      flush();
      if (SoNode *c = asChild(kid, copyOf(kid)))
        out->addChild(underTransform(c, current));
    }
    if (!isVrmlClass(kid) && !kid->isOfType(SoSeparator::getClassTypeId())) {
      ma.apply(kid);
      current.multLeft(ma.getMatrix());
    }
  }
  flush();
  out->unrefNoDelete();
  return out;
}

// An Inventor Switch that holds VRML nodes: a VRML Switch with the same choice, each child
// converted alone (only the chosen one is traversed, so no state passes between them).
SoNode *StrictNodeBuilder::convertMixedSwitch(SoSwitch *sw, int choice)
{
  SoVRMLSwitch *out = new SoVRMLSwitch;
  out->ref();
  nameLike(out, sw);
  for (int i = 0; i < sw->getNumChildren(); ++i) {
    SoNode *kid = sw->getChild(i);
    SoNode *c = holdsVrml(kid) ? asChild(kid, copyOf(kid)) : inventor.convert({kid});
    out->addChoice(c ? c : new SoVRMLGroup); // keeps the index of every later choice
  }
  out->whichChoice = choice;
  out->unrefNoDelete();
  return out;
}

} // namespace strictvrml
