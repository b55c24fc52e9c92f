/*!
  \class VrmlBigStackThread
  A joinable POSIX thread with its stack size set before it starts.
*/

#include <vrml/VrmlBigStackThread.h>

#include <pthread.h>

namespace {
void *runWork(void *work)
{
  (*static_cast<const std::function<void()> *>(work))();
  return nullptr;
}
} // namespace

int VrmlBigStackThread::run(size_t stackBytes, const std::function<void()> &work)
{
  pthread_attr_t attr;
  int failed = pthread_attr_init(&attr);
  if (failed)
    return failed;
  failed = pthread_attr_setstacksize(&attr, stackBytes);
  pthread_t thread;
  if (!failed)
    failed = pthread_create(&thread, &attr, runWork, const_cast<std::function<void()> *>(&work));
  pthread_attr_destroy(&attr);
  if (failed)
    return failed;
  pthread_join(thread, nullptr);
  return 0;
}
