#include <wtivhost/WorkThread.h>

#include <pthread.h>

#include <cstring>

namespace wtivhost {

namespace {
struct Work {
  const std::function<int()> *work;
  int result;
};

void *runWork(void *data)
{
  Work *w = static_cast<Work *>(data);
  w->result = (*w->work)();
  return nullptr;
}
} // namespace

int runOnStack(size_t bytes, const std::function<int()> &work, std::string &error)
{
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) {
    error = "cannot set up a thread";
    return -1;
  }
  int failed = pthread_attr_setstacksize(&attr, bytes);
  Work w{&work, -1};
  pthread_t thread;
  if (!failed)
    failed = pthread_create(&thread, &attr, runWork, &w);
  pthread_attr_destroy(&attr);
  if (failed) {
    error = "cannot start a thread with a stack of " + std::to_string(bytes >> 20) +
            " MiB: " + std::strerror(failed);
    return -1;
  }
  pthread_join(thread, nullptr);
  return w.result;
}

} // namespace wtivhost
