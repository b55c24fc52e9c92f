#pragma once
// The options of kdscene render and view: size, background, camera, samples, blending and
// drop shadow, read into a request of the host library.

#include "CommandLine.h"

#include <wtivhost/Render.h>

#include <string>
#include <vector>

namespace kdscene {

/// The options render and view take, flags then valued options, for CommandLine.
std::vector<std::string> renderFlagOptions();
std::vector<std::string> renderValuedOptions();

/// Takes --size, --background, --view-all, --samples, --blending and --shadow into
/// `request`; what the command line leaves out stays to the scene's KdBMRenderOptions. On a
/// bad value returns false with a message for the usage error.
bool takeRenderFlags(const CommandLine &cl, wtivhost::RenderRequest &request, std::string &message);

} // namespace kdscene
