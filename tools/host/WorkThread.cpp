/*
 * Runs a callable on a thread with the stack size asked for and returns its int, or -1 with a
 * message.
 */
#include <wtivhost/WorkThread.h>

#include <vrml/VrmlBigStackThread.h>

#include <cstring>

namespace wtivhost {

int runOnStack(size_t bytes, const std::function<int()> &work, std::string &error)
{
  int result = -1;
  const int failed = VrmlBigStackThread::run(bytes, [&] { result = work(); });
  if (failed) {
    // The shift rounds down: 1572864 bytes reads as 1 MiB.
    error = "cannot start a thread with a stack of " + std::to_string(bytes >> 20) +
            " MiB: " + std::strerror(failed);
    return -1;
  }
  return result;
}

} // namespace wtivhost
