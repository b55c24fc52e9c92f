#pragma once
// The one libpng writer: an RGBA image as the bytes of a PNG file, in memory or in a file.

#include <cstdio>
#include <string>
#include <vector>

/// Encodes width x height RGBA pixels (top row first, as HeadlessRenderer::getPixels() gives
/// them) as an 8-bit RGBA PNG into png. Returns false and sets *error (when not NULL) for an
/// empty image, a pixel buffer of the wrong size or a libpng failure; png is then empty.
bool encodePng(const std::vector<unsigned char> &pixels, int width, int height,
               std::vector<unsigned char> &png, std::string *error);

/// Writes the same PNG to an open file (standard output, say), which is flushed and left
/// open; `name` stands for it in messages.
bool writePngFile(const std::vector<unsigned char> &pixels, int width, int height, std::FILE *file,
                  const std::string &name, std::string *error);

/// Writes the same PNG to the file at `path`, made or emptied.
bool writePngFile(const std::vector<unsigned char> &pixels, int width, int height,
                  const std::string &path, std::string *error);
