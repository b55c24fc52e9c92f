/*
  libFuzzer entry point of a harness over one surface (FuzzScene.h, Surface): the build
  makes one executable per surface, fuzz_<name>, with WTIV_FUZZ_SURFACE set to the name.
  Built only with -DWTIV_FUZZ=ON and clang; run them with scripts/fuzz.
*/

#include "FuzzScene.h"

#include <cstdio>
#include <cstdlib>

namespace {
wtivfuzz::Surface surface = wtivfuzz::Surface::Read;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  if (!wtivfuzz::surfaceNamed(WTIV_FUZZ_SURFACE, surface)) {
    std::fprintf(stderr, "fuzz: no surface named %s\n", WTIV_FUZZ_SURFACE);
    std::abort();
  }
  wtivfuzz::init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  wtivfuzz::runSurface(surface, data, size);
  return 0;
}
