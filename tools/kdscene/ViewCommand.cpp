// kdscene view: the scene in an SoQt examiner viewer, when the tool is built with SoQt.
// The scene is read and laid out before a window is opened, so a file that cannot be read
// is reported the same way as by the other commands, display or not.

#include "CommandLine.h"
#include "Commands.h"
#include "RenderFlags.h"

#include <cctype>

#ifdef KDSCENE_HAVE_SOQT
#include "SceneInput.h"

#include <wtivhost/Init.h>
#include <wtivhost/Render.h>
#include <wtivhost/SceneView.h>

#include <GL/gl.h>
#include <Inventor/Qt/SoQt.h>
#include <Inventor/Qt/viewers/SoQtExaminerViewer.h>
#include <Inventor/nodes/SoCamera.h>
#include <Inventor/nodes/SoSeparator.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#endif

namespace kdscene {

#ifdef KDSCENE_HAVE_SOQT
namespace {
// Qt ends the process when it cannot reach a display; say so plainly instead.
bool haveDisplay()
{
  for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char *value = std::getenv(name);
    if (value && *value)
      return true;
  }
  return false;
}

// The examiner viewer, which can write the picture it opens with to a PNG file and close.
class Viewer : public SoQtExaminerViewer {
public:
  explicit Viewer(QWidget *parent) : SoQtExaminerViewer(parent) {}
  using SoQtExaminerViewer::setGLSize; // the size of the viewing area, without decorations
  std::string snapshotPath;
  bool snapshotFailed = false;
  int frames = 0;
  bool done = false;

protected:
  void actualRedraw() override
  {
    SoQtExaminerViewer::actualRedraw();
    // The first frame after the window is mapped can go into a drawable that still has
    // Qt's first small size (Mesa picks the new size up at the next frame) and then stays
    // black on the screen: the viewer draws a second frame right after it.
    if (++frames == 1)
      QTimer::singleShot(0, [this]() { scheduleRedraw(); });
    if (snapshotPath.empty() || frames < 2)
      return;
    const SbVec2s size = getGLSize();
    const int w = size[0], h = size[1];
    wtivhost::RenderResult image;
    image.width = w;
    image.height = h;
    std::vector<unsigned char> raw(static_cast<size_t>(w) * h * 4), &pixels = image.rgba;
    pixels.resize(raw.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(isDoubleBuffer() ? GL_BACK : GL_FRONT);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    const size_t rowBytes = static_cast<size_t>(w) * 4;
    for (int row = 0; row < h; ++row)
      std::memcpy(&pixels[row * rowBytes], &raw[(h - 1 - row) * rowBytes], rowBytes);
    for (size_t i = 3; i < pixels.size(); i += 4)
      pixels[i] = 255;
    std::string error;
    if (!writeImage(image, snapshotPath, error)) {
      std::cerr << "kdscene view: " << error << "\n";
      snapshotFailed = true;
    }
    snapshotPath.clear();
    // The frames can come while the window is being mapped, before the main loop runs:
    // done tells runView not to start it.
    done = true;
    SoQt::exitMainLoop();
  }
};
} // namespace
#endif

int runView(const std::vector<std::string> &args)
{
  std::vector<std::string> valued = renderValuedOptions();
  valued.push_back("--snapshot");
  CommandLine cl(args, renderFlagOptions(), valued);
  if (!cl.ok())
    return usageError("view", cl.getError());
  if (cl.positional().size() != 1)
    return usageError("view", "expects exactly one FILE");
  wtivhost::RenderRequest request;
  std::string message;
  if (!takeRenderFlags(cl, request, message))
    return usageError("view", message);
  if (cl.has("--snapshot")) {
    const std::string name = cl.value("--snapshot");
    std::string tail = name.size() >= 4 ? name.substr(name.size() - 4) : name;
    for (char &c : tail)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (tail != ".png")
      return usageError("view", "cannot write '" + name +
                                    "': the one image format is PNG; name "
                                    "the snapshot *.png");
  }
#ifdef KDSCENE_HAVE_SOQT
  const std::string path = cl.positional()[0];
  wtivhost::init();
  SoSeparator *root = readInput(path);
  if (!root)
    return kSceneError;
  if (!haveDisplay()) {
    std::cerr << "kdscene view: no display (DISPLAY is not set); 'kdscene render' draws "
                 "without one\n";
    root->unref();
    return kSceneError;
  }
  wtivhost::RenderOptions options = wtivhost::renderOptions(root, request);
  if (options.shadowOn)
    options.warnings.push_back("the viewer draws no drop shadow ('kdscene render' does)");
  printWarnings("view", options.warnings);

  QWidget *window = SoQt::init("kdscene");
  if (!window) {
    std::cerr << "kdscene view: cannot open a window\n";
    root->unref();
    return kSceneError;
  }
  // The camera render would use, fitted for the window's first size; the viewer keeps the
  // near and far planes fitted as it moves (automatic clipping planes).
  std::unique_ptr<wtivhost::SceneView> view(
      new wtivhost::SceneView(root, request.width, request.height, request.viewAll));

  Viewer *viewer = new Viewer(window);
  viewer->setSampleBuffers(options.samples > 0 ? options.samples : wtivhost::kDefaultSamples);
  viewer->setTransparencyType(options.transparency);
  viewer->setBackgroundColor(request.background);
  viewer->setAutoClipping(TRUE);
  viewer->setHeadlight(FALSE); // the prepared view brings one when the scene has no light
  viewer->setSceneGraph(view->getRoot());
  viewer->setCamera(view->getCamera());
  viewer->setTitle(("kdscene: " + path).c_str());
  if (cl.has("--snapshot"))
    viewer->snapshotPath = cl.value("--snapshot");
  viewer->show();
  // The viewing area gets the asked-for size: the window grows by what the viewer's
  // decorations (wheels, buttons) take around it.
  {
    const QSize whole = viewer->getWidget()->size(), area = viewer->getGLWidget()->size();
    window->resize(request.width + whole.width() - area.width(),
                   request.height + whole.height() - area.height());
  }
  SoQt::show(window);
  // The first frame must wait until the window is on the screen with its size: a frame
  // drawn before that goes into a drawable of Qt's first small size and stays black, with
  // nothing to redraw it. Let Qt map and size the window (for at most two seconds), then
  // ask for the first frame.
  {
    QElapsedTimer waited;
    waited.start();
    QWindow *handle = window->windowHandle();
    while ((!handle || !handle->isExposed()) && waited.elapsed() < 2000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      handle = window->windowHandle();
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  QTimer::singleShot(0, [viewer]() { viewer->scheduleRedraw(); });
  if (!viewer->done)
    SoQt::mainLoop();
  const bool failed = viewer->snapshotFailed;
  delete viewer;
  view.reset();
  root->unref();
  return failed ? kSceneError : kOk;
#else
  return usageError("view", "this kdscene was built without SoQt (install SoQt, e.g. Debian's "
                            "libsoqt520-dev, and build again); 'kdscene render' draws a PNG");
#endif
}

} // namespace kdscene
