#pragma once
// BraceLexer: where each character of a scene's text stands, and how deep its braces nest.

#include <wtivhost/Export.h>

namespace wtivhost {

/*!
  Reads Inventor ASCII and VRML 2.0 text a character at a time, fed in pieces of any size. It
  is a scan of the text alone: Coin reads some tokens otherwise (an unquoted word runs to white
  space, so a quote or '#' inside one starts nothing; in an Inventor file a \" at a line's end
  closes a string), which is why the host library's reader does not rely on it and counts the
  braces Coin itself reads instead (SceneReader.h). It tells where each character
  stands (in the code, in a string or in a comment) and keeps the depth of the braces that
  stand in the code: every node's fields sit inside one pair of them, so the depth is the
  nesting of the nodes. Square brackets only hold a field's values (a VRML group's children
  sit inside its braces and a bracket: one level, not two) and are not counted.

  "#" starts a comment that runs to the end of the line ('\n' or '\r'); a string runs between
  double quotes, with backslash escapes. A closing brace with none open is passed over.
*/
class WTIVHOST_API BraceLexer {
public:
  enum class Place {
    Code,   ///< outside strings and comments: a brace here opens or closes a level
    String, ///< inside a string, its quotes included
    Comment ///< inside a comment, its '#' and the line end that closes it included
  };

  /// Takes the next character and says where it stands.
  Place feed(char c);

  /// The braces open after the last character fed.
  int depth() const { return open; }
  /// The line of the last character fed: 1 for the first line (a '\n' starts the next).
  int line() const { return lines; }

private:
  int open = 0;
  int lines = 1;
  bool inComment = false, inString = false, escaped = false;
};

} // namespace wtivhost
