#pragma once
// The progress line kdscene shows on a terminal while a long job runs.

#include <string>

namespace kdscene {

/*!
  One line on standard error, rewritten in place, that names what the command is doing
  ("kdscene render: drawing... 2.5 s"): reading, laying out, writing or drawing. It is shown
  only when standard error is a terminal (isatty), TERM names one that moves the cursor (set,
  and not "dumb"), and the CI variable is not set (a CI log that records a terminal keeps
  every rewrite); and only once the job has run for KDSCENE_PROGRESS_DELAY seconds (default
  1), so short jobs show nothing. Pipes, files and CI logs never see it.

  The line is cleared before anything else goes to standard error (kdscene's own messages
  through std::cerr, Coin's errors and warnings through its handlers) and shown again after
  a whole line; it is cleared for good by finish(), before a command writes standard output
  (which may be the same terminal), and when the object ends. One command runs at a time:
  the object is the process's one progress line.
*/
class Progress {
public:
  /// The progress line of `command` ("layout", "convert", ...), when standard error takes one.
  explicit Progress(const std::string &command);
  ~Progress();
  Progress(const Progress &) = delete;
  Progress &operator=(const Progress &) = delete;

  /// What the command does now ("reading", "laying out", "writing", "drawing"); the time
  /// shown counts from the start of the command. Does nothing when no line is kept.
  static void phase(const char *what);

  /// Clears the line for good (the process's one line, whoever calls).
  static void finish();
};

} // namespace kdscene
