// kdscene layout: what the layout made of every button and text node.

#include "CommandLine.h"
#include "Commands.h"
#include "Progress.h"
#include "SceneInput.h"

#include <wtivhost/Init.h>
#include <wtivhost/LayoutReport.h>

#include <Inventor/nodes/SoSeparator.h>
#include <iostream>

namespace kdscene {

int runLayout(const std::vector<std::string> &args)
{
  CommandLine cl(args, {"--json"}, {});
  if (!cl.ok())
    return usageError("layout", cl.getError());
  if (cl.positional().size() != 1)
    return usageError("layout", "expects exactly one FILE");

  wtivhost::init();
  Progress progress("layout");
  SoSeparator *root = readInput(cl.positional()[0]);
  if (!root)
    return kSceneError;
  Progress::phase("writing");
  const wtivhost::LayoutReport report = wtivhost::layoutReport(
      root, cl.has("--json") ? wtivhost::ReportFormat::Json : wtivhost::ReportFormat::Text);
  printWarnings("layout", report.warnings);
  progress.finish(); // standard output may be the same terminal
  std::cout << report.report;
  root->unref();
  return kOk;
}

} // namespace kdscene
