/*
 * Hands a rendered image's pixels and size to the PNG encoder and returns its error text in the
 * result.
 */
#include <wtivhost/Png.h>

#include "PngEncoder.h"

namespace wtivhost {

PngResult encodePng(const RenderResult &image)
{
  PngResult result;
  // Without the leading "::" the lookup would stop at this namespace's encodePng, which takes one
  // argument.
  if (!::encodePng(image.rgba, image.width, image.height, result.bytes, &result.error) &&
      result.error.empty())
    result.error = "the image could not be encoded";
  return result;
}

WriteResult writePng(const RenderResult &image, const std::string &path)
{
  WriteResult result;
  writePngFile(image.rgba, image.width, image.height, path, &result.error);
  return result;
}

WriteResult writePng(const RenderResult &image, std::FILE *file, const std::string &name)
{
  WriteResult result;
  writePngFile(image.rgba, image.width, image.height, file, name, &result.error);
  return result;
}

} // namespace wtivhost
