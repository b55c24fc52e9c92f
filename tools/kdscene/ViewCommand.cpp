// kdscene view: the scene in an SoQt examiner viewer, when the tool is built with SoQt.

#include "Commands.h"

namespace kdscene {

int runView(const std::vector<std::string> &)
{
  return usageError("view", "this kdscene was built without SoQt");
}

} // namespace kdscene
