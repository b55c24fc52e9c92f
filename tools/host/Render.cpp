/*
  The render sequence every host draws a scene with: the request checked, the options taken
  from the request and the scene's first KdBMRenderOptions, the sample count fitted to the
  context, the view prepared (camera, headlight, clipping planes), then one render of the
  process's headless renderer.
*/

#include <wtivhost/Render.h>

#include "HeadlessRenderer.h"
#include "ViewSetup.h"

#include <Inventor/SbViewportRegion.h>
#include <Inventor/SoFullPath.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/nodes/SoCamera.h>
#include <Inventor/nodes/SoSeparator.h>
#include <wtivnodes/KdBMRenderOptions.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <new>

namespace wtivhost {

namespace {

std::string lowered(std::string word)
{
  for (char &c : word)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return word;
}

const KdBMRenderOptions *firstOptions(SoNode *root)
{
  SoSearchAction search;
  search.setType(KdBMRenderOptions::getClassTypeId());
  search.setInterest(SoSearchAction::FIRST);
  search.setSearchingAll(TRUE);
  search.apply(root);
  const SoFullPath *path = static_cast<const SoFullPath *>(search.getPath());
  return path ? static_cast<const KdBMRenderOptions *>(path->getTail()) : nullptr;
}

std::string checkRequest(SoNode *root, const RenderRequest &request)
{
  if (!root)
    return "no scene to render";
  const std::string most = std::to_string(kMaxImageSide);
  if (request.width < 1 || request.height < 1 || request.width > kMaxImageSide ||
      request.height > kMaxImageSide)
    return "image size " + std::to_string(request.width) + "x" + std::to_string(request.height) +
           " out of range (1.." + most + " each)";
  if (request.samples < 0 || request.samples > kMaxSamples)
    return "samples " + std::to_string(request.samples) + " out of range (1.." +
           std::to_string(kMaxSamples) + ", or 0 for the default)";
  return std::string();
}

// The sample count for a context that offers at most `offered`: the asked-for count, or
// the default, clamped (with a warning) to what is offered.
int fitSamples(const RenderOptions &options, int offered, std::vector<std::string> &warnings)
{
  const int most = std::max(offered, 1);
  if (options.samples == 0)
    return std::min(kDefaultSamples, most);
  if (options.samples > most) {
    warnings.push_back(options.samplesOrigin + " asks for " + std::to_string(options.samples) +
                       " samples; this OpenGL context offers at most " + std::to_string(most) +
                       ", which are used");
    return most;
  }
  return options.samples;
}

DropShadow dropShadowOf(const RenderOptions &options)
{
  DropShadow shadow;
  shadow.on = options.shadowOn;
  shadow.offsetX = options.shadowOffset[0];
  shadow.offsetY = options.shadowOffset[1];
  shadow.fringe = options.shadowFringe;
  shadow.opacity = options.shadowOpacity;
  return shadow;
}

// The image over no background, from the same render on black and on white: a pixel that
// shows the background by (1 - a) is lighter by that on white, so a is what the two leave
// of each other, and the colour on black is the covering colour times a (which keeps a
// drop shadow, black over the background, as alpha alone).
std::vector<unsigned char> withoutBackground(const std::vector<unsigned char> &onBlack,
                                             const std::vector<unsigned char> &onWhite)
{
  std::vector<unsigned char> rgba(onBlack.size());
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    int shown = 0;
    for (int c = 0; c < 3; ++c)
      shown += onWhite[i + c] - onBlack[i + c];
    const int alpha = std::clamp(255 - (shown + 1) / 3, 0, 255);
    for (int c = 0; c < 3; ++c)
      rgba[i + c] = alpha == 0 ? 0
                               : static_cast<unsigned char>(
                                     std::min(255, (onBlack[i + c] * 255 + alpha / 2) / alpha));
    rgba[i + 3] = static_cast<unsigned char>(alpha);
  }
  return rgba;
}

// One renderer for the process: its framebuffer is kept from one render of a size to the next.
HeadlessRenderer &processRenderer()
{
  static HeadlessRenderer *renderer = new HeadlessRenderer;
  return *renderer;
}

} // namespace

int samplesOfWord(const std::string &word)
{
  const std::string w = lowered(word);
  if (w == "none")
    return 1;
  if (w == "2x")
    return 2;
  if (w == "4x")
    return 4;
  if (w == "8x")
    return 8;
  if (w == "16x")
    return 16;
  return 0;
}

bool transparencyOfWord(const std::string &word, SoGLRenderAction::TransparencyType &type)
{
  const std::string w = lowered(word);
  if (w == "solid")
    type = SoGLRenderAction::NONE;
  else if (w == "blend")
    type = SoGLRenderAction::SORTED_OBJECT_BLEND;
  else if (w == "add")
    type = SoGLRenderAction::SORTED_OBJECT_ADD;
  else if (w == "screen_door")
    type = SoGLRenderAction::SCREEN_DOOR;
  else if (w == "sorted_layers")
    type = SoGLRenderAction::SORTED_LAYERS_BLEND;
  else
    return false;
  return true;
}

bool parseColor(const std::string &text, SbColor &color)
{
  if (text == "black")
    return color.setValue(0, 0, 0), true;
  if (text == "white")
    return color.setValue(1, 1, 1), true;
  if (text == "grey" || text == "gray")
    return color.setValue(0.5f, 0.5f, 0.5f), true;
  unsigned int rgb = 0;
  char rest = 0;
  if (text.size() == 7 && text[0] == '#' &&
      std::sscanf(text.c_str() + 1, "%6x%c", &rgb, &rest) == 1) {
    color.setValue(((rgb >> 16) & 0xff) / 255.0f, ((rgb >> 8) & 0xff) / 255.0f,
                   (rgb & 0xff) / 255.0f);
    return true;
  }
  float r, g, b;
  if (std::sscanf(text.c_str(), "%f,%f,%f%c", &r, &g, &b, &rest) == 3 && r >= 0 && r <= 1 &&
      g >= 0 && g <= 1 && b >= 0 && b <= 1) {
    color.setValue(r, g, b);
    return true;
  }
  return false;
}

RenderOptions renderOptions(SoNode *root, const RenderRequest &request)
{
  RenderOptions options;
  options.samples = request.samples;
  options.samplesOrigin = request.samplesOrigin;
  if (request.blending)
    options.transparency = *request.blending;
  if (request.shadow)
    options.shadowOn = *request.shadow;
  const KdBMRenderOptions *node = root ? firstOptions(root) : nullptr;
  if (!node)
    return options;

  if (request.samples == 0 && !node->aastring.isDefault()) {
    const std::string word = node->aastring.getValue().getString();
    const int n = samplesOfWord(word);
    if (n > 0) {
      options.samples = n;
      options.samplesOrigin = "KdBMRenderOptions aastring \"" + word + "\"";
    } else {
      options.warnings.push_back("KdBMRenderOptions aastring \"" + word +
                                 "\" is not known (none, 2x, 4x, 8x, 16x); the default is kept");
    }
  }
  if (!request.blending && !node->blending.isDefault()) {
    const std::string word = node->blending.getValue().getString();
    if (!transparencyOfWord(word, options.transparency))
      options.warnings.push_back("KdBMRenderOptions blending \"" + word +
                                 "\" is not known (solid, blend, add, screen_door, "
                                 "sorted_layers); the default is kept");
  }
  if (!request.shadow)
    options.shadowOn = node->shadowOn.getValue();
  options.shadowOffset = node->shadowOffset.getValue();
  options.shadowFringe = node->shadowFringe.getValue();
  options.shadowOpacity = node->shadowOpacity.getValue();
  return options;
}

int maxSamples()
{
  return HeadlessRenderer::maxSamples();
}

namespace {
// Holds the scene for a render and hands it back to its owner however the render ends.
struct SceneHold {
  SoNode *root;
  explicit SceneHold(SoNode *node) : root(node) { root->ref(); }
  ~SceneHold() { root->unrefNoDelete(); }
};

// The render itself; the scene is held by the caller.
void renderHeld(SoNode *root, const RenderRequest &request, RenderResult &result)
{
  RenderOptions options = renderOptions(root, request);
  result.warnings = std::move(options.warnings);
  // The shadow darkens the background under the scene: on black there is nothing to darken
  // (a transparent background keeps it, as alpha).
  const SbColor &bg = request.background;
  if (options.shadowOn && !request.transparentBackground && bg[0] < 0.05f && bg[1] < 0.05f &&
      bg[2] < 0.05f)
    result.warnings.push_back("the drop shadow cannot show on a black background; give the "
                              "render a lighter one (kdscene: --background COLOR)");
  HeadlessRenderer &renderer = processRenderer();
  if (!renderer.init(&result.error))
    return;
  result.samples = fitSamples(options, HeadlessRenderer::maxSamples(), result.warnings);
  renderer.setSamples(result.samples);
  renderer.setTransparencyType(options.transparency);
  renderer.setDropShadow(dropShadowOf(options));

  PreparedView view =
      prepareView(root, SbViewportRegion(request.width, request.height), request.viewAll);
  struct ViewRelease {
    HeadlessRenderer &renderer;
    SoNode *viewRoot;
    ~ViewRelease()
    {
      renderer.setViewCamera(nullptr);
      viewRoot->unref();
    }
  } release{renderer, view.root};
  renderer.setViewCamera(view.exclusive ? view.camera : nullptr);
  renderer.setAutoClipping(true);
  if (!request.transparentBackground) {
    if (renderer.render(view.root, request.width, request.height, request.background,
                        &result.error))
      result.rgba = renderer.getPixels();
  } else if (renderer.render(view.root, request.width, request.height, SbColor(0, 0, 0),
                             &result.error)) {
    const std::vector<unsigned char> onBlack = renderer.getPixels();
    if (renderer.render(view.root, request.width, request.height, SbColor(1, 1, 1), &result.error))
      result.rgba = withoutBackground(onBlack, renderer.getPixels());
  }
  if (result.error.empty()) {
    result.width = renderer.getWidth();
    result.height = renderer.getHeight();
  }
}
} // namespace

RenderResult renderScene(SoNode *root, const RenderRequest &request)
{
  RenderResult result;
  result.error = checkRequest(root, request);
  if (!result.error.empty())
    return result;
  // Actions applied to a scene nobody holds yet would delete it.
  SceneHold hold(root);
  // No exception leaves the library: a picture too large for the memory there is (a large
  // size with sorted_layers draws 4 times the pixels) fails as any other render does.
  const std::string size = std::to_string(request.width) + "x" + std::to_string(request.height);
  try {
    renderHeld(root, request, result);
  } catch (const std::bad_alloc &) {
    result = RenderResult();
    result.error = "not enough memory to render an image of " + size + " pixels";
  } catch (const std::exception &e) {
    result = RenderResult();
    result.error = "cannot render " + size + ": " + e.what();
  }
  return result;
}

} // namespace wtivhost
