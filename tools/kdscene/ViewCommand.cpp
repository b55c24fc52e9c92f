// kdscene view: the scene in an SoQt examiner viewer, when the tool is built with SoQt.
// The scene is read and laid out before a window is opened, so a file that cannot be read
// is reported the same way as by the other commands, display or not.

#include "CommandLine.h"
#include "Commands.h"

#ifdef KDSCENE_HAVE_SOQT
#include "SceneFile.h"
#include "Toolkit.h"

#include <Inventor/Qt/SoQt.h>
#include <Inventor/Qt/viewers/SoQtExaminerViewer.h>
#include <Inventor/nodes/SoSeparator.h>
#include <cstdlib>
#include <iostream>
#endif

namespace kdscene {

#ifdef KDSCENE_HAVE_SOQT
namespace {
// Qt ends the process when it cannot reach a display; say so plainly instead.
bool haveDisplay()
{
  for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char *value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}
} // namespace
#endif

int runView(const std::vector<std::string> &args)
{
  CommandLine cl(args, {}, {});
  if (!cl.ok()) return usageError("view", cl.getError());
  if (cl.positional().size() != 1) return usageError("view", "expects exactly one FILE");
#ifdef KDSCENE_HAVE_SOQT
  const std::string path = cl.positional()[0];
  initToolkit();
  SoSeparator *root = SceneFile::readReporting(path);
  if (!root) return kSceneError;
  if (!haveDisplay()) {
    std::cerr << "kdscene view: no display (DISPLAY is not set); 'kdscene render' draws "
                 "without one\n";
    root->unref();
    return kSceneError;
  }
  QWidget *window = SoQt::init("kdscene");
  if (!window) {
    std::cerr << "kdscene view: cannot open a window\n";
    root->unref();
    return kSceneError;
  }
  SoQtExaminerViewer *viewer = new SoQtExaminerViewer(window);
  viewer->setSceneGraph(root);
  viewer->setTitle(("kdscene: " + path).c_str());
  viewer->show();
  SoQt::show(window);
  SoQt::mainLoop();
  delete viewer;
  root->unref();
  return kOk;
#else
  return usageError("view", "this kdscene was built without SoQt (install SoQt, e.g. Debian's "
                            "libsoqt520-dev, and build again); 'kdscene render' draws a PNG");
#endif
}

} // namespace kdscene
