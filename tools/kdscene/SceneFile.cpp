#include "SceneFile.h"

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/SoOutput.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/actions/SoWriteAction.h>
#include <Inventor/errors/SoReadError.h>
#include <Inventor/lists/SoPathList.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/sensors/SoSensorManager.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>

#include <vrml/VrmlStrictWriter.h>
#include <wtivnodes/KdMultiButton.h>

namespace kdscene {

namespace {
struct ErrorSink {
  std::string text;
  std::string memoryName; // what "<memory>" stands for in Coin's messages
};

void collectReadError(const SoError *error, void *data)
{
  ErrorSink *sink = static_cast<ErrorSink *>(data);
  std::string message = error->getDebugString().getString();
  if (!sink->memoryName.empty()) {
    const std::string memory = "<memory>";
    for (size_t at = message.find(memory); at != std::string::npos; at = message.find(memory, at))
      message.replace(at, memory.size(), sink->memoryName);
  }
  sink->text += message;
  if (message.empty() || message.back() != '\n') sink->text += '\n';
}

// Restores Coin's read-error handler when reading ends, however it ends.
class ReadErrorCapture {
public:
  explicit ReadErrorCapture(ErrorSink *sink)
      : oldCB(SoReadError::getHandlerCallback()), oldData(SoReadError::getHandlerData())
  {
    SoReadError::setHandlerCallback(collectReadError, sink);
  }
  ~ReadErrorCapture() { SoReadError::setHandlerCallback(oldCB, oldData); }

private:
  SoErrorCB *oldCB;
  void *oldData;
};
} // namespace

SoSeparator *SceneFile::read(const std::string &path, std::string &errors)
{
  ErrorSink sink;
  SoSeparator *root = nullptr;
  std::string input;
  {
    ReadErrorCapture capture(&sink);
    SoInput in;
    if (path == "-") {
      input.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
      sink.memoryName = "<stdin>";
      in.setBuffer(input.data(), input.size());
    } else if (!in.openFile(path.c_str())) {
      errors = sink.text.empty() ? "cannot open " + path + "\n" : sink.text;
      return nullptr;
    }
    root = SoDB::readAll(&in);
  }
  if (!root) {
    errors = sink.text.empty() ? "cannot read " + path + "\n" : sink.text;
    return nullptr;
  }
  root->ref();
  errors = sink.text; // warnings of a read that succeeded
  layOut(root);
  return root;
}

SoSeparator *SceneFile::readReporting(const std::string &path)
{
  std::string errors;
  SoSeparator *root = read(path, errors);
  std::cerr << errors;
  if (!root) std::cerr << "kdscene: cannot read " << (path == "-" ? "standard input" : path) << "\n";
  return root;
}

void SceneFile::layOut(SoNode *root)
{
  SoSearchAction search;
  search.setType(KdMultiButton::getClassTypeId());
  search.setInterest(SoSearchAction::ALL);
  search.setSearchingAll(TRUE);
  search.apply(root);
  const SoPathList &paths = search.getPaths();
  for (int i = 0; i < paths.getLength(); ++i)
    static_cast<KdMultiButton *>(paths[i]->getTail())->reshape();
  // The passes' own writes schedule delay-queue passes; run them to the end.
  SoSensorManager *sm = SoDB::getSensorManager();
  for (int round = 0; round < 100 && sm->isDelaySensorPending(); ++round)
    sm->processDelayQueue(FALSE);
}

bool SceneFile::write(SoNode *root, const std::string &path, Format format, std::string &error,
                      std::string &notes)
{
  SoOutput out;
  FILE *file = nullptr;
  if (path == "-") {
    out.setFilePointer(stdout);
  } else {
    file = std::fopen(path.c_str(), "wb");
    if (!file) {
      error = "cannot write " + path;
      return false;
    }
    out.setFilePointer(file);
  }
  notes.clear();
  switch (format) {
  case Format::Inventor: {
    SoWriteAction wa(&out);
    wa.apply(root);
    break;
  }
  case Format::Vrml2: {
    out.setHeaderString("#VRML V2.0 utf8");
    SoWriteAction wa(&out);
    wa.apply(root);
    break;
  }
  case Format::StrictVrml: {
    VrmlStrictWriter writer;
    writer.write(root, &out);
    for (const std::string &line : writer.getLeftOut())
      notes += "kdscene convert: left out (no VRML 2.0 equivalent): " + line + "\n";
    break;
  }
  }
  bool ok = true;
  if (file) {
    ok = std::ferror(file) == 0;
    ok = (std::fclose(file) == 0) && ok;
  } else {
    ok = std::fflush(stdout) == 0;
  }
  if (!ok) error = "error while writing " + path;
  return ok;
}

} // namespace kdscene
