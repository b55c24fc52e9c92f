// The Python module wtivnodes: the library's nodes for pivy users.
//
// Importing it registers the VRML node library and the four node classes with the Coin that
// pivy has loaded (the same libCoin), once per process. Every function takes pivy's own
// proxies: the node behind a proxy is reached through its SWIG pointer only after the proxy
// has been checked to be a pivy node of the right class, so a wrong argument raises
// TypeError instead of handing Coin a pointer it cannot use.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <wtivhost/Init.h>
#include <wtivhost/LayoutReport.h>
#include <wtivhost/Png.h>
#include <wtivhost/Render.h>
#include <wtivhost/SceneLayout.h>
#include <wtivhost/SceneWriter.h>
#include <wtivnodes/KdMultiButton.h>
#include <wtivnodes/KdTextGraph.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace py = pybind11;

namespace {

py::module_ &pivyCoin()
{
  // Kept for the life of the process: the module is imported at our own import.
  static py::module_ *coin = new py::module_(py::module_::import("pivy.coin"));
  return *coin;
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

[[noreturn]] void typeError(const char *function, const char *argument, const char *wanted,
                            const std::string &got)
{
  throw py::type_error(std::string("wtivnodes.") + function + "(): " + argument +
                       " must be a pivy " + wanted + ", not " + got);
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
  The Coin node behind a pivy proxy, checked to be of type `wanted`. The proxy must be an
  instance of pivy's SoNode, carry a live SWIG pointer, and that pointer must have been made
  for one of pivy's node classes; only then is it read. Coin's node classes derive from
  SoNode along a single line, so such a pointer is also the node's SoNode pointer. Raises
  TypeError naming the function, the argument and what it got.
*/
SoNode *nodeArg(py::handle obj, const char *function, const char *argument, SoType wanted,
                const char *wantedName)
{
  py::module_ &coin = pivyCoin();
  py::object soNode = coin.attr("SoNode");
  if (!py::isinstance(obj, soNode))
    typeError(function, argument, wantedName, describe(obj));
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
  if (!isNodeClass)
    typeError(function, argument, wantedName,
              describe(obj) + " without a Coin node behind it (was its __init__ run?)");
  const uintptr_t address = py::int_(pointer).cast<uintptr_t>();
  if (!address)
    typeError(function, argument, wantedName, "a proxy of a NULL node");
  SoNode *node = reinterpret_cast<SoNode *>(address);
  if (!node->isOfType(wanted))
    typeError(function, argument, wantedName,
              describe(obj) + " holding a " + node->getTypeId().getName().getString());
  return node;
}

SoNode *anyNode(py::handle obj, const char *function, const char *argument = "root")
{
  return nodeArg(obj, function, argument, SoNode::getClassTypeId(), "node");
}

KdTextGraph *textArg(py::handle obj, const char *function)
{
  return static_cast<KdTextGraph *>(
      nodeArg(obj, function, "text", KdTextGraph::getClassTypeId(), "KdTextGraph node"));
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

SbString encode(const py::handle &value, const char *function)
{
  if (!py::isinstance<py::str>(value))
    throw py::type_error(std::string("wtivnodes.") + function + "(): value must be a str, not " +
                         describe(value));
  PyObject *bytes = PyUnicode_AsEncodedString(value.ptr(), "utf-8", "surrogateescape");
  if (!bytes)
    throw py::error_already_set();
  const std::string held = py::reinterpret_steal<py::bytes>(bytes);
  // Coin's strings end at the first NUL: a value holding one would be cut short silently.
  if (held.find('\0') != std::string::npos)
    throw py::value_error(std::string("wtivnodes.") + function + "(): value holds a NUL character");
  return SbString(held.c_str());
}

float finiteFloat(const py::handle &value, const char *function)
{
  if (!PyNumber_Check(value.ptr()) || py::isinstance<py::str>(value))
    throw py::type_error(std::string("wtivnodes.") + function + "(): value must be a number, not " +
                         describe(value));
  const double v = py::float_(py::reinterpret_borrow<py::object>(value));
  if (!std::isfinite(v))
    throw py::value_error(std::string("wtivnodes.") + function + "(): value must be finite");
  return static_cast<float>(v);
}

SbColor colorArg(const py::object &value, const char *function)
{
  const std::string where = std::string("wtivnodes.") + function + "(): background ";
  if (py::isinstance<py::str>(value)) {
    const std::string text = value.cast<std::string>();
    SbColor color;
    if (wtivhost::parseColor(text, color))
      return color;
    throw py::value_error(where + "must be black, white, grey, #RRGGBB or (r, g, b), not '" + text +
                          "'");
  }
  if (!py::isinstance<py::sequence>(value) || py::len(value) != 3)
    throw py::type_error(
        where + "must be a colour name, #RRGGBB or (r, g, b) with 0 <= r, g, b <= 1, not " +
        describe(value));
  float c[3];
  for (int i = 0; i < 3; ++i) {
    py::object item = value[py::int_(i)];
    if (!PyNumber_Check(item.ptr()))
      throw py::type_error(where + "components must be numbers, not " + describe(item));
    const double v = py::float_(item);
    if (!(v >= 0 && v <= 1))
      throw py::value_error(where + "components must lie in 0..1");
    c[i] = static_cast<float>(v);
  }
  return SbColor(c[0], c[1], c[2]);
}

int sizeArg(int value, const char *function, const char *argument)
{
  if (value < 1 || value > wtivhost::kMaxImageSide)
    throw py::value_error(std::string("wtivnodes.") + function + "(): " + argument +
                          " must be 1.." + std::to_string(wtivhost::kMaxImageSide) + ", not " +
                          std::to_string(value));
  return value;
}

int samplesArg(const py::object &samples, const char *function)
{
  if (samples.is_none())
    return 0; // the renderer's default
  if (!py::isinstance<py::int_>(samples) || py::isinstance<py::bool_>(samples))
    throw py::type_error(std::string("wtivnodes.") + function + "(): samples must be an int, not " +
                         describe(samples));
  const long n = samples.cast<long>();
  // As kdscene render's --samples: 1 draws without anti-aliasing; more than the context
  // offers takes the most it offers.
  if (n < 1 || n > wtivhost::kMaxSamples)
    throw py::value_error(std::string("wtivnodes.") + function +
                          "(): samples must be 1 (no anti-aliasing) to " +
                          std::to_string(wtivhost::kMaxSamples) + ", not " + std::to_string(n));
  return static_cast<int>(n);
}

// What render() and write_png() draw: the host library's render, as kdscene render draws
// (the scene's first KdBMRenderOptions; a samples argument beats the node), encoded as PNG.
// What cannot be had as asked comes back as Python warnings.
std::vector<unsigned char> renderPng(SoNode *root, int width, int height, int samples,
                                     const SbColor &background, bool viewAll)
{
  Hold hold(root);
  wtivhost::RenderRequest request;
  request.width = width;
  request.height = height;
  request.background = background;
  request.viewAll = viewAll;
  request.samples = samples;
  request.samplesOrigin = "samples=" + std::to_string(samples);
  const wtivhost::RenderResult image = wtivhost::renderScene(root, request);
  const wtivhost::PngResult png =
      image.ok() ? wtivhost::encodePng(image) : wtivhost::PngResult{{}, image.error};
  if (!png.ok())
    throw std::runtime_error("wtivnodes: rendering failed: " + png.error);
  for (const std::string &w : image.warnings)
    if (PyErr_WarnEx(PyExc_UserWarning, ("wtivnodes: " + w).c_str(), 1) < 0)
      throw py::error_already_set();
  return png.bytes;
}

py::bytes asBytes(const std::vector<unsigned char> &data)
{
  return py::bytes(reinterpret_cast<const char *>(data.data()), data.size());
}

} // namespace

PYBIND11_MODULE(wtivnodes, m)
{
  m.doc() = "Layout, measurement, rendering and strict VRML output of the libwtivnodes nodes "
            "(KdTextGraph, KdMultiButton, KdInfo, KdBMRenderOptions) for pivy scenes.";
  pivyCoin(); // pivy first: it loads and initialises the Coin our classes join
  wtivhost::init();

  m.def(
      "reshape",
      [](py::handle button) {
        KdMultiButton *b = static_cast<KdMultiButton *>(nodeArg(
            button, "reshape", "button", KdMultiButton::getClassTypeId(), "KdMultiButton node"));
        Hold hold(b);
        b->reshape();
        wtivhost::processLayoutQueue();
      },
      py::arg("button"),
      "Runs a layout pass of one KdMultiButton, then processes the delay queue.");
  m.def(
      "reshape_all",
      [](py::handle root) {
        SoNode *node = anyNode(root, "reshape_all");
        Hold hold(node);
        wtivhost::layOutScene(node);
      },
      py::arg("root"),
      "Lays out every KdMultiButton below root (hidden children included), then processes "
      "the delay queue: what kdscene does after reading a scene.");

  m.def(
      "font_size", [](py::handle t) { return textArg(t, "font_size")->getFontSize(); },
      py::arg("text"), "The text's font size (its FontStyle's size).");
  m.def(
      "set_font_size",
      [](py::handle t, py::handle v) {
        KdTextGraph *text = textArg(t, "set_font_size");
        text->setFontSize(finiteFloat(v, "set_font_size"));
      },
      py::arg("text"), py::arg("value"));
  m.def(
      "spacing", [](py::handle t) { return textArg(t, "spacing")->getSpacing(); }, py::arg("text"),
      "The text's line spacing, in font sizes.");
  m.def(
      "set_spacing",
      [](py::handle t, py::handle v) {
        KdTextGraph *text = textArg(t, "set_spacing");
        text->setSpacing(finiteFloat(v, "set_spacing"));
      },
      py::arg("text"), py::arg("value"));
  m.def(
      "justify",
      [](py::handle t) { return decode(textArg(t, "justify")->getJustify()->getString()); },
      py::arg("text"), "The first justification ('' when there is none).");
  m.def(
      "set_justify",
      [](py::handle t, py::handle v) {
        KdTextGraph *text = textArg(t, "set_justify");
        text->setJustify(encode(v, "set_justify"));
      },
      py::arg("text"), py::arg("value"));
  m.def(
      "family",
      [](py::handle t) { return decode(textArg(t, "family")->getFontFamily()->getString()); },
      py::arg("text"), "The first font family ('' when there is none).");
  m.def(
      "set_family",
      [](py::handle t, py::handle v) {
        KdTextGraph *text = textArg(t, "set_family");
        text->setFontFamily(encode(v, "set_family"));
      },
      py::arg("text"), py::arg("value"));
  m.def(
      "style", [](py::handle t) { return decode(textArg(t, "style")->getFontStyle().getString()); },
      py::arg("text"), "The font style (the first value of the FontStyle's style).");
  m.def(
      "set_style",
      [](py::handle t, py::handle v) {
        KdTextGraph *text = textArg(t, "set_style");
        text->setFontStyle(encode(v, "set_style"));
      },
      py::arg("text"), py::arg("value"));

  m.def(
      "layout",
      [](py::handle root) {
        SoNode *node = anyNode(root, "layout");
        wtivhost::LayoutReport report;
        {
          Hold hold(node);
          report = wtivhost::layoutReport(node, wtivhost::ReportFormat::Json);
        }
        // What kdscene layout prints on standard error comes as Python warnings.
        for (const std::string &w : report.warnings)
          if (PyErr_WarnEx(PyExc_UserWarning, ("wtivnodes: " + w).c_str(), 1) < 0)
            throw py::error_already_set();
        return py::module_::import("json").attr("loads")(decode(report.report));
      },
      py::arg("root"),
      "The layout report of every button and text node below root, as kdscene layout "
      "--json prints it: a dict with the lists 'buttons' and 'texts'. What the tool warns of "
      "on standard error (a button the layout cannot use, a text measured otherwise than "
      "its fields say) comes as a UserWarning each. It reports the scene as it is; call "
      "reshape_all() first for a scene just read.");

  m.def(
      "render",
      [](py::handle root, int width, int height, py::object samples, py::object background,
         bool viewAll) {
        SoNode *node = anyNode(root, "render");
        const int w = sizeArg(width, "render", "width"), h = sizeArg(height, "render", "height");
        const int n = samplesArg(samples, "render");
        const SbColor bg = colorArg(background, "render");
        return asBytes(renderPng(node, w, h, n, bg, viewAll));
      },
      py::arg("root"), py::arg("width") = 640, py::arg("height") = 480,
      py::arg("samples") = py::none(), py::arg("background") = py::make_tuple(0, 0, 0),
      py::arg("view_all") = false,
      "Renders root headless (no X server) and returns the PNG file's bytes. The view is "
      "kdscene render's: the scene's camera, else its first Viewpoint, else a camera that "
      "frames the whole scene (always so with view_all=True); a headlight when the scene "
      "has no light. The scene's first KdBMRenderOptions sets samples, blending and drop "
      "shadow as in kdscene render; samples (1: no anti-aliasing; None: the node's, else 4 "
      "or the most the context offers) beats the node. background: 'black', 'white', "
      "'grey', '#RRGGBB' or (r, g, b) in 0..1.");
  m.def(
      "write_png",
      [](py::handle root, py::object path, int width, int height, py::object samples,
         py::object background, bool viewAll) {
        SoNode *node = anyNode(root, "write_png");
        py::object fspath = py::module_::import("os").attr("fsencode")(path);
        const std::string file = fspath.cast<std::string>();
        if (file.find('\0') != std::string::npos)
          throw py::value_error("wtivnodes.write_png(): path holds a NUL character");
        const int w = sizeArg(width, "write_png", "width"),
                  h = sizeArg(height, "write_png", "height");
        const int n = samplesArg(samples, "write_png");
        const SbColor bg = colorArg(background, "write_png");
        const std::vector<unsigned char> png = renderPng(node, w, h, n, bg, viewAll);
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char *>(png.data()),
                  static_cast<std::streamsize>(png.size()));
        out.close();
        if (!out) {
          PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, fspath.ptr());
          throw py::error_already_set();
        }
      },
      py::arg("root"), py::arg("path"), py::arg("width") = 640, py::arg("height") = 480,
      py::arg("samples") = py::none(), py::arg("background") = py::make_tuple(0, 0, 0),
      py::arg("view_all") = false,
      "Renders root as render() does and writes the PNG file at path.");

  m.def(
      "to_strict_vrml",
      [](py::handle root) {
        SoNode *node = anyNode(root, "to_strict_vrml");
        Hold hold(node);
        std::string text;
        const wtivhost::WriteResult written =
            wtivhost::writeSceneToText(node, wtivhost::Format::StrictVrml, text);
        if (!written.ok())
          throw py::value_error("wtivnodes.to_strict_vrml(): " + written.error);
        py::list leftOut;
        for (const std::string &line : written.leftOut)
          leftOut.append(decode(line));
        return py::make_tuple(decode(text), leftOut);
      },
      py::arg("root"),
      "The scene as VRML 2.0 that a plain VRML reader understands, and the list of what had "
      "no VRML equivalent and was left out (one entry per node: its type and name).");
}
