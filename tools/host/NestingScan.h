#pragma once
// The nesting of a scene file's text, scanned before Coin reads it.

#include <cstddef>
#include <string>

namespace wtivhost {

/// The nesting of a scene's text: its braces ({ }) outside strings and comments, one pair a
/// node (BraceLexer).
struct Nesting {
  bool binary = false; ///< a binary Inventor file, whose nesting a text scan cannot tell
  int depth = 0;       ///< the deepest nesting, counted up to one past the limit
  int line = 0;        ///< where the nesting first went past the limit (0: it did not)
};

/// The nesting of `text`, scanned against `limit`.
Nesting scanNesting(const std::string &text, int limit);

/// As scanNesting, over a file's text, uncompressed when it is gzip or bzip2 compressed (Coin
/// reads both); `length` receives the length of that text. The scan stops at the line where
/// the nesting first goes past `limit`.
Nesting scanFileNesting(const std::string &path, int limit, size_t &length);

/// The stack a thread needs to read a binary Inventor file of `length` bytes, however it
/// nests; 0 when that is more than the reader reserves.
size_t binaryReadStack(size_t length);

} // namespace wtivhost
