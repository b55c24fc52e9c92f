#pragma once
// One fuzz input run through everything a host does with a scene it has read.

#include <cstddef>
#include <cstdint>
#include <string>

namespace wtivfuzz {
/// SoDB, the VRML node library and every node class, once; silences Coin's error output.
void init();

/// What one input did, for the replay tests and for reading a finding.
struct SceneStats {
  int scenesRead = 0;    ///< readings that gave a scene (of three: as given, Inventor, VRML 2.0)
  int scenesSkipped = 0; ///< scenes read but left alone (a construct the harness steers around)
  int buttons = 0;       ///< KdMultiButton nodes laid out
  int texts = 0;         ///< KdTextGraph nodes asked for their strict-VRML replacement
  int cyclic = 0;        ///< scenes whose nodes reach themselves and were taken apart
  int rendered = 0;      ///< scenes rendered through the headless renderer
};

/// Reads `data` three times (as given, behind "#Inventor V2.1 ascii", behind
/// "#VRML V2.0 utf8") and applies to each scene read: search, bounding box, callback,
/// VrmlCountAction, a layout pass of every button, a small render (for the share of inputs
/// rendersInput() picks, in builds with the headless renderer), the strict-VRML replacement
/// of every text node, the strict writer, writing to memory, copy; then processes the delay
/// queue and releases everything.
SceneStats runScene(const uint8_t *data, size_t size);

/// The surfaces a harness of its own runs one input through, each once, as given:
/// - Read: the host library's reader (readSceneText, its guards and graph check), then the
///   layout (layOutScene);
/// - Write: the Inventor and VRML writers (writeSceneToText), each output read back;
/// - Strict: the layout, then the strict VRML writer;
/// - Render: the layout, then a 16 x 16 render of one sample (renderScene);
/// - Guards: the reader's guards alone: the input split at "\n%%%\n" into files f0, f1, ...
///   in a directory of the process's own (each plain, gzip or bzip2 by a hash of its bytes),
///   f0 read with readSceneFile, its Inline, EXTERNPROTO and File nodes naming the others;
/// - Report: the layout, then the layout report as text and as JSON (which must parse).
/// Each reads with the same steering and applies its work only where the same shape
/// checks pass as in runScene().
enum class Surface { Read, Write, Strict, Render, Guards, Report };

/// The surface of a harness name ("read", "write", "strict", "render", "guards",
/// "report"); FALSE for another name.
bool surfaceNamed(const std::string &name, Surface &surface);

/// Runs one input through one surface.
SceneStats runSurface(Surface surface, const uint8_t *data, size_t size);

/// TRUE for the share of inputs whose scenes are also rendered (by a hash of the bytes).
bool rendersInput(const uint8_t *data, size_t size);

/// TRUE when this build renders (it has the headless renderer) and an EGL device is there.
bool rendererAvailable();

/// Why the harness refuses to read `text` at all (empty: it reads it). Inputs that make
/// Coin open files or run its own known faults are steered around.
std::string steerReason(const std::string &text);
} // namespace wtivfuzz
