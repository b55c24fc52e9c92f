/*
  libFuzzer entry point: every input is read as a scene and run through search, bounding
  box, callback, pick, counting, layout, strict-VRML replacement, writing and copying
  (FuzzScene.cpp). Built only with -DWTIV_FUZZ=ON and clang; run it with scripts/fuzz.
*/

#include "FuzzScene.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  wtivfuzz::init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  wtivfuzz::runScene(data, size);
  return 0;
}
