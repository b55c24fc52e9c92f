#include "NestingScan.h"

#include <wtivhost/BraceLexer.h>
#include <wtivhost/WorkThread.h>

#include <bzlib.h>
#include <zlib.h>

#include <cstdio>
#include <functional>

namespace wtivhost {

namespace {

// The nesting of a text fed in pieces, and its first line, which tells a binary file.
class NestingScanner {
public:
  explicit NestingScanner(int limit) : limit(limit) {}

  void feed(const char *data, size_t size)
  {
    for (size_t i = 0; i < size; ++i) {
      const char c = data[i];
      if (atStart) {
        firstLine += c;
        if (c == '\n' || firstLine.size() > 200)
          atStart = false;
      }
      if (lexer.feed(c) != BraceLexer::Place::Code || c != '{')
        continue;
      if (lexer.depth() > result.depth)
        result.depth = lexer.depth();
      if (lexer.depth() > limit && result.line == 0)
        result.line = lexer.line();
    }
  }

  Nesting finish()
  {
    result.binary =
        firstLine.rfind("#Inventor", 0) == 0 && firstLine.find("binary") != std::string::npos;
    if (result.binary)
      result.depth = result.line = 0;
    return result;
  }

  bool pastLimit() const { return result.line != 0; }

private:
  const int limit;
  BraceLexer lexer;
  Nesting result;
  bool atStart = true;
  std::string firstLine;
};

// Feeds a file to `sink` in pieces, uncompressed when gzip or bzip2 compressed (Coin reads
// both); `sink` returns false to stop early.
bool readPieces(const std::string &path, const std::function<bool(const char *, size_t)> &sink)
{
  unsigned char magic[3] = {0, 0, 0};
  FILE *probe = std::fopen(path.c_str(), "rb");
  if (!probe)
    return false;
  const size_t got = std::fread(magic, 1, 3, probe);
  char buffer[1 << 16];
  if (got == 3 && magic[0] == 'B' && magic[1] == 'Z' && magic[2] == 'h') {
    std::rewind(probe);
    int status = BZ_OK;
    BZFILE *bz = BZ2_bzReadOpen(&status, probe, 0, 0, nullptr, 0);
    bool ok = status == BZ_OK;
    while (ok && status == BZ_OK) {
      const int n = BZ2_bzRead(&status, bz, buffer, sizeof buffer);
      if (status != BZ_OK && status != BZ_STREAM_END)
        break;
      if (n > 0 && !sink(buffer, static_cast<size_t>(n)))
        break;
    }
    BZ2_bzReadClose(&status, bz);
    std::fclose(probe);
    return ok;
  }
  std::fclose(probe);
  gzFile gz = gzopen(path.c_str(), "rb"); // reads an uncompressed file as it is
  if (!gz)
    return false;
  int n;
  while ((n = gzread(gz, buffer, sizeof buffer)) > 0)
    if (!sink(buffer, static_cast<size_t>(n)))
      break;
  gzclose(gz);
  return true;
}

} // namespace

Nesting scanFileNesting(const std::string &path, int limit, size_t &length)
{
  NestingScanner scanner(limit);
  length = 0;
  readPieces(path, [&](const char *data, size_t size) {
    length += size;
    scanner.feed(data, size);
    return !scanner.pastLimit();
  });
  return scanner.finish();
}

Nesting scanNesting(const std::string &text, int limit)
{
  NestingScanner scanner(limit);
  scanner.feed(text.data(), text.size());
  return scanner.finish();
}

// A binary Inventor file spends at least 16 bytes on a level of nesting (the shortest group
// name, "LOD", as a length word and a padded word, a field count and a child count); Coin's
// binary reader spends 720 bytes of stack on a level of Separators. Four times 1 KiB a level
// is reserved, up to 16 GiB of address space (a file of about 60 MB).
size_t binaryReadStack(size_t length)
{
  const size_t perByte = 4 * 1024 / 16;
  const size_t most = size_t(16) << 30;
  if (length > (most - kWorkStackBytes) / perByte)
    return 0;
  return kWorkStackBytes + length * perByte;
}

} // namespace wtivhost
