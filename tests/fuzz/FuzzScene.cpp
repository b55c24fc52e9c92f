/*
  The fuzz harness proper: one input read as a scene in three ways and run through what a
  host does with a scene it has read. The libFuzzer entry point (fuzz_scene.cpp) and the
  replay tests (tests/reliability) both call runScene(), so every fixture in the corpus and
  in tests/fuzz/regressions/ also runs in the ordinary and the sanitizer test builds.

  Before anything is applied the harness leaves alone what Coin itself cannot survive,
  whoever reads it (each with its smallest case):
  - constructs that make Coin open files or run other programs (File, Inline, textures
    with a file name, scripts, shaders, sounds), and SoArray, whose element counts make a
    bounding box of a few bytes take hours;
  - profiles under a Text3 ("ProfileCoordinate2 { point [ ] } LinearProfile { }
    Text3 { parts ALL }": SoText3::generatePrimitives reads its profile list at -1);
  - a node USEd inside its own unfinished body ("DEF B Separator { Separator { USE B":
    Coin frees the node it is reading), and a DEFined node USEd after a second value of the
    same field released it ("VRMLShape { geometry DEF G VRMLBox { } geometry VRMLSphere { } }
    VRMLShape { geometry USE G }": use after free); a field USEd where a node stands, not as a
    connection's source ("DEF B Separator { Separator { USE B.string } }": SoField::read
    reads through a bad pointer), is left alone wherever it stands. A text that USEs what it DEFines
  is first read with those USEs replaced by empty groups; it is read as given only when that read
  succeeds and leaves every named node alive;
  - a VRML Shape whose appearance is another kind of node ("Shape { appearance Box { } }":
    SoVRMLShape::doAction reads it as an Appearance);
  - an engine at the top level of the file, outside every node ("Counter { }"): SoDB::read
    skips it without a reference, and it is never freed. The depth is counted by braces
    outside strings and comments; after a string or comment that holds a brace, every
    engine counts as top-level;
  - PROTO and EXTERNPROTO: Coin's writer reads a NULL pointer on PROTOs nested three deep,
    and a PROTO's interface fields leak;
  - an Inventor indexed shape where normals or materials are bound PER_FACE_INDEXED or
    PER_PART_INDEXED ("NormalBinding { value PER_FACE_INDEXED } Coordinate3 { point [ 0 0 0,
    1 0 0, 1 1 0 ] } IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] }":
    SoIndexedFaceSet::generatePrimitives reads a NULL index list);
  - a non-indexed shape (FaceSet, TriangleStripSet, LineSet, PointSet, QuadMesh) whose
    counts ask for more vertices than the traversal state holds ("Coordinate3 { point [ ] }
    FaceSet { numVertices [ 3 ] }": SoFaceSet::generatePrimitives reads a NULL pointer), a
    count of 0 or below, or too few normals; an indexed shape, Inventor or VRML, whose
    indices name coordinates, normals, colours or texture coordinates it does not have
    ("Coordinate3 { point [ 0 0 0 ] } IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] }"), or a
    VRML one whose `coord`, `normal`, `color` or `texCoord` holds another kind of node (or
    an Inventor one whose `vertexProperty` does).
    These are found by a callback traversal that looks at the state where each such shape
    stands and draws none of them; it goes into every child of a Switch, as Coin's VRML
    conversion does;
  - a VRML IndexedFaceSet without `coord` ("IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] }"
    in a VRML 2.0 file: SoVRMLIndexedFaceSet::generatePrimitives reads a NULL pointer);
  - graphs that reach themselves through a path that every traversal follows (a group
    holding itself), which overflow Coin's recursive traversal;
  - graphs whose traversal is exponentially larger than the file (USE of USE of USE...).
  Faults the fuzzer found in our own node classes are fixed, not steered around; their
  fixtures are in regressions/ and replayed by the tests.

  Field connections are read and run like everything else, with two faults of Coin's
  reader handled here (a suppression by function name cannot catch them: Debian's Coin has
  no frame pointers, so LeakSanitizer's fast unwinder records only the allocating frame):
  - a field-to-field connection holds no reference to its source's node, so an unnamed
    source node is never freed ("Cube { width 1 = Sphere { }.radius }"). After each read
    the harness references every source container nobody references, and releases them
    after the scene: they are freed, and checked like any other node;
  - when a connection does not parse after its source was read ("width 1 = Sphere { }",
    "= Sphere { }.nothing"), or Coin ignores it because the fields do not connect
    ("width 1 = Calculator { }.E"), or the read fails later in the node that holds it
    ("Cube { width = Calculator { }.a" at the end of the text), the source is lost inside
    the reader. A text with an '=' is first read with leak checking off; when Coin reports
    such a connection (its messages are told apart by their words) or the read fails, the
    input goes no further. Otherwise the scene is released and the text read again with
    leak checking on, so everything the real run allocates is checked.

  One input in kRenderShare (chosen by a hash of its bytes, so a replay renders the same
  ones) is also rendered through the headless renderer (tools/renderer): a small image, one
  sample, after the layout, with a camera and a light added when the scene has none.

  A cycle that runs through a field no traversal follows (`attachTo`, `alternateRep`,
  `fontStyle`) or through a text node's `alternateImage` (the text node's traversal stops
  when it reaches itself) is kept and run like any other scene; afterwards the harness takes
  apart the scene and every copy it made, so that they are freed and LeakSanitizer sees only
  real leaks (named nodes stay in Coin's name dictionary, where they count as reachable).
*/

#include "FuzzScene.h"

#include <wtivhost/BraceLexer.h>
#include <wtivhost/Init.h>
#include <wtivhost/LayoutReport.h>
#include <wtivhost/Render.h>
#include <wtivhost/SceneLayout.h>
#include <wtivhost/SceneReader.h>
#include <wtivhost/SceneWriter.h>

#include <bzlib.h>
#include <nlohmann/json.hpp>
#include <unistd.h>
#include <zlib.h>

#ifdef WTIV_FUZZ_RENDER
#include "HeadlessRenderer.h"
#include "ViewSetup.h"
#endif

#include <Inventor/SbViewportRegion.h>
#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/SoOutput.h>
#include <Inventor/VRMLnodes/SoVRMLAppearance.h>
#include <Inventor/VRMLnodes/SoVRMLColor.h>
#include <Inventor/VRMLnodes/SoVRMLCoordinate.h>
#include <Inventor/VRMLnodes/SoVRMLIndexedFaceSet.h>
#include <Inventor/VRMLnodes/SoVRMLIndexedShape.h>
#include <Inventor/VRMLnodes/SoVRMLNormal.h>
#include <Inventor/VRMLnodes/SoVRMLShape.h>
#include <Inventor/VRMLnodes/SoVRMLTextureCoordinate.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/actions/SoWriteAction.h>
#include <Inventor/elements/SoCoordinateElement.h>
#include <Inventor/elements/SoNormalBindingElement.h>
#include <Inventor/elements/SoNormalElement.h>
#include <Inventor/engines/SoEngine.h>
#include <Inventor/engines/SoEngineOutput.h>
#include <Inventor/engines/SoNodeEngine.h>
#include <Inventor/errors/SoDebugError.h>
#include <Inventor/errors/SoMemoryError.h>
#include <Inventor/errors/SoReadError.h>
#include <Inventor/fields/SoMFNode.h>
#include <Inventor/fields/SoSFNode.h>
#include <Inventor/lists/SoFieldList.h>
#include <Inventor/lists/SoNodeList.h>
#include <Inventor/lists/SoTypeList.h>
#include <Inventor/nodes/SoFaceSet.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoIndexedFaceSet.h>
#include <Inventor/nodes/SoIndexedShape.h>
#include <Inventor/nodes/SoLineSet.h>
#include <Inventor/nodes/SoMaterialBinding.h>
#include <Inventor/nodes/SoNonIndexedShape.h>
#include <Inventor/nodes/SoNormalBinding.h>
#include <Inventor/nodes/SoPointSet.h>
#include <Inventor/nodes/SoQuadMesh.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoShape.h>
#include <Inventor/nodes/SoSwitch.h>
#include <Inventor/nodes/SoTriangleStripSet.h>
#include <Inventor/nodes/SoVertexProperty.h>
#include <Inventor/nodes/SoVertexShape.h>
#include <Inventor/sensors/SoSensorManager.h>
#include <vrml/Vrml.h>
#include <vrml/VrmlCountAction.h>
#include <vrml/VrmlNode.h>
#include <vrml/VrmlStrictWriter.h>
#include <wtivnodes/KdBMRenderOptions.h>
#include <wtivnodes/KdInfo.h>
#include <wtivnodes/KdMultiButton.h>
#include <wtivnodes/KdTextGraph.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WTIV_FUZZ_LSAN 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define WTIV_FUZZ_LSAN 1
#endif
#ifdef WTIV_FUZZ_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace wtivfuzz {
namespace {

// Traversal paths a scene may have before the harness leaves it alone: a few thousand
// nodes' worth, enough for every real scene in the corpus, small enough for fast runs.
const double kMaxPaths = 20000.0;
// Layout passes measure their content: buttons times paths is bounded the same way.
const double kMaxLayoutWork = 200000.0;
// Rounds of the delay queue after the layout; a chain of passes ends after two.
const int kDelayRounds = 8;
// One input in this many is rendered; the size of the image, in pixels each way.
const unsigned kRenderShare = 4;
const int kRenderSize = 24;
// The render harness's image, in pixels each way (one sample).
const int kSurfaceRenderSize = 16;

void silentError(const SoError *, void *) {}

// Set when Coin's reader reports a field connection that does not parse after its source
// was read, or that it ignores because the fields do not connect (SoField::readConnection's
// messages: the source is then lost).
bool brokenConnection = false;

// TRUE for a read error after which Coin has lost a connection's source.
bool losesSource(const std::string &text)
{
  for (const char *words : {"premature EOF", "expected field connection token",
                            "no field or output", "connection will be ignored"}) {
    if (text.find(words) != std::string::npos)
      return true;
  }
  return false;
}

void readError(const SoError *error, void *)
{
  if (losesSource(error->getDebugString().getString()))
    brokenConnection = true;
}

// Leak checking off for what is allocated while it lives (sanitizer builds only).
struct LeakChecksOff {
#ifdef WTIV_FUZZ_LSAN
  LeakChecksOff()
  {
    __lsan_disable();
  }
  ~LeakChecksOff()
  {
    __lsan_enable();
  }
#else
  LeakChecksOff() {}
  ~LeakChecksOff() {}
#endif
  LeakChecksOff(const LeakChecksOff &) = delete;
};

// Identifiers the harness refuses, whole words only ("alternateImage" is not "Image").
const char *const kSteeredWords[] = {
    // Coin opens files or URLs for these.
    "File",
    "SoFile",
    "Inline",
    "WWWInline",
    "SoWWWInline",
    "VRMLInline",
    "Image",
    "SoImage",
    "Texture2",
    "SoTexture2",
    "Texture3",
    "SoTexture3",
    "ImageTexture",
    "MovieTexture",
    "TextureCubeMap",
    "SoTextureCubeMap",
    "SceneTexture2",
    "SoSceneTexture2",
    "BumpMap",
    "SoBumpMap",
    "Script",
    "ShaderProgram",
    "ShaderObject",
    "VertexShader",
    "FragmentShader",
    "GeometryShader",
    "SoShaderProgram",
    "SoVertexShader",
    "SoFragmentShader",
    "SoGeometryShader",
    "AudioClip",
    "Sound",
    "SoVRMLAudioClip",
    "SoVRMLSound",
    "filename",
    "url",
    // Coin's PROTOs: writing PROTOs nested three deep reads a NULL pointer
    // ("PROTO A [ ] { PROTO B [ ] { PROTO C [ ] { Group { } } C { } } B { } } A { }" in a
    // VRML 2.0 file, SoOutput::removeDEFNode), and PROTO interfaces leak their fields.
    "PROTO",
    "EXTERNPROTO",
    // A node's declaration of its own fields: Coin's reader adds a field the node's class
    // does not have to the list the class shares, and the next node of the class reads
    // through a wild pointer ("Cube { fields [ SFFloat h ] } Cube { }", SoFieldData::read).
    // The host library's reader refuses such a declaration: the read and guards harnesses
    // let the word through.
    "fields",
    // numElements1/2/3 multiply: a few bytes ask for billions of traversals.
    "Array",
    "SoArray",
    // Coin's SoText3::generatePrimitives indexes its profile list with -1 when every profile
    // has no vertex (ProfileCoordinate2 { point [ ] } LinearProfile { } Text3 { parts ALL }).
    "LinearProfile",
    "SoLinearProfile",
    "NurbsProfile",
    "SoNurbsProfile",
};

bool isIdentChar(char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Characters that end a word for the scans below (besides white space and control
// characters). Coin takes commas for white space.
bool endsWord(char c)
{
  return (unsigned char)c <= ' ' || c == 127 || std::strchr("{}[],", c) != NULL;
}

// The words of `text` with their offsets. Strings and comments are not told apart: what a
// quote or a '#' starts depends on where Coin's reader stands, and a scan that took them
// for text could miss a node in them. Seeing too many words only ever makes the harness
// more careful.
std::vector<std::pair<size_t, std::string>> wordsOf(const std::string &text)
{
  std::vector<std::pair<size_t, std::string>> words;
  size_t i = 0;
  while (i < text.size()) {
    if (endsWord(text[i])) {
      i++;
      continue;
    }
    size_t j = i;
    while (j < text.size() && !endsWord(text[j]))
      j++;
    words.push_back({i, text.substr(i, j - i)});
    i = j;
  }
  return words;
}

// A node that USEs itself from inside a node nested in its own body: when the read then
// fails in that inner node, Coin's reader frees the outer node while it is still reading it
// (smallest case: "DEF B Separator { Separator { USE B"). Returns the text with every USE of
// a name DEFined before it replaced by an empty group, or an empty string when there is
// none. (Every such USE, not only those inside their own node: braces inside strings and
// comments make nesting impossible to tell from the text alone.) A USE that names a field
// ("= USE B.string", the source of a field connection) takes no reference to the node, so
// it cannot be in that fault; it is blanked out together with its '=', so that the text
// still reads.
std::string withoutDefinedUses(const std::string &text, std::vector<std::string> &usedNames,
                               bool &ambiguous)
{
  ambiguous = false;
  const std::vector<std::pair<size_t, std::string>> words = wordsOf(text);
  std::vector<std::string> defined;
  struct Replacement {
    size_t offset, length;
    std::string with;
  };
  std::vector<Replacement> uses;
  for (size_t w = 0; w + 1 < words.size(); w++) {
    const std::string &word = words[w].second;
    const std::string &next = words[w + 1].second;
    if (word == "DEF") {
      // Coin reads a DEF name as an identifier: letters, digits, '_' (and, in VRML 2.0
      // files, a few more characters: taking fewer errs on the safe side).
      size_t k = 0;
      while (k < next.size() && (isIdentChar(next[k]) || next[k] == '-'))
        k++;
      if (k > 0)
        defined.push_back(next.substr(0, k));
    } else if (word == "USE") {
      // Coin reads a USE name up to white space and cuts it at its first '.', the rest
      // being a field name. Which other characters after the name it takes as part of it
      // depends on the file kind (all up to white space in Inventor files, "B}" among
      // them): a USE of a defined name followed by anything but white space or '.' cannot
      // be told apart, and the text is left alone.
      const size_t start = words[w + 1].first;
      size_t end = start;
      while (end < text.size() && (unsigned char)text[end] > ' ')
        end++;
      const std::string raw = text.substr(start, end - start);
      const size_t dot = raw.find('.');
      const std::string base = raw.substr(0, dot);
      for (const std::string &name : defined) {
        if (base.compare(0, name.size(), name) == 0 && base.size() != name.size()) {
          ambiguous = true;
          break;
        }
        if (base == name) {
          usedNames.push_back(name);
          if (dot == std::string::npos) {
            // The keyword becomes "Group" and the name "{ }"; what lies around them stays,
            // so that the text reads the same up to the same point.
            uses.push_back({words[w].first, 3, "Group"});
            uses.push_back({start, name.size(), "{ }"});
          } else {
            size_t from = words[w].first;
            size_t before = from;
            while (before > 0 && (unsigned char)text[before - 1] <= ' ')
              before--;
            if (before > 0 && text[before - 1] == '=') {
              from = before - 1;
            } else {
              // A field USEd where a node stands, not as a connection's source: inside the
              // named node's own body Coin's reader then reads through a bad pointer
              // ("DEF B Separator { Separator { USE B.string } }", SoField::read). The
              // text is left alone.
              ambiguous = true;
              break;
            }
            uses.push_back({from, end - from, std::string(end - from, ' ')});
          }
          break;
        }
      }
    }
  }
  if (uses.empty())
    return std::string();
  std::string out(text);
  for (size_t u = uses.size(); u-- > 0;)
    out.replace(uses[u].offset, uses[u].length, uses[u].with);
  return out;
}

// One edge of the scene as the walker sees it.
enum class EdgeKind {
  Child,       // getChildren(): every traversal follows it
  Traversed,   // a node-valued field whose node is traversed, or may be
  Guarded,     // a text node's alternateImage: traversal stops where the node reaches itself
  Untraversed, // attachTo, alternateRep, fontStyle: measured or stored, never traversed
};

struct Edge {
  SoNode *to;
  EdgeKind kind;
};

EdgeKind fieldKind(SoNode *owner, const SbName &name)
{
  if (owner->isOfType(KdMultiButton::getClassTypeId())) {
    if (name == "attachTo")
      return EdgeKind::Untraversed;
  } else if (owner->isOfType(KdTextGraph::getClassTypeId())) {
    if (name == "alternateRep" || name == "fontStyle")
      return EdgeKind::Untraversed;
    if (name == "alternateImage")
      return EdgeKind::Guarded;
  }
  return EdgeKind::Traversed;
}

void edgesOf(SoNode *node, std::vector<Edge> &edges)
{
  edges.clear();
  if (SoChildList *children = node->getChildren()) {
    for (int i = 0; i < children->getLength(); i++) {
      if ((*children)[i])
        edges.push_back({(*children)[i], EdgeKind::Child});
    }
  }
  SoFieldList fields;
  node->getFields(fields);
  for (int i = 0; i < fields.getLength(); i++) {
    SoField *field = fields[i];
    SbName name;
    node->getFieldName(field, name);
    if (field->isOfType(SoSFNode::getClassTypeId())) {
      SoNode *held = static_cast<SoSFNode *>(field)->getValue();
      if (held)
        edges.push_back({held, fieldKind(node, name)});
    } else if (field->isOfType(SoMFNode::getClassTypeId())) {
      SoMFNode *list = static_cast<SoMFNode *>(field);
      for (int j = 0; j < list->getNum(); j++) {
        if ((*list)[j])
          edges.push_back({(*list)[j], fieldKind(node, name)});
      }
    }
  }
}

// Everything the harness learns about a scene before it applies anything.
struct SceneMap {
  std::vector<SoNode *> nodes; // every node reached, once each, in discovery order
  bool cyclic = false;         // some node reaches itself
  bool unsafeCycle = false;    // ... through edges that a traversal follows all the way
  double paths = 0.0;          // traversal paths below the root (saturating)
};

// Iterative depth-first walk: input nesting can be deep, the walker must not be the one
// that overflows the stack.
void walk(SoNode *root, SceneMap &map)
{
  struct Frame {
    SoNode *node;
    std::vector<Edge> edges;
    size_t next;
    EdgeKind via; // the edge this frame was entered by
  };
  enum Mark { OnStack, Done };
  std::unordered_map<SoNode *, Mark> marks;
  std::unordered_map<SoNode *, double> paths;
  std::vector<Frame> stack;

  auto enter = [&](SoNode *node, EdgeKind via) {
    marks[node] = OnStack;
    map.nodes.push_back(node);
    stack.push_back({node, {}, 0, via});
    edgesOf(node, stack.back().edges);
  };
  enter(root, EdgeKind::Child);

  while (!stack.empty()) {
    Frame &top = stack.back();
    if (top.next < top.edges.size()) {
      const Edge edge = top.edges[top.next++];
      auto found = marks.find(edge.to);
      if (found == marks.end()) {
        enter(edge.to, edge.kind);
      } else if (found->second == OnStack) {
        map.cyclic = true;
        // The cycle is the closing edge plus the frames above edge.to on the stack.
        bool broken = edge.kind == EdgeKind::Guarded || edge.kind == EdgeKind::Untraversed;
        for (size_t i = stack.size(); i-- > 0 && stack[i].node != edge.to;) {
          if (stack[i].via == EdgeKind::Guarded || stack[i].via == EdgeKind::Untraversed)
            broken = true;
        }
        if (!broken)
          map.unsafeCycle = true;
      }
      continue;
    }
    // All edges done: paths through this node, counting every edge a traversal may take
    // (an over-estimate that errs on the safe side).
    double count = 1.0;
    for (const Edge &edge : top.edges) {
      auto p = paths.find(edge.to);
      count += (p != paths.end()) ? p->second : 1.0;
      if (count > 1e12)
        count = 1e12;
    }
    paths[top.node] = count;
    marks[top.node] = Done;
    stack.pop_back();
  }
  map.paths = paths[root];
}

// Removes every node-to-node link of the walked nodes, so that the cycles in them no longer
// keep their nodes alive.
void takeApart(const std::vector<SoNode *> &nodes)
{
  // Each node is held while links are cut, so that none is freed under the loop.
  for (SoNode *node : nodes)
    node->ref();
  // Buttons first: with nothing attached and no graph, cutting the links below starts no
  // layout pass over what is still cyclic.
  for (SoNode *node : nodes) {
    if (node->isOfType(KdMultiButton::getClassTypeId())) {
      static_cast<KdMultiButton *>(node)->attachTo.setValue(NULL);
      static_cast<KdMultiButton *>(node)->geometry.setValue(NULL);
    }
  }
  for (SoNode *node : nodes) {
    if (node->isOfType(SoGroup::getClassTypeId()))
      static_cast<SoGroup *>(node)->removeAllChildren();
    SoFieldList fields;
    node->getFields(fields);
    for (int i = 0; i < fields.getLength(); i++) {
      SoField *field = fields[i];
      if (field->isOfType(SoSFNode::getClassTypeId()))
        static_cast<SoSFNode *>(field)->setValue(NULL);
      else if (field->isOfType(SoMFNode::getClassTypeId()))
        static_cast<SoMFNode *>(field)->setNum(0);
    }
  }
  for (SoNode *node : nodes)
    node->unref();
}

// The containers that fields of `nodes` (and of those containers, in turn) are connected
// from and that nobody references: Coin's field-to-field connection takes no reference to
// its source. Each is referenced here; unrefHeld() releases them after the scene.
void holdSources(const std::vector<SoNode *> &nodes, std::vector<SoFieldContainer *> &held)
{
  std::vector<SoFieldContainer *> work(nodes.begin(), nodes.end());
  std::unordered_set<SoFieldContainer *> seen(nodes.begin(), nodes.end());
  while (!work.empty()) {
    SoFieldContainer *container = work.back();
    work.pop_back();
    SoFieldList fields;
    container->getFields(fields);
    for (int i = 0; i < fields.getLength(); i++) {
      SoField *field = fields[i];
      if (!field->isConnected())
        continue;
      std::vector<SoFieldContainer *> sources;
      SoFieldList masters;
      field->getConnections(masters);
      for (int m = 0; m < masters.getLength(); m++)
        sources.push_back(masters[m]->getContainer());
      SoEngineOutput *output = NULL;
      if (field->getConnectedEngine(output) && output)
        sources.push_back(output->getFieldContainer());
      for (SoFieldContainer *source : sources) {
        if (source == NULL || !seen.insert(source).second)
          continue;
        if (source->getRefCount() == 0) {
          source->ref();
          held.push_back(source);
        }
        if (source->isOfType(SoNode::getClassTypeId())) {
          // The source's own graph may hold further connections.
          SceneMap below;
          walk(static_cast<SoNode *>(source), below);
          for (SoNode *node : below.nodes) {
            if (seen.insert(node).second || node == source)
              work.push_back(node);
          }
        } else {
          work.push_back(source);
        }
      }
    }
  }
}

// Releases what holdSources() referenced; a source graph that reaches itself is taken
// apart first.
void unrefHeld(std::vector<SoFieldContainer *> &held)
{
  for (SoFieldContainer *source : held) {
    if (source->isOfType(SoNode::getClassTypeId())) {
      SceneMap map;
      walk(static_cast<SoNode *>(source), map);
      if (map.cyclic)
        takeApart(map.nodes);
    }
    source->unref();
  }
  held.clear();
}

// Releases a graph the harness made itself (a copy, a strict-VRML conversion): a copy of a
// scene that reaches itself reaches itself too, and is taken apart first.
void release(SoNode *graph)
{
  SceneMap map;
  walk(graph, map);
  std::vector<SoFieldContainer *> held;
  holdSources(map.nodes, held);
  if (map.cyclic)
    takeApart(map.nodes);
  graph->unref();
  unrefHeld(held);
}

void processDelayQueue()
{
  SoSensorManager *sensors = SoDB::getSensorManager();
  for (int round = 0; round < kDelayRounds && sensors->isDelaySensorPending(); round++)
    sensors->processDelayQueue(FALSE);
}

void writeToMemory(SoNode *root, const char *header)
{
  SoOutput out;
  out.setBuffer(malloc(1024), 1024, realloc);
  if (header)
    out.setHeaderString(header);
  SoWriteAction write(&out);
  write.apply(root);
  void *buffer = NULL;
  size_t size = 0;
  out.getBuffer(buffer, size);
  free(buffer);
}

SoCallbackAction::Response countNode(void *data, SoCallbackAction *, const SoNode *)
{
  ++*static_cast<int *>(data);
  return SoCallbackAction::CONTINUE;
}

void countTriangle(void *data, SoCallbackAction *, const SoPrimitiveVertex *,
                   const SoPrimitiveVertex *, const SoPrimitiveVertex *)
{
  ++*static_cast<int *>(data);
}

#ifdef WTIV_FUZZ_RENDER
// The harness's renderer, kept for the life of the process like its EGL context; NULL when
// there is no EGL device.
HeadlessRenderer *theRenderer()
{
  static HeadlessRenderer *renderer = NULL;
  static bool tried = false;
  if (!tried) {
    tried = true;
    renderer = new HeadlessRenderer;
    renderer->setSamples(1); // small and fast: no multisampled framebuffer
    if (!renderer->init(NULL)) {
      delete renderer;
      renderer = NULL;
    }
  }
  return renderer;
}
#endif

// Renders `root` into a small image. FALSE when this build has no renderer or there is no
// EGL device; a failing render of a scene is no finding (the scene is what is fuzzed).
bool render(SoNode *root)
{
#ifdef WTIV_FUZZ_RENDER
  HeadlessRenderer *renderer = theRenderer();
  if (renderer == NULL)
    return false;
  SoSeparator *view = makeViewable(root, SbViewportRegion(kRenderSize, kRenderSize));
  view->ref();
  renderer->render(view, kRenderSize, kRenderSize, SbColor(0.0f, 0.0f, 0.0f), NULL);
  view->unref();
  return true;
#else
  (void)root;
  return false;
#endif
}

void applyEverything(SoSeparator *root, const SceneMap &map, bool rendered, SceneStats &stats)
{
  // Every button and text node of the scene, also those only held in fields (attachTo,
  // alternateImage), which no search reaches. Held by the list while the work below edits
  // the scene.
  SoNodeList buttons, texts;
  for (SoNode *node : map.nodes) {
    if (node->isOfType(KdMultiButton::getClassTypeId()))
      buttons.append(node);
    if (node->isOfType(KdTextGraph::getClassTypeId()))
      texts.append(node);
  }

  SoSearchAction search;
  search.setType(KdTextGraph::getClassTypeId());
  search.setInterest(SoSearchAction::ALL);
  search.setSearchingAll(TRUE);
  search.apply(root);
  search.reset();
  search.setType(KdMultiButton::getClassTypeId());
  search.setInterest(SoSearchAction::ALL);
  search.apply(root);

  SbViewportRegion viewport(640, 480);
  SoGetBoundingBoxAction bbox(viewport);
  bbox.apply(root);
  const SbBox3f box = bbox.getBoundingBox();

  int calls = 0;
  SoCallbackAction callback(viewport);
  callback.addPreCallback(SoNode::getClassTypeId(), countNode, &calls);
  callback.addTriangleCallback(SoShape::getClassTypeId(), countTriangle, &calls);
  callback.apply(root);

  SoRayPickAction pick(viewport);
  SbVec3f centre(0.0f, 0.0f, 0.0f);
  if (!box.isEmpty())
    centre = box.getCenter();
  pick.setRay(centre + SbVec3f(0.0f, 0.0f, 1000.0f), SbVec3f(0.0f, 0.0f, -1.0f));
  pick.setPickAll(TRUE);
  pick.apply(root);

  VrmlCountAction count;
  count.apply(root);

  if (buttons.getLength() * map.paths <= kMaxLayoutWork) {
    for (int i = 0; i < buttons.getLength(); i++)
      static_cast<KdMultiButton *>(buttons[i])->reshape();
    stats.buttons += buttons.getLength();
    processDelayQueue();
  }

  if (rendered && render(root))
    stats.rendered++;

  for (int i = 0; i < texts.getLength(); i++)
    static_cast<KdTextGraph *>(texts[i])->strictVrmlReplacement();
  stats.texts += texts.getLength();

  writeToMemory(root, NULL);
  writeToMemory(root, "#VRML V2.0 utf8");

  {
    VrmlStrictWriter strict;
    SoNode *converted = strict.convert(root);
    if (converted)
      release(converted);
    SoOutput out;
    out.setBuffer(malloc(1024), 1024, realloc);
    strict.write(root, &out);
    void *buffer = NULL;
    size_t size = 0;
    out.getBuffer(buffer, size);
    free(buffer);
  }

  SoNode *copy = root->copy(FALSE);
  copy->ref();
  bbox.apply(copy);
  release(copy);
  copy = root->copy(TRUE);
  copy->ref();
  release(copy);

  processDelayQueue();
}

// Reads a text into a scene, referenced once, or NULL.
using Reader = std::function<SoSeparator *(const std::string &)>;

// Coin's own reader, as SoDB::readAll reads a buffer.
SoSeparator *readWithCoin(const std::string &text)
{
  SoInput in;
  in.setBuffer(text.data(), text.size());
  SoSeparator *root = SoDB::readAll(&in);
  if (root)
    root->ref();
  return root;
}

// TRUE when `read` reads `text` into a scene and every node named in `usedNames` is still
// alive when the read ends. Coin's reader keeps no reference to a DEFined node: when a
// second value of the same field releases it during the read ("geometry DEF G Box { }
// geometry Sphere { }"), a later USE G reads freed memory.
bool readsCleanly(const std::string &text, const std::vector<std::string> &usedNames,
                  const Reader &read)
{
  SoSeparator *root = read(text);
  if (!root)
    return false;
  bool alive = true;
  for (const std::string &name : usedNames) {
    if (SoNode::getByName(SbName(name.c_str())) == NULL)
      alive = false;
  }
  SceneMap map;
  walk(root, map);
  std::vector<SoFieldContainer *> held;
  holdSources(map.nodes, held);
  if (map.cyclic)
    takeApart(map.nodes);
  root->unref();
  unrefHeld(held);
  return alive;
}

// Scenes that meet a fault of Coin's own nodes after reading: the reader takes any node
// for a VRML field, and SoVRMLShape::doAction reads its `appearance` as an SoVRMLAppearance
// without looking ("Shape { appearance Box { } }" under a callback action reads a field of
// a Box that is not there).
const char *coinNodeFault(const SceneMap &map)
{
  bool indexedBinding = false, indexedShape = false;
  for (SoNode *node : map.nodes) {
    if (node->isOfType(SoVRMLShape::getClassTypeId())) {
      SoNode *appearance = static_cast<SoVRMLShape *>(node)->appearance.getValue();
      if (appearance && !appearance->isOfType(SoVRMLAppearance::getClassTypeId()))
        return "a VRML Shape whose appearance is no Appearance";
    }
    // SoIndexedFaceSet::generatePrimitives reads a NULL index list for normals or materials
    // bound per face or part, indexed, when the shape has no such indices ("NormalBinding {
    // value PER_FACE_INDEXED } Coordinate3 { ... } IndexedFaceSet { coordIndex [ ... ] }").
    if (node->isOfType(SoNormalBinding::getClassTypeId())) {
      const int value = static_cast<SoNormalBinding *>(node)->value.getValue();
      if (value == SoNormalBinding::PER_FACE_INDEXED || value == SoNormalBinding::PER_PART_INDEXED)
        indexedBinding = true;
    } else if (node->isOfType(SoMaterialBinding::getClassTypeId())) {
      const int value = static_cast<SoMaterialBinding *>(node)->value.getValue();
      if (value == SoMaterialBinding::PER_FACE_INDEXED ||
          value == SoMaterialBinding::PER_PART_INDEXED)
        indexedBinding = true;
    } else if (node->isOfType(SoVertexProperty::getClassTypeId())) {
      const SoVertexProperty *vp = static_cast<SoVertexProperty *>(node);
      const int n = vp->normalBinding.getValue(), m = vp->materialBinding.getValue();
      if (n == SoVertexProperty::PER_FACE_INDEXED || n == SoVertexProperty::PER_PART_INDEXED ||
          m == SoVertexProperty::PER_FACE_INDEXED || m == SoVertexProperty::PER_PART_INDEXED)
        indexedBinding = true;
    } else if (node->isOfType(SoIndexedShape::getClassTypeId())) {
      indexedShape = true;
    }
    if (indexedBinding && indexedShape)
      return "an indexed shape where normals or materials are bound per face or part, indexed";
    // SoVRMLIndexedFaceSet::generatePrimitives reads the coordinates of a `coord` it does
    // not have ("IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] }" in a VRML 2.0 file).
    if (node->isOfType(SoVRMLIndexedFaceSet::getClassTypeId()) &&
        static_cast<SoVRMLIndexedFaceSet *>(node)->coord.getValue() == NULL)
      return "a VRML IndexedFaceSet without coord";
  }
  return NULL;
}

// Coin's non-indexed shapes (FaceSet, TriangleStripSet, LineSet, PointSet, QuadMesh) trust
// their counts: they read past the coordinates when the counts ask for more vertices than
// the traversal state holds ("Coordinate3 { point [ ] } FaceSet { numVertices [ 3 ] }"
// reads a NULL pointer; a TriangleStripSet's normal generation reads past the end), loop
// on a count of 0 or below, read before them for a negative startIndex, and past the
// normals when a Normal node bound per part, face or vertex holds too few. Whether the
// coordinates suffice depends on what the traversal met before the shape, so the check is
// a callback traversal that looks at the state each such shape meets and draws none of
// them. The callback and pick actions that follow traverse the same graph in the same
// state.
struct VertexCounts {
  bool known = false;    // a shape of a kind the check knows
  long vertices = 0;     // vertices the shape reads from startIndex on
  long parts = 0;        // faces, strips, polylines or rows: the units normals bind to
  bool badCount = false; // a count Coin loops on or cannot take
};

// The counts of one list of numVertices, with Coin's reading of a lone -1: the rest of
// the coordinates from startIndex, as one part, when there are two or more. A count below
// `least` is one Coin cannot take: a face or a strip of fewer than three vertices makes its
// normal generation read past the coordinates.
void countList(const SoMFInt32 &counts, long least, long coordinates, long start, VertexCounts &c)
{
  const int n = counts.getNum();
  if (n == 1 && counts[0] == 0)
    return;
  if (n == 1 && counts[0] == -1) {
    if (coordinates > 1) {
      c.vertices = coordinates - start;
      c.parts = 1;
      c.badCount = c.vertices < least;
    }
    return;
  }
  for (int i = 0; i < n; i++) {
    if (counts[i] < least)
      c.badCount = true;
    c.vertices += counts[i];
  }
  c.parts = n;
}

VertexCounts countsOf(const SoNonIndexedShape *shape, long coordinates, long start)
{
  VertexCounts c;
  c.known = true;
  if (shape->isOfType(SoFaceSet::getClassTypeId())) {
    countList(static_cast<const SoFaceSet *>(shape)->numVertices, 3, coordinates, start, c);
  } else if (shape->isOfType(SoTriangleStripSet::getClassTypeId())) {
    countList(static_cast<const SoTriangleStripSet *>(shape)->numVertices, 3, coordinates, start,
              c);
  } else if (shape->isOfType(SoLineSet::getClassTypeId())) {
    countList(static_cast<const SoLineSet *>(shape)->numVertices, 1, coordinates, start, c);
  } else if (shape->isOfType(SoPointSet::getClassTypeId())) {
    const long points = static_cast<const SoPointSet *>(shape)->numPoints.getValue();
    c.vertices = points < 0 ? std::max(0L, coordinates - start) : points;
    c.parts = c.vertices;
  } else if (shape->isOfType(SoQuadMesh::getClassTypeId())) {
    const SoQuadMesh *mesh = static_cast<const SoQuadMesh *>(shape);
    const long rows = mesh->verticesPerColumn.getValue(), columns = mesh->verticesPerRow.getValue();
    c.badCount = rows < 0 || columns < 0;
    c.vertices = c.badCount ? 0 : rows * columns;
    c.parts = c.vertices;
  } else {
    c.known = false;
  }
  return c;
}

// What a vertex shape reads where it stands: its own vertexProperty's vertices and normals
// where it has them, the state's otherwise. `foreignProperty` is set when the
// vertexProperty holds another kind of node (Coin's reader takes any node there, and the
// shape reads it as a vertex property).
struct ShapeInput {
  bool foreignProperty = false;
  long coordinates = 0, normals = 0;
  int normalBinding = SoNormalBindingElement::OVERALL;
};

ShapeInput shapeInputOf(const SoVertexShape *shape, SoState *state)
{
  ShapeInput in;
  SoNode *held = shape->vertexProperty.getValue();
  if (held && !held->isOfType(SoVertexProperty::getClassTypeId())) {
    in.foreignProperty = true;
    return in;
  }
  const SoVertexProperty *property = static_cast<const SoVertexProperty *>(held);
  in.coordinates = property && property->vertex.getNum() > 0
                       ? property->vertex.getNum()
                       : SoCoordinateElement::getInstance(state)->getNum();
  const bool ownNormals = property && property->normal.getNum() > 0;
  in.normals =
      ownNormals ? property->normal.getNum() : SoNormalElement::getInstance(state)->getNum();
  in.normalBinding =
      ownNormals ? property->normalBinding.getValue() : (int)SoNormalBindingElement::get(state);
  return in;
}

SoCallbackAction::Response checkVertexShape(void *data, SoCallbackAction *action,
                                            const SoNode *node)
{
  bool &fault = *static_cast<bool *>(data);
  const SoNonIndexedShape *shape = static_cast<const SoNonIndexedShape *>(node);
  const ShapeInput in = shapeInputOf(shape, action->getState());
  if (in.foreignProperty) {
    fault = true;
    return SoCallbackAction::PRUNE;
  }
  const long coordinates = in.coordinates, normals = in.normals;
  const int binding = in.normalBinding;
  const long start = shape->startIndex.getValue();

  const VertexCounts c = countsOf(shape, coordinates, start);
  if (!c.known) {
    // A kind of shape the check does not know: left alone.
    fault = true;
    return SoCallbackAction::PRUNE;
  }
  if (c.badCount || (c.vertices > 0 && (start < 0 || start + c.vertices > coordinates)))
    fault = true;
  // Normals the shape reads from the state; without any it makes its own. Per face or
  // part, a face set reads one a face; the other kinds are held to one a vertex, the most
  // any of their bindings reads.
  if (normals > 0 && binding != SoNormalBindingElement::OVERALL) {
    const bool perPart = binding != SoNormalBindingElement::PER_VERTEX &&
                         binding != SoNormalBindingElement::PER_VERTEX_INDEXED;
    const bool faceSet = shape->isOfType(SoFaceSet::getClassTypeId());
    if (normals < (perPart && faceSet ? c.parts : c.vertices))
      fault = true;
  }
  return SoCallbackAction::PRUNE;
}

// The faces (or polylines) of a list of indices: runs ended by -1 or by the list's end.
long facesOf(const SoMFInt32 &indices)
{
  long faces = 0;
  for (int i = 0; i < indices.getNum(); i++)
    if (indices[i] == -1 || i + 1 == indices.getNum())
      faces++;
  return faces;
}

// TRUE when every index is -1 (the end of a face or line) or one of `count` values.
bool indicesWithin(const SoMFInt32 &indices, long count)
{
  for (int i = 0; i < indices.getNum(); i++)
    if (indices[i] < -1 || indices[i] >= count)
      return false;
  return true;
}

// Coin's indexed shapes trust their indices as the non-indexed ones trust their counts:
// "Coordinate3 { point [ 0 0 0 ] } IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] }" reads
// past the coordinates. Each index must name a coordinate (or normal) the state holds
// where the shape stands; normals bound per vertex, indexed, take normalIndex or, where
// that is empty or the default [ -1 ], coordIndex. Normals bound per face of a face set
// are held to one a face; the other bindings and kinds to one per index, the most any of
// them reads.
SoCallbackAction::Response checkIndexedShape(void *data, SoCallbackAction *action,
                                             const SoNode *node)
{
  bool &fault = *static_cast<bool *>(data);
  const SoIndexedShape *shape = static_cast<const SoIndexedShape *>(node);
  const ShapeInput in = shapeInputOf(shape, action->getState());
  if (in.foreignProperty) {
    fault = true;
    return SoCallbackAction::PRUNE;
  }
  const long coordinates = in.coordinates, normals = in.normals;
  const int binding = in.normalBinding;
  if (!indicesWithin(shape->coordIndex, coordinates))
    fault = true;
  if (normals > 0 && binding != SoNormalBindingElement::OVERALL) {
    const SoMFInt32 &given = shape->normalIndex;
    const bool useCoordIndex = given.getNum() == 0 || (given.getNum() == 1 && given[0] == -1);
    if (binding == SoNormalBindingElement::PER_VERTEX_INDEXED) {
      if (!indicesWithin(useCoordIndex ? shape->coordIndex : given, normals))
        fault = true;
    } else if (normals < (shape->isOfType(SoIndexedFaceSet::getClassTypeId()) &&
                                  binding != SoNormalBindingElement::PER_VERTEX
                              ? facesOf(shape->coordIndex)
                              : shape->coordIndex.getNum())) {
      fault = true;
    }
  }
  return SoCallbackAction::PRUNE;
}

// The number of values a VRML vertex-shape field's node holds, or -1 when the field holds
// a node of another kind (Coin's reader takes any node there, and the shape reads it as
// the kind it expects).
template <class Kind, class Field> long vrmlCount(const SoSFNode &field, Field Kind::*values)
{
  SoNode *held = field.getValue();
  if (held == NULL)
    return 0;
  if (!held->isOfType(Kind::getClassTypeId()))
    return -1;
  return (static_cast<Kind *>(held)->*values).getNum();
}

// VRML's indexed shapes: coordIndex must name the points of `coord`; normals, colours and
// texture coordinates, when given, are named by their own index or by coordIndex
// (per vertex), or held to one a face or polyline.
SoCallbackAction::Response checkVrmlIndexedShape(void *data, SoCallbackAction *, const SoNode *node)
{
  bool &fault = *static_cast<bool *>(data);
  const SoVRMLIndexedShape *shape = static_cast<const SoVRMLIndexedShape *>(node);
  const long points = vrmlCount(shape->coord, &SoVRMLCoordinate::point);
  const long normals = vrmlCount(shape->normal, &SoVRMLNormal::vector);
  const long colors = vrmlCount(shape->color, &SoVRMLColor::color);
  const long texture = vrmlCount(shape->texCoord, &SoVRMLTextureCoordinate::point);
  if (points < 0 || normals < 0 || colors < 0 || texture < 0 ||
      !indicesWithin(shape->coordIndex, points)) {
    fault = true;
    return SoCallbackAction::PRUNE;
  }
  struct Attribute {
    long count;
    const SoMFInt32 &index;
    bool perVertex;
  };
  const Attribute attributes[] = {
      {normals, shape->normalIndex, shape->normalPerVertex.getValue() == TRUE},
      {colors, shape->colorIndex, shape->colorPerVertex.getValue() == TRUE},
      {texture, shape->texCoordIndex, true},
  };
  for (const Attribute &a : attributes) {
    if (a.count == 0)
      continue;
    if (a.index.getNum() > 0) {
      if (!indicesWithin(a.index, a.count))
        fault = true;
    } else if (a.perVertex ? !indicesWithin(shape->coordIndex, a.count)
                           : a.count < facesOf(shape->coordIndex)) {
      fault = true;
    }
  }
  return SoCallbackAction::PRUNE;
}

// Coin's VRML conversion (the strict writer's) converts every child of a Switch, not only
// the one it shows: each hidden child in the state the switch stands in, then the shown one
// as a render would. The check traverses a Switch the same way.
SoCallbackAction::Response everyChildOfSwitch(void *, SoCallbackAction *action, const SoNode *node)
{
  const SoSwitch *sw = static_cast<const SoSwitch *>(node);
  const int shown = sw->whichChild.getValue() == SO_SWITCH_INHERIT ? action->getSwitch()
                                                                   : sw->whichChild.getValue();
  if (shown == SO_SWITCH_ALL)
    return SoCallbackAction::CONTINUE;
  SoState *state = action->getState();
  action->pushCurPath();
  for (int i = 0; i < sw->getNumChildren(); i++) {
    if (i == shown)
      continue;
    state->push();
    action->popPushCurPath(i, sw->getChild(i));
    action->traverse(sw->getChild(i));
    state->pop();
  }
  if (shown >= 0 && shown < sw->getNumChildren()) {
    action->popPushCurPath(shown, sw->getChild(shown));
    action->traverse(sw->getChild(shown));
  }
  action->popCurPath();
  return SoCallbackAction::PRUNE;
}

bool vertexShapeFault(SoNode *root)
{
  bool fault = false;
  SoCallbackAction check(SbViewportRegion(640, 480));
  check.addPreCallback(SoSwitch::getClassTypeId(), everyChildOfSwitch, NULL);
  check.addPreCallback(SoNonIndexedShape::getClassTypeId(), checkVertexShape, &fault);
  check.addPreCallback(SoIndexedShape::getClassTypeId(), checkIndexedShape, &fault);
  check.addPreCallback(SoVRMLIndexedShape::getClassTypeId(), checkVrmlIndexedShape, &fault);
  check.apply(root);
  return fault;
}

// What a surface does with a scene read and checked: the scene, and what the walk found.
using Apply = std::function<void(SoSeparator *, const SceneMap &)>;

// Reads `text` with `read` where Coin's reader survives it, checks the scene for what
// Coin's nodes do not survive, applies `apply` to what passes, and releases everything.
void runChecked(const std::string &text, SceneStats &stats, const Reader &read, const Apply &apply)
{
  // A text that USEs what it DEFines is read only when the same text without those USEs
  // reads and leaves the named nodes alive: otherwise Coin's reader would free the node it
  // is reading, or hand out one it has freed.
  std::vector<std::string> usedNames;
  bool ambiguous = false;
  const std::string withoutUses = withoutDefinedUses(text, usedNames, ambiguous);
  if (ambiguous)
    return;
  if (text.find('=') != std::string::npos) {
    // A connection may not parse after its source was read: Coin loses the source. It is
    // lost too when the read fails later in the node that holds it, for a source that is a
    // field of an engine ("Cube { width = Calculator { }.a" at the end of the text: the
    // Cube is dropped, and nothing references the engine). The probe read is not checked
    // for leaks; when Coin reports such a connection, or the read fails, nothing more is
    // done with the text.
    LeakChecksOff off;
    brokenConnection = false;
    const bool clean = readsCleanly(withoutUses.empty() ? text : withoutUses, usedNames, read);
    if (brokenConnection || !clean)
      return;
  } else if (!withoutUses.empty() && !readsCleanly(withoutUses, usedNames, read)) {
    return;
  }

  brokenConnection = false;
  SoSeparator *root = read(text);
  if (!root)
    return;
  stats.scenesRead++;

  SceneMap map;
  walk(root, map);
  std::vector<SoFieldContainer *> held;
  holdSources(map.nodes, held);
  if (map.unsafeCycle || map.paths > kMaxPaths || coinNodeFault(map) || vertexShapeFault(root)) {
    // Left alone, the delay queue included: the fields the file set have scheduled layout
    // passes, which would traverse what the harness steers around.
    stats.scenesSkipped++;
  } else {
    apply(root, map);
    processDelayQueue();
  }

  if (map.cyclic) {
    // The walk again: the work above may have changed the graph (a text node builds its
    // hidden graph, a button gets a transform).
    SceneMap now;
    walk(root, now);
    takeApart(now.nodes);
    stats.cyclic++;
  }
  root->unref();
  unrefHeld(held);
  processDelayQueue();
}

void runOne(const std::string &text, bool rendered, SceneStats &stats)
{
  runChecked(text, stats, readWithCoin, [&](SoSeparator *root, const SceneMap &map) {
    applyEverything(root, map, rendered, stats);
  });
}

} // namespace

void init()
{
  static bool done = false;
  if (done)
    return;
  done = true;
  // Mesa's software rasterizer draws the small images in the calling thread: no worker
  // threads in a process libFuzzer forks and watches.
  setenv("LP_NUM_THREADS", "0", 0);
  // What the host library reads, writes and renders with (SoDB, SoInteraction, the VRML
  // node library, the four node classes); the lines below then change nothing.
  wtivhost::init();
  SoDB::init();
  Vrml::init();
  KdInfo::initClass();
  KdBMRenderOptions::initClass();
  KdTextGraph::initClass();
  if (KdMultiButton::getClassTypeId() == SoType::badType())
    KdMultiButton::initClass();
  // Bad input is the point here: Coin's messages would only slow the runs down.
  SoReadError::setHandlerCallback(readError, NULL);
  SoDebugError::setHandlerCallback(silentError, NULL);
  SoMemoryError::setHandlerCallback(silentError, NULL);
  SoError::setHandlerCallback(silentError, NULL);

  // Coin loads fontconfig and the default font on the first text it measures; doing that
  // here keeps it out of the first input's time and memory.
  static const char warmUp[] =
      "#Inventor V2.1 ascii\n"
      "Separator { KdTextGraph { string \"a\" } Text3 { string \"a\" } }\n";
  runScene(reinterpret_cast<const uint8_t *>(warmUp), sizeof(warmUp) - 1);
}

// The names an engine type is read by (as registered, and with Coin's "So"), once the toolkit
// knows its types; empty before.
const std::unordered_set<std::string> &engineNames()
{
  static std::unordered_set<std::string> names;
  if (names.empty() && SoDB::isInitialized()) {
    SoTypeList types;
    SoType::getAllDerivedFrom(SoEngine::getClassTypeId(), types);
    for (int i = 0; i < types.getLength(); i++) {
      const std::string name = types[i].getName().getString();
      names.insert(name);
      names.insert("So" + name);
    }
  }
  return names;
}

// An engine read at the top level of a file, outside every node: SoDB::read skips it
// without a reference, so it is never freed ("Counter { }"). The depth is counted by
// braces outside strings and comments; once a string or a comment has held a brace, the
// count is unsure (what a quote starts depends on where Coin's reader stands), and every
// engine after it counts as top-level.
bool topLevelEngine(const std::string &raw)
{
  const std::unordered_set<std::string> &engines = engineNames();
  if (engines.empty())
    return false;
  // A header line is no comment that could hide a brace.
  size_t i = 0;
  if (raw.compare(0, 9, "#Inventor") == 0 || raw.compare(0, 5, "#VRML") == 0) {
    i = raw.find('\n');
    if (i == std::string::npos)
      return false;
  }
  // Braces and strings as the host library's reader scans them (BraceLexer); a word in the
  // code is an engine's name when it stands outside every node.
  wtivhost::BraceLexer lexer;
  bool unsure = false;
  std::string word;
  for (; i <= raw.size(); i++) {
    const char c = i < raw.size() ? raw[i] : ' ';
    const int depth = lexer.depth(); // where the word before this character stands
    const wtivhost::BraceLexer::Place place = lexer.feed(c);
    if (place == wtivhost::BraceLexer::Place::Code && isIdentChar(c)) {
      word += c;
      continue;
    }
    if (!word.empty() && (depth == 0 || unsure) && engines.count(word))
      return true;
    word.clear();
    // A brace in a string or a comment makes the count unsure.
    if (place != wtivhost::BraceLexer::Place::Code && (c == '{' || c == '}'))
      unsure = true;
  }
  return false;
}

// kSteeredWords as a set: every identifier of every input is looked up.
const std::unordered_set<std::string> &steeredWords()
{
  static const std::unordered_set<std::string> words(std::begin(kSteeredWords),
                                                     std::end(kSteeredWords));
  return words;
}

// Who reads an input: Coin's own reader, the host library's (which refuses a field
// declaration Coin would add to a class's field list, whatever the format), or the host
// library's with the files a scene includes.
enum class ReadBy { Coin, Host, HostWithIncludes };

// The words a host read lets through: a node's own field declarations, which the host
// library's reader checks; with includes, also the includes it reads through its own guards
// (Inline, EXTERNPROTO, File) and the field that names a VRML include. The other file
// readers (textures, scripts, sounds) stay steered around.
bool hostReads(const std::string &word, ReadBy by)
{
  if (by == ReadBy::Coin)
    return false;
  if (word == "fields")
    return true;
  if (by != ReadBy::HostWithIncludes)
    return false;
  for (const char *include : {"File", "SoFile", "Inline", "WWWInline", "SoWWWInline", "VRMLInline",
                              "EXTERNPROTO", "url"}) {
    if (word == include)
      return true;
  }
  return false;
}

// A binary Inventor file: its nodes' field descriptions are read as declarations, no word
// of the text shows them.
bool binaryFile(const std::string &raw)
{
  if (raw.compare(0, 9, "#Inventor") != 0)
    return false;
  const std::string line = raw.substr(0, raw.find('\n'));
  return line.find("binary") != std::string::npos;
}

std::string steerReasonFor(const std::string &raw, ReadBy by)
{
  if (topLevelEngine(raw))
    return "an engine at the top level";
  // Coin's reader adds a field a node declares to the field list the node's whole class
  // shares ("KdInfo { fields [ SFNode extra ] } KdInfo { }": the second node's field stands
  // at a wild address); in a binary file any node may declare fields.
  if (by == ReadBy::Coin && binaryFile(raw))
    return "a binary file";
  // Whole identifiers, wherever they stand, strings and comments included.
  size_t i = 0;
  while (i < raw.size()) {
    if (!isIdentChar(raw[i])) {
      i++;
      continue;
    }
    size_t j = i;
    while (j < raw.size() && isIdentChar(raw[j]))
      j++;
    const std::string word = raw.substr(i, j - i);
    if (steeredWords().count(word) && !hostReads(word, by))
      return "uses " + word;
    i = j;
  }
  return std::string();
}

std::string steerReason(const std::string &raw)
{
  return steerReasonFor(raw, ReadBy::Coin);
}

bool rendererAvailable()
{
#ifdef WTIV_FUZZ_RENDER
  return theRenderer() != NULL;
#else
  return false;
#endif
}

bool rendersInput(const uint8_t *data, size_t size)
{
  // FNV-1a: any change of the input may move it in or out of the rendered share.
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < size; i++)
    hash = (hash ^ data[i]) * 16777619u;
  return hash % kRenderShare == 0;
}

SceneStats runScene(const uint8_t *data, size_t size)
{
  SceneStats stats;
  const std::string text(reinterpret_cast<const char *>(data), size);
  if (!steerReason(text).empty())
    return stats;
  const bool rendered = rendersInput(data, size);
  runOne(text, rendered, stats);
  runOne(std::string("#Inventor V2.1 ascii\n") + text, rendered, stats);
  runOne(std::string("#VRML V2.0 utf8\n") + text, rendered, stats);
  return stats;
}

namespace {

// The host library's reading of a text, without its layout: the checks above come first.
// Read errors after which Coin lost a connection's source are among its warnings.
SoSeparator *hostScene(wtivhost::ReadResult result)
{
  if (!result.ok())
    return NULL;
  for (const std::string &warning : result.warnings) {
    if (losesSource(warning))
      brokenConnection = true;
  }
  return result.root;
}

wtivhost::ReadOptions withoutLayout()
{
  wtivhost::ReadOptions options;
  options.layOut = false;
  return options;
}

SoSeparator *readWithHost(const std::string &text)
{
  return hostScene(wtivhost::readSceneText(text, "fuzz input", withoutLayout()));
}

// The layout a host runs after reading, bounded as the whole-pipeline harness bounds it.
void layOut(SoSeparator *root, const SceneMap &map, SceneStats &stats)
{
  int buttons = 0;
  for (SoNode *node : map.nodes) {
    if (node->isOfType(KdMultiButton::getClassTypeId()))
      buttons++;
  }
  if (buttons * map.paths > kMaxLayoutWork)
    return;
  wtivhost::layOutScene(root);
  stats.buttons += buttons;
}

// TRUE for the library's own node classes, whose field values the writers' oracle compares.
bool ownNode(const SoNode *node)
{
  return node->isOfType(KdMultiButton::getClassTypeId()) ||
         node->isOfType(KdTextGraph::getClassTypeId()) ||
         node->isOfType(KdInfo::getClassTypeId()) ||
         node->isOfType(KdBMRenderOptions::getClassTypeId());
}

// What a write and a read back must keep of a scene, one line each, the nodes in the order
// writtenNodes() meets them: each node's type (so the counts of each type and what
// is shared), its name, and for our nodes every field that holds no node, as Coin writes
// it; then every field connection by its ends.
// The nodes a writer writes, once each, depth first: children and node fields, but not the
// hidden children our nodes build for themselves (a text's geometry, a button's transform),
// which are made again after a read.
std::vector<SoNode *> writtenNodes(SoNode *root)
{
  std::vector<SoNode *> order;
  std::unordered_set<SoNode *> seen{root};
  std::vector<SoNode *> stack{root};
  std::vector<Edge> edges;
  while (!stack.empty()) {
    SoNode *node = stack.back();
    stack.pop_back();
    order.push_back(node);
    edgesOf(node, edges);
    for (size_t e = edges.size(); e-- > 0;) {
      if (edges[e].kind == EdgeKind::Child && ownNode(node))
        continue;
      if (seen.insert(edges[e].to).second)
        stack.push_back(edges[e].to);
    }
  }
  return order;
}

// A field's value as SoField::get() writes it, through one output kept for the process:
// get() makes and tears down an output (and its reference counter) for every value, which
// was most of the write harness's time. The header is written once; each value is then
// written from the start of the buffer.
std::string valueText(const SoField *field)
{
  // SoField::writeValue is protected; a class derived from SoField may name it.
  struct Writer : SoField {
    static void (SoField::*method())(SoOutput *) const { return &Writer::writeValue; }
  };
  static SoOutput *out = [] {
    SoOutput *o = new SoOutput;
    o->setBuffer(std::malloc(4096), 4096, std::realloc);
    o->write(""); // the header
    return o;
  }();
  out->resetBuffer();
  out->setStage(SoOutput::WRITE);
  (field->*Writer::method())(out);
  void *buffer = NULL;
  size_t size = 0;
  out->getBuffer(buffer, size);
  return std::string(static_cast<const char *>(buffer), size);
}

// The name the writers give a node named `read`, before they make it unique (ScenePlan's
// rule): every character either reader ends a name at, white space and control characters
// become '_'; a name that starts with a digit or '-' gets a '_' first, a reserved word one
// last ("DEF Opti,ons" is written "DEF Opti_ons").
std::string legalName(const std::string &read)
{
  std::string name;
  for (unsigned char c : read)
    name += (c <= ' ' || c == 127 || std::strchr("\"#'+,.[\\]{}", c)) ? '_' : char(c);
  if (name.empty() || (name[0] >= '0' && name[0] <= '9') || name[0] == '-')
    name.insert(name.begin(), '_');
  for (const char *word : {"DEF", "USE", "ROUTE", "TO", "IS", "PROTO", "EXTERNPROTO", "NULL",
                           "TRUE", "FALSE", "eventIn", "eventOut", "field", "exposedField",
                           "inputOnly", "outputOnly", "initializeOnly", "inputOutput"}) {
    if (name == word)
      return name + "_";
  }
  return name;
}

// `names`: each node's name ("" for none), in that order. Given from the scene as read, a
// written scene's names count only where the read one had one (a writer names a node it
// writes twice or that ends a route), and a name that begins with the name read stands for
// it: the writers make names legal and unique (TO_, NAME_1).
std::vector<std::string> signatureOf(SoNode *root, std::vector<std::string> &names, bool given)
{
  const std::vector<SoNode *> nodes = writtenNodes(root);
  std::unordered_map<const SoFieldContainer *, size_t> index;
  for (size_t i = 0; i < nodes.size(); i++)
    index[nodes[i]] = i;
  auto end = [&](SoFieldContainer *container, const SbName &field) {
    auto at = index.find(container);
    const std::string who = at != index.end() ? "#" + std::to_string(at->second)
                                              : container->getTypeId().getName().getString();
    return who + "." + field.getString();
  };
  std::vector<std::string> lines;
  for (size_t i = 0; i < nodes.size(); i++) {
    SoNode *node = nodes[i];
    std::string line = std::to_string(i) + " " + node->getTypeId().getName().getString();
    const std::string name = node->getName().getString();
    if (!given)
      names.push_back(name);
    const std::string read = i < names.size() ? names[i] : std::string();
    if (!read.empty()) {
      const std::string legal = legalName(read);
      const bool standsFor =
          name.compare(0, read.size(), read) == 0 || name.compare(0, legal.size(), legal) == 0;
      line += " DEF " + (standsFor ? read : name);
    }
    SoFieldList fields;
    node->getFields(fields);
    for (int f = 0; f < fields.getLength(); f++) {
      SoField *field = fields[f];
      SbName name;
      node->getFieldName(field, name);
      // A connected field's own value is not compared: it is the source's once evaluated.
      // Nor are a button's width and height, which its layout passes set (when they run
      // depends on the order Coin notifies in, which a read back need not repeat).
      const bool laidOut =
          node->isOfType(KdMultiButton::getClassTypeId()) && (name == "width" || name == "height");
      if (ownNode(node) && !laidOut && !field->isConnected() &&
          !field->isOfType(SoSFNode::getClassTypeId()) &&
          !field->isOfType(SoMFNode::getClassTypeId())) {
        line += std::string(" ") + name.getString() + "=" + valueText(field);
      }
      SoFieldList masters;
      field->getConnections(masters);
      for (int m = 0; m < masters.getLength(); m++) {
        SbName from;
        masters[m]->getContainer()->getFieldName(masters[m], from);
        lines.push_back("connection " + end(masters[m]->getContainer(), from) + " -> " +
                        end(node, name));
      }
      SoEngineOutput *output = NULL;
      if (field->getConnectedEngine(output) && output) {
        // An engine's output, or a node engine's (a VRML interpolator's).
        SbName from;
        if (output->getContainer())
          output->getContainer()->getOutputName(output, from);
        else if (output->getNodeContainer())
          output->getNodeContainer()->getOutputName(output, from);
        lines.push_back("connection " + end(output->getFieldContainer(), from) + " -> " +
                        end(node, name));
      }
    }
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Whether `back` is `read` less at most `named` connections: those the writer named as
// left out (it names each route it cannot keep).
bool losesOnlyNamed(const std::vector<std::string> &read, const std::vector<std::string> &back,
                    size_t named)
{
  std::vector<std::string> lost;
  std::set_difference(read.begin(), read.end(), back.begin(), back.end(), std::back_inserter(lost));
  if (lost.size() > named || read.size() - lost.size() != back.size())
    return false;
  for (const std::string &line : lost)
    if (line.rfind("connection ", 0) != 0)
      return false;
  return true;
}

// The scene as written and read back against the scene as read: a difference is a writer
// that lost or changed what it wrote (a route reversed, a field written with no value), or
// lost a connection without naming it.
void compareWithWritten(const std::vector<std::string> &read, std::vector<std::string> &names,
                        SoSeparator *root, const char *format, size_t namedLosses)
{
  // A read of a file whose one top-level node is the separator written may wrap it in a
  // separator of its own.
  std::vector<std::string> back = signatureOf(root, names, true);
  if (back != read && root->getNumChildren() == 1 &&
      root->getChild(0)->isOfType(SoSeparator::getClassTypeId()))
    back = signatureOf(root->getChild(0), names, true);
  if (losesOnlyNamed(read, back, namedLosses))
    return;
  std::fprintf(stderr, "fuzz_write: the %s output does not read back as the scene:\n", format);
  for (const std::string &line : read) {
    if (!std::binary_search(back.begin(), back.end(), line))
      std::fprintf(stderr, "  lost:  %s\n", line.c_str());
  }
  for (const std::string &line : back) {
    if (!std::binary_search(read.begin(), read.end(), line))
      std::fprintf(stderr, "  added: %s\n", line.c_str());
  }
  abort();
}

// What Coin's reader does with a scene the writers wrote: read back through the same
// checks, when the text holds nothing the harness steers around, and compared.
void readBack(const std::string &written, SoNode *scene, const char *format, size_t namedLosses,
              SceneStats &stats)
{
  if (!steerReason(written).empty())
    return;
  std::vector<std::string> names;
  const std::vector<std::string> read = signatureOf(scene, names, false);
  runChecked(written, stats, readWithCoin, [&](SoSeparator *root, const SceneMap &) {
    processDelayQueue();
    compareWithWritten(read, names, root, format, namedLosses);
  });
}

// The included files of the guards harness: an input is split at kFileBreak into files
// f0 (the scene read), f1, f2, ... in a directory of the process's own, each written plain,
// gzip- or bzip2-compressed by a hash of its bytes.
const char kFileBreak[] = "\n%%%\n";
const size_t kMaxFiles = 16;

const std::string &guardsDirectory()
{
  static std::string directory;
  if (directory.empty()) {
    char pattern[] = "/tmp/wtiv-fuzz-guards-XXXXXX";
    if (mkdtemp(pattern) == NULL)
      abort();
    directory = pattern;
    // Each input's files are removed after it; the directory goes with the process.
    std::atexit([] { rmdir(directory.c_str()); });
  }
  return directory;
}

std::string guardsFile(size_t index)
{
  return guardsDirectory() + "/f" + std::to_string(index);
}

uint32_t hashOf(const std::string &bytes)
{
  uint32_t hash = 2166136261u;
  for (char c : bytes)
    hash = (hash ^ (unsigned char)c) * 16777619u;
  return hash;
}

void writeFile(const std::string &path, const std::string &bytes)
{
  switch (hashOf(bytes) % 3) {
  case 1: {
    gzFile out = gzopen(path.c_str(), "wb");
    if (out == NULL)
      abort();
    if (!bytes.empty())
      gzwrite(out, bytes.data(), (unsigned)bytes.size());
    gzclose(out);
    return;
  }
  case 2: {
    std::vector<char> packed(bytes.size() + bytes.size() / 100 + 601);
    unsigned length = (unsigned)packed.size();
    if (BZ2_bzBuffToBuffCompress(packed.data(), &length, const_cast<char *>(bytes.data()),
                                 (unsigned)bytes.size(), 1, 0, 0) != BZ_OK)
      abort();
    std::FILE *out = std::fopen(path.c_str(), "wb");
    if (out == NULL)
      abort();
    std::fwrite(packed.data(), 1, length, out);
    std::fclose(out);
    return;
  }
  default: {
    std::FILE *out = std::fopen(path.c_str(), "wb");
    if (out == NULL)
      abort();
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    return;
  }
  }
}

SoSeparator *readGuardedFile(const std::string &text)
{
  writeFile(guardsFile(0), text);
  return hostScene(wtivhost::readSceneFile(guardsFile(0), withoutLayout()));
}

void runGuards(const std::string &text, SceneStats &stats)
{
  std::vector<std::string> files;
  size_t from = 0;
  while (files.size() + 1 < kMaxFiles) {
    const size_t at = text.find(kFileBreak, from);
    if (at == std::string::npos)
      break;
    files.push_back(text.substr(from, at - from));
    from = at + sizeof(kFileBreak) - 1;
  }
  files.push_back(text.substr(from));
  // The included files are steered as the main one is: what Coin itself cannot read (a
  // node's own field declarations among them) is as fatal in a file an Inline names. Such a
  // file is written empty, so the main file's reference to it still goes through the guards.
  for (size_t i = 1; i < files.size(); i++)
    writeFile(guardsFile(i), steerReasonFor(files[i], ReadBy::HostWithIncludes).empty()
                                 ? files[i]
                                 : std::string());
  runChecked(files[0], stats, readGuardedFile, [](SoSeparator *, const SceneMap &) {});
  for (size_t i = 0; i < files.size(); i++)
    unlink(guardsFile(i).c_str());
}

} // namespace

// TRUE when `text` is UTF-8 throughout (no overlong forms, surrogates or values past
// U+10FFFF, as JSON readers check).
static bool validUtf8(const std::string &text)
{
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = text[i];
    size_t more = 0;
    uint32_t value = 0, least = 0;
    if (c < 0x80) {
      i++;
      continue;
    } else if ((c & 0xe0) == 0xc0) {
      more = 1, value = c & 0x1f, least = 0x80;
    } else if ((c & 0xf0) == 0xe0) {
      more = 2, value = c & 0x0f, least = 0x800;
    } else if ((c & 0xf8) == 0xf0) {
      more = 3, value = c & 0x07, least = 0x10000;
    } else {
      return false;
    }
    if (more >= text.size() - i)
      return false;
    for (size_t k = 1; k <= more; k++) {
      const unsigned char next = text[i + k];
      if ((next & 0xc0) != 0x80)
        return false;
      value = (value << 6) | (next & 0x3f);
    }
    if (value < least || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
      return false;
    i += more + 1;
  }
  return true;
}

bool surfaceNamed(const std::string &name, Surface &surface)
{
  static const std::pair<const char *, Surface> names[] = {
      {"read", Surface::Read},     {"write", Surface::Write},   {"strict", Surface::Strict},
      {"render", Surface::Render}, {"guards", Surface::Guards}, {"report", Surface::Report},
  };
  for (const auto &entry : names) {
    if (name == entry.first) {
      surface = entry.second;
      return true;
    }
  }
  return false;
}

SceneStats runSurface(Surface surface, const uint8_t *data, size_t size)
{
  SceneStats stats;
  const std::string text(reinterpret_cast<const char *>(data), size);
  const ReadBy by = surface == Surface::Guards ? ReadBy::HostWithIncludes
                    : surface == Surface::Read ? ReadBy::Host
                                               : ReadBy::Coin;
  if (!steerReasonFor(text, by).empty())
    return stats;
  switch (surface) {
  case Surface::Read:
    runChecked(text, stats, readWithHost,
               [&](SoSeparator *root, const SceneMap &map) { layOut(root, map, stats); });
    break;
  case Surface::Write:
    runChecked(text, stats, readWithCoin, [&](SoSeparator *root, const SceneMap &) {
      for (wtivhost::Format format : {wtivhost::Format::Inventor, wtivhost::Format::Vrml}) {
        // Layout passes the read scheduled run first, as they run after the read back.
        processDelayQueue();
        std::string written;
        const wtivhost::WriteResult result = wtivhost::writeSceneToText(root, format, written);
        if (!result.ok())
          continue;
        // The scene as it stands after the write, which is what was written.
        readBack(written, root, format == wtivhost::Format::Vrml ? "VRML" : "Inventor",
                 result.lostRoutes.size(), stats);
      }
    });
    break;
  case Surface::Strict:
    runChecked(text, stats, readWithCoin, [&](SoSeparator *root, const SceneMap &map) {
      layOut(root, map, stats);
      std::string written;
      wtivhost::writeSceneToText(root, wtivhost::Format::StrictVrml, written);
    });
    break;
  case Surface::Render:
    runChecked(text, stats, readWithCoin, [&](SoSeparator *root, const SceneMap &map) {
      layOut(root, map, stats);
      wtivhost::RenderRequest request;
      request.width = request.height = kSurfaceRenderSize;
      request.samples = 1;
      if (wtivhost::renderScene(root, request).ok())
        stats.rendered++;
    });
    break;
  case Surface::Guards:
    runGuards(text, stats);
    break;
  case Surface::Report:
    runChecked(text, stats, readWithCoin, [&](SoSeparator *root, const SceneMap &map) {
      layOut(root, map, stats);
      wtivhost::layoutReport(root, wtivhost::ReportFormat::Text);
      const std::string json = wtivhost::layoutReport(root, wtivhost::ReportFormat::Json).report;
      // The JSON report must be one JSON document, whatever the scene holds. Not checked yet
      // for a text that is not UTF-8: the report copies the scene's strings byte for byte,
      // and JSON holds only UTF-8 (KdTextGraph { string "\xe1" } gives a report no JSON
      // reader takes).
      if (validUtf8(text) && nlohmann::json::parse(json, nullptr, false).is_discarded()) {
        std::fprintf(stderr, "fuzz_report: the JSON report does not parse:\n%s\n", json.c_str());
        abort();
      }
    });
    break;
  }
  return stats;
}
} // namespace wtivfuzz
