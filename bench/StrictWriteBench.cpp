// W2: the strict VRML 2.0 writer against Coin's Inventor writer, on the same laid-out scene
// of n buttons over text nodes (bench::buttonScene), both written into memory. Ours:
// VrmlStrictWriter::write (conversion and writing); twin: SoWriteAction in the Inventor
// format. Goal: ours at most 3 times the twin. Timed in real time: the strict writer works
// on a thread of its own (with a stack that fits the scene), which the benchmark thread's
// CPU time would not count.

#include <Inventor/SoOutput.h>
#include <Inventor/actions/SoWriteAction.h>
#include <Inventor/nodes/SoSeparator.h>
#include <vrml/VrmlStrictWriter.h>

#include <cstdlib>
#include <map>

#include "BenchScenes.h"
#include "BenchUtil.h"

namespace {

SoSeparator *scene(int n)
{
  static std::map<int, SoSeparator *> scenes;
  SoSeparator *&s = scenes[n];
  if (!s) {
    s = bench::buttonScene(n, true);
    s->ref();
  }
  return s;
}

void strictWrite(benchmark::State &state, bool ours)
{
  const int n = (int)state.range(0);
  SoSeparator *root = scene(n);
  size_t bytes = 0;
  for (auto _ : state) {
    SoOutput out;
    out.setBuffer(std::malloc(1 << 16), 1 << 16, std::realloc);
    if (ours) {
      VrmlStrictWriter writer;
      if (!writer.write(root, &out)) {
        state.SkipWithError(writer.getError().c_str());
        break;
      }
    } else {
      SoWriteAction wa(&out);
      wa.apply(root);
    }
    void *buffer = nullptr;
    out.getBuffer(buffer, bytes);
    std::free(buffer);
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["per_node"] = bench::perNode(state, n);
  state.counters["output_bytes"] = (double)bytes;
}

} // namespace

BENCHMARK_CAPTURE(strictWrite, ours, true)
    ->Name("W2_strict_vrml/ours")
    ->Arg(1000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(strictWrite, twin, false)
    ->Name("W2_strict_vrml/twin")
    ->Arg(1000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
