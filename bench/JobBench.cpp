// J1, J2: the whole job of a host that lays out a file of N buttons, and what it holds at
// its peak. Each button is a separator with a translation, a text of size 1 and a button
// whose geometry is a two-cube switch (the file `kdscene layout` is measured on).
//
//   J1 ours   read the file (SoDB::readAll), process the delay queue (the read-time pass
//             lays out every button), read what a layout report reads of every button and
//             text (sizes, variant, transform, the content's measure, the text's metrics
//             and box), free the scene. The library is called directly, as a host would.
//   J1 twin   the same file with Coin's VRMLText and VRMLFontStyle, read; each text's ink
//             measured from its drawn triangles with an SoCallbackAction (the ink the text
//             node measures), the cubes sized to it plus the margins; the scene freed.
//   J2        the heap in use per button at the job's peak (after the layout, before the
//             scene is freed): ours against a floor, the twin's scene with, for each text,
//             the hidden graph of a built text node and its five connections, built by
//             hand (BenchScenes.h, makeConnectedText). The counter peak_rss_kb is the
//             process's peak resident size, meaningful when one case runs alone
//             (--benchmark_filter=J2_job_memory/ours/16000).

#include <Inventor/SbViewportRegion.h>
#include <Inventor/SoDB.h>
#include <Inventor/SoPrimitiveVertex.h>
#include <Inventor/VRMLnodes/SoVRMLText.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/nodes/SoCube.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSwitch.h>
#include <Inventor/nodes/SoTransform.h>
#include <Inventor/sensors/SoSensorManager.h>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <string>
#include <wtivnodes/KdMultiButton.h>
#include <wtivnodes/KdTextGraph.h>

#include "BenchScenes.h"
#include "BenchUtil.h"

namespace {

const float kMargin = 0.5f; // left and right margins of every button, in font sizes

std::string jobFile(int n, bool ours)
{
  std::string out = "#Inventor V2.1 ascii\nSeparator {\n";
  out.reserve(out.size() + (size_t)n * 300);
  for (int i = 0; i < n; i++) {
    const std::string name = "T" + std::to_string(i);
    out += " Separator { Translation { translation " + std::to_string(i % 100 * 3) + " " +
           std::to_string(i / 100 * 2) + " 0 }";
    const std::string text = " string \"" + bench::label(i) + "\" fontStyle ";
    const std::string cubes = "Separator { Switch { Cube { width 1 height 1 } Cube { width 3 "
                              "height 1 } } }";
    if (ours)
      out += " DEF " + name + " KdTextGraph {" + text +
             "FontStyle { size 1 } }\n  KdMultiButton { leftMargin 0.5 rightMargin 0.5 "
             "geometry " +
             cubes + " attachTo USE " + name + " } }\n";
    else
      out += " VRMLText {" + text + "VRMLFontStyle { size 1 } }\n  " + cubes + " }\n";
  }
  return out + "}\n";
}

void processDelayQueue()
{
  SoSensorManager *sm = SoDB::getSensorManager();
  for (int round = 0; round < 100 && sm->isDelaySensorPending(); ++round)
    sm->processDelayQueue(FALSE);
}

// What a layout report reads of one cell of ours: the button's size, variant and transform
// and the measure of its content; the text's metrics and box.
double reportCell(SoGroup *cell, SoGetBoundingBoxAction &bbox)
{
  KdTextGraph *text = static_cast<KdTextGraph *>(cell->getChild(1));
  KdMultiButton *button = static_cast<KdMultiButton *>(cell->getChild(2));
  SoGroup *graph = static_cast<SoGroup *>(button->geometry.getValue());
  SoTransform *xf = static_cast<SoTransform *>(graph->getChild(0));
  SoSwitch *variants = static_cast<SoSwitch *>(graph->getChild(1));
  KdMultiButton::ContentMeasure content;
  button->measureContent(content);
  bbox.apply(text);
  return button->width.getValue() + button->height.getValue() + variants->whichChild.getValue() +
         xf->translation.getValue()[0] + xf->scaleFactor.getValue()[0] + content.max[0] +
         text->getFontSize() + text->getSpacing() + text->getJustify()->getLength() +
         text->string.getNum() + bbox.getBoundingBox().getMax()[0];
}

// The twin's ink of one text: the box of the triangles it draws.
struct Ink {
  SbBox3f box;
  static void triangle(void *data, SoCallbackAction *, const SoPrimitiveVertex *a,
                       const SoPrimitiveVertex *b, const SoPrimitiveVertex *c)
  {
    SbBox3f &box = static_cast<Ink *>(data)->box;
    box.extendBy(a->getPoint());
    box.extendBy(b->getPoint());
    box.extendBy(c->getPoint());
  }
};

// The twin's cell: translation, text, button graph (a separator over a switch of cubes).
void sizeCell(SoGroup *cell, SoCallbackAction &triangles, Ink &ink)
{
  ink.box.makeEmpty();
  triangles.apply(cell->getChild(1));
  SbVec3f lo(0, 0, 0), hi(0, 0, 0);
  if (!ink.box.isEmpty())
    ink.box.getBounds(lo, hi);
  SoSwitch *variants =
      static_cast<SoSwitch *>(static_cast<SoGroup *>(cell->getChild(2))->getChild(0));
  const float fontSize = 1.0f;
  for (int k = 0; k < variants->getNumChildren(); k++) {
    SoCube *cube = static_cast<SoCube *>(variants->getChild(k));
    cube->width.setValue(hi[0] - lo[0] + 2.0f * kMargin * fontSize);
    cube->height.setValue(hi[1] - lo[1]);
  }
}

void job(benchmark::State &state, bool ours)
{
  const int n = (int)state.range(0);
  const std::string file = jobFile(n, ours);
  double sum = 0.0;
  for (auto _ : state) {
    SoNode *root = bench::readBuffer(file);
    if (!root) {
      state.SkipWithError("the scene does not read");
      return;
    }
    SoGroup *top = static_cast<SoGroup *>(root);
    if (ours) {
      processDelayQueue();
      SoGetBoundingBoxAction bbox(SbViewportRegion(1, 1));
      for (int i = 0; i < top->getNumChildren(); i++)
        sum += reportCell(static_cast<SoGroup *>(top->getChild(i)), bbox);
    } else {
      SoCallbackAction triangles;
      Ink ink;
      triangles.addTriangleCallback(SoVRMLText::getClassTypeId(), Ink::triangle, &ink);
      for (int i = 0; i < top->getNumChildren(); i++)
        sizeCell(static_cast<SoGroup *>(top->getChild(i)), triangles, ink);
    }
    root->unref();
  }
  benchmark::DoNotOptimize(sum);
  state.counters["per_node"] = bench::perNode(state, n);
}

size_t heapInUse()
{
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

long peakRssKb()
{
  FILE *status = std::fopen("/proc/self/status", "r");
  if (!status)
    return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, status))
    if (std::strncmp(line, "VmHWM:", 6) == 0)
      kb = std::atol(line + 6);
  std::fclose(status);
  return kb;
}

// J2: the heap the job holds at its peak. Ours: the file read and laid out, every text's
// box measured. Floor: the twin's file read, each cell given the hidden graph of a built
// text with its five connections, every text measured.
void jobMemory(benchmark::State &state, bool ours)
{
  const int n = (int)state.range(0);
  const std::string file = jobFile(n, ours);
  double perButton = 0.0;
  for (auto _ : state) {
    const size_t before = heapInUse();
    SoNode *root = bench::readBuffer(file);
    if (!root) {
      state.SkipWithError("the scene does not read");
      return;
    }
    SoGroup *top = static_cast<SoGroup *>(root);
    SoGetBoundingBoxAction bbox(SbViewportRegion(1, 1));
    if (ours) {
      processDelayQueue();
      for (int i = 0; i < top->getNumChildren(); i++)
        reportCell(static_cast<SoGroup *>(top->getChild(i)), bbox);
    } else {
      for (int i = 0; i < top->getNumChildren(); i++) {
        SoGroup *cell = static_cast<SoGroup *>(top->getChild(i));
        cell->addChild(bench::makeConnectedText(i, 1.0f));
        bbox.apply(cell->getChild(1));
        bbox.apply(cell->getChild(3));
      }
    }
    perButton = ((double)heapInUse() - (double)before) / (double)n;
    root->unref();
  }
  state.counters["bytes_per_node"] = perButton;
  state.counters["peak_rss_kb"] = (double)peakRssKb();
}

} // namespace

BENCHMARK_CAPTURE(job, ours, true)
    ->Name("J1_job/ours")
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(16000)
    ->Apply(bench::countable)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(job, twin, false)
    ->Name("J1_job/twin")
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(16000)
    ->Apply(bench::countable)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(jobMemory, ours, true)
    ->Name("J2_job_memory/ours")
    ->Arg(1000)
    ->Arg(16000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(jobMemory, twin, false)
    ->Name("J2_job_memory/twin")
    ->Arg(1000)
    ->Arg(16000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
