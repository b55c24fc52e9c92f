#pragma once
// The output the host library writes Inventor and VRML 2.0 files through: names and values come
// back as they were when the file is read.

#include <Inventor/SoOutput.h>

#include <map>
#include <string>
#include <vector>

class SbName;
class SbString;
class SoAction;
class SoNode;

namespace wtivhost {

class ScenePlan;

/*!
  An SoOutput that mends, as Coin's writer writes, two things that would not read back:

  - Coin writes an Inventor node into a VRML 2.0 file under its plain type name, and reads
    the name of a VRML 2.0 node (Switch, Transform, Material, Sphere, ...) back as that
    VRML node: a button's Inventor Switch would come back as a VRML Switch, which the
    layout cannot use. In VRML output every node of such a class (Vrml::isReadAsVrmlNode)
    is written as "So" + its name, which Coin reads as the Inventor node in either format.
    Only the one word of the node's header that names its class is renamed: its file-format
    name, directly followed by the opening brace. DEF names, USE, field names and values
    are never changed.
  - Coin escapes the backslashes of a string value by the kind of node that holds it (a
    VRML2 node: doubled, as VRML 2.0 files have them; an Inventor node: as they are, as
    Inventor files have them), not by the file it writes. A VRML node's string in an
    Inventor file would come back with its backslashes doubled, an Inventor node's in a
    VRML 2.0 file with pairs of them halved. Each string value is written with the
    escapes of the file being written.

  - Coin writes the nodes of a node list as "USE name," with the comma right after the
    name; an Inventor reader takes the comma for part of the name. In Inventor output a
    space is put between a USE name and what follows it.

  - With a ScenePlan, each node's DEF and USE are written under the plan's name (or none),
    the ROUTEs Coin's writer writes at the end of the file are left out for the plan's own
    (writeRoutes). PROTO definitions are the plan's text (ProtoWriter), not Coin's.
    A field Coin writes with no value (a field a route leads into from an end not in the
    file) is left out: no reader takes it.
  - In Inventor output PROTO definitions are not written (the plan writes instances as
    their bodies), and a string that ends with a backslash is followed by a line break: an
    Inventor reader reads a backslash and quote at the end of a line as the end of the
    string, elsewhere as a quote.

  The write action tells the output which node it is about to write (and when it is done),
  through the write action's method for nodes, which this class installs once.
*/
class SceneOutput : public SoOutput {
public:
  /// `vrml`: the file is VRML 2.0 ("#VRML V2.0 utf8"), else Inventor ASCII.
  /// `plan`, if any, outlives the output.
  SceneOutput(bool vrml, ScenePlan *plan = nullptr);
  virtual ~SceneOutput();

  using SoOutput::write;
  virtual void write(const char c) override;
  virtual void write(const char *s) override;
  virtual void write(const SbString &s) override;
  virtual void write(const SbName &n) override;
  virtual void write(const int i) override;
  virtual void write(const unsigned int i) override;
  virtual void write(const short s) override;
  virtual void write(const unsigned short s) override;
  virtual void write(const float f) override;
  virtual void write(const double d) override;
  virtual void writeBinaryArray(const unsigned char *c, const int length) override;
  virtual void writeBinaryArray(const int32_t *const l, const int length) override;
  virtual void writeBinaryArray(const float *const f, const int length) override;
  virtual void writeBinaryArray(const double *const d, const int length) override;
  virtual void indent(void) override;

  /// Writes the plan's ROUTEs, after the scene.
  void writeRoutes(const std::vector<std::string> &routes);
  /// The string values the file could not spell, how each was written instead.
  const std::vector<std::string> &getNotKept(void) const { return notKept; }

private:
  // Where the output stands in Coin's writing of a node header or a ROUTE.
  enum class Header { None, Expect, DefSpace, DefName, DefSpace2, UseSpace, UseName };
  enum class Route { None, Skip };
  bool planned(void) const;
  bool header(const char *s);
  bool header(char c);
  void writeDef(void);
  std::string nameOf(const std::string &coinName);
  bool route(const char *s);
  bool heldField(const char *s);
  void releaseField(void);
  void writeValue(const SbString &value, const SoNode *node);
  void endLineAfterBackslash(const SbString &written);
  void writeText(const std::string &text);

  static void writeNode(SoAction *action, SoNode *node);
  void beginNode(SoNode *node);
  void endNode(void);
  bool renamed(SoNode *node);
  void flushHeld(bool headerFollows);
  void separateUse(char next);

  static SceneOutput *active; // the output being written to, if any
  SceneOutput *previous;
  const bool vrml;
  const char *pendingName = nullptr; // file-format name of the node whose header comes next
  bool held = false;                 // pendingName was written last and is held back
  bool writingName = false;          // an SbName value is being written
  int afterUse = 0;                  // 1: "USE" written, 2: its name written last
  std::vector<SoNode *> nodes;       // the nodes being written, innermost last
  std::vector<signed char> byType;   // per type key: 1 renamed, 0 not, -1 not asked yet
  ScenePlan *const plan;
  Header state = Header::None;
  SoNode *headerNode = nullptr; // the node (or PROTO instance) whose header is written
  std::string coinName;         // the name Coin gave it
  std::map<std::string, std::string> coinNames; // Coin's DEF names -> the names written
  Route routing = Route::None;
  bool countedSources = false;      // the plan's outside sources were counted
  bool afterIndent = false;         // the last thing written was an indent
  bool indenting = false;           // Coin's indent is being written
  const char *field = nullptr;      // a field name held back until its value follows
  std::vector<std::string> notKept; // string values written otherwise, and why
};

} // namespace wtivhost
