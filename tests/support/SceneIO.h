#pragma once
// Reading and writing scenes to and from strings in tests.

#include <string>

#include <Inventor/errors/SoError.h>

class SoNode;
class SoSeparator;

namespace wtivtest {
extern const char *const kInventorHeader; // "#Inventor V2.1 ascii"
extern const char *const kVrml2Header;    // "#VRML V2.0 utf8"

/// Reads a whole scene from text; returns it referenced once (caller unrefs), or NULL on
/// a read error. `errors`, when given, receives what Coin reported.
SoSeparator *readScene(const std::string &text, std::string *errors = nullptr);
/// Collects Coin's warnings and debug errors (SoDebugError, which its PROTO machinery uses
/// for an IS reference it cannot resolve) while it lives, one a line, instead of printing.
class CoinWarnings {
public:
  CoinWarnings();
  ~CoinWarnings();
  CoinWarnings(const CoinWarnings &) = delete;
  CoinWarnings &operator=(const CoinWarnings &) = delete;
  std::string text;

private:
  static void collect(const SoError *error, void *data);
  SoErrorCB *oldCB;
  void *oldData;
};

/// Writes a scene with the given header into a string.
std::string writeScene(SoNode *root, const char *header = kInventorHeader);
} // namespace wtivtest
