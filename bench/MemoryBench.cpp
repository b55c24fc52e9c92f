// P4: memory per text node, measured in the process as the growth of the heap (mallinfo2:
// bytes in use, small blocks and mapped ones) over n nodes made and held.
//   ours   an unbuilt KdTextGraph (with the font style it holds from birth)
//   built  a KdTextGraph whose hidden graph has been built by an accessor
//   twin   Coin's VRML Text with its VRML FontStyle
//   vrml   the VRML node library's Text with its FontStyle (what the hidden graph holds)
// and, as a goal of its own (P4_built), a built KdTextGraph against the same hidden graph
// put together by hand from plain nodes with the five connections a built node keeps, the
// string-to-name one with its converter engine (twin: makeConnectedText), and for
// comparison the bare graph under a group (bare: makeHandBuiltText).
// Every node has its own label and a font style of size 24, centred. The time shown is
// that of making the nodes; the figure that counts is the counter bytes_per_node.

#include <Inventor/VRMLnodes/SoVRMLFontStyle.h>
#include <Inventor/VRMLnodes/SoVRMLText.h>
#include <Inventor/nodes/SoGroup.h>
#include <malloc.h>
#include <vector>
#include <vrml/VrmlFontStyle.h>
#include <vrml/VrmlText.h>
#include <wtivnodes/KdTextGraph.h>

#include "BenchScenes.h"
#include "BenchUtil.h"

namespace {

enum Kind { Unbuilt, Built, CoinText, LibraryText, HandBuilt, Connected };

SoNode *makeNode(Kind kind, int i)
{
  switch (kind) {
  case Unbuilt:
    return bench::makeTextGraph(i);
  case Built: {
    KdTextGraph *text = bench::makeTextGraph(i);
    text->getFontSize();
    return text;
  }
  case CoinText: {
    SoVRMLText *text = new SoVRMLText;
    SoVRMLFontStyle *style = new SoVRMLFontStyle;
    style->size.setValue(24.0f);
    style->justify.setValue("MIDDLE");
    text->fontStyle.setValue(style);
    text->string.setValue(bench::label(i).c_str());
    return text;
  }
  case LibraryText: {
    VrmlText *text = new VrmlText;
    VrmlFontStyle *style = new VrmlFontStyle;
    style->size.setValue(24.0f);
    style->justify.setValue("MIDDLE");
    text->fontStyle.setValue(style);
    text->string.setValue(bench::label(i).c_str());
    return text;
  }
  case HandBuilt:
    return bench::makeHandBuiltText(i);
  case Connected:
    return bench::makeConnectedText(i, 24.0f);
  }
  return NULL;
}

size_t heapInUse()
{
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

void memory(benchmark::State &state, Kind kind)
{
  const int n = (int)state.range(0);
  std::vector<SoNode *> nodes;
  nodes.reserve((size_t)n);
  double perNode = 0.0;
  for (auto _ : state) {
    // One node first, so that class-wide data made on first use is not counted.
    SoNode *first = makeNode(kind, -1);
    first->ref();
    first->unref();

    const size_t before = heapInUse();
    for (int i = 0; i < n; i++) {
      SoNode *node = makeNode(kind, i);
      node->ref();
      nodes.push_back(node);
    }
    const size_t after = heapInUse();
    perNode = ((double)after - (double)before) / (double)n;

    state.PauseTiming();
    for (SoNode *node : nodes)
      node->unref();
    nodes.clear();
    state.ResumeTiming();
  }
  state.counters["bytes_per_node"] = perNode;
}

} // namespace

#define WTIV_MEMORY_BENCH(family, kind, side)                                                      \
  BENCHMARK_CAPTURE(memory, side, kind)                                                            \
      ->Name(family "/" #side)                                                                     \
      ->Arg(1000)                                                                                  \
      ->Arg(10000)                                                                                 \
      ->Arg(100000)                                                                                \
      ->Iterations(1)                                                                              \
      ->Unit(benchmark::kMillisecond)

WTIV_MEMORY_BENCH("P4_memory", Unbuilt, ours);
WTIV_MEMORY_BENCH("P4_memory", CoinText, twin);
WTIV_MEMORY_BENCH("P4_memory", LibraryText, vrml);
WTIV_MEMORY_BENCH("P4_built", Built, ours);
WTIV_MEMORY_BENCH("P4_built", Connected, twin);
WTIV_MEMORY_BENCH("P4_built", HandBuilt, bare);
