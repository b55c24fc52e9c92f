// kdscene render: a PNG of the scene, drawn headless.

#include "CommandLine.h"
#include "Commands.h"
#include "OutputFile.h"
#include "Progress.h"
#include "RenderFlags.h"
#include "SceneInput.h"

#include <wtivhost/Init.h>
#include <wtivhost/LayoutReport.h>
#include <wtivhost/Png.h>
#include <wtivhost/Render.h>

#include <Inventor/nodes/SoSeparator.h>
#include <cctype>
#include <cstdio>
#include <iostream>

namespace kdscene {

namespace {
bool endsWithPng(const std::string &name)
{
  if (name.size() < 4)
    return false;
  std::string tail = name.substr(name.size() - 4);
  for (char &c : tail)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".png";
}
} // namespace

bool writeImage(const wtivhost::RenderResult &image, const std::string &out, std::string &error)
{
  // Standard output takes the PNG as it is encoded: no crash can stop it half way.
  if (out == "-") {
    error = wtivhost::writePng(image, stdout, "standard output").error;
    return error.empty();
  }
  OutputFile file;
  if (!file.open(out, error))
    return false;
  error = wtivhost::writePng(image, file.file(), out).error;
  return error.empty() && file.commit(error);
}

int runRender(const std::vector<std::string> &args)
{
  std::vector<std::string> valued = renderValuedOptions();
  valued.insert(valued.end(), {"-o", "--output"});
  CommandLine cl(args, renderFlagOptions(), valued);
  if (!cl.ok())
    return usageError("render", cl.getError());
  if (cl.positional().size() != 1)
    return usageError("render", "expects exactly one FILE");
  const std::string out = cl.has("-o") ? cl.value("-o") : cl.value("--output");
  if (out.empty())
    return usageError("render", "missing -o OUT.png");
  if (out != "-" && !endsWithPng(out))
    return usageError("render", "cannot write '" + out +
                                    "': the one image format is PNG; name the output *.png, "
                                    "or - for standard output");
  wtivhost::RenderRequest request;
  std::string message;
  if (!takeRenderFlags(cl, request, message))
    return usageError("render", message);

  wtivhost::init();
  Progress progress("render");
  SoSeparator *root = readInput(cl.positional()[0]);
  if (!root)
    return kSceneError;
  // Buttons the layout could not use are drawn as they stand, text nodes whose font style
  // is no FontStyle with a default one; say so.
  printWarnings("render", wtivhost::layoutReport(root).warnings);

  Progress::phase("drawing");
  const wtivhost::RenderResult image = wtivhost::renderScene(root, request);
  root->unref();
  printWarnings("render", image.warnings);
  std::string error = image.error;
  Progress::phase("writing");
  if (out == "-")
    progress.finish(); // standard output may be the same terminal
  if (image.ok())
    writeImage(image, out, error);
  progress.finish();
  if (!error.empty()) {
    std::cerr << "kdscene render: " << error << "\n";
    return kSceneError;
  }
  return kOk;
}

} // namespace kdscene
