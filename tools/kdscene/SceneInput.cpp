#include "SceneInput.h"

#include <wtivhost/SceneReader.h>

#include <iostream>
#include <iterator>

namespace kdscene {

SoSeparator *readInput(const std::string &path, bool laidOut)
{
  wtivhost::ReadOptions options;
  options.layOut = laidOut;
  wtivhost::ReadResult read;
  if (path == "-") {
    const std::string text((std::istreambuf_iterator<char>(std::cin)),
                           std::istreambuf_iterator<char>());
    read = wtivhost::readSceneText(text, "<stdin>", options);
  } else {
    read = wtivhost::readSceneFile(path, options);
  }
  for (const std::string &w : read.warnings)
    std::cerr << "kdscene: warning: " << w << "\n";
  if (read.status == wtivhost::ReadStatus::Refused)
    std::cerr << "kdscene: " << read.error << "\n";
  if (read.status == wtivhost::ReadStatus::CoinError)
    std::cerr << read.error << "\nkdscene: cannot read " << (path == "-" ? "standard input" : path)
              << "\n";
  return read.root;
}

} // namespace kdscene
