// kdscene render: a PNG of the scene, drawn headless.

#include "Commands.h"

namespace kdscene {

int runRender(const std::vector<std::string> &)
{
  return usageError("render", "the headless renderer is not part of this build");
}

} // namespace kdscene
