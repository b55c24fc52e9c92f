// W1: kdscene's `convert --vrml` of n buttons with text: read the Inventor file, write it as
// VRML 2.0 into memory. Ours: through the host library's writer (wtivhost::writeSceneToText,
// kdscene's), which names Inventor nodes and escapes string values for the file as it writes; twin:
// the same file read and written by plain Coin's writer. Both halves read the same file; the file
// comes from a laid-out scene of n buttons over text nodes (bench::buttonScene), so nothing is laid
// out or built while timed, as in the tool.

#include <Inventor/SoOutput.h>
#include <Inventor/actions/SoWriteAction.h>
#include <Inventor/nodes/SoSeparator.h>
#include <wtivnodes/KdTextGraph.h>

#include <cstdlib>

#include "BenchScenes.h"
#include "BenchUtil.h"

#include <wtivhost/SceneWriter.h>

namespace {

std::string written(SoNode *root, SoOutput &out)
{
  out.setBuffer(std::malloc(1 << 16), 1 << 16, std::realloc);
  SoWriteAction wa(&out);
  wa.apply(root);
  void *buffer = nullptr;
  size_t size = 0;
  out.getBuffer(buffer, size);
  std::string text(static_cast<char *>(buffer), size);
  std::free(buffer);
  return text;
}

const std::string &inventorButtons(int n)
{
  static std::map<int, std::string> files;
  std::string &file = files[n];
  if (file.empty()) {
    SoSeparator *scene = bench::buttonScene(n, true);
    scene->ref();
    SoOutput out;
    file = written(scene, out);
    scene->unref();
  }
  return file;
}

void convertVrml(benchmark::State &state, bool ours)
{
  const int n = (int)state.range(0);
  const std::string &file = inventorButtons(n);
  SoNode *check = bench::readBuffer(file);
  const int found = check ? bench::countOf(check, KdTextGraph::getClassTypeId()) : -1;
  if (check)
    check->unref();
  if (found != n) {
    state.SkipWithError("the file does not read as n buttons over text");
    return;
  }
  size_t bytes = 0;
  for (auto _ : state) {
    SoNode *root = bench::readBuffer(file);
    std::string text;
    if (ours) {
      wtivhost::writeSceneToText(root, wtivhost::Format::Vrml, text);
    } else {
      SoOutput out;
      out.setHeaderString("#VRML V2.0 utf8");
      text = written(root, out);
    }
    bytes = text.size();
    state.PauseTiming();
    root->unref();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["per_node"] = bench::perNode(state, n);
  state.counters["output_bytes"] = (double)bytes;
}

} // namespace

BENCHMARK_CAPTURE(convertVrml, ours, true)
    ->Name("W1_convert_vrml/ours")
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(16000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convertVrml, twin, false)
    ->Name("W1_convert_vrml/twin")
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(16000)
    ->Unit(benchmark::kMillisecond);
