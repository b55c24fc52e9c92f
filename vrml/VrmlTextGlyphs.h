#pragma once
// The ink of one line of horizontal VRML text from the glyphs of Coin's font cache, private
// to VrmlText.

#include <Inventor/SbBox2f.h>
#include <Inventor/SbName.h>
#include <Inventor/SbString.h>

namespace VrmlTextGlyphs {

// How a line is placed across: Coin's text's words BEGIN (or FIRST), MIDDLE, END.
enum class Across { BEGIN, MIDDLE, END };

// What a line's ink depends on besides its string and length.
struct LineFont {
  SbName font;      // the font name of the state (Coin's "defaultFont" unless set)
  float complexity; // the complexity of the state
  float size;       // the font style's size
  Across justify;   // the font style's first justification
  bool leftToRight; // the font style's leftToRight
};

// TRUE when Coin's font cache takes this font name as it is (no "Family:Style" form, which
// Coin's font request takes apart in more than one way): lineInk() serves it.
bool servesFont(const SbName &font);

// The box of the triangles Coin's VRML Text generates for `line` as its first line in
// horizontal text, with the line's `length` (0: none): the glyphs laid out with the
// advances and kerning Coin's text uses, each glyph's triangle box (kept per glyph) moved
// to its place. The same floats as the triangles' own extremes.
SbBox2f lineInk(const LineFont &font, const SbString &line, float length);

} // namespace VrmlTextGlyphs
