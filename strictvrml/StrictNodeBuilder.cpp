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
#include <Inventor/VRMLnodes/SoVRMLDirectionalLight.h>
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
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/actions/SoGetMatrixAction.h>
#include <Inventor/fields/SoFieldData.h>
#include <Inventor/fields/SoMFNode.h>
#include <Inventor/fields/SoMFString.h>
#include <Inventor/fields/SoSFNode.h>
#include <Inventor/fields/SoSFString.h>
#include <Inventor/misc/SoChildList.h>
#include <Inventor/misc/SoProto.h>
#include <Inventor/misc/SoState.h>
#include <Inventor/nodes/SoDirectionalLight.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSwitch.h>
#include <vrml/VrmlText.h>

#include <vector>

#include "StrictCopies.h"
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

// The transformation `node` leaves for the siblings after it. SoGetMatrixAction applied
// to a group does not enter its children (only a path leads it in), so a group's is taken
// from a callback traversal, at its end.
SbMatrix matrixOf(SoNode *node, SoGetMatrixAction &ma)
{
  if (!node->getChildren()) {
    ma.apply(node);
    return ma.getMatrix();
  }
  // One action kept, its callback registered once: registering a callback for every node
  // type walks all the types Coin knows, which cost more than the traversal. Coin gives the
  // callback only to the types there are when it is registered, so the action is made again
  // when types have been added since (a file's unknown node names are types of their own).
  struct End {
    SoNode *node;
    SbMatrix matrix;
  };
  static End *target = NULL;
  static SoCallbackAction *cb = NULL;
  static int typesKnown = 0;
  if (cb == NULL || typesKnown != SoType::getNumTypes()) {
    delete cb;
    typesKnown = SoType::getNumTypes();
    cb = new SoCallbackAction;
    cb->addPostCallback(
        SoNode::getClassTypeId(),
        [](void *, SoCallbackAction *action, const SoNode *n) {
          if (n == target->node)
            target->matrix = action->getModelMatrix();
          return SoCallbackAction::CONTINUE;
        },
        NULL);
  }
  End end{node, SbMatrix::identity()};
  target = &end;
  // The action keeps its state from one apply to the next: the push and pop keep what one
  // group leaves at the top of the state out of the next.
  SoState *state = cb->getState();
  state->push();
  cb->apply(node);
  state->pop();
  target = NULL;
  return end.matrix;
}

// A VRML Transform, without children, holding `m`.
SoVRMLTransform *transformOf(const SbMatrix &m)
{
  SbVec3f t, s;
  SbRotation r, so;
  m.getTransform(t, r, s, so);
  SoVRMLTransform *xf = new SoVRMLTransform;
  xf->translation = t;
  xf->rotation = r;
  xf->scale = s;
  xf->scaleOrientation = so;
  return xf;
}

// Puts `node` under a VRML Transform holding `m`, unless `m` is the identity.
SoNode *underTransform(SoNode *node, const SbMatrix &m)
{
  if (!node || m == SbMatrix::identity())
    return node;
  SoVRMLTransform *xf = transformOf(m);
  xf->addChild(node);
  return xf;
}
} // namespace

namespace {
// The Inventor directional lights that reach a group's children from siblings before them:
// a VRML DirectionalLight reaches only the children of its own group, so each piece of the
// group that such a light reaches stands in a Group with a copy of it.
class Lighting {
public:
  Lighting(const StrictSceneState &state, SoNode *group)
      : state(state), atGroup(state.lightsAt(group).size()),
        toGroup(state.matrixAt(group).inverse())
  {
  }

  // `piece` (the conversion of what starts at `first`), with the lights that reach `first`
  // and were switched on inside the group.
  SoNode *lit(SoNode *first, SoNode *piece) const
  {
    const std::vector<SoNode *> &inForce = state.lightsAt(first);
    if (!piece || inForce.size() <= atGroup)
      return piece;
    SoVRMLGroup *group = new SoVRMLGroup;
    for (size_t i = atGroup; i < inForce.size(); ++i)
      group->addChild(copyOf(static_cast<SoDirectionalLight *>(inForce[i])));
    group->addChild(piece);
    return group;
  }

private:
  SoNode *copyOf(SoDirectionalLight *light) const
  {
    SoVRMLDirectionalLight *copy = new SoVRMLDirectionalLight;
    copy->on = light->on.getValue();
    copy->intensity = light->intensity.getValue();
    copy->color = light->color.getValue();
    copy->ambientIntensity = 0;
    SbVec3f world, local;
    state.matrixAt(light).multDirMatrix(light->direction.getValue(), world);
    toGroup.multDirMatrix(world, local);
    local.normalize();
    copy->direction = local;
    return copy;
  }

  const StrictSceneState &state;
  const size_t atGroup;
  const SbMatrix toGroup;
};
} // namespace

SoVRMLAppearance *appearanceOf(const StrictSceneState::Material &m)
{
  SoVRMLMaterial *material = new SoVRMLMaterial;
  material->diffuseColor = m.diffuse;
  material->emissiveColor = m.emissive;
  material->transparency = m.transparency;
  SoVRMLAppearance *appearance = new SoVRMLAppearance;
  appearance->material = material;
  return appearance;
}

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
    for (auto &made : entry.second)
      made.second->unref();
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

SoNode *StrictNodeBuilder::asChild(SoNode *original, SoNode *copy, SoNode *parent, int index)
{
  if (!copy || !copy->isOfType(SoVRMLGeometry::getClassTypeId()))
    return copy;
  StrictSceneState::Material m;
  if (const StrictSceneState::Material *recorded = state.materialAt(original, parent, index))
    m = *recorded;
  std::vector<std::pair<StrictSceneState::Material, SoNode *>> &made = shapes[copy];
  for (const auto &known : made)
    if (known.first == m)
      return known.second;
  SoVRMLShape *shape = new SoVRMLShape;
  shape->ref();
  shape->appearance = appearanceOf(m);
  shape->geometry = copy;
  made.push_back({m, shape});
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
  if (isCopies(group))
    return convertMixedCopies(group);
  SoVRMLGroup *out = convertChildren(group);
  nameLike(out, group);
  return out;
}

// An Array or a MultipleCopy that holds VRML nodes: its children converted once, as a
// group's are, and written again for every copy, in a Transform with the copy's offset
// (none for a copy that stays in place). The pieces are shared between the copies: the
// file writes each once and uses it again, as the scene draws the same nodes again.
SoNode *StrictNodeBuilder::convertMixedCopies(SoNode *group)
{
  SoVRMLGroup *out = new SoVRMLGroup;
  out->ref();
  nameLike(out, group);
  SoVRMLGroup *pieces = convertChildren(group);
  pieces->ref();
  for (const SbMatrix &m : copyMatrices(group)) {
    SoGroup *holder = out;
    if (m != SbMatrix::identity()) {
      holder = transformOf(m);
      out->addChild(holder);
    }
    for (int i = 0; i < pieces->getNumChildren(); ++i)
      holder->addChild(pieces->getChild(i));
  }
  pieces->unref();
  out->unrefNoDelete();
  return out;
}

// A VRML Group of `group`'s children converted child by child; unreferenced, unnamed.
SoVRMLGroup *StrictNodeBuilder::convertChildren(SoNode *group)
{
  SoVRMLGroup *out = new SoVRMLGroup;
  out->ref();
  SoChildList *kids = group->getChildren();
  SbMatrix current = SbMatrix::identity(), runStart = SbMatrix::identity();
  std::vector<SoNode *> run;
  const Lighting lighting(state, group);
  auto flush = [&]() {
    if (run.empty())
      return;
    if (SoNode *c = inventor.convert(run))
      out->addChild(lighting.lit(run[0], underTransform(c, runStart)));
    run.clear();
  };
  SoGetMatrixAction ma{SbViewportRegion(1, 1)};
  for (int i = 0; kids && i < kids->getLength(); ++i) {
    SoNode *kid = (*kids)[i];
    if (kid->isOfType(SoProto::getClassTypeId()))
      continue; // instances stand expanded
    if (piecewise(kid)) {
      flush();
      if (SoNode *c = asChild(kid, copyOf(kid), group, i))
        out->addChild(lighting.lit(kid, underTransform(c, current)));
    } else if (isPlainTransformation(kid) && splitting.count(group)) {
      flush(); // the matrix below sets up the next run
    } else {
      if (run.empty())
        runStart = current;
      run.push_back(kid);
    }
    if (!isVrmlClass(kid) && !kid->isOfType(SoSeparator::getClassTypeId()))
      current.multLeft(matrixOf(kid, ma));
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
    SoNode *c = piecewise(kid) ? asChild(kid, copyOf(kid), sw, i) : inventor.convert({kid});
    out->addChoice(c ? c : new SoVRMLGroup); // keeps the index of every later choice
  }
  out->whichChoice = choice;
  out->unrefNoDelete();
  return out;
}

} // namespace strictvrml
