// P5: a headless render of n buttons over texts. Ours: KdMultiButton nodes laid out over
// KdTextGraph nodes; twin: the same scene built by hand, each button's geometry graph as
// the layout left it and each text's hidden graph made of plain nodes (BenchScenes.h).
// Render caches are off (bench_main.cpp), so every frame traverses the whole graph. Sizes
// stop at 10k buttons: a software-rendered frame of 100k buttons takes seconds. Both halves
// go through the host library's render (wtivhost::renderScene) with one sample: each frame
// also finds the camera and light the scene lacks and fits the clipping planes.

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/nodes/SoSeparator.h>
#include <string>
#include <wtivhost/Render.h>
#include <wtivhost/SceneLayout.h>

#include "BenchScenes.h"
#include "BenchUtil.h"

namespace {

const int kWidth = 320, kHeight = 240;

SoNode *buttons(int n, bool textGraph)
{
  return bench::keptScene(textGraph ? 1 : 0, n, [=] { return bench::buttonScene(n, textGraph); });
}

// The share of pixels that are not background: the two halves must draw alike.
double inkOf(const wtivhost::RenderResult &image)
{
  const std::vector<unsigned char> &px = image.rgba;
  size_t inked = 0;
  for (size_t i = 0; i + 3 < px.size(); i += 4)
    if (px[i] != 0 || px[i + 1] != 0 || px[i + 2] != 0)
      ++inked;
  return px.empty() ? 0.0 : (double)inked / (double)(px.size() / 4);
}

void render(benchmark::State &state, bool textGraph)
{
  const int n = (int)state.range(0);
  SoNode *scene = buttons(n, textGraph);
  wtivhost::RenderRequest request;
  request.width = kWidth;
  request.height = kHeight;
  request.samples = 1;
  // One frame first: Coin builds its glyph caches and GL objects on the first render.
  wtivhost::RenderResult image = wtivhost::renderScene(scene, request);
  if (!image.ok()) {
    state.SkipWithError(("no headless rendering: " + image.error).c_str());
    return;
  }
  for (auto _ : state)
    image = wtivhost::renderScene(scene, request);
  state.counters["per_node"] = bench::perNode(state, n);
  state.counters["ink"] = inkOf(image);
}

} // namespace

BENCHMARK_CAPTURE(render, ours, true)
    ->Name("P5_render/ours")
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render, twin, false)
    ->Name("P5_render/twin")
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);

// R1: the cost of anti-aliasing. Ours: an 800 x 500 render of examples/buttons.iv as kdscene
// render draws it by default (4 samples, or the most the context offers); twin: the same
// render with one sample. The scene is read and laid out once.
namespace {

SoNode *buttonsExample()
{
  static SoSeparator *root = [] {
    SoInput in;
    SoSeparator *read = nullptr;
    if (in.openFile(WTIV_EXAMPLES_DIR "/buttons.iv"))
      read = SoDB::readAll(&in);
    if (read) {
      read->ref();
      wtivhost::layOutScene(read);
    }
    return read;
  }();
  return root;
}

void renderExample(benchmark::State &state, int samples)
{
  SoNode *scene = buttonsExample();
  if (!scene) {
    state.SkipWithError("examples/buttons.iv cannot be read");
    return;
  }
  wtivhost::RenderRequest request;
  request.width = 800;
  request.height = 500;
  request.background = SbColor(0.5f, 0.5f, 0.5f);
  request.samples = samples;
  wtivhost::RenderResult image = wtivhost::renderScene(scene, request);
  if (!image.ok()) {
    state.SkipWithError(("no headless rendering: " + image.error).c_str());
    return;
  }
  for (auto _ : state)
    image = wtivhost::renderScene(scene, request);
  state.counters["samples"] = image.samples;
}

} // namespace

BENCHMARK_CAPTURE(renderExample, ours, 0)->Name("R1_antialias/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderExample, twin, 1)->Name("R1_antialias/twin")->Unit(benchmark::kMillisecond);
