#pragma once
// A rendered image as a PNG file, in memory or on disk.

#include <wtivhost/Export.h>
#include <wtivhost/Render.h>
#include <wtivhost/SceneWriter.h>

#include <cstdio>
#include <string>
#include <vector>

namespace wtivhost {

/// The bytes of a PNG file, or why there are none.
struct PngResult {
  std::vector<unsigned char> bytes;
  std::string error; ///< empty after a success
  bool ok() const { return error.empty(); }
};

/// Encodes a rendered image as an 8-bit RGBA PNG. A result without an image is an error.
WTIVHOST_API PngResult encodePng(const RenderResult &image);

/// Writes the image as PNG to the file at `path` (made or emptied).
WTIVHOST_API WriteResult writePng(const RenderResult &image, const std::string &path);

/// Writes the image as PNG to an open file (standard output, say), which is flushed and left
/// open; `name` stands for it in messages.
WTIVHOST_API WriteResult writePng(const RenderResult &image, std::FILE *file,
                                  const std::string &name);

} // namespace wtivhost
