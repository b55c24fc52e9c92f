#pragma once
// A thread with a large stack, for work on deeply nested scenes.

#include <wtivhost/Export.h>

#include <cstddef>
#include <functional>
#include <string>

namespace wtivhost {

/// The stack kdscene does its work on: at the nesting limit of the reader (SceneReader.h)
/// the costliest kind of nesting measured needs about 15 MB of it.
constexpr size_t kWorkStackBytes = size_t(1) << 30;

/// Runs `work` on a thread with a stack of `bytes`, waits for it and returns its result.
/// Returns -1 with `error` set when no such thread can be made. Coin's actions recurse once
/// a level of the graph: a host that reads scenes nested deeper than its own stack holds
/// runs its work this way.
WTIVHOST_API int runOnStack(size_t bytes, const std::function<int()> &work, std::string &error);

} // namespace wtivhost
