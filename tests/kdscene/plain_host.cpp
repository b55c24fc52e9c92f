// A host as a plain Coin program writes it: the toolkit and the library started, a scene
// read with SoDB::readAll, the delay queue processed, and nothing of kdscene's. It prints
// every KdMultiButton it finds (hidden switch children included, in search order), one line
// each: `button <width> <height>`, at full float precision. Exit status 1 when the file
// cannot be read.

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/sensors/SoSensorManager.h>
#include <cstdio>
#include <wtivnodes/KdMultiButton.h>
#include <wtivnodes/KdTextGraph.h>
#include <wtivnodes/wtivnodes.h>

int main(int argc, char **argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: plain_host FILE\n");
    return 2;
  }
  wtivnodes::init(); // SoDB::init, Vrml::init and the four classes

  SoInput in;
  if (!in.openFile(argv[1]))
    return 1;
  SoSeparator *root = SoDB::readAll(&in);
  if (!root)
    return 1;
  root->ref();
  // What a viewer's idle processing does between the read and the first frame.
  SoSensorManager *sm = SoDB::getSensorManager();
  for (int round = 0; round < 100 && sm->isDelaySensorPending(); ++round)
    sm->processDelayQueue(FALSE);

  SoSearchAction search;
  search.setType(KdMultiButton::getClassTypeId());
  search.setInterest(SoSearchAction::ALL);
  search.setSearchingAll(TRUE);
  search.apply(root);
  const SoPathList &paths = search.getPaths();
  for (int i = 0; i < paths.getLength(); i++) {
    const KdMultiButton *button =
        static_cast<const KdMultiButton *>(static_cast<SoFullPath *>(paths[i])->getTail());
    std::printf("button %.9g %.9g\n", button->width.getValue(), button->height.getValue());
  }
  search.reset();
  root->unref();
  return 0;
}
