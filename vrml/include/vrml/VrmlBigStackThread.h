#pragma once
// VrmlBigStackThread: runs work on a thread with a stack of a given size.

#include <cstddef>
#include <functional>
#include <vrml/VrmlExport.h>

/*!
  Coin's traversals, reader, writer and destructors recurse once per level of nesting, so
  a deep scene needs a deeper stack than a program's main thread may have. The caller
  sizes the stack for the work (from the depth of the scene, as a rule) and waits for it:
  the work runs on a new thread while the calling thread blocks, so nothing runs
  concurrently and Coin's single scene-graph thread stays one at a time.
*/
class VRML_EXPORT VrmlBigStackThread {
public:
  /// Runs `work` on a new thread whose stack holds `stackBytes`, and returns when it has
  /// finished: 0 then. When no such thread can start, `work` does not run and the result
  /// is the error number the thread library gave (for strerror()).
  static int run(size_t stackBytes, const std::function<void()> &work);

private:
  VrmlBigStackThread() = delete;
};
