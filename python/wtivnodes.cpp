// The Python module wtivnodes: the library's nodes for pivy users.
//
// Importing it registers the VRML node library and the four node classes with the Coin that
// pivy has loaded (the same libCoin), once per process. Every function takes pivy's own
// proxies: the node behind a proxy is reached through its SWIG pointer only after the proxy
// has been checked to be a pivy node of the right class, so a wrong argument raises
// TypeError instead of handing Coin a pointer it cannot use. A value the library would take
// but draw wrongly (a negative font size, a justification it does not know) raises
// ValueError naming what is allowed.

#include <pybind11/eval.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <wtivhost/Init.h>
#include <wtivhost/LayoutReport.h>
#include <wtivhost/Png.h>
#include <wtivhost/Render.h>
#include <wtivhost/SceneLayout.h>
#include <wtivhost/SceneWriter.h>
#include <wtivnodes/KdBMRenderOptions.h>
#include <wtivnodes/KdInfo.h>
#include <wtivnodes/KdMultiButton.h>
#include <wtivnodes/KdTextGraph.h>
#include <wtivnodes/wtivnodes.h>

#include <Inventor/fields/SoMFString.h>
#include <Inventor/fields/SoMFVec2f.h>
#include <Inventor/fields/SoSFBool.h>
#include <Inventor/fields/SoSFFloat.h>
#include <Inventor/fields/SoSFInt32.h>
#include <Inventor/fields/SoSFNode.h>
#include <Inventor/fields/SoSFString.h>
#include <Inventor/fields/SoSFVec2f.h>
#include <Inventor/lists/SoFieldList.h>
#include <vrml/VrmlFontStyle.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace py = pybind11;

// An argument or result that is any Python object, checked by the function itself (so that
// its errors name the function and what it wanted), and shown in signatures as Tag::name.
template <typename Tag> struct Typed {
  py::object value;
};

namespace pybind11::detail {
template <typename Tag> struct type_caster<Typed<Tag>> {
  PYBIND11_TYPE_CASTER(Typed<Tag>, Tag::name);
  bool load(handle src, bool)
  {
    value.value = reinterpret_borrow<object>(src);
    return true;
  }
  static handle cast(const Typed<Tag> &src, return_value_policy, handle)
  {
    return src.value.inc_ref();
  }
};
} // namespace pybind11::detail

namespace {

#define WTIV_TYPE_NAME(Tag, text)                                                                  \
  struct Tag {                                                                                     \
    static constexpr auto name = py::detail::const_name(text);                                     \
  }
WTIV_TYPE_NAME(NodeName, "pivy.coin.SoNode");
WTIV_TYPE_NAME(FloatName, "float");
WTIV_TYPE_NAME(StrName, "str");
WTIV_TYPE_NAME(SamplesName, "Optional[int]");
WTIV_TYPE_NAME(ColorName, "Union[str, Tuple[float, float, float]]");
WTIV_TYPE_NAME(PathName, "Union[str, bytes, os.PathLike]");
WTIV_TYPE_NAME(ArrayName, "numpy.ndarray");
WTIV_TYPE_NAME(ImageName, "PIL.Image.Image");
WTIV_TYPE_NAME(StrictName, "Tuple[str, List[str]]");
WTIV_TYPE_NAME(ReportName, "Dict[str, List[Dict[str, Any]]]");
#undef WTIV_TYPE_NAME

using Node = Typed<NodeName>;
using Number = Typed<FloatName>;
using Text = Typed<StrName>;

py::module_ &pivyCoin()
{
  // Kept for the life of the process: the module is imported at our own import.
  static py::module_ *coin = new py::module_(py::module_::import("pivy.coin"));
  return *coin;
}

std::string fn(const char *function)
{
  return std::string("wtivnodes.") + function + "(): ";
}

std::string describe(py::handle obj)
{
  py::handle type = reinterpret_cast<PyObject *>(Py_TYPE(obj.ptr()));
  std::string name = py::str(type.attr("__qualname__"));
  py::object module = py::getattr(type, "__module__", py::none());
  if (py::isinstance<py::str>(module) && std::string(py::str(module)) != "builtins")
    name = std::string(py::str(module)) + "." + name;
  return name;
}

// "KdTextGraph 'T'", or "an unnamed KdTextGraph", for messages about a node.
std::string nodeLabel(const SoNode *node)
{
  const std::string type = node->getTypeId().getName().getString();
  const std::string name = node->getName().getString();
  return name.empty() ? "an unnamed " + type : type + " '" + name + "'";
}

[[noreturn]] void typeError(const char *function, const char *argument, const char *wanted,
                            const std::string &got)
{
  throw py::type_error(fn(function) + argument + " must be a pivy " + wanted + ", not " + got);
}

// The SWIG type a proxy's pointer was made for ("SoSeparator" for "SoSeparator *"), read
// from the pointer object's repr, which SWIG writes as "<Swig Object of type 'T *' at ...>".
std::string swigTypeOf(py::handle pointer)
{
  const std::string repr = py::repr(pointer);
  const std::string lead = "<Swig Object of type '";
  if (repr.compare(0, lead.size(), lead) != 0)
    return "";
  const size_t end = repr.find('\'', lead.size());
  if (end == std::string::npos)
    return "";
  std::string type = repr.substr(lead.size(), end - lead.size());
  while (!type.empty() && (type.back() == '*' || type.back() == ' '))
    type.pop_back();
  return type;
}

/*!
  The Coin node behind a pivy proxy, or NULL with `why` saying what the object is instead.
  The proxy must be an instance of pivy's SoNode, carry a live SWIG pointer, and that pointer
  must have been made for one of pivy's node classes; only then is it read. Coin's node
  classes derive from SoNode along a single line, so such a pointer is also the node's
  SoNode pointer.
*/
SoNode *nodeBehind(py::handle obj, std::string &why)
{
  py::module_ &coin = pivyCoin();
  py::object soNode = coin.attr("SoNode");
  why = describe(obj);
  if (!py::isinstance(obj, soNode))
    return nullptr;
  py::object pointer = py::getattr(obj, "this", py::none());
  const std::string swigType = pointer.is_none() ? "" : swigTypeOf(pointer);
  py::object swigClass =
      swigType.empty() ? py::object(py::none()) : py::getattr(coin, swigType.c_str(), py::none());
  bool isNodeClass = false;
  if (!swigClass.is_none() && PyType_Check(swigClass.ptr())) {
    const int sub = PyObject_IsSubclass(swigClass.ptr(), soNode.ptr());
    if (sub < 0)
      throw py::error_already_set();
    isNodeClass = sub == 1;
  }
  if (!isNodeClass) {
    why += " without a Coin node behind it (was its __init__ run?)";
    return nullptr;
  }
  const uintptr_t address = py::int_(pointer).cast<uintptr_t>();
  if (!address)
    why = "a proxy of a NULL node";
  return reinterpret_cast<SoNode *>(address);
}

/// The node behind a pivy proxy, checked to be of type `wanted`; else TypeError naming the
/// function, the argument and what it got.
SoNode *nodeArg(py::handle obj, const char *function, const char *argument, SoType wanted,
                const char *wantedName)
{
  std::string why;
  SoNode *node = nodeBehind(obj, why);
  if (!node)
    typeError(function, argument, wantedName, why);
  if (!node->isOfType(wanted))
    typeError(function, argument, wantedName,
              describe(obj) + " holding a " + node->getTypeId().getName().getString());
  return node;
}

SoNode *anyNode(const Node &obj, const char *function, const char *argument = "root")
{
  return nodeArg(obj.value, function, argument, SoNode::getClassTypeId(), "node");
}

KdTextGraph *textArg(const Node &obj, const char *function)
{
  return static_cast<KdTextGraph *>(
      nodeArg(obj.value, function, "text", KdTextGraph::getClassTypeId(), "KdTextGraph node"));
}

// Holds a reference while our own actions run over a node, so that a graph nobody else has
// referenced yet (pivy's SoDB.readAll() result) is not taken apart under its proxy.
class Hold {
public:
  explicit Hold(SoNode *node) : node(node) { node->ref(); }
  ~Hold() { node->unrefNoDelete(); }
  Hold(const Hold &) = delete;
  Hold &operator=(const Hold &) = delete;

private:
  SoNode *node;
};

// What the host library warns of comes as Python warnings, attributed to the caller of the
// module's function (stack level 2: the function itself is a thin Python wrapper).
void warnAll(const std::vector<std::string> &warnings)
{
  for (const std::string &w : warnings)
    if (PyErr_WarnEx(PyExc_UserWarning, ("wtivnodes: " + w).c_str(), 2) < 0)
      throw py::error_already_set();
}

// Coin's strings are bytes; a scene may hold any. Text that is not UTF-8 keeps its bytes as
// surrogate escapes, as Python does for file names.
py::str decode(const std::string &bytes)
{
  PyObject *text =
      PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "surrogateescape");
  if (!text)
    throw py::error_already_set();
  return py::reinterpret_steal<py::str>(text);
}

SbString encode(const py::handle &value, const std::string &where)
{
  if (!py::isinstance<py::str>(value))
    throw py::type_error(where + " must be a str, not " + describe(value));
  PyObject *bytes = PyUnicode_AsEncodedString(value.ptr(), "utf-8", "surrogateescape");
  if (!bytes)
    throw py::error_already_set();
  const std::string held = py::reinterpret_steal<py::bytes>(bytes);
  // Coin's strings end at the first NUL: a value holding one would be cut short silently.
  if (held.find('\0') != std::string::npos)
    throw py::value_error(where + " holds a NUL character");
  return SbString(held.c_str());
}

double finiteNumber(const py::handle &value, const std::string &where)
{
  if (!PyNumber_Check(value.ptr()) || py::isinstance<py::str>(value) ||
      py::isinstance<py::bool_>(value))
    throw py::type_error(where + " must be a number, not " + describe(value));
  const double v = py::float_(py::reinterpret_borrow<py::object>(value));
  if (!std::isfinite(v))
    throw py::value_error(where + " must be finite, not " + std::string(py::repr(value)));
  return v;
}

// --- The font style of a text node ------------------------------------------------------

// The words a FontStyle takes for the major justification and for the style, as scene files
// spell them; the library compares them exactly, and draws any other word as a fallback.
const std::vector<std::string> kJustifyWords = {"BEGIN", "FIRST", "MIDDLE", "END"};
const std::vector<std::string> kStyleWords = {"PLAIN", "BOLD", "ITALIC", "BOLDITALIC"};

std::string listed(const std::vector<std::string> &words)
{
  std::string text;
  for (size_t i = 0; i < words.size(); ++i)
    text += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
  return text;
}

SbString wordArg(const py::handle &value, const std::vector<std::string> &words,
                 const std::string &where)
{
  const SbString word = encode(value, where);
  if (std::find(words.begin(), words.end(), word.getString()) == words.end())
    throw py::value_error(where + " must be " + listed(words) + " (upper case, as in scene " +
                          "files), not " + std::string(py::repr(value)));
  return word;
}

// The text's own font style, which a setter changes; ValueError when its fontStyle holds
// none (the library then measures with a default one and its setters change nothing).
KdTextGraph *styledText(const Node &obj, const char *function)
{
  KdTextGraph *text = textArg(obj, function);
  if (!text->getFontStyleNode()) {
    SoNode *held = text->fontStyle.getValue();
    const std::string holds =
        held ? std::string("a ") + held->getTypeId().getName().getString() + ", not a FontStyle"
             : std::string("no node");
    throw py::value_error(fn(function) + "the fontStyle of " + nodeLabel(text) + " holds " + holds +
                          ": there is no font style to set");
  }
  return text;
}

// The five checked setters, by the keyword the text_graph() factory takes them under too.
void setFontValue(KdTextGraph *text, const std::string &what, const py::handle &value,
                  const std::string &where)
{
  if (what == "font_size") {
    const double v = finiteNumber(value, where);
    if (!(v > 0))
      throw py::value_error(where + " must be greater than 0, not " + std::string(py::repr(value)));
    text->setFontSize(static_cast<float>(v));
  } else if (what == "spacing") {
    const double v = finiteNumber(value, where);
    if (!(v >= 0))
      throw py::value_error(where + " must be 0 or more, not " + std::string(py::repr(value)));
    text->setSpacing(static_cast<float>(v));
  } else if (what == "justify") {
    text->setJustify(wordArg(value, kJustifyWords, where));
  } else if (what == "style") {
    text->setFontStyle(wordArg(value, kStyleWords, where));
  } else if (what == "family") {
    text->setFontFamily(encode(value, where));
  }
}

const std::vector<std::string> kFontKeywords = {"font_size", "spacing", "justify", "family",
                                                "style"};

// Defines a checked setter of a text's font style: set_NAME(text, value), which
// setFontValue() checks and sets as `what`.
template <typename Value>
void defineSetter(py::module_ &m, const char *name, const char *what, const char *doc)
{
  m.def(
      name,
      [name, what](const Node &t, const Value &v) {
        setFontValue(styledText(t, name), what, v.value, fn(name) + "value");
      },
      py::arg("text"), py::arg("value"), doc);
}

// --- Nodes made from Python ---------------------------------------------------------------

bool isSequence(const py::handle &value)
{
  return py::isinstance<py::sequence>(value) && !py::isinstance<py::str>(value) &&
         !py::isinstance<py::bytes>(value);
}

SbVec2f vec2Arg(const py::handle &value, const std::string &where)
{
  if (!isSequence(value) || py::len(value) != 2)
    throw py::type_error(where + " must be a pair of numbers, not " + describe(value));
  py::sequence pair = py::reinterpret_borrow<py::sequence>(value);
  return SbVec2f(static_cast<float>(finiteNumber(pair[0], where)),
                 static_cast<float>(finiteNumber(pair[1], where)));
}

// Sets one field of a new node from a Python value, by the field's type; the fields of the
// four classes are of these types only.
void setField(SoField *field, const py::handle &value, const std::string &where)
{
  const SoType type = field->getTypeId();
  if (type.isDerivedFrom(SoSFNode::getClassTypeId())) {
    std::string why;
    SoNode *node = value.is_none() ? nullptr : nodeBehind(value, why);
    if (!value.is_none() && !node)
      throw py::type_error(where + " must be a pivy node or None, not " + why);
    static_cast<SoSFNode *>(field)->setValue(node);
  } else if (type == SoSFBool::getClassTypeId()) {
    if (!py::isinstance<py::bool_>(value))
      throw py::type_error(where + " must be True or False, not " + describe(value));
    static_cast<SoSFBool *>(field)->setValue(value.cast<bool>());
  } else if (type == SoSFInt32::getClassTypeId()) {
    if (!py::isinstance<py::int_>(value) || py::isinstance<py::bool_>(value))
      throw py::type_error(where + " must be an int, not " + describe(value));
    const long long v = value.cast<long long>();
    if (v < INT32_MIN || v > INT32_MAX)
      throw py::value_error(where + " must fit in 32 bits, not " + std::to_string(v));
    static_cast<SoSFInt32 *>(field)->setValue(static_cast<int32_t>(v));
  } else if (type == SoSFFloat::getClassTypeId()) {
    static_cast<SoSFFloat *>(field)->setValue(static_cast<float>(finiteNumber(value, where)));
  } else if (type == SoSFString::getClassTypeId()) {
    static_cast<SoSFString *>(field)->setValue(encode(value, where));
  } else if (type == SoMFString::getClassTypeId()) {
    std::vector<SbString> lines;
    if (py::isinstance<py::str>(value))
      lines.push_back(encode(value, where));
    else if (isSequence(value))
      for (py::handle line : value)
        lines.push_back(encode(line, where + " items"));
    else
      throw py::type_error(where + " must be a str or a list of str, not " + describe(value));
    static_cast<SoMFString *>(field)->setValues(0, static_cast<int>(lines.size()), lines.data());
    static_cast<SoMFString *>(field)->setNum(static_cast<int>(lines.size()));
  } else if (type == SoSFVec2f::getClassTypeId()) {
    static_cast<SoSFVec2f *>(field)->setValue(vec2Arg(value, where));
  } else if (type == SoMFVec2f::getClassTypeId()) {
    if (!isSequence(value))
      throw py::type_error(where + " must be a list of pairs of numbers, not " + describe(value));
    std::vector<SbVec2f> points;
    for (py::handle point : value)
      points.push_back(vec2Arg(point, where + " items"));
    static_cast<SoMFVec2f *>(field)->setValues(0, static_cast<int>(points.size()), points.data());
    static_cast<SoMFVec2f *>(field)->setNum(static_cast<int>(points.size()));
  } else {
    throw py::type_error(where + " is a " + type.getName().getString() +
                         ", which is not set from Python");
  }
}

std::vector<std::string> fieldNames(SoNode *node)
{
  SoFieldList fields;
  const int n = node->getFields(fields);
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) {
    SbName name;
    node->getFieldName(fields[i], name);
    names.push_back(name.getString());
  }
  return names;
}

// One reference to a node, released with this object; held in a proxy's attributes.
struct NodeReference {
  explicit NodeReference(SoNode *node) : node(node) { node->ref(); }
  NodeReference(const NodeReference &other) : node(other.node) { node->ref(); }
  NodeReference &operator=(const NodeReference &) = delete;
  ~NodeReference() { node->unref(); }
  SoNode *node;
};

/*!
  A new node of the named class, as pivy's own constructors make one: the proxy holds a
  reference, released when the proxy goes (so the node lives on in a graph that holds it).
  Each keyword sets the field of that name, as in a scene file; a text node also takes its
  font style's values under the setters' names.
*/
py::object makeNode(const char *typeName, const char *function, const py::kwargs &fields)
{
  py::object proxy = pivyCoin().attr("SoType").attr("fromName")(typeName).attr("createInstance")();
  std::string why;
  SoNode *node = nodeBehind(proxy, why);
  if (!node)
    throw std::runtime_error(fn(function) + "Coin made no " + typeName + ": " + why);
  // pivy's own ownership flag (thisown) cannot be used: deleting a proxy of a node class pivy
  // made no constructor for breaks its type table. The proxy holds a reference instead.
  proxy.attr("_wtivnodes_reference") = NodeReference(node);
  const bool isText = node->isOfType(KdTextGraph::getClassTypeId());
  std::vector<std::pair<std::string, py::handle>> fontValues;
  for (const auto &item : fields) {
    const std::string key = py::str(item.first);
    const std::string where = fn(function) + key;
    if (isText &&
        std::find(kFontKeywords.begin(), kFontKeywords.end(), key) != kFontKeywords.end()) {
      fontValues.emplace_back(key, item.second);
      continue;
    }
    SoField *field = node->getField(SbName(key.c_str()));
    if (!field) {
      std::vector<std::string> known = fieldNames(node);
      if (isText)
        known.insert(known.end(), kFontKeywords.begin(), kFontKeywords.end());
      std::string list;
      for (const std::string &k : known)
        list += (list.empty() ? "" : ", ") + k;
      throw py::type_error(fn(function) + typeName + " has no field '" + key + "' (" + list + ")");
    }
    setField(field, item.second, where);
  }
  // After the fields, as a fontStyle given among them is the one these values go into.
  for (const auto &value : fontValues) {
    if (!static_cast<KdTextGraph *>(node)->getFontStyleNode())
      throw py::value_error(fn(function) + value.first +
                            " needs a FontStyle in fontStyle, which holds another node");
    setFontValue(static_cast<KdTextGraph *>(node), value.first, value.second,
                 fn(function) + value.first);
  }
  return proxy;
}

bool isNodeOf(const py::handle &obj, SoType type)
{
  std::string why;
  SoNode *node = nodeBehind(obj, why);
  return node && node->isOfType(type);
}

// --- Pictures -----------------------------------------------------------------------------

SbColor colorArg(const py::object &value, const char *function)
{
  const std::string where = fn(function) + "background ";
  const std::string forms = "black, white, grey (gray), #RRGGBB, 'R,G,B' with components 0..1 "
                            "(any case), or (r, g, b) with 0 <= r, g, b <= 1";
  if (py::isinstance<py::str>(value)) {
    std::string text = value.cast<std::string>();
    // The forms kdscene's --background takes, in any case.
    std::string lowered = text;
    for (char &c : lowered)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    SbColor color;
    if (wtivhost::parseColor(lowered, color))
      return color;
    throw py::value_error(where + "must be " + forms + ", not " + std::string(py::repr(value)));
  }
  if (!isSequence(value) || py::len(value) != 3)
    throw py::type_error(where + "must be " + forms + ", not " + describe(value));
  float c[3];
  for (int i = 0; i < 3; ++i) {
    py::object item = value[py::int_(i)];
    if (!PyNumber_Check(item.ptr()))
      throw py::type_error(where + "components must be numbers, not " + describe(item));
    const double v = py::float_(item);
    if (!(v >= 0 && v <= 1))
      throw py::value_error(where + "components must lie in 0..1, not " +
                            std::string(py::repr(item)));
    c[i] = static_cast<float>(v);
  }
  return SbColor(c[0], c[1], c[2]);
}

int sizeArg(int value, const char *function, const char *argument)
{
  if (value < 1 || value > wtivhost::kMaxImageSide)
    throw py::value_error(fn(function) + argument + " must be 1.." +
                          std::to_string(wtivhost::kMaxImageSide) + ", not " +
                          std::to_string(value));
  return value;
}

int samplesArg(const py::object &samples, const char *function)
{
  if (samples.is_none())
    return 0; // the renderer's default
  if (!py::isinstance<py::int_>(samples) || py::isinstance<py::bool_>(samples))
    throw py::type_error(fn(function) + "samples must be an int, not " + describe(samples));
  const long n = samples.cast<long>();
  // As kdscene render's --samples: 1 draws without anti-aliasing; more than the context
  // offers takes the most it offers.
  if (n < 1 || n > wtivhost::kMaxSamples)
    throw py::value_error(fn(function) + "samples must be 1 (no anti-aliasing) to " +
                          std::to_string(wtivhost::kMaxSamples) + ", not " + std::to_string(n));
  return static_cast<int>(n);
}

// The arguments every picture function takes after the scene, checked.
struct Picture {
  Node root;
  int width, height;
  Typed<SamplesName> samples;
  Typed<ColorName> background;
  bool viewAll, transparent;
};

/*!
  The image render(), render_array(), render_image() and write_png() give: the host
  library's render, as kdscene render draws (the scene's first KdBMRenderOptions; a samples
  argument beats the node). What cannot be had as asked comes back as Python warnings.
*/
wtivhost::RenderResult renderPicture(const Picture &p, const char *function)
{
  SoNode *root = anyNode(p.root, function);
  wtivhost::RenderRequest request;
  request.width = sizeArg(p.width, function, "width");
  request.height = sizeArg(p.height, function, "height");
  request.samples = samplesArg(p.samples.value, function);
  request.background = colorArg(p.background.value, function);
  request.viewAll = p.viewAll;
  request.transparentBackground = p.transparent;
  request.samplesOrigin = "samples=" + std::to_string(request.samples);
  Hold hold(root);
  wtivhost::RenderResult image = wtivhost::renderScene(root, request);
  if (!image.ok())
    throw std::runtime_error(fn(function) + "rendering failed: " + image.error);
  warnAll(image.warnings);
  return image;
}

py::bytes pngBytes(const wtivhost::RenderResult &image, const char *function)
{
  const wtivhost::PngResult png = wtivhost::encodePng(image);
  if (!png.ok())
    throw std::runtime_error(fn(function) + "PNG encoding failed: " + png.error);
  return py::bytes(reinterpret_cast<const char *>(png.bytes.data()), png.bytes.size());
}

py::module_ optionalModule(const char *name, const char *function, const char *debian)
{
  try {
    return py::module_::import(name);
  } catch (py::error_already_set &e) {
    if (!e.matches(PyExc_ImportError))
      throw;
    throw py::import_error(fn(function) + "needs " + name + " (Debian: " + debian +
                           "), which this Python cannot import: " + e.what());
  }
}

// Defines a picture function: root, then `leading` (write_png's path), then the render
// arguments every picture function takes, with the same defaults.
template <typename F, typename... Leading>
void definePicture(py::module_ &m, const char *name, F &&f, const char *doc, Leading... leading)
{
  m.def(name, std::forward<F>(f), py::arg("root"), leading..., py::arg("width") = 640,
        py::arg("height") = 480, py::arg("samples") = py::none(),
        py::arg("background") = py::make_tuple(0, 0, 0), py::arg("view_all") = false,
        py::arg("transparent") = false, doc);
}

const char *kPictureArguments =
    "\n\nThe view is kdscene render's: the scene's camera, else its first Viewpoint, else a "
    "camera that frames the whole scene (always so with view_all=True); a headlight when the "
    "scene has no light. The scene's first KdBMRenderOptions sets samples, blending and drop "
    "shadow as in kdscene render. width and height: 1..8192. samples: 1 (no anti-aliasing) to "
    "64, beating the node's; None takes the node's, else 4 or the most the context offers. "
    "background: 'black', 'white', 'grey' ('gray'), '#RRGGBB' or 'R,G,B' (any case), or "
    "(r, g, b) in 0..1. transparent=True leaves the background out: the alpha is what the "
    "scene and its shadow cover, colours are not mixed with it. What a KdBMRenderOptions asks "
    "for that cannot be had is a UserWarning.";

// Defines a picture function of the render arguments alone, which `give` turns into what the
// function returns; its docstring is `lead` and what the arguments mean.
template <typename Give>
void definePictureOf(py::module_ &m, const char *name, const char *lead, Give give)
{
  const std::string doc = std::string(lead) + kPictureArguments;
  definePicture(
      m, name,
      [give](const Node &root, int w, int h, const Typed<SamplesName> &n,
             const Typed<ColorName> &bg, bool viewAll, bool transparent) {
        return give(Picture{root, w, h, n, bg, viewAll, transparent});
      },
      doc.c_str());
}

// --- Writers ------------------------------------------------------------------------------

std::string writtenText(const Node &root, wtivhost::Format format, const char *function,
                        wtivhost::WriteResult &written)
{
  SoNode *node = anyNode(root, function);
  Hold hold(node);
  std::string text;
  written = wtivhost::writeSceneToText(node, format, text);
  if (!written.ok())
    throw py::value_error(fn(function) + written.error);
  return text;
}

// Run once at import: gives each function the signature its docstring's first line states.
const char *kSigned = R"PY(
import ast, functools, inspect

def sign_all(module):
    """Each builtin function of the module, wrapped in a Python function of the same name
    whose __signature__ is the typed one pybind11 writes as the first line of its
    docstring, so that inspect.signature() and help() show the parameters and types."""
    P = inspect.Parameter
    for name in [n for n in vars(module) if not n.startswith("_")]:
        f = getattr(module, name)
        if type(f).__name__ != "builtin_function_or_method":
            continue
        first, _, rest = f.__doc__.partition("\n")
        tree = ast.parse("def f" + first[len(name):] + ": pass").body[0]
        a = tree.args
        note = lambda node: ast.unparse(node) if node is not None else P.empty
        params = []
        defaults = [None] * (len(a.args) - len(a.defaults)) + list(a.defaults)
        for arg, default in zip(a.args, defaults):
            params.append(P(arg.arg, P.POSITIONAL_OR_KEYWORD, annotation=note(arg.annotation),
                            default=P.empty if default is None else ast.literal_eval(default)))
        if a.vararg:
            params.append(P(a.vararg.arg, P.VAR_POSITIONAL, annotation=note(a.vararg.annotation)))
        for arg, default in zip(a.kwonlyargs, a.kw_defaults):
            params.append(P(arg.arg, P.KEYWORD_ONLY, annotation=note(arg.annotation),
                            default=P.empty if default is None else ast.literal_eval(default)))
        if a.kwarg:
            # The factories' keywords are the fields of the node they make.
            params.append(P("fields", P.VAR_KEYWORD, annotation="Any"))

        def call(*args, __f=f, **kwargs):
            return __f(*args, **kwargs)

        call = functools.wraps(f)(call)
        # Tracebacks through the wrapper name the function.
        names = {"co_name": name, "co_filename": "<wtivnodes>"}
        if hasattr(call.__code__, "co_qualname"):
            names["co_qualname"] = name
        call.__code__ = call.__code__.replace(**names)
        call.__signature__ = inspect.Signature(params, return_annotation=note(tree.returns))
        call.__doc__ = rest.strip()
        setattr(module, name, call)
)PY";

// pivy, imported first (it loads and initialises the Coin our classes join); an interpreter
// without it (another Python than the one the module was built for, or no python3-pivy)
// gets an ImportError that names both interpreters and the package.
void importPivy()
{
  try {
    pivyCoin();
  } catch (py::error_already_set &e) {
    if (!e.matches(PyExc_ImportError))
      throw;
    py::module_ sys = py::module_::import("sys");
    const std::string running = py::str(sys.attr("executable"));
    const std::string version = py::str(sys.attr("version"))
                                    .cast<std::string>()
                                    .substr(0, std::string(py::str(sys.attr("version"))).find(' '));
    throw py::import_error(
        std::string("wtivnodes needs pivy, the Coin binding for Python (Debian: python3-pivy), "
                    "and this Python cannot import it (") +
        e.what() + "). This Python is " + running + " (" + version +
        "); the module was built for " WTIV_PYTHON_EXECUTABLE " (" PY_VERSION
        "), whose pivy python3-pivy installs: run it with that interpreter, or in a "
        "virtualenv made from it with --system-site-packages.");
  }
}

} // namespace

PYBIND11_MODULE(wtivnodes, m)
{
  m.doc() = "Layout, measurement, rendering and output of the libwtivnodes nodes (KdTextGraph, "
            "KdMultiButton, KdInfo, KdBMRenderOptions) for pivy scenes.\n\n"
            "Importing it registers the node classes with pivy's Coin, so that coin.SoDB.readAll() "
            "reads them; text_graph(), multi_button(), info() and render_options() make them in "
            "code, is_text_graph() and the like tell them apart. The functions take pivy's own "
            "proxies; a wrong object raises TypeError, a bad value ValueError.";
  importPivy();
  wtivhost::init();
  py::class_<NodeReference>(m, "_NodeReference");
  m.attr("__version__") = WTIVNODES_VERSION_STRING;

  m.def(
      "reshape",
      [](const Node &button) {
        KdMultiButton *b = static_cast<KdMultiButton *>(nodeArg(button.value, "reshape", "button",
                                                                KdMultiButton::getClassTypeId(),
                                                                "KdMultiButton node"));
        Hold hold(b);
        b->reshape();
        wtivhost::processLayoutQueue();
      },
      py::arg("button"),
      "Runs a layout pass of one KdMultiButton, then processes the delay queue.");
  m.def(
      "reshape_all",
      [](const Node &root) {
        SoNode *node = anyNode(root, "reshape_all");
        Hold hold(node);
        wtivhost::layOutScene(node);
      },
      py::arg("root"),
      "Lays out every KdMultiButton below root (hidden children included), then processes "
      "the delay queue: what kdscene does after reading a scene, and what a scene built or "
      "edited in code needs before it is measured.");

  // The font style of a text node: five getters and five checked setters.
  m.def(
      "font_size", [](const Node &t) { return textArg(t, "font_size")->getFontSize(); },
      py::arg("text"), "The text's font size (its FontStyle's size).");
  defineSetter<Number>(
      m, "set_font_size", "font_size",
      "Sets the text's font size, a finite number greater than 0. ValueError for another, "
      "or when the text's fontStyle holds no FontStyle.");
  m.def(
      "spacing", [](const Node &t) { return textArg(t, "spacing")->getSpacing(); }, py::arg("text"),
      "The text's line spacing, in font sizes.");
  defineSetter<Number>(
      m, "set_spacing", "spacing",
      "Sets the text's line spacing, in font sizes: a finite number, 0 or more. ValueError "
      "for another, or when the text's fontStyle holds no FontStyle.");
  m.def(
      "justify",
      [](const Node &t) { return decode(textArg(t, "justify")->getJustify()->getString()); },
      py::arg("text"), "The text's first justification ('' when there is none).");
  defineSetter<Text>(
      m, "set_justify", "justify",
      "Sets the text's justification to one word: 'BEGIN', 'FIRST', 'MIDDLE' or 'END'. "
      "ValueError for another, or when the text's fontStyle holds no FontStyle.");
  m.def(
      "family",
      [](const Node &t) { return decode(textArg(t, "family")->getFontFamily()->getString()); },
      py::arg("text"), "The text's first font family ('' when there is none).");
  defineSetter<Text>(
      m, "set_family", "family",
      "Sets the text's font family to one name ('SERIF', 'SANS', 'TYPEWRITER' or a font "
      "family). ValueError when the text's fontStyle holds no FontStyle.");
  m.def(
      "style",
      [](const Node &t) { return decode(textArg(t, "style")->getFontStyle().getString()); },
      py::arg("text"), "The text's font style (the first value of its FontStyle's style).");
  defineSetter<Text>(
      m, "set_style", "style",
      "Sets the text's font style: 'PLAIN', 'BOLD', 'ITALIC' or 'BOLDITALIC'. ValueError for "
      "another, or when the text's fontStyle holds no FontStyle.");

  // Nodes made in code, and telling them apart.
  struct NodeClass {
    const char *factory, *test, *typeName;
    SoType type;
    const char *factoryDoc;
  };
  const NodeClass nodeClasses[] = {
      {"text_graph", "is_text_graph", "KdTextGraph", KdTextGraph::getClassTypeId(),
       "A new KdTextGraph. Keywords set its fields as a scene file names them (string: a str "
       "or a list of lines, textType, fontName, fontStyle, isBeveled, bevelCoords, "
       "alternateImage, renderAlternateImage, alternateRep) and its font style as the setters "
       "do (font_size, spacing, justify, family, style). The proxy holds a reference, as "
       "pivy's own constructors' do."},
      {"multi_button", "is_multi_button", "KdMultiButton", KdMultiButton::getClassTypeId(),
       "A new KdMultiButton. Keywords set its fields as a scene file names them (leftMargin, "
       "rightMargin, topMargin, bottomMargin, alignment, width, height, aspectRatio, "
       "interpolate, geometry, attachTo). A button built in code is laid out by reshape() or "
       "reshape_all(). The proxy holds a reference."},
      {"info", "is_info", "KdInfo", KdInfo::getClassTypeId(),
       "A new KdInfo; the keyword string sets its descriptive string. The proxy holds a "
       "reference."},
      {"render_options", "is_render_options", "KdBMRenderOptions",
       KdBMRenderOptions::getClassTypeId(),
       "A new KdBMRenderOptions. Keywords set its fields (shadowOn, shadowOffset, "
       "shadowFringe, shadowOpacity, aastring, blending, options), which render() reads. The "
       "proxy holds a reference."},
  };
  for (const NodeClass &c : nodeClasses) {
    m.def(
        c.factory,
        [c](const py::kwargs &fields) { return Node{makeNode(c.typeName, c.factory, fields)}; },
        c.factoryDoc);
    const std::string testDoc = std::string("Whether obj is a pivy proxy of a ") + c.typeName + ".";
    m.def(
        c.test, [c](const py::object &obj) { return isNodeOf(obj, c.type); }, py::arg("obj"),
        testDoc.c_str());
  }

  m.def(
      "layout",
      [](const Node &root) {
        SoNode *node = anyNode(root, "layout");
        wtivhost::LayoutReport report;
        {
          Hold hold(node);
          report = wtivhost::layoutReport(node, wtivhost::ReportFormat::JsonSurrogateEscapes);
        }
        warnAll(report.warnings);
        return Typed<ReportName>{py::module_::import("json").attr("loads")(decode(report.report))};
      },
      py::arg("root"),
      "The layout report of every button and text node below root, as kdscene layout "
      "--json prints it: a dict with the lists 'buttons' and 'texts'. What the tool warns of "
      "on standard error (a button the layout cannot use, a text measured otherwise than "
      "its fields say) comes as a UserWarning each. It reports the scene as it is; call "
      "reshape_all() first for a scene just built.");

  definePictureOf(m, "render",
                  "Renders root headless (no X server) and returns the PNG file's bytes.",
                  [](const Picture &p) { return pngBytes(renderPicture(p, "render"), "render"); });
  definePictureOf(
      m, "render_array",
      "Renders root as render() does and returns the pixels as a numpy array of height x "
      "width x 4 uint8 (red, green, blue, alpha), the top row first. Needs numpy (Debian: "
      "python3-numpy).",
      [](const Picture &p) {
        optionalModule("numpy", "render_array", "python3-numpy");
        const wtivhost::RenderResult image = renderPicture(p, "render_array");
        py::array_t<uint8_t> pixels({image.height, image.width, 4});
        std::memcpy(pixels.mutable_data(), image.rgba.data(), image.rgba.size());
        return Typed<ArrayName>{std::move(pixels)};
      });
  definePictureOf(
      m, "render_image",
      "Renders root as render() does and returns a PIL image (mode 'RGBA'). Needs Pillow "
      "(Debian: python3-pil).",
      [](const Picture &p) {
        py::module_ pil = optionalModule("PIL.Image", "render_image", "python3-pil");
        const wtivhost::RenderResult image = renderPicture(p, "render_image");
        py::bytes data(reinterpret_cast<const char *>(image.rgba.data()), image.rgba.size());
        return Typed<ImageName>{
            pil.attr("frombytes")("RGBA", py::make_tuple(image.width, image.height), data)};
      });
  const std::string writeDoc =
      std::string("Renders root as render() does and writes the PNG file at path, whose name "
                  "must end in .png (any case).") +
      kPictureArguments;
  definePicture(
      m, "write_png",
      [](const Node &root, const Typed<PathName> &path, int w, int h, const Typed<SamplesName> &n,
         const Typed<ColorName> &bg, bool viewAll, bool transparent) {
        anyNode(root, "write_png");
        py::object fspath = py::module_::import("os").attr("fsencode")(path.value);
        const std::string file = fspath.cast<std::string>();
        if (file.find('\0') != std::string::npos)
          throw py::value_error(fn("write_png") + "path holds a NUL character");
        std::string tail = file.size() >= 4 ? file.substr(file.size() - 4) : "";
        for (char &c : tail)
          c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (tail != ".png")
          throw py::value_error(fn("write_png") + "path " + std::string(py::repr(path.value)) +
                                " does not end in .png: the one image format written is PNG "
                                "(render_image() gives a PIL image to save in others)");
        const wtivhost::RenderResult image =
            renderPicture({root, w, h, n, bg, viewAll, transparent}, "write_png");
        const std::string png = pngBytes(image, "write_png");
        std::ofstream out(file, std::ios::binary);
        out.write(png.data(), static_cast<std::streamsize>(png.size()));
        out.close();
        if (!out) {
          PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, fspath.ptr());
          throw py::error_already_set();
        }
      },
      writeDoc.c_str(), py::arg("path"));

  // The three writers of kdscene convert.
  struct PlainWriter {
    const char *name;
    wtivhost::Format format;
    const char *doc;
  };
  const PlainWriter plainWriters[] = {
      {"to_inventor", wtivhost::Format::Inventor,
       "The scene as an Open Inventor file, as kdscene convert --inventor writes it: the "
       "scene as it stands (no layout runs), the four node names as they are, every string "
       "as it was read, each PROTO instance as its expanded body (an Inventor file cannot "
       "hold PROTO definitions); it reads back to the same graph. A route the expansion "
       "cannot keep is a UserWarning; ValueError when the writer fails."},
      {"to_vrml", wtivhost::Format::Vrml,
       "The scene as a VRML 2.0 file, as kdscene convert --vrml writes it: the library's "
       "nodes as they are, an Inventor node whose name VRML also has written as SoSwitch and "
       "so on, so that kdscene and this module read it back to the same graph (pivy's own "
       "SoWriteAction writes VRML they cannot read back)."},
  };
  for (const PlainWriter &writer : plainWriters)
    m.def(
        writer.name,
        [writer](const Node &root) {
          wtivhost::WriteResult written;
          const std::string text = writtenText(root, writer.format, writer.name, written);
          std::vector<std::string> lost;
          for (const std::string &route : written.lostRoutes)
            lost.push_back("route left out: " + route);
          for (const std::string &value : written.notKept)
            lost.push_back("not kept: " + value);
          warnAll(lost);
          return decode(text);
        },
        py::arg("root"), writer.doc);
  m.def(
      "to_strict_vrml",
      [](const Node &root) {
        wtivhost::WriteResult written;
        const std::string text =
            writtenText(root, wtivhost::Format::StrictVrml, "to_strict_vrml", written);
        py::list leftOut;
        for (const std::string &line : written.leftOut)
          leftOut.append(decode(line));
        std::vector<std::string> lost;
        for (const std::string &route : written.lostRoutes)
          lost.push_back("route left out: " + route);
        warnAll(lost);
        return Typed<StrictName>{py::make_tuple(decode(text), leftOut)};
      },
      py::arg("root"),
      "The scene as VRML 2.0 that a plain VRML reader understands, as kdscene convert "
      "--strict-vrml writes it, and the list of what had no VRML equivalent and was left "
      "out (one entry per node: its type and name); each route left out is a UserWarning. "
      "Write a laid-out scene (reshape_all()), as the buttons are written as laid out. "
      "ValueError for a scene the writer refuses (nested deeper than it writes).");

  py::dict scope;
  py::exec(kSigned, scope);
  scope["sign_all"](m);
}
