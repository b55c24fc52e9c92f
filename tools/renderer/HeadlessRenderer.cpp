/*!
  \class HeadlessRenderer
  Offscreen rendering with no window system. Coin's own SoOffscreenRenderer needs GLX (it fails
  on indirect GLX and crashes with no display), so this class makes an EGL context on Mesa's
  surfaceless platform, renders into a framebuffer object with an SoGLRenderAction, and reads the
  pixels back with glReadPixels (rows flipped so that the top row comes first).

  The context is a compatibility (legacy) OpenGL context because Coin draws with fixed-function
  GL. It is made once per process and never destroyed: Coin keeps per-context state (GL glue,
  display lists, texture objects) under the cache context number, and both live as long as the
  process.
*/

#include "HeadlessRenderer.h"
#include "PngEncoder.h"
#include "ViewSetup.h"

#define EGL_NO_X11 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <Inventor/C/base/string.h>
#include <Inventor/C/errors/debugerror.h>
#include <Inventor/SbViewportRegion.h>
#include <Inventor/SoFullPath.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/elements/SoGLCacheContextElement.h>
#include <Inventor/nodes/SoCamera.h>
#include <Inventor/nodes/SoNode.h>
#include <wtivnodes/KdSceneSearch.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

void setError(std::string *error, const std::string &message)
{
  if (error)
    *error = message;
}

std::string eglErrorText(const char *what)
{
  char code[32];
  std::snprintf(code, sizeof(code), "0x%04x", static_cast<unsigned>(eglGetError()));
  return std::string(what) + " failed (EGL error " + code + ")";
}

// The framebuffer-object entry points, looked up once through EGL (the GL headers declare them
// only as extension prototypes).
struct FramebufferFunctions {
  PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
  PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
  PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
  PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
  PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
  PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
  PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
  // Multisampling; NULL where the context has none (then every render takes one sample).
  PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC renderbufferStorageMultisample = nullptr;
  PFNGLBLITFRAMEBUFFERPROC blitFramebuffer = nullptr;

  template <typename F> static bool load(F &f, const char *name)
  {
    f = reinterpret_cast<F>(eglGetProcAddress(name));
    return f != nullptr;
  }
  bool loadAll()
  {
    return load(genFramebuffers, "glGenFramebuffers") &&
           load(deleteFramebuffers, "glDeleteFramebuffers") &&
           load(bindFramebuffer, "glBindFramebuffer") &&
           load(genRenderbuffers, "glGenRenderbuffers") &&
           load(deleteRenderbuffers, "glDeleteRenderbuffers") &&
           load(bindRenderbuffer, "glBindRenderbuffer") &&
           load(renderbufferStorage, "glRenderbufferStorage") &&
           load(framebufferRenderbuffer, "glFramebufferRenderbuffer") &&
           load(checkFramebufferStatus, "glCheckFramebufferStatus");
  }
  bool loadMultisample()
  {
    return load(renderbufferStorageMultisample, "glRenderbufferStorageMultisample") &&
           load(blitFramebuffer, "glBlitFramebuffer");
  }
};

// The one EGL context of the process, shared by every renderer.
struct SharedContext {
  bool tried = false;
  bool ready = false;
  std::string failure;
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  uint32_t cacheContext = 0;
  GLint maxSize = 0;
  GLint maxSamples = 1;
  FramebufferFunctions gl;

  bool create();
  bool makeCurrent(std::string *error);
};

SharedContext &sharedContext()
{
  static SharedContext shared;
  return shared;
}

bool hasExtension(const char *list, const char *name)
{
  if (!list)
    return false;
  const size_t len = std::strlen(name);
  for (const char *p = list; (p = std::strstr(p, name)) != nullptr; p += len) {
    if ((p == list || p[-1] == ' ') && (p[len] == ' ' || p[len] == '\0'))
      return true;
  }
  return false;
}

bool SharedContext::create()
{
  const char *clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
    failure = "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless missing)";
    return false;
  }
  auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) {
    failure = "EGL has no eglGetPlatformDisplayEXT";
    return false;
  }
  display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) {
    failure = eglErrorText("eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA)");
    return false;
  }
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor)) {
    failure = eglErrorText("eglInitialize on the surfaceless platform");
    display = EGL_NO_DISPLAY;
    return false;
  }
  const char *displayExtensions = eglQueryString(display, EGL_EXTENSIONS);
  if (!hasExtension(displayExtensions, "EGL_KHR_surfaceless_context")) {
    failure = "EGL display cannot make a context current without a surface "
              "(EGL_KHR_surfaceless_context missing)";
    return false;
  }
  if (!eglBindAPI(EGL_OPENGL_API)) {
    failure = eglErrorText("eglBindAPI(EGL_OPENGL_API)");
    return false;
  }

  // Any config that renders desktop OpenGL; the context draws only into framebuffer objects.
  const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                     EGL_OPENGL_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configCount = 0;
  if (!eglChooseConfig(display, configAttributes, &config, 1, &configCount) || configCount < 1) {
    if (!hasExtension(displayExtensions, "EGL_KHR_no_config_context")) {
      failure = "EGL offers no config for desktop OpenGL";
      return false;
    }
    config = EGL_NO_CONFIG_KHR;
  }

  // Coin draws with fixed-function GL: ask for a compatibility profile, or take the default
  // context (legacy GL) where the profile attribute is not understood.
  const EGLint compatibilityAttributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                            EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
  context = eglCreateContext(display, config, EGL_NO_CONTEXT, compatibilityAttributes);
  if (context == EGL_NO_CONTEXT)
    context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
  if (context == EGL_NO_CONTEXT) {
    failure = eglErrorText("eglCreateContext for OpenGL");
    return false;
  }
  if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
    failure = eglErrorText("eglMakeCurrent with no surface");
    return false;
  }
  if (!gl.loadAll()) {
    failure = "OpenGL context has no framebuffer objects";
    return false;
  }
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
  if (gl.loadMultisample()) {
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    while (glGetError() != GL_NO_ERROR) {
    }
    if (maxSamples < 1)
      maxSamples = 1;
  }
  cacheContext = SoGLCacheContextElement::getUniqueCacheContext();
  return true;
}

bool SharedContext::makeCurrent(std::string *error)
{
  if (eglGetCurrentContext() == context)
    return true;
  if (eglBindAPI(EGL_OPENGL_API) &&
      eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
    return true;
  setError(error, eglErrorText("eglMakeCurrent with no surface"));
  return false;
}

// While a render runs, drops the one warning Coin's GL glue posts for every context that is not
// a GLX context ("Couldn't get current GLX context"; Coin then assumes direct rendering, which
// is right here) and hands every other message on to the handler that was installed before.
class GlxWarningFilter {
public:
  GlxWarningFilter() : savedHandler(cc_debugerror_get_handler(&savedData))
  {
    cc_debugerror_set_handler_callback(&GlxWarningFilter::handle, this);
  }
  ~GlxWarningFilter() { cc_debugerror_set_handler_callback(savedHandler, savedData); }
  GlxWarningFilter(const GlxWarningFilter &) = delete;
  GlxWarningFilter &operator=(const GlxWarningFilter &) = delete;

private:
  static void handle(const cc_debugerror *error, void *data)
  {
    const GlxWarningFilter *self = static_cast<const GlxWarningFilter *>(data);
    const cc_string *text = cc_error_get_debug_string(&error->super);
    const char *chars = text ? cc_string_get_text(text) : nullptr;
    if (chars && std::strstr(chars, "Couldn't get current GLX context"))
      return;
    if (self->savedHandler)
      self->savedHandler(error, self->savedData);
  }

  void *savedData = nullptr;
  cc_debugerror_cb *savedHandler;
};

// The camera a render of scene looks through: the first one the traversal reaches.
SoCamera *firstCamera(SoNode *scene)
{
  return static_cast<SoCamera *>(KdSceneSearch::firstOfType(scene, SoCamera::getClassTypeId()));
}

} // namespace

HeadlessRenderer::HeadlessRenderer()
    : action(nullptr), transparencyType(SoGLRenderAction::SORTED_OBJECT_BLEND), viewCamera(nullptr),
      autoClipping(false), samples(1), framebuffer(0), colorBuffer(0), depthBuffer(0),
      resolveFramebuffer(0), resolveBuffer(0), bufferWidth(0), bufferHeight(0), bufferSamples(0),
      width(0), height(0)
{
}

HeadlessRenderer::~HeadlessRenderer()
{
  releaseFramebuffer();
  delete action;
  if (viewCamera)
    viewCamera->unref();
}

void HeadlessRenderer::setViewCamera(SoCamera *camera)
{
  if (camera)
    camera->ref();
  if (viewCamera)
    viewCamera->unref();
  viewCamera = camera;
}

bool HeadlessRenderer::init(std::string *error)
{
  SharedContext &shared = sharedContext();
  if (!shared.tried) {
    shared.tried = true;
    shared.ready = shared.create();
  }
  if (!shared.ready)
    setError(error, shared.failure);
  return shared.ready;
}

void HeadlessRenderer::setTransparencyType(SoGLRenderAction::TransparencyType type)
{
  transparencyType = type;
}

int HeadlessRenderer::maxSamples()
{
  HeadlessRenderer probe;
  if (!probe.init(nullptr))
    return 0;
  return sharedContext().maxSamples;
}

void HeadlessRenderer::setSamples(int n)
{
  samples = n < 1 ? 1 : n;
}

int HeadlessRenderer::getEffectiveSamples() const
{
  const SharedContext &shared = sharedContext();
  if (!shared.ready)
    return 1;
  return std::min(samples, static_cast<int>(shared.maxSamples));
}

namespace {
// Renderbuffer storage with n samples; n = 1 asks for an ordinary single-sample buffer.
void storage(const FramebufferFunctions &gl, GLuint buffer, int n, GLenum format, int w, int h)
{
  gl.bindRenderbuffer(GL_RENDERBUFFER, buffer);
  if (n > 1)
    gl.renderbufferStorageMultisample(GL_RENDERBUFFER, n, format, w, h);
  else
    gl.renderbufferStorage(GL_RENDERBUFFER, format, w, h);
}

bool complete(const FramebufferFunctions &gl, std::string *error)
{
  const GLenum status = gl.checkFramebufferStatus(GL_FRAMEBUFFER);
  if (status == GL_FRAMEBUFFER_COMPLETE)
    return true;
  char code[32];
  std::snprintf(code, sizeof(code), "0x%04x", static_cast<unsigned>(status));
  setError(error, std::string("framebuffer object incomplete (status ") + code + ")");
  return false;
}
} // namespace

bool HeadlessRenderer::prepareFramebuffer(int w, int h, int n, std::string *error)
{
  SharedContext &shared = sharedContext();
  const FramebufferFunctions &gl = shared.gl;
  if (framebuffer && bufferWidth == w && bufferHeight == h && bufferSamples == n) {
    gl.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    return true;
  }
  releaseFramebuffer();
  // The buffers drawn into: multisampled when n > 1, and then resolved into a single-sample
  // colour buffer of their own before the pixels are read.
  gl.genFramebuffers(1, &framebuffer);
  gl.genRenderbuffers(1, &colorBuffer);
  gl.genRenderbuffers(1, &depthBuffer);
  storage(gl, colorBuffer, n, GL_RGBA8, w, h);
  storage(gl, depthBuffer, n, GL_DEPTH_COMPONENT24, w, h);
  gl.bindRenderbuffer(GL_RENDERBUFFER, 0);
  gl.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer);
  gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
  bool ok = complete(gl, error);
  if (ok && n > 1) {
    gl.genFramebuffers(1, &resolveFramebuffer);
    gl.genRenderbuffers(1, &resolveBuffer);
    storage(gl, resolveBuffer, 1, GL_RGBA8, w, h);
    gl.bindRenderbuffer(GL_RENDERBUFFER, 0);
    gl.bindFramebuffer(GL_FRAMEBUFFER, resolveFramebuffer);
    gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                               resolveBuffer);
    ok = complete(gl, error);
    gl.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  }
  if (!ok) {
    releaseFramebuffer();
    return false;
  }
  bufferWidth = w;
  bufferHeight = h;
  bufferSamples = n;
  return true;
}

void HeadlessRenderer::releaseFramebuffer()
{
  if (!framebuffer && !colorBuffer && !depthBuffer && !resolveFramebuffer && !resolveBuffer)
    return;
  SharedContext &shared = sharedContext();
  // The objects belong to the shared context; it must be current to delete them.
  if (shared.ready && shared.makeCurrent(nullptr)) {
    shared.gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
    for (GLuint *fb : {&framebuffer, &resolveFramebuffer})
      if (*fb)
        shared.gl.deleteFramebuffers(1, fb);
    for (GLuint *rb : {&colorBuffer, &depthBuffer, &resolveBuffer})
      if (*rb)
        shared.gl.deleteRenderbuffers(1, rb);
  }
  framebuffer = colorBuffer = depthBuffer = resolveFramebuffer = resolveBuffer = 0;
  bufferWidth = bufferHeight = bufferSamples = 0;
}

bool HeadlessRenderer::render(SoNode *scene, int w, int h, const SbColor &background,
                              std::string *error)
{
  width = height = 0;
  pixels.clear();
  if (!scene) {
    setError(error, "no scene to render");
    return false;
  }
  if (!init(error))
    return false;
  SharedContext &shared = sharedContext();
  if (w <= 0 || h <= 0 || w > shared.maxSize || h > shared.maxSize) {
    setError(error, "image size " + std::to_string(w) + "x" + std::to_string(h) +
                        " out of range (1.." + std::to_string(shared.maxSize) + ")");
    return false;
  }
  if (!shared.makeCurrent(error))
    return false;
  while (glGetError() != GL_NO_ERROR) {
  }
  // Coin's sorted-layers blending copies the framebuffer into textures, which a multisampled
  // framebuffer does not allow: it is anti-aliased by drawing k x k times the pixels into an
  // ordinary framebuffer and averaging each k x k block instead.
  int n = getEffectiveSamples();
  int k = 1;
  if (n > 1 && transparencyType == SoGLRenderAction::SORTED_LAYERS_BLEND) {
    k = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    while (k > 1 && (w * k > shared.maxSize || h * k > shared.maxSize))
      --k;
    n = 1;
  }
  const int rw = w * k, rh = h * k;
  if (!prepareFramebuffer(rw, rh, n, error))
    return false;

  glDrawBuffer(GL_COLOR_ATTACHMENT0);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glViewport(0, 0, rw, rh);
  // Alpha starts at 0: after the render it tells how much of each pixel the scene covers
  // (the drop shadow is made from it); the image handed out is opaque.
  glClearColor(background[0], background[1], background[2], 0.0f);
  glClearDepth(1.0);
  glEnable(GL_DEPTH_TEST);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Every render starts from identity matrices, whatever the last one left: a light placed
  // before the camera is then given in eye space (see makeViewable()).
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();

  const SbViewportRegion viewport(static_cast<short>(rw), static_cast<short>(rh));
  if (autoClipping) {
    // Actions applied to a scene nobody holds yet would delete it.
    scene->ref();
    SoCamera *camera = viewCamera ? viewCamera : firstCamera(scene);
    if (camera)
      fitClippingPlanes(camera, scene, viewport);
    scene->unrefNoDelete();
  }
  if (!action)
    action = new SoGLRenderAction(viewport);
  action->setViewportRegion(viewport);
  action->setCacheContext(shared.cacheContext);
  action->setTransparencyType(transparencyType);
  {
    scene->ref();
    {
      std::unique_ptr<CamerasPassedOver> passedOver;
      if (viewCamera)
        passedOver.reset(new CamerasPassedOver(scene, viewCamera));
      GlxWarningFilter filter;
      action->apply(scene);
    }
    scene->unrefNoDelete();
  }
  // GL errors raised inside Coin's traversal are Coin's business (its feature probes leave
  // some behind); only the read-back below decides whether the image is good.
  while (glGetError() != GL_NO_ERROR) {
  }

  if (n > 1) {
    // Resolve the samples into the single-sample buffer and read from there.
    shared.gl.bindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    shared.gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFramebuffer);
    shared.gl.blitFramebuffer(0, 0, rw, rh, 0, 0, rw, rh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    shared.gl.bindFramebuffer(GL_FRAMEBUFFER, resolveFramebuffer);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
  }
  // The pixels are read back in bands of whole k x k blocks, each averaged as it comes, so
  // that the memory of the read-back is that of the image handed out, not of the k x k
  // times larger framebuffer. GL's first row is the bottom one; the image keeps the top
  // row first.
  pixels.resize(static_cast<size_t>(w) * h * 4);
  const size_t bandBytesMost = size_t(16) << 20;
  const int bandRows = static_cast<int>(
      std::max<size_t>(1, std::min<size_t>(h, bandBytesMost / (static_cast<size_t>(rw) * k * 4))));
  std::vector<unsigned char> band(static_cast<size_t>(rw) * k * bandRows * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  const unsigned blockArea = static_cast<unsigned>(k * k);
  for (int first = 0; first < h; first += bandRows) {
    // Output rows [first, first + rows) from the top: GL rows from (h - first - rows) * k up.
    const int rows = std::min(bandRows, h - first);
    glReadPixels(0, (h - first - rows) * k, rw, rows * k, GL_RGBA, GL_UNSIGNED_BYTE, band.data());
    for (int r = 0; r < rows; ++r) {
      const int row = first + r;                                    // from the top of the image
      const size_t bandRow = static_cast<size_t>(rows - 1 - r) * k; // from the band's bottom
      unsigned char *out = &pixels[static_cast<size_t>(row) * w * 4];
      if (k == 1) {
        std::memcpy(out, &band[bandRow * rw * 4], static_cast<size_t>(w) * 4);
        continue;
      }
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 4; ++c) {
          unsigned sum = 0;
          for (int j = 0; j < k; ++j)
            for (int i = 0; i < k; ++i)
              sum += band[((bandRow + j) * rw + static_cast<size_t>(x) * k + i) * 4 + c];
          out[static_cast<size_t>(x) * 4 + c] =
              static_cast<unsigned char>((sum + blockArea / 2) / blockArea);
        }
    }
  }
  const GLenum glError = glGetError();
  shared.gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
  if (glError != GL_NO_ERROR) {
    char code[32];
    std::snprintf(code, sizeof(code), "0x%04x", static_cast<unsigned>(glError));
    setError(error, std::string("OpenGL error ") + code + " while reading the image back");
    pixels.clear();
    return false;
  }
  if (shadow.on)
    applyDropShadow(pixels, w, h, background, shadow);
  for (size_t i = 3; i < pixels.size(); i += 4)
    pixels[i] = 255;
  width = w;
  height = h;
  return true;
}

SbColor HeadlessRenderer::getPixel(int x, int y) const
{
  if (x < 0 || y < 0 || x >= width || y >= height)
    return SbColor(0, 0, 0);
  const unsigned char *p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
  return SbColor(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f);
}

bool HeadlessRenderer::writePng(const std::string &path, std::string *error) const
{
  return writePngFile(pixels, width, height, path, error);
}

bool HeadlessRenderer::writePng(std::FILE *file, const std::string &name, std::string *error) const
{
  return writePngFile(pixels, width, height, file, name, error);
}
