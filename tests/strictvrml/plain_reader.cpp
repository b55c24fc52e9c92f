// A VRML 2.0 reader that knows none of the library's classes: plain Coin. It reads a file
// and lists what it found, one line each:
//   node <type> <name>                      every node, through children and node fields
//   route <node>.<field> <node>.<field>     every connection into a field, from a field or
//                                           from a VRML sensor or interpolator
//   text <node> <line>                      the lines of every VRML Text
//   info <line>                             the info strings of every WorldInfo
// Exit status 1 when the file cannot be read. Coin's reader recurses once per level of
// nesting: the program runs itself again with a main-thread stack of 1 GiB when the limit it
// was started with is lower.

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/VRMLnodes/SoVRMLText.h>
#include <Inventor/VRMLnodes/SoVRMLWorldInfo.h>
#include <Inventor/engines/SoEngineOutput.h>
#include <Inventor/engines/SoNodeEngine.h>
#include <Inventor/fields/SoField.h>
#include <Inventor/fields/SoFieldData.h>
#include <Inventor/fields/SoMFNode.h>
#include <Inventor/fields/SoSFNode.h>
#include <Inventor/lists/SoFieldList.h>
#include <Inventor/misc/SoChildList.h>
#include <Inventor/nodes/SoSeparator.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>

// Plain Coin's reader makes the node of `width = Sphere { radius 2 }.radius` with nothing
// holding it (a connection does not reference its source), so a plain reader of such a file
// leaks that node. This program stands for such a reader: in the sanitizer build what Coin
// leaks here is Coin's (the unwinder stops inside Coin, so only the library can be named).
// The library's own reader, which holds those nodes, stays checked.
extern "C" const char *__lsan_default_suppressions()
{
  return "leak:libCoin.so\n";
}

namespace {
std::set<SoNode *> seen;

const char *nameOf(const SoFieldContainer *fc)
{
  const SbName n = fc->isOfType(SoBase::getClassTypeId())
                       ? static_cast<const SoBase *>(fc)->getName()
                       : SbName::empty();
  return n.getLength() ? n.getString() : "-";
}

void walk(SoNode *node)
{
  if (!node || seen.count(node))
    return;
  seen.insert(node);
  std::printf("node %s %s\n", node->getTypeId().getName().getString(), nameOf(node));
  if (node->isOfType(SoVRMLText::getClassTypeId())) {
    SoVRMLText *t = static_cast<SoVRMLText *>(node);
    for (int i = 0; i < t->string.getNum(); ++i)
      std::printf("text %s %s\n", nameOf(node), t->string[i].getString());
  }
  if (node->isOfType(SoVRMLWorldInfo::getClassTypeId())) {
    SoVRMLWorldInfo *w = static_cast<SoVRMLWorldInfo *>(node);
    for (int i = 0; i < w->info.getNum(); ++i)
      std::printf("info %s\n", w->info[i].getString());
  }
  const SoFieldData *fd = node->getFieldData();
  for (int i = 0; fd && i < fd->getNumFields(); ++i) {
    SoField *f = fd->getField(node, i);
    SoFieldList masters;
    f->getConnections(masters);
    for (int m = 0; m < masters.getLength(); ++m) {
      SbName from;
      SoFieldContainer *fc = masters[m]->getContainer();
      fc->getFieldName(masters[m], from);
      std::printf("route %s.%s %s.%s\n", nameOf(fc), from.getString(), nameOf(node),
                  fd->getFieldName(i).getString());
    }
    SoEngineOutput *output = nullptr;
    if (f->getConnectedEngine(output) && output->isNodeEngineOutput()) {
      SbName from;
      output->getNodeContainer()->getOutputName(output, from);
      std::printf("route %s.%s %s.%s\n", nameOf(output->getNodeContainer()), from.getString(),
                  nameOf(node), fd->getFieldName(i).getString());
    }
    if (f->isOfType(SoSFNode::getClassTypeId()))
      walk(static_cast<SoSFNode *>(f)->getValue());
    if (f->isOfType(SoMFNode::getClassTypeId())) {
      SoMFNode *mf = static_cast<SoMFNode *>(f);
      for (int k = 0; k < mf->getNum(); ++k)
        walk((*mf)[k]);
    }
  }
  SoChildList *kids = node->getChildren();
  for (int i = 0; kids && i < kids->getLength(); ++i)
    walk((*kids)[i]);
}

} // namespace

int main(int argc, char **argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: plain_reader FILE\n");
    return 2;
  }
  struct rlimit stack;
  const rlim_t wanted = rlim_t(1) << 30;
  if (!std::getenv("PLAIN_READER_STACK") && getrlimit(RLIMIT_STACK, &stack) == 0 &&
      stack.rlim_cur != RLIM_INFINITY && stack.rlim_cur < wanted &&
      (stack.rlim_max == RLIM_INFINITY || stack.rlim_max >= wanted)) {
    stack.rlim_cur = wanted;
    if (setrlimit(RLIMIT_STACK, &stack) == 0) {
      setenv("PLAIN_READER_STACK", "1", 1);
      execv("/proc/self/exe", argv);
    }
  }
  SoDB::init();
  SoInput in;
  if (!in.openFile(argv[1]))
    return 1;
  SoSeparator *root = SoDB::readAll(&in);
  if (!root)
    return 1;
  root->ref();
  walk(root);
  root->unref();
  return 0;
}
