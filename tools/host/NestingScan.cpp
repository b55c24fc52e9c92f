#include "NestingScan.h"

#include <wtivhost/WorkThread.h>

#include <Inventor/errors/SoReadError.h>
#include <Inventor/fields/SoField.h>
#include <Inventor/fields/SoFieldData.h>
#include <Inventor/lists/SoTypeList.h>
#include <Inventor/misc/SoProto.h>
#include <Inventor/nodes/SoNode.h>

#include <bzlib.h>
#include <zlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace wtivhost {

int SceneInput::line() const
{
  // Coin names the line where it stands in its location string.
  SbString location;
  getLocationString(location);
  const int at = location.find("line ");
  return at >= 0 ? std::atoi(location.getString() + at + 5) : 0;
}

bool SceneInput::took(char c)
{
  if (c == '}' && count.depth > 0) {
    --count.depth;
    // The body of the innermost PROTO being read ends with the brace that closes it.
    if (!protos.empty() && protos.back().inBody && count.depth == protos.back().depth)
      protos.pop_back();
  }
  if (c != '{')
    return true;
  if (!protos.empty() && count.depth == protos.back().depth)
    protos.back().inBody = true;
  if (++count.depth <= count.limit)
    return true;
  count.passed = true;
  count.where = name;
  count.line = line();
  SoReadError::post(this, "nested more than %d levels deep", count.limit);
  return false;
}

SbBool SceneInput::get(char &c)
{
  return reading() && SoInput::get(c) && took(c);
}

SbBool SceneInput::read(char &c)
{
  return reading() && SoInput::read(c) && took(c);
}

SbBool SceneInput::read(char &c, SbBool skip)
{
  return reading() && SoInput::read(c, skip) && took(c);
}

namespace {

// The fields of a node class, as a node made to look at them shows them.
struct ClassFields {
  bool shared = false; ///< the class's nodes share one field list (Coin adds to it)
  std::unordered_set<std::string> names;
};

// Made once a class and kept: the class's own field list, before any read could add to it
// (a declaration that would is refused before Coin adds it).
const ClassFields &fieldsOf(SoType type)
{
  static std::mutex lock;
  static std::unordered_map<int16_t, ClassFields> known;
  std::lock_guard<std::mutex> hold(lock);
  auto at = known.find(type.getKey());
  if (at != known.end())
    return at->second;
  ClassFields &fields = known[type.getKey()];
  // Two nodes: a list of their own (an unknown node's, a Script's) differs between them.
  SoNode *a = static_cast<SoNode *>(type.createInstance());
  SoNode *b = static_cast<SoNode *>(type.createInstance());
  if (a && b) {
    a->ref();
    b->ref();
    const SoFieldData *data = a->getFieldData();
    fields.shared = data && data == b->getFieldData();
    for (int i = 0; data && i < data->getNumFields(); ++i)
      fields.names.insert(data->getFieldName(i).getString());
    a->unref();
    b->unref();
  }
  return fields;
}

// The node or field type registered under `name` (with or without Coin's "So"), as
// SoType::fromName finds it, but without its loading of a library named after a name it
// does not know: the reader asks this of every identifier it reads.
SoType registeredType(const std::string &name)
{
  static std::mutex lock;
  static std::unordered_map<std::string, SoType> types;
  static int known = 0;
  std::lock_guard<std::mutex> hold(lock);
  if (known != SoType::getNumTypes()) {
    known = SoType::getNumTypes();
    types.clear();
    for (SoType base : {SoNode::getClassTypeId(), SoField::getClassTypeId()}) {
      SoTypeList list;
      SoType::getAllDerivedFrom(base, list);
      for (int i = 0; i < list.getLength(); ++i) {
        const std::string registered = list[i].getName().getString();
        types.emplace(registered, list[i]);
        types.emplace("So" + registered, list[i]);
        if (registered.compare(0, 2, "So") == 0)
          types.emplace(registered.substr(2), list[i]);
      }
    }
  }
  auto at = types.find(name);
  return at == types.end() ? SoType::badType() : at->second;
}

bool oneOf(const SbName &n, std::initializer_list<const char *> words)
{
  for (const char *w : words) {
    if (n == w)
      return true;
  }
  return false;
}

} // namespace

// Coin instantiates a PROTO by copying its body, and a node of the PROTO's own type in it
// is instantiated in turn, without end ("PROTO Box [ ] { Shape { geometry Box { } } } Box
// { }"): the read is refused where the body names the PROTO it defines.
bool SceneInput::usesItself(const Proto &proto)
{
  count.refused = name + ": line " + std::to_string(line()) + ": PROTO " + proto.name.getString() +
                  " (line " + std::to_string(proto.line) +
                  ") is used inside its own definition; Coin would instantiate it without end";
  SoReadError::post(this, "PROTO %s is used inside its own definition", proto.name.getString());
  return false;
}

SbBool SceneInput::read(SbName &n, SbBool validIdent)
{
  if (!reading() || !SoInput::read(n, validIdent))
    return FALSE;
  return !validIdent || declares(n);
}

// Coin reads a declaration as identifiers: an optional kind ("field", "exposedField",
// "eventIn", "eventOut"), the field's type, its name; in a file, after "fields [" as the
// first word of the node's body, in a binary file after the node's name and control word.
// So the node that declares is named by the last identifier before the first declaration,
// leaving out these words and the name after PROTO or EXTERNPROTO (a PROTO's interface
// declares the fields of the PROTO's own instances).
bool SceneInput::declares(const SbName &n)
{
  const bool declared = afterFieldType;
  afterFieldType = false;
  if (declared) {
    afterDeclared = true;
    if (!owner)
      return true;
    // The type Coin makes for the name: in a VRML 2.0 file VRML<name> first, then a PROTO.
    SoType type = SoType::badType();
    if (isFileVRML2())
      type = registeredType(std::string("VRML") + owner.getString());
    if (findProto(owner) || SoProto::findProto(owner))
      return true;
    if (type == SoType::badType())
      type = registeredType(owner.getString());
    if (type == SoType::badType() || !type.isDerivedFrom(SoNode::getClassTypeId()) ||
        !type.canCreateInstance())
      return true; // an unknown node, with fields of its own; or Coin refuses the node
    const ClassFields &fields = fieldsOf(type);
    if (!fields.shared || fields.names.count(n.getString()))
      return true;
    const std::string where = isBinary() ? name : name + ": line " + std::to_string(line());
    count.refused = where + ": " + owner.getString() + " declares a field '" + n.getString() +
                    "' that " + owner.getString() + " does not have; Coin would add it to every " +
                    owner.getString();
    SoReadError::post(this, "%s declares a field '%s' that it does not have", owner.getString(),
                      n.getString());
    return false;
  }
  const SoType type = registeredType(n.getString());
  if (type != SoType::badType() && type.isDerivedFrom(SoField::getClassTypeId())) {
    // A field type: a declaration's name follows. The first of a list names its node.
    if (!afterDeclared)
      owner = lastNode;
    afterFieldType = true;
    return true;
  }
  afterDeclared = false;
  if (oneOf(n, {"field", "exposedField", "eventIn", "eventOut", "fields"}))
    return true;
  if (afterProto) {
    // The PROTO's name: its interface and body follow.
    afterProto = false;
    lastNode = SbName();
    if (!afterExtern)
      protos.push_back({n, count.depth, false, line()});
    return true;
  }
  for (const Proto &proto : protos) {
    if (n == proto.name)
      return usesItself(proto);
  }
  afterProto = oneOf(n, {"PROTO", "EXTERNPROTO"});
  afterExtern = n == "EXTERNPROTO";
  lastNode = afterProto ? SbName() : n;
  return true;
}

void SceneInput::putBack(const char c)
{
  if (c == '{' && count.depth > 0)
    --count.depth;
  else if (c == '}')
    ++count.depth;
  SoInput::putBack(c);
}

void SceneInput::putBack(const char *str)
{
  for (const char *c = str; *c; ++c) {
    if (*c == '{' && count.depth > 0)
      --count.depth;
    else if (*c == '}')
      ++count.depth;
  }
  SoInput::putBack(str);
}

SbBool SceneInput::eof() const
{
  return !reading() || SoInput::eof();
}

SbBool SceneInput::isValidFile()
{
  return isValidBuffer();
}

SbBool SceneInput::isValidBuffer()
{
  return SoInput::isValidBuffer() && (!asFile || getIVVersion() != 0.0f);
}

void SceneInput::getLocationString(SbString &string) const
{
  SoInput::getLocationString(string);
  std::string text = string.getString();
  const std::string memory = "<memory>";
  const size_t at = text.find(memory);
  if (at != std::string::npos && !name.empty()) {
    text.replace(at, memory.size(), name);
    string = text.c_str();
  }
}

SearchDirectory::SearchDirectory(const std::string &path)
{
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos)
    dir = slash == 0 ? std::string("/") : path.substr(0, slash);
  if (!dir.empty())
    SoInput::addDirectoryFirst(dir.c_str());
}

SearchDirectory::~SearchDirectory()
{
  if (!dir.empty())
    SoInput::removeDirectory(dir.c_str());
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

namespace {

std::string tooLong(const std::string &path, size_t limit)
{
  return "cannot read " + path + ": more than " + std::to_string(limit) + " bytes";
}

// Uncompresses gzip members, one after another as gzread reads them; false on a corrupt
// stream or past `limit`.
bool gunzip(const std::string &in, size_t limit, std::string &out, bool &pastLimit)
{
  z_stream z;
  std::memset(&z, 0, sizeof z);
  if (inflateInit2(&z, 15 + 16) != Z_OK)
    return false;
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  char buffer[1 << 16];
  int status = Z_OK;
  while (true) {
    z.next_out = reinterpret_cast<Bytef *>(buffer);
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END)
      break;
    out.append(buffer, sizeof buffer - z.avail_out);
    if (limit && out.size() > limit) {
      pastLimit = true;
      break;
    }
    if (status == Z_STREAM_END) {
      if (z.avail_in == 0)
        break;
      inflateReset(&z); // the next member
    }
  }
  inflateEnd(&z);
  return status == Z_STREAM_END && !pastLimit;
}

// Uncompresses bzip2 streams, one after another; false on a corrupt stream or past `limit`.
bool bunzip(const std::string &in, size_t limit, std::string &out, bool &pastLimit)
{
  bz_stream bz;
  std::memset(&bz, 0, sizeof bz);
  if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK)
    return false;
  bz.next_in = const_cast<char *>(in.data());
  bz.avail_in = static_cast<unsigned>(in.size());
  char buffer[1 << 16];
  int status = BZ_OK;
  while (true) {
    bz.next_out = buffer;
    bz.avail_out = sizeof buffer;
    status = BZ2_bzDecompress(&bz);
    if (status != BZ_OK && status != BZ_STREAM_END)
      break;
    out.append(buffer, sizeof buffer - bz.avail_out);
    if (limit && out.size() > limit) {
      pastLimit = true;
      break;
    }
    if (status == BZ_STREAM_END) {
      if (bz.avail_in == 0)
        break;
      char *next = bz.next_in;
      const unsigned left = bz.avail_in;
      BZ2_bzDecompressEnd(&bz);
      std::memset(&bz, 0, sizeof bz);
      if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK)
        return false;
      bz.next_in = next;
      bz.avail_in = left;
    } else if (bz.avail_in == 0 && bz.avail_out != 0) {
      break; // the input ends inside a stream
    }
  }
  BZ2_bzDecompressEnd(&bz);
  return status == BZ_STREAM_END && !pastLimit;
}

} // namespace

bool readFileBytes(const std::string &path, const FileRead &how, std::string &text,
                   std::string &why)
{
  text.clear();
  // A FIFO named where only regular files are read is opened without waiting for a writer.
  const int fd =
      ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | (how.regularOnly ? O_NONBLOCK : 0));
  if (fd < 0) {
    why = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    why = "cannot read " + path + ": " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    why = "cannot read " + path + ": it is a directory";
    ::close(fd);
    return false;
  }
  if (how.regularOnly && !S_ISREG(st.st_mode)) {
    why = "cannot read " + path + ": not a regular file (only regular files are read here)";
    ::close(fd);
    return false;
  }
  std::string raw;
  char buffer[1 << 16];
  bool pastLimit = false;
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      why = "cannot read " + path + ": " + std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0)
      break;
    raw.append(buffer, static_cast<size_t>(n));
    if (how.limit && raw.size() > how.limit) {
      pastLimit = true;
      break;
    }
  }
  ::close(fd);
  if (pastLimit) {
    why = tooLong(path, how.limit);
    return false;
  }
  const bool gzip = raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0x1f &&
                    static_cast<unsigned char>(raw[1]) == 0x8b;
  const bool bzip2 = raw.compare(0, 3, "BZh") == 0;
  if (!gzip && !bzip2) {
    text = std::move(raw);
    return true;
  }
  if (gzip ? gunzip(raw, how.limit, text, pastLimit) : bunzip(raw, how.limit, text, pastLimit))
    return true;
  text.clear();
  why = pastLimit ? tooLong(path, how.limit)
                  : "cannot read " + path + ": its " + (gzip ? "gzip" : "bzip2") +
                        " compression is corrupt";
  return false;
}

} // namespace wtivhost
