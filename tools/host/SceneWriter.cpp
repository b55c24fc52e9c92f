#include <wtivhost/SceneWriter.h>

#include "SceneOutput.h"
#include "ScenePlan.h"

#include <Inventor/SoOutput.h>
#include <Inventor/actions/SoWriteAction.h>
#include <Inventor/fields/SoSFNode.h>
#include <Inventor/misc/SoProtoInstance.h>
#include <vrml/VrmlStrictWriter.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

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

// What an Inventor write changes in the scene while Coin's writer runs, put back after: each
// expanded PROTO instance lets go of its body, so that Coin writes the body's nodes rather
// than the instance; a node field set to no node reads as unset (Coin's Inventor reader
// does not take "NULL" there, and no node is what an unset node field holds).
class InventorView {
public:
  explicit InventorView(const ScenePlan &plan) : plan(plan)
  {
    for (SoProtoInstance *inst : plan.getExpanded()) {
      this->roots.push_back(inst->getRootNode());
      inst->setRootNode(nullptr);
    }
    for (SoSFNode *field : plan.getEmptyNodeFields())
      field->setDefault(TRUE);
  }
  ~InventorView()
  {
    for (size_t i = 0; i < this->roots.size(); ++i)
      this->plan.getExpanded()[i]->setRootNode(this->roots[i]);
    for (SoSFNode *field : this->plan.getEmptyNodeFields())
      field->setDefault(FALSE);
  }
  InventorView(const InventorView &) = delete;
  InventorView &operator=(const InventorView &) = delete;

private:
  const ScenePlan &plan;
  std::vector<SoNode *> roots;
};

WriteResult writeTo(SoNode *root, Format format, const Target &target)
{
  WriteResult result;
  if (format == Format::StrictVrml) {
    SoOutput out;
    target.aim(out);
    VrmlStrictWriter writer;
    if (writer.write(root, &out)) {
      result.leftOut = writer.getLeftOut();
      result.approximated = writer.getApproximated();
      result.lostRoutes = writer.getLostRoutes();
    } else {
      result.error = writer.getError();
    }
    target.collect(out);
    return result;
  }
  // Names and routes are planned first; Coin's writer then writes the nodes and their
  // values, and the output puts names and values right for the format as they are written
  // (see SceneOutput).
  const bool vrml = format == Format::Vrml;
  ScenePlan plan(root, vrml);
  {
    std::unique_ptr<InventorView> view(vrml ? nullptr : new InventorView(plan));
    SceneOutput out(vrml, &plan);
    target.aim(out);
    SoWriteAction wa(&out);
    wa.apply(root);
    out.writeRoutes(plan.getRoutes());
    target.collect(out);
    result.notKept = out.getNotKept();
  }
  result.lostRoutes = plan.getLostRoutes();
  return result;
}

} // namespace

WriteResult writeScene(SoNode *root, Format format, const std::string &path)
{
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
