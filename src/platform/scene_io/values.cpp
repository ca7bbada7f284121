// The checked reading of a scene file's values: each wrong value refused
// with one message naming the file, the object's path and the field; and the
// reading of the files themselves, a load that runs out of memory included.
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/core/files.h"
#include "platform/scene_io/scene_build.hpp"

namespace farm {
namespace loader_detail {

// ---------------------------------------------------------------- messages

[[noreturn]] void refuse(const std::string& file, const std::string& path, const std::string& field,
                         const std::string& what) {
  throw ContentError(file + ": " + (path.empty() ? "-" : path) + ": " + (field.empty() ? "-" : field) +
                     ": " + what);
}

// How a value reads in a message: "the string \"abc\"", "the number 3", "an array".
std::string describe(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return v.get<bool>() ? "true" : "false";
    case json::value_t::string: {
      std::string s = v.get<std::string>();
      if (s.size() > 40) s = s.substr(0, 37) + "...";
      return "the string \"" + s + "\"";
    }
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float: return "the number " + v.dump();
    case json::value_t::array: return "an array";
    case json::value_t::object: return "an object";
    default: return "a value";
  }
}

std::string indexed(const std::string& base, size_t i) { return base + "[" + std::to_string(i) + "]"; }

// The class name a component reference asks for, without namespaces.
std::string shortTypeName(const std::string& t) {
  size_t p = t.rfind("::");
  return p == std::string::npos ? t : t.substr(p + 2);
}

// ---------------------------------------------------------------- values

bool toInt(const json& v, int& out) {
  if (v.is_number_unsigned()) {
    auto u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(INT_MAX)) return false;
    out = static_cast<int>(u);
    return true;
  }
  if (v.is_number_integer()) {
    auto i = v.get<int64_t>();
    if (i < INT_MIN || i > INT_MAX) return false;
    out = static_cast<int>(i);
    return true;
  }
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (d != std::floor(d) || d < INT_MIN || d > INT_MAX) return false;
    out = static_cast<int>(d);
    return true;
  }
  return false;
}

// [x, y, z]; with allowTwo, [x, y] leaves z at 0 (UI anchors and sizes).
Vec3 readVec3(const json& v, const Site& s, const std::string& path, const std::string& field,
              bool allowTwo) {
  const size_t least = allowTwo ? 2 : 3;
  if (!v.is_array() || v.size() < least || v.size() > 3)
    refuse(*s.file, path, field,
           std::string("expected ") + (allowTwo ? "[x, y] or [x, y, z]" : "[x, y, z]") + ", found " +
               describe(v));
  Vec3 out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (!v[i].is_number())
      refuse(*s.file, path, field, "expected numbers in [x, y, z], found " + describe(v[i]));
    out[static_cast<int>(i)] = v[i].get<float>();
  }
  return out;
}

float readFloat(const json& v, const Site& s, const std::string& path, const std::string& field) {
  if (!v.is_number()) refuse(*s.file, path, field, "expected a number, found " + describe(v));
  return v.get<float>();
}

bool readBool(const json& v, const Site& s, const std::string& path, const std::string& field) {
  if (!v.is_boolean()) refuse(*s.file, path, field, "expected true or false, found " + describe(v));
  return v.get<bool>();
}

const std::string& readString(const json& v, const Site& s, const std::string& path,
                              const std::string& field) {
  if (!v.is_string()) refuse(*s.file, path, field, "expected a string, found " + describe(v));
  return v.get_ref<const std::string&>();
}

// A tag the game knows: a misspelt one would make an object no trigger ever counts.
const std::string& readTag(const json& v, const Site& s, const std::string& path) {
  const std::string& tag = readString(v, s, path, "tag");
  if (!Registry::global().isTag(tag))
    refuse(*s.file, path, "tag", "unknown tag '" + tag + "' (expected one of: " + Registry::global().tagList() + ")");
  return tag;
}

int readInt(const json& v, const Site& s, const std::string& path, const std::string& field) {
  int out = 0;
  if (!toInt(v, out)) refuse(*s.file, path, field, "expected an integer, found " + describe(v));
  return out;
}

void checkKeys(const json& obj, std::initializer_list<const char*> allowed, const Site& s,
               const std::string& path, const std::string& prefix) {
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    bool ok = false;
    for (const char* a : allowed)
      if (it.key() == a) { ok = true; break; }
    if (!ok) {
      std::string list;
      for (const char* a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
      refuse(*s.file, path, prefix + it.key(), "unknown key (expected one of: " + list + ")");
    }
  }
}

// A name used as a file under scenes/ or prefabs/: relative, no "." or ".."
// parts, so content cannot reach files outside its own folders.
bool plainContentName(const std::string& n) {
  if (n.empty() || n.front() == '/' || n.find('\\') != std::string::npos || n.find('\0') != std::string::npos)
    return false;
  size_t start = 0;
  while (start <= n.size()) {
    size_t slash = n.find('/', start);
    std::string part = n.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return true;
}

// ---------------------------------------------------------------- files

// Running out of memory while a scene loads must end in one refusal naming
// the file, not in an abort: freeing a half-read JSON document takes memory
// too (it walks the tree with a stack of its own), and a throw from that
// destructor ends the process. So while a load runs, the first failed
// allocation marks the load as out of memory and lets go of a reserve, the
// documents read so far are left unfreed (the run ends with the refusal),
// and everything else unwinds within the reserve.
namespace {

std::atomic<bool> gOutOfMemory{false};
void* gReserve = nullptr;
constexpr size_t kReserveBytes = size_t{2} << 20;

void onOutOfMemory() {
  gOutOfMemory = true;
  std::free(gReserve);
  gReserve = nullptr;
  throw std::bad_alloc();
}

}  // namespace

LoadMemory::LoadMemory() {
  gOutOfMemory = false;
  gReserve = std::malloc(kReserveBytes);
  if (!gReserve) throw std::bad_alloc();
  previous_ = std::set_new_handler(&onOutOfMemory);
}

LoadMemory::~LoadMemory() {
  std::set_new_handler(previous_);
  std::free(gReserve);
  gReserve = nullptr;
  gOutOfMemory = false;
}

void FreeUnlessOutOfMemory::operator()(json* j) const {
  if (!gOutOfMemory) delete j;
}

namespace {

// The bytes of a content file; a pipe in its place is refused, never waited on.
std::string readContentFile(const std::string& fullPath, const std::string& label) {
  std::string text, why;
  if (!readRegularFile(fullPath, text, why)) refuse(label, "-", "-", "cannot read the file (" + why + ")");
  return text;
}

}  // namespace

Document readJsonFile(const std::string& fullPath, const std::string& label) {
  const std::string text = readContentFile(fullPath, label);
  Document doc(new json());
  try {
    // The document is built in place, so a parse that runs out of memory
    // leaves it to the deleter above instead of freeing it on the way out.
    nlohmann::detail::json_sax_dom_parser<json> dom(*doc, true);
    json::sax_parse(text, &dom, json::input_format_t::json, true, /*ignore_comments=*/true);
  } catch (const json::exception& e) {
    std::string what = e.what();
    // Drop the library's "[json.exception.parse_error.101] " prefix.
    if (size_t close = what.find("] "); what.rfind("[json.exception", 0) == 0 && close != std::string::npos)
      what = what.substr(close + 2);
    // A number too large for a double is out of range rather than a syntax error, and has no position.
    if (auto* p = dynamic_cast<const json::parse_error*>(&e)) what += " (byte " + std::to_string(p->byte) + ")";
    refuse(label, "-", "-", "not valid JSON: " + what);
  }
  return doc;
}

}  // namespace loader_detail
}  // namespace farm
