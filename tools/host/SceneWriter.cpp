#include <wtivhost/SceneWriter.h>

#include "SceneOutput.h"

#include <Inventor/SoOutput.h>
#include <Inventor/actions/SoWriteAction.h>
#include <Inventor/misc/SoProto.h>
#include <vrml/VrmlStrictWriter.h>
#include <wtivnodes/KdSceneSearch.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace wtivhost {

namespace {

// Where a write goes: an open file, or a text in memory.
struct Target {
  std::FILE *file = nullptr;
  std::string *text = nullptr;

  void aim(SoOutput &out) const
  {
    if (file)
      out.setFilePointer(file);
    else
      out.setBuffer(std::malloc(1 << 16), 1 << 16, std::realloc);
  }
  // Takes what was written into memory; the buffer is the caller's to free.
  void collect(SoOutput &out) const
  {
    if (!text)
      return;
    void *buffer = nullptr;
    size_t size = 0;
    out.getBuffer(buffer, size);
    text->assign(static_cast<char *>(buffer), size);
    std::free(buffer);
  }
};

// Why the scene is not written in `format` at all (empty when it is): nothing is written,
// no file is made.
std::string refusal(SoNode *root, Format format)
{
  // Coin writes PROTO definitions and instances into an Inventor file as it would into a
  // VRML 2.0 one, and its reader then rejects the file.
  if (format == Format::Inventor &&
      KdSceneSearch::firstOfType(root, SoProto::getClassTypeId()) != NULL)
    return "the scene holds PROTO definitions, which an Open Inventor file cannot hold "
           "(Coin would write a file it cannot read back); write it as VRML 2.0, plain or "
           "strict";
  return std::string();
}

WriteResult writeTo(SoNode *root, Format format, const Target &target)
{
  WriteResult result;
  result.error = refusal(root, format);
  if (!result.error.empty())
    return result;
  if (format == Format::StrictVrml) {
    SoOutput out;
    target.aim(out);
    VrmlStrictWriter writer;
    if (writer.write(root, &out)) {
      result.leftOut = writer.getLeftOut();
      result.lostRoutes = writer.getLostRoutes();
    } else {
      result.error = writer.getError();
    }
    target.collect(out);
    return result;
  }
  // Written as it goes, names and values put right for the format (see SceneOutput).
  SceneOutput out(format == Format::Vrml);
  target.aim(out);
  SoWriteAction wa(&out);
  wa.apply(root);
  target.collect(out);
  return result;
}

} // namespace

WriteResult writeScene(SoNode *root, Format format, const std::string &path)
{
  WriteResult refused;
  refused.error = refusal(root, format);
  if (!refused.ok())
    return refused;
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (!file) {
    WriteResult result;
    result.error = "cannot write " + path + ": " + std::strerror(errno);
    return result;
  }
  WriteResult result = writeScene(root, format, file, path);
  if (std::fclose(file) != 0 && result.ok())
    result.error = "error while writing " + path;
  return result;
}

WriteResult writeScene(SoNode *root, Format format, std::FILE *file, const std::string &name)
{
  Target target;
  target.file = file;
  WriteResult result = writeTo(root, format, target);
  const bool flushed = std::fflush(file) == 0 && std::ferror(file) == 0;
  if (!flushed && result.ok())
    result.error = "error while writing " + name;
  return result;
}

WriteResult writeSceneToText(SoNode *root, Format format, std::string &text)
{
  Target target;
  target.text = &text;
  return writeTo(root, format, target);
}

} // namespace wtivhost
