// The ink of a line from Coin's glyphs. Coin's VRML Text builds its triangles from the
// vector glyphs of its font cache (`cc_glyph3d`): each vertex is the glyph's coordinate
// times the size plus the glyph's place, and the places follow the advances and kerning
// of those glyphs. The box of a glyph's triangles is therefore its coordinates' box (over
// the vertices its faces use) put through the same two float operations, which preserve
// order; kept per glyph, it makes a line's ink a walk over its characters instead of over
// its triangles.
//
// The cache's C functions are exported by Coin but not installed as a header; they are
// declared here as Coin declares them, with the font request it takes (a size, a name, a
// style and a complexity) built as Coin builds one for a font name without a style part.

#include "VrmlTextGlyphs.h"

#include <Inventor/C/base/string.h>

#include <cstring>
#include <unordered_map>

extern "C" {
struct cc_glyph3d;
// Coin's font request struct, field for field, as its glyph cache reads it.
struct VrmlGlyphFontRequest {
  float size;
  cc_string name;
  cc_string style;
  float complexity;
};
cc_glyph3d *cc_glyph3d_ref(uint32_t character, const VrmlGlyphFontRequest *request);
void cc_glyph3d_unref(cc_glyph3d *glyph);
const float *cc_glyph3d_getcoords(const cc_glyph3d *g);
const int *cc_glyph3d_getfaceindices(const cc_glyph3d *g);
float cc_glyph3d_getwidth(const cc_glyph3d *g);
void cc_glyph3d_getadvance(const cc_glyph3d *g, float *x, float *y);
void cc_glyph3d_getkerning(const cc_glyph3d *left, const cc_glyph3d *right, float *x, float *y);
}

namespace {
// A glyph's box in glyph units, over the vertices of its triangles.
struct GlyphBox {
  float x0, y0, x1, y1;
  bool empty;
};

// Keyed by the glyph, of which the table keeps a reference: Coin frees a glyph at its last
// unreference, and a key must never come to name another glyph.
std::unordered_map<const cc_glyph3d *, GlyphBox> &glyphBoxes(void)
{
  static auto *boxes = new std::unordered_map<const cc_glyph3d *, GlyphBox>;
  return *boxes;
}

// A glyph for the line's walk: referenced once for the table, then looked up there.
struct Glyph {
  cc_glyph3d *glyph;
  const GlyphBox *box;
};

Glyph glyphOf(uint32_t character, const VrmlGlyphFontRequest &request)
{
  cc_glyph3d *g = cc_glyph3d_ref(character, &request);
  auto &boxes = glyphBoxes();
  auto found = boxes.find(g);
  if (found != boxes.end()) {
    cc_glyph3d_unref(g); // the table holds its own reference
    return {g, &found->second};
  }
  GlyphBox b{0.0f, 0.0f, 0.0f, 0.0f, true};
  const float *coords = cc_glyph3d_getcoords(g);
  for (const int *i = cc_glyph3d_getfaceindices(g); *i >= 0; ++i) {
    const float x = coords[2 * *i], y = coords[2 * *i + 1];
    if (b.empty) {
      b = {x, y, x, y, false};
      continue;
    }
    b.x0 = x < b.x0 ? x : b.x0;
    b.y0 = y < b.y0 ? y : b.y0;
    b.x1 = x > b.x1 ? x : b.x1;
    b.y1 = y > b.y1 ? y : b.y1;
  }
  return {g, &boxes.emplace(g, b).first->second};
}

// The request Coin's glyph cache is asked with, for the last font asked for.
struct FontRequest {
  VrmlGlyphFontRequest request;
  SbName font;
  bool made = false;

  const VrmlGlyphFontRequest &of(const SbName &name, float complexity)
  {
    if (!this->made) {
      cc_string_construct(&this->request.name);
      cc_string_construct(&this->request.style); // empty: the name has no style part
      cc_string_set_text(&this->request.name, name.getString());
      this->font = name;
      this->made = true;
    }
    if (this->font != name) {
      cc_string_set_text(&this->request.name, name.getString());
      this->font = name;
    }
    this->request.size = 0.0f; // 3D glyphs do not depend on it
    this->request.complexity = complexity;
    return this->request;
  }
};
} // namespace

namespace VrmlTextGlyphs {

bool servesFont(const SbName &font)
{
  return std::strchr(font.getString(), ':') == NULL;
}

SbBox2f lineInk(const LineFont &font, const SbString &line, float length)
{
  static FontRequest *fontRequest =
      new FontRequest; // kept: Coin's glyphs outlive static destructors
  const VrmlGlyphFontRequest &request = fontRequest->of(font.font, font.complexity);
  SbBox2f box;
  const char *p = line.getString();
  const size_t len = cc_string_utf8_validate_length(p);
  if (len == 0)
    return box;
  const float size = font.size;

  // The line's width as Coin's text reckons it for justification: advances and kerning,
  // and the last glyph's width where it reaches past its advance.
  float width = 0.0f;
  if (font.justify != Across::BEGIN) {
    float kerningx = 0.0f, kerningy = 0.0f, advancex = 0.0f, advancey = 0.0f;
    const cc_glyph3d *prev = NULL;
    const char *q = p;
    for (size_t i = 0; i < len; ++i) {
      const Glyph g = glyphOf(cc_string_utf8_get_char(q), request);
      q = cc_string_utf8_next_char(q);
      if (i > 0)
        cc_glyph3d_getkerning(prev, g.glyph, &kerningx, &kerningy);
      cc_glyph3d_getadvance(g.glyph, &advancex, &advancey);
      width += (advancex + kerningx);
      prev = g.glyph;
    }
    if (advancex < cc_glyph3d_getwidth(prev))
      width += (cc_glyph3d_getwidth(prev) - advancex);
  }

  // The walk of Coin's primitive generation: the same operations in the same order.
  const float stretch = (length * size) / std::strlen(p);
  float xpos = 0.0f;
  if (font.justify == Across::MIDDLE)
    xpos = font.leftToRight ? -width * size * 0.5f : width * size * 0.5f;
  else if (font.justify == Across::END)
    xpos = font.leftToRight ? -width * size : width * size;
  const cc_glyph3d *prev = NULL;
  for (size_t i = 0; i < len; ++i) {
    const Glyph g = glyphOf(cc_string_utf8_get_char(p), request);
    p = cc_string_utf8_next_char(p);
    float advancex, advancey;
    cc_glyph3d_getadvance(g.glyph, &advancex, &advancey);
    if (!font.leftToRight)
      xpos -= (advancex + stretch) * size * 1.0f;
    if (i > 0) {
      float kerningx = 0.0f, kerningy = 0.0f;
      cc_glyph3d_getkerning(prev, g.glyph, &kerningx, &kerningy);
      xpos += kerningx * size;
    }
    prev = g.glyph;
    const GlyphBox &b = *g.box;
    if (!b.empty) {
      // Multiplying by the size keeps the order of coordinates (or turns it round, for a
      // negative size); the corners give the extremes either way.
      box.extendBy(SbVec2f((b.x0 * size) + xpos, (b.y0 * size) + 0.0f));
      box.extendBy(SbVec2f((b.x1 * size) + xpos, (b.y1 * size) + 0.0f));
    }
    if (font.leftToRight)
      xpos += (advancex + stretch) * size * 1.0f;
  }
  return box;
}

} // namespace VrmlTextGlyphs
