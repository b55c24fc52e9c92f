/*!
  \class KdTextGraph
  KdTextGraph shows the lines of its `string` field in one of three forms, chosen by
  `textType`: 0 a VRML Text node, 1 solid 3D text (bevelled along `bevelCoords` while
  `isBeveled` is TRUE), 2 the node held in `alternateImage`. It draws nothing itself. The
  first accessor call or action that reaches it builds a hidden graph holding the three
  forms (KdTextGraphLocalGraph.cpp), which follows the node's fields from then on.

  Every action that renders, measures, picks, collects primitives, gets a matrix or counts
  traverses that graph inside a state push and pop, so nothing the graph sets outlives the
  node. A render shows the alternate image instead of the text while
  `renderAlternateImage` is TRUE and an image is there. Events stop at the node; search and
  write treat it as a leaf. computeBBox() measures the graph in the node's own space with
  one bounding-box action shared by the class.

  FILE FORMAT/DEFAULTS:
    KdTextGraph {
        textType 0
        string ""
        fontName "defaultFont"
        fontStyle FontStyle { size 24 }
        isBeveled FALSE
        bevelCoords 0 0
        alternateImage NULL
        renderAlternateImage FALSE
        alternateRep NULL
    }
*/

#include <wtivnodes/KdTextGraph.h>

#include <Inventor/SoInput.h>
#include <Inventor/SoPrimitiveVertex.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoGetMatrixAction.h>
#include <Inventor/actions/SoPickAction.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/elements/SoSwitchElement.h>
#include <Inventor/elements/SoViewportRegionElement.h>
#include <Inventor/lists/SoEnabledElementsList.h>
#include <Inventor/misc/SoState.h>
#include <Inventor/nodes/SoFont.h>
#include <Inventor/nodes/SoFontStyle.h>
#include <Inventor/nodes/SoProfileCoordinate2.h>
#include <Inventor/nodes/SoText3.h>
#include <Inventor/sensors/SoFieldSensor.h>
#include <vrml/Vrml.h>
#include <vrml/VrmlCountAction.h>
#include <vrml/VrmlFontStyle.h>
#include <vrml/VrmlRouteHandOver.h>
#include <vrml/VrmlText.h>

#include "KdLinearProfile.h"
#include <cstring>

#include <cmath>

KD_NODE_SOURCE(KdTextGraph);
KD_NODE_GUARD_SOURCE(KdTextGraph);

SoGetBoundingBoxAction *KdTextGraph::bboxAction = NULL;

namespace {
// What the accessors give for an empty list of strings.
const SbString &emptyString(void)
{
  static const SbString empty;
  return empty;
}

// The values read when `fontStyle` holds no VrmlFontStyle: a default one, made on first
// need and kept for the life of the process.
const VrmlFontStyle *defaultFontStyle(void)
{
  static VrmlFontStyle *fallback = NULL;
  if (fallback == NULL) {
    fallback = new VrmlFontStyle;
    fallback->ref();
  }
  return fallback;
}

VrmlFontStyle *asVrmlFontStyle(SoNode *node)
{
  if (node != NULL && node->isOfType(VrmlFontStyle::getClassTypeId()))
    return static_cast<VrmlFontStyle *>(node);
  return NULL;
}

const SbString *firstOf(const SoMFString &list)
{
  return list.getNum() > 0 ? list.getValues(0) : &emptyString();
}
} // namespace

void KdTextGraph::initClass(void)
{
  if (initialized)
    return;
  // The parent classes come from the VRML node library; registering them first keeps
  // the order of start-up calls free.
  Vrml::init();
  KD_NODE_INIT_CLASS(KdTextGraph, "KdTextGraph", VrmlGeometry, VrmlGeometry::getFieldDataPtr());
  KD_NODE_ADD_VRML_READ_NAME(KdTextGraph, "KdTextGraph");
  bboxAction = new SoGetBoundingBoxAction(SbViewportRegion());
  initialized = TRUE;
  // The hidden graph's root and bevel choice are switches, which record their choice in
  // the switch element of the counting action's state.
  VrmlCountAction::enabledElements->enable(SoSwitchElement::getClassTypeId(),
                                           SoSwitchElement::getClassStackIndex());

  // Coin's ray pick action calls pick() on node types it has no entry for; the node's
  // ray picks go to rayPick() instead, which traverses the hidden graph.
  SoRayPickAction::addMethod(classTypeId, SoNode::rayPickS);
  KdLinearProfile::initClass();
}

KdTextGraph::KdTextGraph(void)
{
  KD_NODE_CONSTRUCTOR(KdTextGraph);
  this->isBuiltIn = TRUE;

  KD_NODE_ADD_FIELD(textType, (0));
  KD_NODE_ADD_FIELD(string, (""));
  KD_NODE_ADD_FIELD(fontName, ("defaultFont"));
  VrmlFontStyle *style = new VrmlFontStyle;
  style->size.setValue(24.0f);
  KD_NODE_ADD_FIELD(fontStyle, (style));
  // Marked as changed, so that writers that leave defaults out still write the font style.
  this->fontStyle.setDefault(FALSE);
  KD_NODE_ADD_FIELD(isBeveled, (FALSE));
  KD_NODE_ADD_FIELD(bevelCoords, (0.0f, 0.0f));
  KD_NODE_ADD_FIELD(alternateImage, (NULL));
  KD_NODE_ADD_FIELD(renderAlternateImage, (FALSE));
  KD_NODE_ADD_FIELD(alternateRep, (NULL));

  this->children = new SoChildList(this);
  this->typeSwitch = NULL;
  this->bevelSwitch = NULL;
  this->fontNode = NULL;
  this->text3 = NULL;
  this->vrmlBranch = NULL;
  this->vrmlText = NULL;
  this->profileCoords = NULL;
  this->traversing = FALSE;
  this->graphMayLag = FALSE;
  this->solidInkValid = FALSE;

  // Priority 0: the hidden graph follows a field change before the change returns.
  this->typeSensor = new SoFieldSensor(typeSensorCB, this);
  this->typeSensor->setPriority(0);
  this->isBeveledSensor = new SoFieldSensor(isBeveledSensorCB, this);
  this->isBeveledSensor->setPriority(0);
  this->alternateImageSensor = new SoFieldSensor(alternateImageSensorCB, this);
  this->alternateImageSensor->setPriority(0);
  this->fontStyleSensor = new SoFieldSensor(fontStyleSensorCB, this);
  this->fontStyleSensor->setPriority(0);
}

KdTextGraph::~KdTextGraph()
{
  this->disconnectLocalGraph();

  delete this->typeSensor;
  delete this->isBeveledSensor;
  delete this->alternateImageSensor;
  delete this->fontStyleSensor;
  this->typeSensor = this->isBeveledSensor = NULL;
  this->alternateImageSensor = this->fontStyleSensor = NULL;

  this->fontStyle.setValue(NULL);
  this->alternateImage.setValue(NULL);
  this->alternateRep.setValue(NULL);

  if (this->typeSwitch != NULL) {
    this->typeSwitch->unref();
    this->typeSwitch = NULL;
  }
  // Releases the list's reference to the root, which frees the hidden graph unless some
  // other holder keeps a part of it.
  this->children->truncate(0);
  delete this->children;
  this->children = NULL;
}

// --- Font accessors --------------------------------------------------------------------

const VrmlFontStyle *KdTextGraph::heldFontStyle(void) const
{
  const VrmlFontStyle *style = asVrmlFontStyle(this->fontStyle.getValue());
  return style ? style : defaultFontStyle();
}

float KdTextGraph::getFontSize(void)
{
  this->ensureLocalGraph();
  return this->heldFontStyle()->size.getValue();
}

const SbString *KdTextGraph::getFontFamily(void)
{
  this->ensureLocalGraph();
  return firstOf(this->heldFontStyle()->family);
}

const SbString &KdTextGraph::getFontStyle(void)
{
  this->ensureLocalGraph();
  return *firstOf(this->heldFontStyle()->style);
}

const SbString *KdTextGraph::getJustify(void)
{
  this->ensureLocalGraph();
  return firstOf(this->heldFontStyle()->justify);
}

float KdTextGraph::getSpacing(void)
{
  this->ensureLocalGraph();
  return this->heldFontStyle()->spacing.getValue();
}

void KdTextGraph::setFontSize(float size)
{
  VrmlFontStyle *style = this->getFontStyleNode();
  if (style)
    style->size.setValue(size);
}

void KdTextGraph::setFontFamily(const SbString &family)
{
  VrmlFontStyle *style = this->getFontStyleNode();
  if (style)
    style->family.setValue(family);
}

void KdTextGraph::setFontStyle(const SbString &styleName)
{
  VrmlFontStyle *style = this->getFontStyleNode();
  if (style)
    style->style.setValue(styleName);
}

void KdTextGraph::setJustify(const SbString &justify)
{
  VrmlFontStyle *style = this->getFontStyleNode();
  if (style)
    style->justify.setValue(justify);
}

void KdTextGraph::setSpacing(float spacing)
{
  VrmlFontStyle *style = this->getFontStyleNode();
  if (style)
    style->spacing.setValue(spacing);
}

VrmlFontStyle *KdTextGraph::getFontStyleNode(void)
{
  this->ensureLocalGraph();
  return asVrmlFontStyle(this->fontStyle.getRealValue());
}

VrmlText *KdTextGraph::getVrmlTextNode(void)
{
  this->ensureLocalGraph();
  return this->vrmlText;
}

SoChildList *KdTextGraph::getChildren(void) const
{
  return this->children;
}

// --- Traversal ---------------------------------------------------------------------------

void KdTextGraph::doAction(SoAction *action)
{
  this->ensureLocalGraph();
  this->catchUpLocalGraph();
  // Reached again inside its own graph (the node sits below its own alternate image):
  // the outer visit is already drawing it.
  if (this->traversing)
    return;
  this->traversing = TRUE;

  SoState *state = action->getState();
  state->push();
  const SoAction::PathCode pathCode = action->getCurPathCode();
  if (pathCode == SoAction::NO_PATH || pathCode == SoAction::BELOW_PATH) {
    // The whole graph is traversed (every action but those applied to a path through the
    // node): visit the one child directly, as the child list would, without its loop.
    action->pushCurPath(0, this->typeSwitch);
    action->traverse(this->typeSwitch);
    action->popCurPath(pathCode);
  } else {
    this->children->traverse(action, 0, this->children->getLength() - 1);
  }
  state->pop();

  this->traversing = FALSE;
}

void KdTextGraph::GLRender(SoGLRenderAction *action)
{
  this->ensureLocalGraph();
  this->catchUpLocalGraph();
  if (this->traversing)
    return;

  const int shown = this->typeSwitch->whichChild.getValue();
  // The switch changes below are this render's business alone; no auditor hears them.
  // Notification is put back as the render found it: a host may have turned it off.
  const SbBool notifying = this->enableNotify(FALSE);
  if (!this->renderAlternateImage.isIgnored() && this->renderAlternateImage.getValue() == TRUE &&
      this->alternateImage.getValue() != NULL) {
    this->typeSwitch->whichChild.setValue(2);
  } else if (shown != 2 && shown != -1 && !std::isfinite(this->heldFontStyle()->size.getValue())) {
    // A size the node did not hear of (its font style had notification off): the text forms
    // are hidden for this render, as they are whenever the size is not finite.
    this->typeSwitch->whichChild.setValue(-1);
  }
  this->doAction(action);
  if (this->typeSwitch->whichChild.getValue() != shown)
    this->typeSwitch->whichChild.setValue(shown);
  this->enableNotify(notifying);
}

void KdTextGraph::callback(SoCallbackAction *action)
{
  this->doAction(action);
}

// The solid form is measured by what it draws. Coin's 3D text box takes its width from the
// advances rather than the ink, and its height from the glyphs of the last line alone,
// whose descent it moves down one font size per line whatever the spacing. The flat form's
// VRML Text measures its own glyphs; other forms are measured by traversal.
void KdTextGraph::getBoundingBox(SoGetBoundingBoxAction *action)
{
  this->ensureLocalGraph();
  this->catchUpLocalGraph();
  if (this->typeSwitch->whichChild.getValue() == 1 && !this->traversing) {
    const SbBox3f &box = this->solidInkBox();
    if (!box.isEmpty()) {
      action->extendBy(box);
      action->setCenter(box.getCenter(), TRUE);
    }
    return;
  }
  this->doAction(action);
}

void KdTextGraph::notify(SoNotList *list)
{
  this->solidInkValid = FALSE;
  this->graphMayLag = TRUE;
  inherited::notify(list);
}

const SbBox3f &KdTextGraph::solidInkBox(void)
{
  if (this->solidInkValid)
    return this->solidInk;
  // Made on first need and kept for the process, as bboxAction is.
  static SoCallbackAction *measure = NULL;
  static SbBox3f *target = NULL;
  if (measure == NULL) {
    measure = new SoCallbackAction;
    measure->addTriangleCallback(
        SoShape::getClassTypeId(),
        [](void *, SoCallbackAction *action, const SoPrimitiveVertex *a, const SoPrimitiveVertex *b,
           const SoPrimitiveVertex *c) {
          const SbMatrix &m = action->getModelMatrix();
          for (const SoPrimitiveVertex *v : {a, b, c}) {
            SbVec3f p;
            m.multVecMatrix(v->getPoint(), p);
            target->extendBy(p);
          }
        },
        NULL);
  }
  this->solidInk.makeEmpty();
  target = &this->solidInk;
  this->traversing = TRUE;
  measure->apply(this->typeSwitch->getChild(1));
  this->traversing = FALSE;
  target = NULL;
  this->solidInkValid = TRUE;
  return this->solidInk;
}

void KdTextGraph::getMatrix(SoGetMatrixAction *action)
{
  this->doAction(action);
}

void KdTextGraph::handleEvent(SoHandleEventAction *) {}

void KdTextGraph::pick(SoPickAction *action)
{
  this->doAction(action);
}

void KdTextGraph::rayPick(SoRayPickAction *action)
{
  this->doAction(action);
}

void KdTextGraph::count(VrmlCountAction *action)
{
  this->doAction(action);
}

void KdTextGraph::generatePrimitives(SoAction *action)
{
  this->doAction(action);
}

void KdTextGraph::computeBBox(SoAction *action, SbBox3f &box, SbVec3f &center)
{
  this->ensureLocalGraph();
  this->catchUpLocalGraph();
  if (this->traversing) {
    box.makeEmpty();
    center.setValue(0.0f, 0.0f, 0.0f);
    return;
  }
  if (this->typeSwitch->whichChild.getValue() == 1) {
    box = this->solidInkBox();
    center = box.isEmpty() ? SbVec3f(0.0f, 0.0f, 0.0f) : box.getCenter();
    return;
  }
  // The graph is measured on its own, so the box is in the node's space whatever lies
  // above it; of the caller's state only the viewport region is used.
  bboxAction->setViewportRegion(SoViewportRegionElement::get(action->getState()));
  this->traversing = TRUE;
  // The action keeps its state from one apply to the next: the push and pop keep a
  // transform at the top of one graph (an alternate image that is a Group) out of the next.
  SoState *state = bboxAction->getState();
  state->push();
  bboxAction->apply(this->typeSwitch);
  state->pop();
  this->traversing = FALSE;
  box = bboxAction->getBoundingBox();
  center = bboxAction->getCenter();
}

// --- VRML interchange ---------------------------------------------------------------------

namespace {
// Whether `in` reads a VRML file. Only "#VRML" counts, so any VRML header does; a shorter
// header never matches. Kept out of readInstance: the header strings would otherwise sit in
// its frame through the read of every node below, a level of nesting each.
__attribute__((noinline)) SbBool readsVrml(SoInput *in)
{
  // As Coin tells the file it reads: a first line that only begins like a VRML header
  // ("#VRMLntor V2.1 ascii" in memory) is no header, and the file reads as Inventor.
  return in->isFileVRML2() || in->isFileVRML1();
}
} // namespace

SbBool KdTextGraph::readInstance(SoInput *in, unsigned short flags)
{
  const SbBool isVrml = readsVrml(in);

  // In an Inventor file "FontStyle" names Inventor's font style. While this node's fields
  // are read it makes VRML ones, so `fontStyle` gets what the node expects. The meaning it
  // had before is restored afterwards, so a text node read inside another one's fields
  // leaves the outer node's later font styles VRML ones.
  const SoType fontStyleType = SoFontStyle::getClassTypeId();
  SoType::instantiationMethod before = NULL;
  if (!isVrml) {
    before = fontStyleType.getInstantiationMethod();
    SoType::overrideType(fontStyleType, VrmlFontStyle::createInstance);
  }
  const SbBool ok = inherited::readInstance(in, flags);
  if (!isVrml)
    SoType::overrideType(fontStyleType, before);
  return ok;
}

void KdTextGraph::write(SoWriteAction *action)
{
  // readInstance reads "FontStyle" among this node's fields as a VRML font style, so the
  // node's own font style keeps that name in Inventor files too (elsewhere in Inventor
  // files a VRML font style is "VRMLFontStyle"); either name reads back the same.
  VrmlFontStyle::BareName bare(this->fontStyle.getValue());
  inherited::write(action);
}

int KdTextGraph::getFieldType(const SoField *field)
{
  if (field == &this->string)
    return VrmlNode::EXPOSED_FIELD;
  const SoField *const plain[] = {&this->textType,
                                  &this->fontName,
                                  &this->fontStyle,
                                  &this->isBeveled,
                                  &this->bevelCoords,
                                  &this->alternateImage,
                                  &this->renderAlternateImage,
                                  &this->alternateRep};
  for (const SoField *f : plain) {
    if (field == f)
      return VrmlNode::PLAIN_FIELD;
  }
  return inherited::getFieldType(field);
}

SbBool KdTextGraph::isVrmlRoute(const SoField *from, const SoField *to) const
{
  // Compared by identity; a pair whose node does not exist (the graph not yet built, no
  // VRML font style) matches nothing.
  const VrmlFontStyle *fs = asVrmlFontStyle(this->fontStyle.getRealValue());
  struct Pair {
    const SoField *from, *to;
  };
  const Pair wiring[] = {
      {&this->string, this->vrmlText ? &this->vrmlText->string : NULL},
      {&this->fontName, this->fontNode ? &this->fontNode->name : NULL},
      {&this->string, this->text3 ? &this->text3->string : NULL},
      {&this->bevelCoords, this->profileCoords ? &this->profileCoords->point : NULL},
      {&this->fontStyle, this->vrmlText ? &this->vrmlText->fontStyle : NULL},
      {fs ? &fs->size : NULL, this->fontNode ? &this->fontNode->size : NULL},
      {fs ? &fs->spacing : NULL, this->text3 ? &this->text3->spacing : NULL},
  };
  for (const Pair &pair : wiring) {
    if (pair.from != NULL && pair.to != NULL && pair.from == from && pair.to == to)
      return FALSE;
  }
  return TRUE;
}

// The node's half of the route hand-over (VrmlRouteHandOver): the Text takes the node's
// name and the routes of `string`; a writer that keeps the scene as it was takes them back.
SoNode *KdTextGraph::strictVrmlReplacement(void)
{
  VrmlText *text = this->getVrmlTextNode();
  text->setName(this->getName());
  VrmlRouteHandOver::moveRoutes(&this->string, &text->string, 1);
  return text;
}

// A render draws the alternate image where the render rule or `textType` 2 selects it, else
// the child of the type switch (which the graph keeps at -1 while the font size is not
// finite). The solid form and an empty choice are written as the triangles a callback
// traversal of the node generates, which are the solid text's or none.
SoNode *KdTextGraph::strictVrmlDrawing(SbBool &asTriangles)
{
  this->ensureLocalGraph();
  this->catchUpLocalGraph();
  asTriangles = FALSE;
  SoNode *image = this->alternateImage.getValue();
  const int shown = this->typeSwitch->whichChild.getValue();
  const SbBool rendersImage =
      !this->renderAlternateImage.isIgnored() && this->renderAlternateImage.getValue();
  if (image != NULL && (rendersImage || shown == 2))
    return image;
  if (shown == 0)
    return NULL;
  asTriangles = TRUE;
  return this;
}
