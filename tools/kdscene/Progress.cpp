#include "Progress.h"

#include <Inventor/errors/SoDebugError.h>
#include <Inventor/errors/SoMemoryError.h>
#include <Inventor/errors/SoReadError.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <thread>

namespace kdscene {

namespace {

using Clock = std::chrono::steady_clock;

// How often the line is rewritten once shown.
constexpr std::chrono::milliseconds kTick(100);

// The process's one progress line. Everything that writes to standard error takes the lock:
// the ticker to draw, kdscene's messages and Coin's to clear the line first. Recursive, as a
// Coin handler may write through std::cerr.
struct Line {
  std::recursive_mutex mutex;
  std::condition_variable_any wake;
  bool active = false; ///< a Progress keeps the line
  std::string command;
  const char *phase = nullptr;
  Clock::time_point start;
  double delay = 1;
  bool shown = false;      ///< the line stands on the terminal now
  bool atLineStart = true; ///< what others wrote last ended its line
  bool stopping = false;
  std::thread ticker;
};

Line &line()
{
  static Line *const held = new Line; // used by handlers until the process ends
  return *held;
}

// In a child of fork() (convert's writer) the ticker is gone and may have held the lock:
// the child writes its messages as they come, never drawing.
std::atomic<bool> inForkedChild(false);

void writeAll(const char *text, size_t size)
{
  while (size > 0) {
    const ssize_t n = ::write(STDERR_FILENO, text, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;
    text += n;
    size -= static_cast<size_t>(n);
  }
}

void clearLocked(Line &l)
{
  if (!l.shown)
    return;
  writeAll("\r\033[K", 4);
  l.shown = false;
}

// Draws the line when its time has come and no one else's line is half written.
void drawLocked(Line &l)
{
  if (!l.active || !l.phase || !l.atLineStart)
    return;
  const double seconds = std::chrono::duration<double>(Clock::now() - l.start).count();
  if (seconds < l.delay)
    return;
  char text[160];
  int length = std::snprintf(text, sizeof text, "kdscene %s: %s... %.1f s", l.command.c_str(),
                             l.phase, seconds);
  if (length < 0)
    return;
  length = std::min(length, static_cast<int>(sizeof text) - 1);
  // A line longer than the terminal wraps, and a carriage return no longer reaches its start.
  struct winsize size;
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1)
    length = std::min(length, static_cast<int>(size.ws_col) - 1);
  const std::string drawn = "\r" + std::string(text, static_cast<size_t>(length)) + "\033[K";
  writeAll(drawn.data(), drawn.size());
  l.shown = true;
}

// std::cerr's buffer while a line may be shown: each write clears the line first; the line
// comes back once a whole line has been written.
class ClearingBuffer : public std::streambuf {
public:
  explicit ClearingBuffer(std::streambuf *to) : to(to) {}

protected:
  int_type overflow(int_type c) override
  {
    if (traits_type::eq_int_type(c, traits_type::eof()))
      return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
  }

  std::streamsize xsputn(const char *s, std::streamsize n) override
  {
    if (n <= 0)
      return 0;
    if (inForkedChild)
      return to->sputn(s, n);
    Line &l = line();
    std::lock_guard<std::recursive_mutex> lock(l.mutex);
    clearLocked(l);
    const std::streamsize written = to->sputn(s, n);
    to->pubsync();
    l.atLineStart = s[n - 1] == '\n';
    return written;
  }

  int sync() override { return to->pubsync(); }

private:
  std::streambuf *const to;
};

// Coin's error classes each keep a handler (the default prints to standard error): each is
// wrapped so that the line is cleared before Coin prints.
struct CoinHandler {
  SoErrorCB *callback;
  void *data;
};

void clearingHandler(const SoError *error, void *data)
{
  const CoinHandler *saved = static_cast<const CoinHandler *>(data);
  if (inForkedChild) {
    if (saved->callback)
      saved->callback(error, saved->data);
    return;
  }
  Line &l = line();
  std::lock_guard<std::recursive_mutex> lock(l.mutex);
  clearLocked(l);
  if (saved->callback)
    saved->callback(error, saved->data);
  l.atLineStart = true; // Coin's messages end their lines
}

template <class ErrorClass> void wrapCoinHandler()
{
  CoinHandler *saved =
      new CoinHandler{ErrorClass::getHandlerCallback(), ErrorClass::getHandlerData()};
  ErrorClass::setHandlerCallback(clearingHandler, saved);
}

// Once a process: std::cerr and Coin's handlers go through the line's lock.
void routeStandardError()
{
  static bool routed = false;
  if (routed)
    return;
  routed = true;
  std::cerr.rdbuf(new ClearingBuffer(std::cerr.rdbuf()));
  wrapCoinHandler<SoError>();
  wrapCoinHandler<SoDebugError>();
  wrapCoinHandler<SoReadError>();
  wrapCoinHandler<SoMemoryError>();
  pthread_atfork(nullptr, nullptr, [] { inForkedChild = true; });
}

// Whether standard error takes a line rewritten in place.
bool terminalTakesLine()
{
  const char *term = std::getenv("TERM");
  return isatty(STDERR_FILENO) && term && *term && std::strcmp(term, "dumb") != 0 &&
         !std::getenv("CI");
}

double delaySeconds()
{
  const char *text = std::getenv("KDSCENE_PROGRESS_DELAY");
  if (!text || !*text)
    return 1;
  char *end = nullptr;
  const double value = std::strtod(text, &end);
  return end && *end == '\0' && value >= 0 ? value : 1;
}

void tick(Line &l)
{
  std::unique_lock<std::recursive_mutex> lock(l.mutex);
  while (!l.stopping) {
    l.wake.wait_for(lock, kTick);
    if (!l.stopping)
      drawLocked(l);
  }
}

} // namespace

Progress::Progress(const std::string &command)
{
  if (!terminalTakesLine())
    return;
  Line &l = line();
  routeStandardError();
  std::lock_guard<std::recursive_mutex> lock(l.mutex);
  if (l.active)
    return;
  l.active = true;
  l.command = command;
  l.phase = nullptr;
  l.start = Clock::now();
  l.delay = delaySeconds();
  l.stopping = false;
  l.ticker = std::thread(tick, std::ref(l));
}

Progress::~Progress()
{
  finish();
}

void Progress::phase(const char *what)
{
  Line &l = line();
  std::lock_guard<std::recursive_mutex> lock(l.mutex);
  if (!l.active)
    return;
  l.phase = what;
  drawLocked(l);
}

void Progress::finish()
{
  Line &l = line();
  std::thread ticker;
  {
    std::lock_guard<std::recursive_mutex> lock(l.mutex);
    if (!l.active)
      return;
    l.active = false;
    l.stopping = true;
    clearLocked(l);
    ticker = std::move(l.ticker);
  }
  l.wake.notify_all();
  if (ticker.joinable())
    ticker.join();
}

} // namespace kdscene
