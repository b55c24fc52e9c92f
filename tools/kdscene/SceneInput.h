#pragma once
// The scene a kdscene command works on, read through the host library.

#include <string>

class SoSeparator;

namespace kdscene {

/// Reads `path` ("-": standard input) as the host library reads it, printing its warnings
/// ("kdscene: warning: ...") and, on failure, why (Coin's messages are followed by
/// "kdscene: cannot read PATH"). Returns the scene referenced once, or NULL.
/// `laidOut` false leaves the buttons as read (wtivhost::ReadOptions::layOut).
SoSeparator *readInput(const std::string &path, bool laidOut = true);

} // namespace kdscene
