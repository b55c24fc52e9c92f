// P3: one layout pass of a button over a text. Ours: KdMultiButton::reshape() on a button
// that has been laid out once (its variant table built, its size settled); twin: the Coin
// work that pass stands on, done bare on the same nodes: one search for the text and three
// bounding-box actions (the content, the chosen variant, the button), each pass making its
// actions afresh as the layout does. A third half, "floor", adds to the bare work the
// pass's three writes of the button transform (Coin's SoTransform::setMatrix and two
// multRight), each of which notifies the button's graph: the Coin work a pass cannot skip.

#include <Inventor/SbViewportRegion.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/SbMatrix.h>
#include <Inventor/nodes/SoSwitch.h>
#include <Inventor/nodes/SoTransform.h>
#include <wtivnodes/KdMultiButton.h>
#include <wtivnodes/KdTextGraph.h>

#include "BenchScenes.h"
#include "BenchUtil.h"

namespace {

SoSwitch *variantsOf(KdMultiButton *button)
{
  SoSearchAction search;
  search.setType(SoSwitch::getClassTypeId(), TRUE);
  search.setInterest(SoSearchAction::FIRST);
  search.apply(button->geometry.getValue());
  return search.getPath() ? static_cast<SoSwitch *>(search.getPath()->getTail()) : NULL;
}

enum Side { Ours, Bare, Floor };

void layoutPass(benchmark::State &state, Side side)
{
  KdMultiButton *button = NULL;
  KdTextGraph *text = NULL;
  SoSeparator *pair = bench::makeButtonOverText(7, &button, &text);
  pair->ref();
  SoSwitch *variants = variantsOf(button);
  if (variants == NULL || variants->whichChild.getValue() < 0) {
    state.SkipWithError("the button was not laid out");
    pair->unref();
    return;
  }

  SoTransform *transform = NULL;
  {
    SoSearchAction search;
    search.setType(SoTransform::getClassTypeId(), TRUE);
    search.apply(button->geometry.getValue());
    if (search.getPath()) transform = static_cast<SoTransform *>(search.getPath()->getTail());
  }
  if (transform == NULL) {
    state.SkipWithError("the button has no transform");
    pair->unref();
    return;
  }

  if (side == Ours) {
    for (auto _ : state) button->reshape();
  } else {
    SoNode *content = button->attachTo.getValue();
    const int shown = variants->whichChild.getValue();
    // The floor also makes the pass's three writes of the transform, with the values the
    // layout wrote, in the order it writes them (the second measurement comes after two).
    SbMatrix scale, move, place;
    scale.setScale(transform->scaleFactor.getValue());
    move.setTranslate(SbVec3f(0.0f, 0.0f, 0.0f));
    place.setTranslate(transform->translation.getValue());
    for (auto _ : state) {
      SoSearchAction search;
      search.setType(KdTextGraph::getClassTypeId(), TRUE);
      search.setInterest(SoSearchAction::FIRST);
      search.apply(content);
      SoGetBoundingBoxAction bbox(SbViewportRegion(1, 1));
      bbox.apply(content);
      bbox.apply(variants->getChild(shown));
      if (side == Floor) {
        transform->setMatrix(scale);
        transform->multRight(move);
      }
      bbox.apply(button);
      if (side == Floor) transform->multRight(place);
      SbBox3f box = bbox.getBoundingBox();
      benchmark::DoNotOptimize(box);
      benchmark::DoNotOptimize(search.getPath());
    }
  }
  state.counters["width"] = button->width.getValue();
  pair->unref();
}

} // namespace

BENCHMARK_CAPTURE(layoutPass, ours, Ours)->Name("P3_layout/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(layoutPass, twin, Bare)->Name("P3_layout/twin")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(layoutPass, floor, Floor)->Name("P3_layout/floor")->Unit(benchmark::kMicrosecond);
