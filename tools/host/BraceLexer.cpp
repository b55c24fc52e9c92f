/*
 * Sorts text fed one character at a time into comment, string or code, counting braces only in
 * code.
 */
#include <wtivhost/BraceLexer.h>

#include <climits>

namespace wtivhost {

BraceLexer::Place BraceLexer::feed(char c)
{
  if (c == '\n')
    ++lines;
  if (inComment) {
    if (c == '\n' || c == '\r')
      inComment = false;
    return Place::Comment;
  }
  if (inString) {
    // The quote in \" is skipped, so the string goes on.
    if (escaped)
      escaped = false;
    else if (c == '\\')
      escaped = true;
    else if (c == '"')
      inString = false;
    return Place::String;
  }
  if (c == '#') {
    inComment = true;
    return Place::Comment;
  }
  if (c == '"') {
    inString = true;
    return Place::String;
  }
  // An unmatched '}' leaves the depth at 0, never negative.
  if (c == '{' && open < INT_MAX)
    ++open;
  else if (c == '}' && open > 0)
    --open;
  return Place::Code;
}

} // namespace wtivhost
