/*!
  \class VrmlStrictWriter
  Strict VRML 2.0 output. The depth of the scene is measured first, on an explicit stack
  (depthOf); a scene within maxDepth is converted (StrictConversion) and written on a
  thread whose stack is sized for that depth, since Coin's own recursive parts
  (SoToVRML2Action, SoWriteAction, the copy's destruction) take stack per level.
*/

#include <vrml/VrmlStrictWriter.h>

#include <Inventor/SoOutput.h>
#include <Inventor/VRMLnodes/SoVRMLGroup.h>
#include <vrml/VrmlBigStackThread.h>

#include "StrictConversion.h"
#include "StrictFile.h"
#include "StrictGraphWalk.h"

namespace {
// Stack for Coin's recursive traversals (conversion, writing, destruction) of a scene of
// `depth` levels: a margin plus a generous amount per level (sanitizer builds need about
// three times what a release build does).
size_t stackFor(size_t depth)
{
  return (size_t(32) << 20) + depth * 6144;
}
} // namespace

VrmlStrictWriter::VrmlStrictWriter(void) {}

VrmlStrictWriter::~VrmlStrictWriter() {}

bool VrmlStrictWriter::start(SoNode *root, size_t &depth)
{
  leftOut.clear();
  approximated.clear();
  lostRoutes.clear();
  error.clear();
  depth = root ? strictvrml::depthOf(root) : 0;
  if (depth > size_t(maxDepth)) {
    error = "the scene is nested " + std::to_string(depth) + " levels deep, more than the " +
            std::to_string(maxDepth) + " strict VRML output allows";
    return false;
  }
  return true;
}

bool VrmlStrictWriter::runDeep(size_t depth, const std::function<void()> &work)
{
  if (VrmlBigStackThread::run(stackFor(depth), work) == 0)
    return true;
  error = "cannot start a thread with a stack for " + std::to_string(depth) + " levels";
  return false;
}

SoNode *VrmlStrictWriter::convertHere(SoNode *root)
{
  if (!root) {
    SoNode *empty = new SoVRMLGroup;
    empty->ref();
    return empty;
  }
  strictvrml::StrictConversion c(leftOut, approximated, lostRoutes);
  return c.run(root);
}

SoNode *VrmlStrictWriter::convert(SoNode *root)
{
  size_t depth = 0;
  if (!start(root, depth))
    return NULL;
  if (!root)
    return convertHere(root);
  SoNode *result = NULL;
  if (!runDeep(depth, [&]() { result = convertHere(root); }))
    return NULL;
  return result;
}

bool VrmlStrictWriter::write(SoNode *root, SoOutput *out)
{
  size_t depth = 0;
  if (!start(root, depth))
    return false;
  return runDeep(depth, [&]() {
    SoNode *strict = convertHere(root);
    strictvrml::writeStrictFile(strict, out);
    strict->unref();
  });
}
