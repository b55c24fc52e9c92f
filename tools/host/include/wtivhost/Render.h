#pragma once
// Headless rendering of a scene, as `kdscene render` draws it: no X server (EGL).

#include <wtivhost/Export.h>

#include <Inventor/SbColor.h>
#include <Inventor/SbLinear.h>
#include <Inventor/actions/SoGLRenderAction.h>

#include <optional>
#include <string>
#include <vector>

class SoNode;

namespace wtivhost {

/// The largest width and height of an image.
constexpr int kMaxImageSide = 8192;
/// The most samples per pixel a request may ask for (the context may offer fewer).
constexpr int kMaxSamples = 64;
/// The samples per pixel drawn with when neither the request nor the scene asks: this many,
/// or the most the OpenGL context offers when that is less.
constexpr int kDefaultSamples = 4;

/// What to draw: the size, background and camera choice, and what beats the scene's first
/// KdBMRenderOptions. A field left at its default leaves the word to the scene.
struct RenderRequest {
  int width = 640, height = 480; ///< 1..kMaxImageSide each
  SbColor background = SbColor(0, 0, 0);
  /// The scene's cameras and Viewpoints are passed over: a perspective camera looking down
  /// -Z frames the whole scene with a 5% margin. Otherwise the scene's first camera (its
  /// kind, position and orientation), else its first VRML Viewpoint, else that fitted
  /// camera. Near and far planes are always fitted to the scene; a headlight is added to a
  /// scene without a light.
  bool viewAll = false;
  /// Samples per pixel, 1 (no anti-aliasing) to kMaxSamples; 0 takes the scene's `aastring`,
  /// else kDefaultSamples. More than the context offers are clamped to what it offers, with a
  /// warning that names the count by `samplesOrigin`.
  int samples = 0;
  std::string samplesOrigin = "samples";
  /// The transparency of the render action; unset takes the scene's `blending`, else
  /// SORTED_OBJECT_BLEND.
  std::optional<SoGLRenderAction::TransparencyType> blending;
  /// Whether the drop shadow is drawn; unset takes the scene's `shadowOn`. Its offset,
  /// fringe and opacity are always the scene's.
  std::optional<bool> shadow;
  /// The background is left transparent and `background` is not used: each pixel's alpha is
  /// how much of it the scene and its drop shadow cover, its colour that of what covers it
  /// (not mixed with a background; a shadow is black). Takes two renders, on black and on
  /// white, whose difference gives the alpha.
  bool transparentBackground = false;
};

/// What a render draws with: the request, and for what it leaves open the scene's first
/// KdBMRenderOptions (depth-first, every child of a switch included); a field of that node
/// left at its default keeps the default.
struct RenderOptions {
  int samples = 0;           ///< asked for (by the request or the scene); 0 for kDefaultSamples
  std::string samplesOrigin; ///< how a warning names who asked for them
  SoGLRenderAction::TransparencyType transparency = SoGLRenderAction::SORTED_OBJECT_BLEND;
  bool shadowOn = false;
  /// In pixels of a 1000-pixel-high image (x to the right, y downward), scaled with the
  /// image's height; the fringe is the width over which the shadow's edge fades.
  SbVec2f shadowOffset = SbVec2f(0, 0);
  float shadowFringe = 1.0f;
  float shadowOpacity = 1.0f; ///< 0 none, 1 black where the shadow is full
  /// What the scene's node asks for that cannot be used (an unknown word), one entry each.
  std::vector<std::string> warnings;
};

/// The options a render of root with `request` takes (what renderScene draws with, before
/// the sample count is fitted to the context).
WTIVHOST_API RenderOptions renderOptions(SoNode *root, const RenderRequest &request);

/// An image rendered, or why there is none.
struct RenderResult {
  /// width * height pixels of 4 bytes (red, green, blue, alpha; alpha 255 unless the
  /// request asked for a transparent background), the top row first, each row from left to
  /// right.
  std::vector<unsigned char> rgba;
  int width = 0, height = 0;
  int samples = 0; ///< samples per pixel drawn with
  /// What cannot be had as asked (an unknown word in the scene's KdBMRenderOptions, more
  /// samples than the context offers), one entry each; the image is drawn all the same.
  std::vector<std::string> warnings;
  std::string error; ///< why there is no image; empty after a success

  bool ok() const { return error.empty(); }
};

/*!
  Renders root headless (an EGL surfaceless context, a framebuffer object) as kdscene render
  draws it: the camera choice of RenderRequest::viewAll, anti-aliasing, blending and drop
  shadow from the request and the scene's KdBMRenderOptions (renderOptions()). The scene
  itself is left as it was. One framebuffer is kept for the process between renders; call
  from one thread at a time, as for every Coin action.
*/
WTIVHOST_API RenderResult renderScene(SoNode *root, const RenderRequest &request);

/// The most samples per pixel the OpenGL context offers (1 without multisampling), or 0
/// when there is no usable EGL device.
WTIVHOST_API int maxSamples();

/// A colour as kdscene's --background takes it: "black", "white", "grey" (or "gray"),
/// "#RRGGBB", or "R,G,B" with components 0..1. FALSE (color unchanged) for anything else.
WTIVHOST_API bool parseColor(const std::string &text, SbColor &color);

/// The transparency a `blending` word names (any case): "solid" (NONE), "blend"
/// (SORTED_OBJECT_BLEND), "add" (SORTED_OBJECT_ADD), "screen_door", "sorted_layers"
/// (SORTED_LAYERS_BLEND). FALSE for another word.
WTIVHOST_API bool transparencyOfWord(const std::string &word,
                                     SoGLRenderAction::TransparencyType &type);

/// The samples per pixel an `aastring` word names (any case): "none" 1, "2x", "4x", "8x",
/// "16x"; 0 for another word.
WTIVHOST_API int samplesOfWord(const std::string &word);

} // namespace wtivhost
