// P3 at scale: what `kdscene layout` does with a file of N buttons, each with its text in a
// separator of its own: read the file, lay out every button (the delay queue run as it
// goes), collect the report of every button and text and format it. Freeing the scene is
// not timed. Twin: the same file with Coin's VRMLText for the text and a plain separator
// holding the same button graph, read by Coin, then for each cell the work of a naive host
// laying the button out (one search for the text, three bounding-box actions, one write of
// the transform). The growth over N is the goal: the layout must stay linear.

#include <Inventor/SbViewportRegion.h>
#include <Inventor/VRMLnodes/SoVRMLText.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoSwitch.h>
#include <Inventor/nodes/SoTransform.h>
#include <string>
#include <vector>
#include <wtivnodes/KdMultiButton.h>

#include "BenchScenes.h"
#include "BenchUtil.h"

#include <wtivhost/LayoutReport.h>
#include <wtivhost/SceneLayout.h>

namespace {

const char *kGeometry = "Separator { Transform { } Switch { whichChild 0"
                        " Cube { width 1 height 1 depth 0.2 } Cube { width 3 height 1 depth 0.2 }"
                        " Cube { width 6 height 1 depth 0.2 } } }";

std::string sceneFile(int n, bool ours)
{
  std::string out = "#Inventor V2.1 ascii\nSeparator {\n";
  out.reserve(out.size() + (size_t)n * 420);
  for (int i = 0; i < n; i++) {
    const std::string name = "T" + std::to_string(i);
    out += " Separator { Translation { translation " + std::to_string(250 * (i % 100)) + " " +
           std::to_string(-60 * (i / 100)) + " 0 } DEF " + name;
    out += ours ? " KdTextGraph { fontStyle FontStyle {" : " VRMLText { fontStyle VRMLFontStyle {";
    out += " size 24 justify \"MIDDLE\" } string \"" + bench::label(i) + "\" }";
    if (ours)
      out += std::string(" KdMultiButton { leftMargin 0.5 rightMargin 0.5 topMargin 0.25"
                         " bottomMargin 0.25 geometry ") +
             kGeometry + " attachTo USE " + name + " }";
    else
      out += std::string(" ") + kGeometry;
    out += " }\n";
  }
  return out + "}\n";
}

// The naive host's pass over one cell of the twin: the cell holds a translation, the text
// and the button graph.
void layOutCell(SoGroup *cell)
{
  SoNode *text = cell->getChild(1);
  SoGroup *graph = static_cast<SoGroup *>(cell->getChild(2));
  SoTransform *transform = static_cast<SoTransform *>(graph->getChild(0));
  SoSwitch *variants = static_cast<SoSwitch *>(graph->getChild(1));
  SoSearchAction search;
  search.setType(SoVRMLText::getClassTypeId(), TRUE);
  search.setInterest(SoSearchAction::FIRST);
  search.apply(text);
  SoGetBoundingBoxAction bbox(SbViewportRegion(1, 1));
  bbox.apply(text);
  const SbBox3f content = bbox.getBoundingBox();
  bbox.apply(variants->getChild(0));
  const SbBox3f variant = bbox.getBoundingBox();
  transform->scaleFactor.setValue(content.getMax()[0] - content.getMin()[0] + 24.0f,
                                  content.getMax()[1] - content.getMin()[1] + 12.0f,
                                  variant.getMax()[2] - variant.getMin()[2]);
  bbox.apply(graph);
  benchmark::DoNotOptimize(bbox.getBoundingBox());
}

void layoutScene(benchmark::State &state, bool ours)
{
  const int n = (int)state.range(0);
  const std::string file = sceneFile(n, ours);
  for (auto _ : state) {
    SoNode *root = bench::readBuffer(file);
    if (!root) {
      state.SkipWithError("the scene does not read");
      return;
    }
    if (ours) {
      wtivhost::layOutScene(root);
      const std::string report = wtivhost::layoutReport(root).report;
      benchmark::DoNotOptimize(report.data());
      int buttons = report.rfind("button ", 0) == 0 ? 1 : 0;
      for (size_t at = report.find("\nbutton "); at != std::string::npos;
           at = report.find("\nbutton ", at + 1))
        ++buttons;
      if (buttons != n)
        state.SkipWithError("not every button was reported");
    } else {
      SoGroup *top = static_cast<SoGroup *>(root);
      for (int i = 0; i < top->getNumChildren(); i++)
        layOutCell(static_cast<SoGroup *>(top->getChild(i)));
    }
    state.PauseTiming();
    root->unref();
    state.ResumeTiming();
  }
  state.counters["per_node"] = bench::perNode(state, n);
}

} // namespace

BENCHMARK_CAPTURE(layoutScene, ours, true)
    ->Name("P3_scene/ours")
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(16000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(layoutScene, twin, false)
    ->Name("P3_scene/twin")
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(16000)
    ->Unit(benchmark::kMillisecond);
